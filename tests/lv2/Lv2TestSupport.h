#pragma once

#include "Lv2HostedPlugin.h"
#include "Lv2OfflineRenderer.h"
#include "RenderCommandLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

namespace lv2_test
{
inline const std::string kLooperUri = "urn:ravelwick:looper";
inline const std::string kBundle = RAVELWICK_LV2_BUNDLE;
constexpr double kSampleRate = 48000.0;

/** The render hosts' sine: 440 Hz at half scale in both channels. */
inline juce::AudioBuffer<float> sine (double seconds)
{
    return RenderCommandLine::generateSignal ("sine", kSampleRate, seconds);
}

inline juce::AudioBuffer<float> silence (double seconds)
{
    return RenderCommandLine::generateSignal ("silence", kSampleRate, seconds);
}

/** The built looper, created and activated in this process. */
inline std::unique_ptr<Lv2HostedPlugin> looper (std::uint32_t maxBlockLength = 512)
{
    return std::make_unique<Lv2HostedPlugin> (kLooperUri, kSampleRate, maxBlockLength, kBundle);
}

/** The input through the plug-in with the script's actions; an empty buffer when the render fails. */
inline juce::AudioBuffer<float> render (Lv2HostedPlugin& plugin, const juce::AudioBuffer<float>& input, const std::string& script = {},
                                        std::uint32_t blockSize = 256)
{
    juce::AudioBuffer<float> output;
    std::string error;
    if (! Lv2OfflineRenderer::render (plugin, input, blockSize, RenderScript (script), output, error))
        return {};
    return output;
}

/** The first frame where the two differ in any channel, or -1 when they are the same. */
inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 0;
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (a.getSample (c, i) != b.getSample (c, i))
                return i;
    return -1;
}

/** A finished command: its exit status and all it printed, errors too. */
struct Finished
{
    int status = -1;
    std::string output;
};

inline Finished run (const std::string& command)
{
    Finished finished;
    FILE* pipe = popen ((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return finished;
    char buffer[4096];
    while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
        finished.output += buffer;
    const int status = pclose (pipe);
    finished.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return finished;
}

/** A path in quotes for the shell (the bundle's folder name has a space). */
inline std::string quoted (const std::string& path)
{
    return "'" + path + "'";
}
} // namespace lv2_test
