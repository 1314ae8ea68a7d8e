// ravelwick-lv2-host: a command-line LV2 host on lilv, for people and tests.
//
//   ravelwick-lv2-host --info URI [--bundle PATH]
//   ravelwick-lv2-host --render URI --output OUT.wav [options]
//
// The plug-in is looked up by URI in the bundle folder --bundle names, else
// on the LV2 path (LV2_PATH, or lilv's default folders).
//
// Render options, as the CLAP host's:
//   --input IN.wav        audio to process (default: a generated test signal)
//   --signal sine|noise|silence, --seconds S    the generated signal (default: sine, 2 s)
//   --rate HZ             sample rate of a generated signal (default 48000; a WAV keeps its own)
//   --block FRAMES        block size, and the plug-in's maximum (default 256)
//   --script FILE         timed actions, see RenderScript.h; a parameter is named
//                         by its id (the end of its URI), its URI or its name
//   --tempo BPM           the transport's tempo (default 120; above 0, at most 999)
//   --time-signature N/D  the transport's time signature (default 4/4)
//   --load-state FILE     state to restore before rendering (a file --save-state wrote)
//   --save-state FILE     where to save the state after rendering
//
// Each run of the plug-in starts with a time:Position, as a DAW sends one: the
// transport plays from position 0 at the first frame unless the script stops it.

#include "Lv2HostedPlugin.h"
#include "Lv2OfflineRenderer.h"
#include "RenderCommandLine.h"

#include <chrono>
#include <iostream>

namespace
{
using Clock = std::chrono::steady_clock;

const char* const kUsage = "usage: ravelwick-lv2-host --info URI [--bundle PATH]"
                           " | --render URI --output OUT.wav [--input IN.wav] [--signal sine|noise|silence] [--seconds S] [--rate HZ]"
                           " [--block FRAMES] [--script FILE] [--bundle PATH] [--load-state FILE] [--save-state FILE]"
                           " [--tempo BPM] [--time-signature N/D]\n";

const char* typeName (Lv2HostedPlugin::Port::Type type)
{
    switch (type)
    {
        case Lv2HostedPlugin::Port::Type::audio: return "audio";
        case Lv2HostedPlugin::Port::Type::control: return "control";
        case Lv2HostedPlugin::Port::Type::atom: return "atom";
        case Lv2HostedPlugin::Port::Type::other: break;
    }
    return "other";
}

int showInfo (const RenderCommandLine::Options& options)
{
    const auto uri = options.at ("info");
    const auto start = Clock::now();
    Lv2HostedPlugin plugin (uri, 48000.0, 512, RenderCommandLine::optionOr (options, "bundle", ""));
    const auto createTime = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    if (! plugin.isReady())
    {
        std::cerr << plugin.error() << '\n';
        return 1;
    }

    std::cout << "plugin: " << uri << "\n  name: " << plugin.name() << "\n  instantiate: " << createTime << " ms\n";

    for (const auto& port : plugin.ports())
    {
        std::cout << "  port " << port.index << ": " << typeName (port.type) << (port.isInput ? " in" : " out") << " \"" << port.name << "\" ("
                  << port.symbol << ")";
        if (! port.supports.empty())
        {
            std::cout << ", supports";
            for (const auto& supported : port.supports)
                std::cout << ' ' << supported;
        }
        std::cout << '\n';
    }

    std::cout << "  parameters: " << plugin.parameters().size() << '\n';
    for (const auto& parameter : plugin.parameters())
        std::cout << "    " << parameter.id << " \"" << parameter.name << "\" [" << parameter.minimum << ", " << parameter.maximum << "] default "
                  << parameter.defaultValue << '\n';
    return 0;
}

int render (const RenderCommandLine::Options& options)
{
    const auto option = [&options] (const char* name, const std::string& fallback) { return RenderCommandLine::optionOr (options, name, fallback); };

    int exitCode = 0;
    auto job = RenderCommandLine::jobOf (options, exitCode);
    if (! job)
        return exitCode;
    const auto& input = job->input;
    const double sampleRate = job->sampleRate;
    std::string error;

    const auto blockSize = static_cast<std::uint32_t> (std::stoul (option ("block", "256")));
    Lv2HostedPlugin plugin (options.at ("render"), sampleRate, std::max (blockSize, 1u), option ("bundle", ""));
    if (! plugin.isReady())
    {
        std::cerr << plugin.error() << '\n';
        return 1;
    }

    if (const auto statePath = option ("load-state", ""); ! statePath.empty())
    {
        std::vector<std::uint8_t> bytes;
        const auto state = RenderCommandLine::readFile (statePath, bytes) ? Lv2State::fromBytes (bytes) : std::nullopt;
        if (! state || plugin.restoreState (*state) != LV2_STATE_SUCCESS)
        {
            std::cerr << "cannot load the state in " << statePath << '\n';
            return 1;
        }
    }

    juce::AudioBuffer<float> output;
    if (! Lv2OfflineRenderer::render (plugin, input, blockSize, job->script, output, error, job->transport))
    {
        std::cerr << error << '\n';
        return 1;
    }

    const juce::File outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (option ("output", ""));
    if (! RenderCommandLine::writeWav (outputFile, output, sampleRate, error))
    {
        std::cerr << error << '\n';
        return 1;
    }

    if (const auto statePath = option ("save-state", ""); ! statePath.empty())
    {
        const auto state = plugin.saveState();
        if (! state || ! RenderCommandLine::writeFile (statePath, state->toBytes()))
        {
            std::cerr << "cannot save the state to " << statePath << '\n';
            return 1;
        }
    }

    std::cout << "wrote " << output.getNumSamples() << " frames, " << output.getNumChannels() << " channels at " << sampleRate << " Hz to "
              << outputFile.getFullPathName() << '\n';
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    RenderCommandLine::Options options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.rfind ("--", 0) != 0 || i + 1 >= argc)
        {
            std::cerr << kUsage;
            return 2;
        }
        options[argument.substr (2)] = argv[++i];
    }

    try
    {
        if (options.count ("info") != 0)
            return showInfo (options);
        if (options.count ("render") != 0)
            return render (options);
    }
    catch (const std::exception& e)
    {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    }

    std::cerr << "give --info or --render\n"
              << kUsage;
    return 2;
}
