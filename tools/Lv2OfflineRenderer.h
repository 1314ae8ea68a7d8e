#pragma once

#include "HostTransport.h"
#include "Lv2HostedPlugin.h"
#include "RenderScript.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

/** Runs audio through a hosted LV2 plug-in block by block, applying a
    script's actions at their exact frames, with a transport that plays from
    the first frame, and collects what it outputs.

    Each block is one run, whose events carry their own frames: notes,
    patch:Set messages for parameters, and a time:Position at the run's
    start and where the script moves the transport.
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

private:
    /** A time:Position event at a frame of a run, telling the transport at that frame of the song. */
    static Lv2HostedPlugin::Event positionEvent (const HostTransport& transport, std::uint64_t frame, std::uint32_t runFrame);
};
