#pragma once

// What the benchmarks of the VST3 and LV2 plug-ins share: the blocks, the
// session that leaves five layers playing, and processBlock alone on the same
// blocks, which each format's path is measured against.

#include "LooperAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace format_benchmark
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

// A note that is no action's: it goes through the MIDI path and leaves the loop alone.
constexpr int kIdleNote = 72;

/** A press, given to the looper as the default action note, and whatever a block needs around it. */
using Press = std::function<void (int note)>;

/** Records a one-second loop and overdubs it four times, a block at a time,
    so that five layers play: what processor_benchmark measures too.
*/
inline void recordFiveLayers (const Press& press, const std::function<void (int blocks)>& runBlocks)
{
    runBlocks (1);
    press (60);
    runBlocks (93);
    press (60);
    for (int i = 0; i < 4; ++i)
    {
        press (61);
        runBlocks (100);
        press (61);
    }
}

/** The stereo input of a block, the same for both. */
inline void fillInput (std::array<std::vector<float>, 2>& input, int& phase)
{
    for (int i = 0; i < kBlockSize; ++i, ++phase)
    {
        const float x = 0.25f * std::sin (0.01f * static_cast<float> (phase));
        input[0][static_cast<std::size_t> (i)] = x;
        input[1][static_cast<std::size_t> (i)] = -x;
    }
}

/** processBlock alone: the parameters' values set before the block, and the note in its MIDI buffer. */
inline void processBlockDirectly (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    LooperAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (kSampleRate, kBlockSize);
    processor.prepareToPlay (kSampleRate, kBlockSize);

    std::array<std::vector<float>, 2> input { std::vector<float> (kBlockSize), std::vector<float> (kBlockSize) };
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    int phase = 0;
    const auto runBlock = [&] {
        fillInput (input, phase);
        buffer.copyFrom (0, 0, input[0].data(), kBlockSize);
        buffer.copyFrom (1, 0, input[1].data(), kBlockSize);
        processor.processBlock (buffer, midi);
        midi.clear();
    };
    const auto runBlocks = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
            runBlock();
    };
    const auto press = [&] (int note) {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (127)), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, note, static_cast<juce::uint8> (127)), 100);
        runBlock();
    };
    recordFiveLayers (press, runBlocks);

    auto* feedback = processor.getParameters()[LooperAudioProcessor::feedbackIndex];
    auto* level = processor.getParameters()[LooperAudioProcessor::levelIndex];
    juce::MidiBuffer idleNote;
    idleNote.addEvent (juce::MidiMessage::noteOn (1, kIdleNote, static_cast<juce::uint8> (127)), 128);
    idleNote.addEvent (juce::MidiMessage::noteOff (1, kIdleNote, static_cast<juce::uint8> (127)), 384);

    float value = 0.0f;
    for (auto _ : state)
    {
        // Every block carries new values, so the parameters really change.
        value = value > 0.9f ? 0.8f : 0.95f;
        feedback->setValue (value);
        level->setValue (value);
        buffer.copyFrom (0, 0, input[0].data(), kBlockSize);
        buffer.copyFrom (1, 0, input[1].data(), kBlockSize);
        processor.processBlock (buffer, idleNote);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["per_frame"] = benchmark::Counter (kBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace format_benchmark
