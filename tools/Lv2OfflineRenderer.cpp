/*
 * Renders audio offline through a hosted LV2 plug-in. Before any audio runs, render resolves each
 * script action's parameter to a URID. It then cuts the input into blocks, turns the actions that
 * fall in each block into Lv2HostedPlugin events with run-relative frames, and copies each run's
 * output into the result. positionAt converts the CLAP-style transport from HostTransport into
 * LV2's time:Position. It rescales beats from quarter notes into the time signature's note value,
 * and positionEvent wraps that result as an event.
 */
#include "Lv2OfflineRenderer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace
{
using Event = Lv2HostedPlugin::Event;
using Kind = RenderScript::Action::Kind;

// Maps a 0..1 value onto the MIDI range 0..127, clamping values outside it. For example, 0.5 gives
// 63.5, which lround takes to 64.
std::uint8_t midiByte (double value)
{
    return static_cast<std::uint8_t> (std::lround (std::clamp (value, 0.0, 1.0) * 127.0));
}

/** The script's action as an event at this frame of a run; a transport
    action gives none, as each run starts with the transport's position.
*/
std::optional<Event> eventOf (const RenderScript::Action& action, LV2_URID parameter, std::uint32_t frame)
{
    // The returned event's frame is already relative to the run, because the caller subtracts the
    // block start.
    Event event;
    event.frame = frame;
    switch (action.kind)
    {
        case Kind::parameter:
            event.kind = Event::Kind::parameter;
            event.parameter = parameter;
            event.value = static_cast<float> (action.value);
            return event;

        case Kind::noteOn:
            // MIDI reads velocity 0 as a note-off: a quiet note-on keeps at least 1.
            event.kind = Event::Kind::midi;
            event.midi = { 0x90, static_cast<std::uint8_t> (action.key), std::max<std::uint8_t> (1, midiByte (action.value)) };
            return event;

        case Kind::noteOff:
            event.kind = Event::Kind::midi;
            event.midi = { 0x80, static_cast<std::uint8_t> (action.key), midiByte (action.value) };
            return event;

        case Kind::transportStart:
        case Kind::transportStop:
        case Kind::transportLocate:
            break;
    }
    return std::nullopt;
}
} // namespace

Lv2HostedPlugin::Event Lv2OfflineRenderer::positionEvent (const HostTransport& transport, std::uint64_t frame, std::uint32_t runFrame)
{
    Event event;
    event.kind = Event::Kind::position;
    event.frame = runFrame;
    event.position = positionAt (transport, frame);
    return event;
}

Lv2HostedPlugin::Position Lv2OfflineRenderer::positionAt (const HostTransport& transport, std::uint64_t frame)
{
    const auto clap = transport.at (frame);
    // CLAP counts beats in quarter notes, while LV2 counts them in the signature's note value. In
    // 6/8, for example, there are 8 / 4 = 2 LV2 beats per quarter.
    const auto beatsPerQuarter = clap.tsig_denom / 4.0;
    const auto factor = static_cast<double> (CLAP_BEATTIME_FACTOR);

    Lv2HostedPlugin::Position position;
    position.beatsPerMinute = clap.tempo;
    position.playing = (clap.flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    // Song position is fixed-point seconds, converted to frames. For example, 1.5 s at 48000 Hz
    // gives frame 72000.
    position.frame = std::llround (static_cast<double> (clap.song_pos_seconds) / static_cast<double> (CLAP_SECTIME_FACTOR) * transport.sampleRate);
    position.bar = clap.bar_number;
    // Beats since the bar's start are in the same units. In 6/8, one quarter past the bar start
    // gives barBeat 2.
    position.barBeat = static_cast<double> (clap.song_pos_beats - clap.bar_start) / factor * beatsPerQuarter;
    position.beat = static_cast<double> (clap.song_pos_beats) / factor * beatsPerQuarter;
    position.beatUnit = clap.tsig_denom;
    position.beatsPerBar = clap.tsig_num;
    return position;
}

bool Lv2OfflineRenderer::render (Lv2HostedPlugin& plugin, const juce::AudioBuffer<float>& input, std::uint32_t blockSize, const RenderScript& script,
                                 juce::AudioBuffer<float>& output, std::string& error, const HostTransport::Settings& transportSettings)
{
    if (! plugin.isReady())
    {
        error = plugin.error();
        return false;
    }
    // The upper bound matters because run refuses any block longer than the length the plug-in was
    // created with.
    if (blockSize == 0 || blockSize > plugin.maxBlockLength)
    {
        error = "the block size must be at least 1 and at most " + std::to_string (plugin.maxBlockLength);
        return false;
    }

    // Every parameter is found before the audio starts.
    std::vector<LV2_URID> parameters;
    // Each action gets one entry, with 0 for actions that are not parameters. That way
    // parameters[next] lines up with script.actions[next] in the block loop. An unknown parameter
    // name fails the whole render before any audio is processed.
    for (const auto& action : script.actions)
    {
        const auto* parameter = action.kind == Kind::parameter ? plugin.findParameter (action.parameter) : nullptr;
        if (action.kind == Kind::parameter && parameter == nullptr)
        {
            error = "the plug-in has no parameter '" + action.parameter + "'";
            return false;
        }
        parameters.push_back (parameter != nullptr ? parameter->urid : 0);
    }

    const auto inputChannels = static_cast<int> (plugin.audioChannelCount (true));
    const auto outputChannels = static_cast<int> (plugin.audioChannelCount (false));
    const int length = input.getNumSamples();

    // Each buffer has at least one channel, so a plug-in with no audio inputs or outputs still
    // gets valid buffers. In that case the output holds one silent channel.
    juce::AudioBuffer<float> block (std::max (inputChannels, 1), static_cast<int> (blockSize));
    juce::AudioBuffer<float> rendered (std::max (outputChannels, 1), static_cast<int> (blockSize));
    output.setSize (std::max (outputChannels, 1), length);
    output.clear();

    const HostTransport transport (transportSettings, plugin.sampleRate, script);
    std::vector<const float*> inputPointers (static_cast<std::size_t> (inputChannels));
    std::vector<float*> outputPointers (static_cast<std::size_t> (outputChannels));
    std::vector<Event> events;
    std::size_t next = 0; // the first action not yet sent

    // The last block may be short. For example, with a length of 1000 and a block size of 256, the
    // last run starts at 768 with 232 frames.
    for (int start = 0; start < length; start += static_cast<int> (blockSize))
    {
        const int frames = std::min (static_cast<int> (blockSize), length - start);
        const auto blockEnd = static_cast<std::uint64_t> (start + frames);

        for (int c = 0; c < inputChannels; ++c)
        {
            // Channels beyond the input's last channel repeat that last channel. An input with no
            // channels gives -1, and the block is then silenced.
            const int source = std::min (c, input.getNumChannels() - 1);
            if (source >= 0)
                block.copyFrom (c, 0, input, source, start, frames);
            else
                block.clear (c, 0, frames);
        }
        rendered.clear();

        // Every action goes in at its own frame of the run; a transport
        // action sends the transport as it is from there on.
        events.clear();
        events.push_back (positionEvent (transport, static_cast<std::uint64_t> (start), 0));
        // next carries over between blocks, so each action is sent once, in the block whose range
        // holds its frame. The loop stops at the first action at or beyond blockEnd. For example,
        // with a block size of 256, an action at frame 300 goes into the block starting at 256, at
        // run frame 44.
        for (; next < script.actions.size() && script.actions[next].frame < blockEnd; ++next)
        {
            const auto& action = script.actions[next];
            const auto frame = static_cast<std::uint32_t> (action.frame - static_cast<std::uint64_t> (start));
            if (action.isTransport())
                events.push_back (positionEvent (transport, action.frame, frame));
            else if (const auto event = eventOf (action, parameters[next], frame))
                events.push_back (*event);
        }

        for (int c = 0; c < inputChannels; ++c)
            inputPointers[static_cast<std::size_t> (c)] = block.getReadPointer (c);
        for (int c = 0; c < outputChannels; ++c)
            outputPointers[static_cast<std::size_t> (c)] = rendered.getWritePointer (c);

        // The block length was checked above, so a false result here means the events overflowed
        // the control input's sequence buffer.
        if (! plugin.run (inputPointers.data(), outputPointers.data(), static_cast<std::uint32_t> (frames), events))
        {
            error = "the events of the block at frame " + std::to_string (start) + " do not fit the plug-in's sequence";
            return false;
        }

        // Only the plug-in's real output channels are copied. Any placeholder channel stays
        // cleared.
        for (int c = 0; c < outputChannels; ++c)
            output.copyFrom (c, start, rendered, c, 0, frames);
    }

    return true;
}
