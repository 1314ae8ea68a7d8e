/*
 * Gathers one host block's channels for in-place processing. startBlock resets the counts, then
 * outputs must be added before inputs, so that each input can be copied into the output of its
 * index. finishBlock then clears any output that no input reached.
 */
#include "BlockChannels.h"

#include <cstring>

void BlockChannels::prepare (int numChannels, std::uint32_t maxFrames)
{
    spare.setSize (numChannels, static_cast<int> (std::min (maxFrames, maxSpareFrames)));
}

void BlockChannels::startBlock (std::uint32_t numFrames) noexcept
{
    frames = numFrames;
    numOutputs = 0;
    numInputs = 0;
}

void BlockChannels::addOutput (float* channel) noexcept
{
    if (numOutputs < maxChannels)
        channels[static_cast<std::size_t> (numOutputs++)] = channel;
}

void BlockChannels::addInput (float* input) noexcept
{
    if (numInputs >= maxChannels)
        return;

    auto& channel = channels[static_cast<std::size_t> (numInputs)];
    // An input with a matching output is copied into it. An input beyond the outputs takes a spare
    // channel, or stays in the host's buffer when the block is longer than the spare.
    if (numInputs < numOutputs)
    {
        // In-place hosts give the same buffer for both.
        if (channel != input)
            std::memcpy (channel, input, sizeof (float) * frames);
    }
    else if (numInputs < spare.getNumChannels() && frames <= static_cast<std::uint32_t> (spare.getNumSamples()))
    {
        auto* copy = spare.getWritePointer (numInputs);
        std::memcpy (copy, input, sizeof (float) * frames);
        channel = copy;
    }
    else
    {
        channel = input;
    }
    ++numInputs;
}

void BlockChannels::finishBlock() noexcept
{
    for (int c = numInputs; c < numOutputs; ++c)
        std::memset (channels[static_cast<std::size_t> (c)], 0, sizeof (float) * frames);
}
