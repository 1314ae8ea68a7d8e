// The VST3 plug-in's process against the processor's processBlock on the
// same blocks: a loop of five layers playing, two parameter changes and a
// note on and off in every 512-frame stereo block. Goal: the VST3 path costs
// at most 5 % more.

#include "LooperAudioProcessor.h"
#include "Vst3TestHost.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace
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
void recordFiveLayers (const Press& press, const std::function<void (int blocks)>& runBlocks)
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
void fillInput (std::array<std::vector<float>, 2>& input, int& phase)
{
    for (int i = 0; i < kBlockSize; ++i, ++phase)
    {
        const float x = 0.25f * std::sin (0.01f * static_cast<float> (phase));
        input[0][static_cast<std::size_t> (i)] = x;
        input[1][static_cast<std::size_t> (i)] = -x;
    }
}

/** processBlock alone: the parameters' values set before the block, and the note in its MIDI buffer. */
void processBlockDirectly (benchmark::State& state)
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

/** The same blocks through the VST3 plug-in's process, the parameters changed by the block's queues. */
void processThroughVst3 (benchmark::State& state)
{
    Vst3TestHost host;
    if (! host.isReady() || ! host.start (kSampleRate, kBlockSize))
    {
        state.SkipWithError (host.error().c_str());
        return;
    }

    std::array<std::vector<float>, 2> input { std::vector<float> (kBlockSize), std::vector<float> (kBlockSize) };
    std::array<std::vector<float>, 2> output { std::vector<float> (kBlockSize), std::vector<float> (kBlockSize) };
    std::array<float*, 2> in { input[0].data(), input[1].data() };
    std::array<float*, 2> out { output[0].data(), output[1].data() };
    int phase = 0;
    const auto runBlock = [&] {
        fillInput (input, phase);
        host.process (in.data(), out.data(), kBlockSize);
    };
    const auto runBlocks = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
            runBlock();
    };
    const auto press = [&] (int note) {
        host.events.addNote (true, note, 0);
        host.events.addNote (false, note, 100);
        runBlock();
    };
    recordFiveLayers (press, runBlocks);

    const auto parameters = host.parameters();
    const auto feedback = parameters[LooperAudioProcessor::feedbackIndex].id;
    const auto level = parameters[LooperAudioProcessor::levelIndex].id;

    double value = 0.0;
    for (auto _ : state)
    {
        value = value > 0.9 ? 0.8 : 0.95;
        host.parameterChanges.add (feedback, 0, value);
        host.parameterChanges.add (level, 256, value);
        host.events.addNote (true, kIdleNote, 128);
        host.events.addNote (false, kIdleNote, 384);
        benchmark::DoNotOptimize (host.process (in.data(), out.data(), kBlockSize));
        benchmark::DoNotOptimize (output[0].data());
    }

    state.counters["per_frame"] = benchmark::Counter (kBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (processBlockDirectly);
BENCHMARK (processThroughVst3);

BENCHMARK_MAIN();
