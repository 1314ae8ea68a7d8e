-- Renders INPUT.wav through a plug-in in Ardour, for scripts/ardour-render.sh:
-- a new session with one stereo track that plays the file from position 0
-- through the plug-in (an insert before the fader), exported from the master
-- bus as SESSION_DIR/export/render.wav (32-bit float, the input's sample rate).
-- Runs inside ardour7-lua (Ardour's headless Lua session tool) on the dummy
-- audio backend, so no sound card or display is needed. It writes an export
-- format into Ardour's configuration folder, so the wrapper points that folder
-- (XDG_CONFIG_HOME) at a temporary one.
--
-- Usage: ardour7-lua ardour-render.lua SESSION_DIR INPUT.wav lv2|vst3 PLUGIN_ID
--
-- Ardour 7.3's Lua bindings can create tracks and plug-ins but cannot import
-- audio without the editor, so the audio is added the way Ardour itself stores
-- an embedded file: the saved session file gets the sources, a region on the
-- track's playlist and the session range written into it, and the session is
-- loaded again, checked and exported.

local session_dir, input_path, plugin_kind, plugin_id = table.unpack(arg)
local session_name = "render"

local function fail(message)
    io.stderr:write("ardour-render: " .. message .. "\n")
    os.exit(1)
end

if not plugin_id then
    fail("usage: ardour7-lua ardour-render.lua SESSION_DIR INPUT.wav lv2|vst3 PLUGIN_ID")
end

-- Sample rate, channel count and length from the WAV header.
local function wav_info(path)
    local file = io.open(path, "rb")
    if not file then fail("cannot open " .. path) end
    local riff = file:read(12)
    if not riff or #riff < 12 or riff:sub(1, 4) ~= "RIFF" or riff:sub(9, 12) ~= "WAVE" then
        fail(path .. " is not a RIFF WAVE file")
    end
    local channels, rate, block_align, frames
    while true do
        local header = file:read(8)
        if not header or #header < 8 then break end
        local id, size = string.unpack("<c4I4", header)
        if id == "fmt " then
            local fmt = file:read(size)
            _, channels, rate, _, block_align = string.unpack("<I2I2I4I4I2", fmt)
            if size % 2 == 1 then file:seek("cur", 1) end
        elseif id == "data" then
            if not block_align then fail(path .. ": data chunk before fmt chunk") end
            frames = size // block_align
            break
        else
            file:seek("cur", size + size % 2)
        end
    end
    file:close()
    if not frames or frames == 0 then fail(path .. " has no audio data") end
    if channels ~= 1 and channels ~= 2 then
        fail(path .. " has " .. channels .. " channels; only mono and stereo input is supported")
    end
    return rate, channels, frames
end

local rate, channels, frames = wav_info(input_path)

local superclocks_per_second = Temporal.superclock_ticks_per_second()
if superclocks_per_second % rate ~= 0 then
    fail("sample rate " .. rate .. " does not divide Ardour's time base " .. superclocks_per_second)
end
local length = "a" .. frames * (superclocks_per_second // rate)

-- The export format: Ardour's own 32-bit float WAV format as it ships (at
-- the session's rate, with no dither, normalisation or silence trimming),
-- under an id of ours and without the broadcast chunk.
local export_format_id = "0b7bb8a4-5d7e-4c0c-9f1e-52ad4e3a7c11"
local export_preset_id = "6c1f1c36-2b0e-4f57-a3a3-7d2d8e0b9f42"
local shipped_format_path = "/usr/share/ardour7/export/BWAV 32float Export.format"
local shipped_format = io.open(shipped_format_path, "rb")
if not shipped_format then fail("Ardour's export format " .. shipped_format_path .. " is missing") end
local format_text = shipped_format:read("a")
shipped_format:close()
local replaced_id, replaced_name, replaced_broadcast
format_text, replaced_id = format_text:gsub(' id="[%x-]+"', ' id="' .. export_format_id .. '"', 1)
format_text, replaced_name = format_text:gsub(' name="BWAV 32float Export"', ' name="Render float WAV"', 1)
format_text, replaced_broadcast = format_text:gsub('name="broadcast%-info" value="true"', 'name="broadcast-info" value="false"', 1)
if replaced_id ~= 1 or replaced_name ~= 1 or replaced_broadcast ~= 1 then
    fail("Ardour's export format " .. shipped_format_path .. " is not the one this script knows")
end
local export_files = {
    ["render-float.format"] = format_text,
    ["render-float.preset"] = [[
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="]] .. export_preset_id .. [[" name="Render float WAV">
  <ExportFormat id="]] .. export_format_id .. [["/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
]],
}
local export_dir = ARDOUR.user_config_directory(-1) .. "/export"
os.execute("mkdir -p '" .. export_dir:gsub("'", "'\\''") .. "'")
for name, text in pairs(export_files) do
    local file = io.open(export_dir .. "/" .. name, "wb")
    if not file then fail("cannot write " .. export_dir .. "/" .. name) end
    file:write(text)
    file:close()
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if backend:isnil() then fail("Ardour's dummy audio backend is not available") end
backend:set_device_name("Silence")
backend:set_sample_rate(rate)
backend:set_buffer_size(1024)
if AudioEngine:start(false) ~= 0 then fail("the dummy audio engine did not start") end
if backend:sample_rate() ~= rate then
    fail("the dummy backend runs at " .. backend:sample_rate() .. " Hz instead of " .. rate .. " Hz")
end

-- Ardour's objects that Lua still refers to when a session closes keep the
-- close waiting for ever, so each session is used inside a function and the
-- references are collected before it closes.
local track_name = "Input"

local function build_session()
    local session = create_session(session_dir, session_name, rate)
    if not session then return "could not create a session in " .. session_dir end

    local tracks = session:new_audio_track(2, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
        ARDOUR.TrackMode.Normal, false, false)
    if tracks:size() ~= 1 then return "could not add an audio track" end
    local track = tracks:front()

    local plugin_types = { lv2 = ARDOUR.PluginType.LV2, vst3 = ARDOUR.PluginType.VST3 }
    local plugin_type = plugin_types[plugin_kind]
    if not plugin_type then return "unknown plug-in kind '" .. plugin_kind .. "' (lv2 or vst3)" end

    local plugin = ARDOUR.LuaAPI.new_plugin(session, plugin_id, plugin_type, "")
    if plugin:isnil() then
        local known = {}
        for info in ARDOUR.LuaAPI.list_plugins():iter() do
            if info.type == plugin_type then
                known[#known + 1] = "  " .. info.name .. "  (" .. info.unique_id .. ")"
            end
        end
        table.sort(known)
        return "Ardour found no " .. plugin_kind .. " plug-in '" .. plugin_id .. "'; it knows these:\n"
            .. table.concat(known, "\n")
    end
    if track:add_processor_by_index(plugin, 0, nil, true) ~= 0 then
        return "Ardour could not insert '" .. plugin_id .. "' on a stereo track"
    end
    -- Keep the track's channels apart on their way to the master bus.
    track:panner_shell():set_bypassed(true)

    if session:save_state("", false, false, false, false, false) ~= 0 then return "could not save the session" end
end

local function close_and_check(problem)
    collectgarbage()
    close_session()
    if problem then fail(problem) end
end

close_and_check(build_session())

-- Add the input file to the saved session.
local session_file = session_dir .. "/" .. session_name .. ".ardour"
local file = io.open(session_file, "rb")
if not file then fail("no session file at " .. session_file) end
local xml = file:read("a")
file:close()

local next_id = tonumber(xml:match('id%-counter="(%d+)"'))
if not next_id then fail("the session file has no id-counter") end
local function new_id()
    next_id = next_id + 1
    return tostring(next_id)
end

local function attribute(text)
    return (text:gsub("&", "&amp;"):gsub("<", "&lt;"):gsub('"', "&quot;"))
end

local source_ids = {}
local sources = {}
for channel = 0, 1 do
    local id = new_id()
    source_ids[#source_ids + 1] = id
    sources[#sources + 1] = string.format(
        '    <Source name="%s" type="audio" flags="" id="%s" natural-position="a0" captured-for="" channel="%d" origin="" gain="1"/>',
        attribute(input_path), id, math.min(channel, channels - 1))
end

local function region(name, whole_file)
    return string.format(
        '<Region name="%s" muted="0" opaque="1" locked="0" video-locked="0" automatic="%d" whole-file="%d" import="1" external="0"'
        .. ' sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" valid-transients="0"'
        .. ' start="a0" length="%s@a0" sync-position="a0" ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1"'
        .. ' layering-index="0" tags="" contents="0" envelope-active="0" default-fade-in="0" default-fade-out="0"'
        .. ' fade-in-active="0" fade-out-active="0" scale-amplitude="1" id="%s" type="audio" first-edit="nothing"'
        .. ' source-0="%s" source-1="%s" master-source-0="%s" master-source-1="%s" channels="2"/>',
        name, whole_file and 1 or 0, whole_file and 1 or 0, length, new_id(),
        source_ids[1], source_ids[2], source_ids[1], source_ids[2])
end

-- Replaces the first match of a Lua pattern; the pattern's capture, if any,
-- stays in front of the new text.
local function replace_once(pattern, text)
    local first, last, kept = xml:find(pattern)
    if not first then fail("unexpected session file layout: found no " .. pattern) end
    xml = xml:sub(1, first - 1) .. (kept or "") .. text .. xml:sub(last + 1)
end

replace_once("<Sources/>", "<Sources>\n" .. table.concat(sources, "\n") .. "\n  </Sources>")
replace_once("<Regions/>", "<Regions>\n    " .. region("input", true) .. "\n  </Regions>")
replace_once("<Locations/>", string.format(
    '<Locations>\n    <Location id="%s" name="session" start="a0" end="%s" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>',
    new_id(), length))
replace_once('(<Playlist [^>]-name="' .. track_name .. '"[^>]-)/>',
    ">\n      " .. region("input.1", false) .. "\n    </Playlist>")
replace_once('id%-counter="%d+"', 'id-counter="' .. new_id() .. '"')

file = io.open(session_file, "wb")
file:write(xml)
file:close()

-- Load the session again, check that Ardour took the region and the plug-in,
-- and export the session range.
local function export_loaded_session()
    local loaded_session = load_session(session_dir, session_name)
    if not loaded_session then return "Ardour could not load the session it made" end
    local loaded_track = loaded_session:route_by_name(track_name):to_track()
    if loaded_track:nth_plugin(0):isnil() then return "the plug-in did not load with the session" end
    local regions = loaded_track:playlist():region_list()
    if regions:size() ~= 1 then return "the input region did not load" end
    for loaded in regions:iter() do
        if loaded:length():samples() ~= frames then
            return "the input region has " .. loaded:length():samples() .. " samples instead of " .. frames
        end
    end

    local export = loaded_session:simple_export()
    if not export:set_preset(export_preset_id) then return "Ardour did not find the export preset" end
    export:set_folder(session_dir .. "/export")
    export:set_name("render")
    if not export:check_outputs() then return "the master bus has no outputs to export" end
    if not export:run_export() then return "the export failed" end
end
close_and_check(export_loaded_session())
