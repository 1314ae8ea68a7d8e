#pragma once

#include "ClapHostedPlugin.h"

#include <cstdint>
#include <string>
#include <vector>

class HostTransport;

/** Timed actions for an offline render, read from text. One action a line,
    at a frame counted from the start of the render; '#' starts a comment:

        <frame> param <id or name> <value>         plain parameter value
        <frame> note-on <key> [<velocity 0..1>]    on MIDI channel 1
        <frame> note-off <key>
        <frame> transport stop                     the song position stays
        <frame> transport start                    plays on from there
        <frame> transport locate <beats>           quarter notes from the start, >= 0

    A parameter is named by its numeric CLAP id, by its name (any case), or by
    the id string whose 31-times hash is its CLAP id.
*/
class RenderScript
{
public:
    struct Action
    {
        std::uint64_t frame = 0;
        enum class Kind
        {
            parameter,
            noteOn,
            noteOff,
            transportStart,
            transportStop,
            transportLocate
        } kind
            = Kind::parameter;
        std::string parameter;
        /** A parameter's value, a note's velocity or the beats to locate to. */
        double value = 0.0;
        int key = 0;

        bool isTransport() const noexcept { return kind == Kind::transportStart || kind == Kind::transportStop || kind == Kind::transportLocate; }
    };

    /** Reads the text; on a line it cannot read, error() says which. */
    explicit RenderScript (const std::string& text);

    bool isValid() const noexcept { return problem.empty(); }
    const std::string& error() const noexcept { return problem; }

    /** The actions, in frame order (lines with the same frame keep their order). */
    std::vector<Action> actions;

    /** Turns the actions of frames [blockStart, blockStart + frames) into the
        plug-in's events, in order; a parameter it does not have is an error.
        The transport actions of a frame become one transport event, in the
        place of the first, with the transport's state after them.
    */
    bool eventsForBlock (ClapHostedPlugin& plugin, const HostTransport& transport, std::uint64_t blockStart, std::uint32_t frames,
                         std::vector<ClapHostedPlugin::Event>& events, std::string& errorMessage) const;

    /** The CLAP id of a parameter named as the script allows, if the plug-in has it. */
    static bool findParameter (ClapHostedPlugin& plugin, const std::string& name, clap_id& id);

private:
    std::string problem;
};
