#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

/** The channels a processor works on in place for one host block.

    They are the host's output channels, each holding its input: copied
    there, unless the host gave the same buffer for both (in place). The
    host's input buffers are read-only, so an input beyond the outputs is
    processed in a spare channel of its own, and an output that no input came
    to is cleared rather than left with whatever the host had in it.
*/
class BlockChannels
{
public:
    /** Most channels a block gathers: JUCE's AudioBuffer keeps the pointers
        of fewer than 32 channels without allocating.
    */
    static constexpr int maxChannels = 31;

    /** Longest block a spare channel holds, 5 s at 48 kHz: longer blocks
        have their extra inputs processed in the host's buffer.
    */
    static constexpr std::uint32_t maxSpareFrames = 1u << 18;

    /** Makes room for this many channels' spare copies of blocks up to this long. [main-thread] */
    void prepare (int numChannels, std::uint32_t maxFrames);

    /** Starts gathering a block of this many frames: outputs first, then inputs. [audio-thread] */
    void startBlock (std::uint32_t numFrames) noexcept;

    /** Adds the next output channel. [audio-thread] */
    void addOutput (float* channel) noexcept;

    /** Adds the next input channel, which goes to the output of its index. [audio-thread] */
    void addInput (float* channel) noexcept;

    /** Clears the outputs that got no input; the channels are then ready. [audio-thread] */
    void finishBlock() noexcept;

    int getNumOutputs() const noexcept { return numOutputs; }
    int getNumInputs() const noexcept { return numInputs; }

    /** The processor's channels: as many as the outputs or the inputs, whichever are more. */
    float* const* getChannels() const noexcept { return channels.data(); }
    int getNumChannels() const noexcept { return std::max (numOutputs, numInputs); }

private:
    std::array<float*, maxChannels> channels {};
    juce::AudioBuffer<float> spare;
    std::uint32_t frames = 0;
    int numOutputs = 0;
    int numInputs = 0;
};
