/*
 * Parses the render script text into frame-stamped actions. During a render, it turns the actions
 * that fall in each processing block into CLAP events for the hosted plug-in. The constructor
 * reads line by line and stops at the first bad line, leaving a message that isValid and error
 * expose; the actions read are then stable-sorted by frame. eventsForBlock is called per block
 * with the block's start frame. It resolves parameter names through findParameter and asks the
 * transport for its state at a frame where the script moves it.
 */
#include "RenderScript.h"

#include "HostTransport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <sstream>

namespace
{
std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return text;
}

// Quoted in every "expected" error so the user sees each accepted line form.
const std::string kActionForms = "'<frame> param <id or name> <value>', '<frame> note-on <key> [<velocity>]', '<frame> note-off <key>'"
                                 " or '<frame> transport start|stop|locate <beats>'";

// A 31-times hash over the bytes, wrapping at 32 bits: "a" gives 97, and "ab" gives 31 × 97 + 98 =
// 3105.
clap_id hashOf (const std::string& text)
{
    std::uint32_t hash = 0;
    for (const unsigned char c : text)
        hash = 31u * hash + c;
    return hash;
}
} // namespace

RenderScript::RenderScript (const std::string& text)
{
    std::istringstream lines (text);
    std::string line;

    for (int number = 1; std::getline (lines, line); ++number)
    {
        // Everything from the first '#' on is dropped; a line left blank is skipped without error
        // but still counts for line numbers.
        line = line.substr (0, line.find ('#'));
        std::istringstream words (line);
        std::string frame, kind;

        if (! (words >> frame))
            continue;

        Action action;
        try
        {
            std::size_t used = 0;
            action.frame = std::stoull (frame, &used);
            // std::stoull stops at the first non-digit, so "12x" would give 12; comparing the
            // characters used with the word's length rejects it.
            if (used != frame.size())
                throw std::invalid_argument (frame);
        }
        catch (const std::exception&)
        {
            problem = "line " + std::to_string (number) + ": '" + frame + "' is not a frame number";
            return;
        }

        words >> kind;
        // Stays false for an unknown kind or a missing or bad argument, which the check below
        // reports.
        bool read = false;

        if (kind == "param")
        {
            action.kind = Action::Kind::parameter;
            read = static_cast<bool> (words >> action.parameter >> action.value);
        }
        else if (kind == "note-on" || kind == "note-off")
        {
            action.kind = kind == "note-on" ? Action::Kind::noteOn : Action::Kind::noteOff;
            // Note-off keeps this velocity of 1.0; note-on keeps it unless a velocity follows the
            // key.
            action.value = 1.0;
            // Keys must lie in the MIDI range 0..127.
            read = static_cast<bool> (words >> action.key) && action.key >= 0 && action.key <= 127;
            // A failed read into a double stores 0, so the default velocity is restored when no
            // number follows the key.
            if (read && action.kind == Action::Kind::noteOn && ! (words >> action.value))
                action.value = 1.0;
        }
        else if (kind == "transport")
        {
            std::string command;
            words >> command;
            if (command == "start" || command == "stop")
            {
                action.kind = command == "start" ? Action::Kind::transportStart : Action::Kind::transportStop;
                read = true;
            }
            else if (command == "locate")
            {
                action.kind = Action::Kind::transportLocate;
                // The beat position must be finite and not below zero.
                read = static_cast<bool> (words >> action.value) && std::isfinite (action.value) && action.value >= 0.0;
            }
        }

        if (! read)
        {
            problem = "line " + std::to_string (number) + ": expected " + kActionForms;
            return;
        }

        actions.push_back (action);
    }

    // Stable, so lines with equal frames keep their text order, which sets the order of their
    // events within a block.
    std::stable_sort (actions.begin(), actions.end(), [] (const Action& a, const Action& b) { return a.frame < b.frame; });
}

bool RenderScript::findParameter (ClapHostedPlugin& plugin, const std::string& name, clap_id& id)
{
    const auto* params = plugin.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    if (params == nullptr)
        return false;

    // An all-digit name is also compared with the decimal id, so "7" matches id 7 but "007" does
    // not.
    const bool numeric = ! name.empty() && std::all_of (name.begin(), name.end(), [] (unsigned char c) { return std::isdigit (c); });
    const auto wanted = lowerCase (name);

    // The first parameter in index order that matches by id, by case-insensitive name or by hash
    // wins.
    for (std::uint32_t i = 0; i < params->count (plugin.plugin); ++i)
    {
        clap_param_info info {};
        if (! params->get_info (plugin.plugin, i, &info))
            continue;

        if ((numeric && std::to_string (info.id) == name) || lowerCase (info.name) == wanted || info.id == hashOf (name))
        {
            id = info.id;
            return true;
        }
    }

    return false;
}

bool RenderScript::eventsForBlock (ClapHostedPlugin& plugin, const HostTransport& transport, std::uint64_t blockStart, std::uint32_t frames,
                                   std::vector<ClapHostedPlugin::Event>& events, std::string& errorMessage) const
{
    events.clear();
    std::optional<std::uint64_t> transportFrame;

    for (const auto& action : actions)
    {
        // Every action is scanned for every block. Only those in [blockStart, blockStart + frames)
        // are used; e.g. with blockStart 512 and 256 frames, an action at frame 600 gets time 88.
        if (action.frame < blockStart || action.frame >= blockStart + frames)
            continue;

        ClapHostedPlugin::Event event {};
        const auto time = static_cast<std::uint32_t> (action.frame - blockStart);
        event.header.time = time;
        event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;

        if (action.isTransport())
        {
            // Actions are in frame order, so once a frame has its transport event, any later
            // transport action at the same frame is dropped.
            if (transportFrame == action.frame)
                continue;
            transportFrame = action.frame;
            // The transport fills the whole event; only its time is the block's.
            event.transport = transport.at (action.frame);
            // transport.at filled the header too, so the in-block time is set again.
            event.header.time = time;
        }
        else if (action.kind == Action::Kind::parameter)
        {
            clap_id id = 0;
            if (! findParameter (plugin, action.parameter, id))
            {
                errorMessage = "the plug-in has no parameter '" + action.parameter + "'";
                // Returns at once; events may already hold this block's earlier events.
                return false;
            }

            event.header.size = sizeof (clap_event_param_value);
            event.header.type = CLAP_EVENT_PARAM_VALUE;
            event.paramValue.param_id = id;
            event.paramValue.cookie = nullptr;
            // In CLAP, -1 in these fields means the value applies to every note, port, channel and
            // key.
            event.paramValue.note_id = -1;
            event.paramValue.port_index = -1;
            event.paramValue.channel = -1;
            event.paramValue.key = -1;
            event.paramValue.value = action.value;
        }
        else
        {
            event.header.size = sizeof (clap_event_note);
            event.header.type = action.kind == Action::Kind::noteOn ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF;
            event.note.note_id = -1;
            event.note.port_index = 0;
            event.note.channel = 0;
            event.note.key = static_cast<std::int16_t> (action.key);
            event.note.velocity = action.value;
        }

        events.push_back (event);
    }

    return true;
}
