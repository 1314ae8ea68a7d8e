/*
 * Feeds a prepared looper processor block by block with signals given per sample and with
 * parameter presses, then checks what its loop view publishes: state, length, phase, layers and
 * sample rate, plus the engines' peak overview read through the published frame. The first test
 * walks one loop through record, play, overdub, undo and mute. The second publishes frames from
 * one thread while this thread reads them, to show a read never mixes fields of two publishes.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace processor_testing;

namespace
{
// At 48000 Hz a loop of 100 blocks is 48000 samples, one second.
constexpr int kBlock = 480;

/** A prepared processor fed blocks of a signal given per sample. */
struct Looper
{
    Looper()
    {
        // The processor must be prepared before processBlock is called; the buffer has two
        // channels of one block each.
        processor.prepareToPlay (48000.0, kBlock);
        buffer.setSize (2, kBlock);
    }

    // The input is called with the absolute sample index clock + i, so a signal runs on across
    // blocks; both channels get the same sample.
    void run (int blocks, const std::function<float (std::int64_t)>& input)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (c, i, input (clock + i));
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            clock += kBlock;
        }
    }

    // Holds the parameter at 1 for exactly one block, then sets it back to 0, so the processor
    // sees one press that spans a single block.
    void press (const char* id, const std::function<float (std::int64_t)>& input)
    {
        setParameter (processor, id, 1.0f);
        run (1, input);
        setParameter (processor, id, 0.0f);
    }

    /** The peak of the loop memory where the loop's sample p lies, per the published frame. */
    float peakAt (const looper::Engine& engine, std::int64_t p) const
    {
        const auto frame = processor.loopView.read();
        // Turns loop position p into a position in the region by starting at loopStartOffset and
        // wrapping at length; for example, offset 47000, p 2000 and length 48000 give 1000.
        const auto offset = (frame.loopStartOffset + p) % frame.length;
        const auto index = looper::Engine::memoryIndex (frame.regionStart + offset);
        // Each peak bucket covers kBucketSamples samples of memory, so the bucket is the memory
        // index divided by that.
        return engine.peaks.peak (index / looper::PeakOverview::kBucketSamples);
    }

    LooperAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    // Samples fed so far, which is the index of the first sample of the next block.
    std::int64_t clock = 0;
};

float silence (std::int64_t)
{
    return 0.0f;
}
} // namespace

TEST (LoopView, PublishesTheStateLengthPositionAndLayers)
{
    Looper looper;
    EXPECT_EQ (looper.processor.loopView.read().state, LoopView::State::empty);

    // A loop of 100 blocks: square wave at full scale for the first half, silence after.
    const auto square = [] (std::int64_t n) { return n < 50 * kBlock ? ((n / 24) % 2 == 0 ? 1.0f : -1.0f) : 0.0f; };
    // The press block plus nine more make ten blocks recorded, and recording still goes on.
    looper.press ("record", square);
    looper.run (9, square);
    auto frame = looper.processor.loopView.read();
    EXPECT_EQ (frame.state, LoopView::State::recording);
    EXPECT_EQ (frame.length, 10 * kBlock) << "the growing length";
    EXPECT_EQ (frame.layers, 1);

    looper.run (90, square);
    // 99 blocks plus this press make 100; the press ends the take and the loop plays from within
    // this block, so the phase is one block in.
    looper.press ("record", silence);
    frame = looper.processor.loopView.read();
    EXPECT_EQ (frame.state, LoopView::State::playing);
    EXPECT_EQ (frame.length, 100 * kBlock);
    EXPECT_EQ (frame.phase, kBlock - 1) << "a block into the loop";
    EXPECT_EQ (frame.sampleRate, 48000.0);

    // The peaks follow the loop: full scale over the first half, silent over the second.
    for (std::int64_t p = 200; p < 50 * kBlock - 200; p += 1000)
        EXPECT_FLOAT_EQ (looper.peakAt (looper.processor.rightEngine, p), 1.0f) << p;
    // Both channels got the same input, so either engine's peaks can be checked; the 200-sample
    // margins keep probes off the boundary at half the loop.
    for (std::int64_t p = 50 * kBlock + 200; p < 100 * kBlock - 200; p += 1000)
        EXPECT_EQ (looper.peakAt (looper.processor.leftEngine, p), 0.0f) << p;

    // An overdub of a quieter signal, then UNDO and REDO.
    looper.press ("overdub", [] (std::int64_t) { return 0.25f; });
    frame = looper.processor.loopView.read();
    EXPECT_EQ (frame.state, LoopView::State::overdubbing);
    EXPECT_EQ (frame.layer, 2);
    EXPECT_LT (frame.written, frame.length) << "the copy has only begun";
    // The overdub has just begun, so a position far ahead still reads as the first layer.
    EXPECT_EQ (looper.peakAt (looper.processor.leftEngine, 60 * kBlock), 0.0f) << "the part still to copy reads as its source";

    // A full loop of the quieter signal, then the press that ends the overdub and a further loop
    // of silence before the peak is read.
    looper.run (100, [] (std::int64_t) { return 0.25f; });
    looper.press ("overdub", silence);
    looper.run (100, silence);
    EXPECT_FLOAT_EQ (looper.peakAt (looper.processor.leftEngine, 60 * kBlock), 0.25f) << "the overdub's layer";

    // Undo goes back to layer 1 but keeps both layers, so the overdub remains for a redo.
    looper.press ("undo", silence);
    frame = looper.processor.loopView.read();
    EXPECT_EQ (frame.layers, 2);
    EXPECT_EQ (frame.layer, 1);
    EXPECT_EQ (looper.peakAt (looper.processor.leftEngine, 60 * kBlock), 0.0f) << "the first layer again";

    // Mute is set and held rather than pressed; one block makes the processor apply it.
    setParameter (looper.processor, "mute", 1.0f);
    looper.run (1, silence);
    EXPECT_EQ (looper.processor.loopView.read().state, LoopView::State::muted);
}

TEST (LoopView, AReaderNeverSeesHalfAFrame)
{
    LoopView view;
    std::atomic<bool> done { false };

    // Every frame has all four fields equal to n, so any mismatch on read means fields from two
    // publishes.
    std::thread writer ([&] {
        for (std::int64_t n = 1; n < 200000; ++n)
        {
            LoopView::Frame frame;
            frame.length = n;
            frame.phase = n;
            frame.layers = n;
            frame.tempo = static_cast<double> (n);
            view.publish (frame);
        }
        // Set only after the last publish; the reader loops until then.
        done = true;
    });

    while (! done)
    {
        const auto frame = view.read();
        ASSERT_EQ (frame.length, frame.phase);
        ASSERT_EQ (frame.length, frame.layers);
        ASSERT_EQ (static_cast<double> (frame.length), frame.tempo);
    }
    writer.join();
}
