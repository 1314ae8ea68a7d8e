/*
 * Processes a whole input buffer through a ClapHostedPlugin offline. It checks the plug-in and
 * block size, allocates the buffers, and starts the plug-in at the given rate and block size. It
 * then runs block by block: fill the input, collect the script's events for the block, call
 * process with the transport at the block's start, copy the output, and run any requested
 * main-thread callback. Every failure after start stops the plug-in before returning, so each
 * start is paired with a stop.
 */
#include "OfflineRenderer.h"

#include <vector>

bool OfflineRenderer::render (ClapHostedPlugin& plugin, const juce::AudioBuffer<float>& input, double sampleRate,
                              std::uint32_t blockSize, const RenderScript& script, juce::AudioBuffer<float>& output, std::string& error,
                              const HostTransport::Settings& transportSettings)
{
    if (! plugin.isReady())
    {
        error = plugin.error();
        return false;
    }

    if (blockSize == 0)
    {
        error = "the block size must be at least 1";
        return false;
    }

    const auto inputChannels = plugin.mainChannelCount (true);
    const auto outputChannels = plugin.mainChannelCount (false);
    const int length = input.getNumSamples();

    // The block and output buffers get at least one channel so they stay valid when the plug-in
    // has no main input or output.
    juce::AudioBuffer<float> block (static_cast<int> (std::max (inputChannels, 1u)), static_cast<int> (blockSize));
    output.setSize (static_cast<int> (std::max (outputChannels, 1u)), length);
    output.clear();

    // The plug-in starts only after the cheap checks and allocations, so none of the earlier
    // failures leave it started.
    if (! plugin.start (sampleRate, blockSize))
    {
        error = plugin.error();
        return false;
    }

    std::vector<float*> inputPointers (inputChannels);
    std::vector<float*> outputPointers (outputChannels);
    juce::AudioBuffer<float> rendered (static_cast<int> (std::max (outputChannels, 1u)), static_cast<int> (blockSize));
    std::vector<ClapHostedPlugin::Event> events;
    const HostTransport transport (transportSettings, sampleRate, script);

    for (int start = 0; start < length; start += static_cast<int> (blockSize))
    {
        const int frames = std::min (static_cast<int> (blockSize), length - start);

        for (std::uint32_t c = 0; c < inputChannels; ++c)
        {
            // Channels beyond the input's last channel repeat that last channel. An input with no
            // channels gives -1, and the block is silenced.
            const int source = std::min (static_cast<int> (c), input.getNumChannels() - 1);
            if (source >= 0)
                block.copyFrom (static_cast<int> (c), 0, input, source, start, frames);
            else
                block.clear (static_cast<int> (c), 0, frames);
            inputPointers[c] = block.getWritePointer (static_cast<int> (c));
        }

        rendered.clear();
        for (std::uint32_t c = 0; c < outputChannels; ++c)
            outputPointers[c] = rendered.getWritePointer (static_cast<int> (c));

        const auto blockStart = static_cast<std::uint64_t> (start);
        // The script writes its own error message, so only the stop is needed here.
        if (! script.eventsForBlock (plugin, transport, blockStart, static_cast<std::uint32_t> (frames), events, error))
        {
            plugin.stop();
            return false;
        }

        const auto blockTransport = transport.at (blockStart);
        // Only CLAP_PROCESS_ERROR counts as a failure. Any other status keeps the render going.
        if (plugin.process (inputPointers.data(), inputChannels, outputPointers.data(), outputChannels,
                            static_cast<std::uint32_t> (frames), events, &blockTransport)
            == CLAP_PROCESS_ERROR)
        {
            error = "clap_plugin.process failed at frame " + std::to_string (start);
            plugin.stop();
            return false;
        }

        for (std::uint32_t c = 0; c < outputChannels; ++c)
            output.copyFrom (static_cast<int> (c), start, rendered, static_cast<int> (c), 0, frames);

        // Runs between blocks any callback the plug-in asked the host for during processing.
        plugin.runRequestedCallback();
    }

    plugin.stop();
    return true;
}
