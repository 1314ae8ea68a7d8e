#pragma once

#include "HostTransport.h"
#include "Lv2HostedPlugin.h"
#include "RenderScript.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

/** Runs audio through a hosted LV2 plug-in block by block, applying a
    script's actions at their exact frames, with a transport that plays from
    the first frame, and collects what it outputs.

    JUCE's LV2 client applies every patch:Set of a run before the run's first
    frame (only MIDI keeps its frame), so a block is split where a parameter
    changes, as the CLAP wrapper splits its blocks: a script then gives the
    same audio through both formats. A split also falls where the script
    moves the transport, and every part starts with a time:Position.
*/
class Lv2OfflineRenderer
{
public:
    /** The input's channels feed the plug-in's audio inputs (repeating the
        last channel when it has fewer); the output has a channel per audio
        output and the input's length. The plug-in renders at the sample
        rate it was created with. Script parameters are named by id, URI or
        name (any case).
    */
    static bool render (Lv2HostedPlugin& plugin, const juce::AudioBuffer<float>& input, std::uint32_t blockSize, const RenderScript& script,
                        juce::AudioBuffer<float>& output, std::string& error, const HostTransport::Settings& transportSettings = {});

    /** The transport at a frame as time:Position tells it: beats count in
        the time signature's note value, as LV2 has them.
    */
    static Lv2HostedPlugin::Position positionAt (const HostTransport& transport, std::uint64_t frame);
};
