// The LV2 plug-in's run, through lilv in this process, against the
// processor's processBlock on the same blocks: a loop of five layers playing,
// two parameter changes and a note on and off in every 512-frame stereo
// block. Goal: the LV2 path costs at most 5 % more. Neither has a transport,
// so that the processor does the same work in both.

#include "LooperAudioProcessor.h"
#include "Lv2HostedPlugin.h"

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
constexpr std::uint8_t kIdleNote = 72;

/** A press, given to the looper as the default action note, and whatever a block needs around it. */
using Press = std::function<void (std::uint8_t note)>;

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
    const auto press = [&] (std::uint8_t note) {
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

/** The same blocks through the LV2 plug-in's run, the parameters changed by patch:Set. */
void runThroughLv2 (benchmark::State& state)
{
    Lv2HostedPlugin plugin ("urn:ravelwick:looper", kSampleRate, kBlockSize, RAVELWICK_LV2_BUNDLE);
    const auto* feedback = plugin.findParameter ("feedback");
    const auto* level = plugin.findParameter ("level");
    if (! plugin.isReady() || feedback == nullptr || level == nullptr)
    {
        state.SkipWithError (plugin.isReady() ? "the plug-in has no feedback or level parameter" : plugin.error().c_str());
        return;
    }

    std::array<std::vector<float>, 2> input { std::vector<float> (kBlockSize), std::vector<float> (kBlockSize) };
    std::array<std::vector<float>, 2> output { std::vector<float> (kBlockSize), std::vector<float> (kBlockSize) };
    const std::array<const float*, 2> in { input[0].data(), input[1].data() };
    const std::array<float*, 2> out { output[0].data(), output[1].data() };

    using Event = Lv2HostedPlugin::Event;
    const auto note = [] (std::uint32_t frame, std::uint8_t status, std::uint8_t key) {
        Event event;
        event.kind = Event::Kind::midi;
        event.frame = frame;
        event.midi = { status, key, 127 };
        return event;
    };
    std::vector<Event> events;

    int phase = 0;
    const auto runBlock = [&] {
        fillInput (input, phase);
        plugin.run (in.data(), out.data(), kBlockSize, events);
        events.clear();
    };
    const auto runBlocks = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
            runBlock();
    };
    const auto press = [&] (std::uint8_t key) {
        events = { note (0, 0x90, key), note (100, 0x80, key) };
        runBlock();
    };
    recordFiveLayers (press, runBlocks);

    Event feedbackChange, levelChange;
    feedbackChange.parameter = feedback->urid;
    levelChange.parameter = level->urid;
    levelChange.frame = 256;
    events = { feedbackChange, note (128, 0x90, kIdleNote), levelChange, note (384, 0x80, kIdleNote) };

    float value = 0.0f;
    for (auto _ : state)
    {
        // Every block carries new values, so the parameters really change.
        value = value > 0.9f ? 0.8f : 0.95f;
        events[0].value = events[2].value = value;
        benchmark::DoNotOptimize (plugin.run (in.data(), out.data(), kBlockSize, events));
        benchmark::DoNotOptimize (output[0].data());
    }

    state.counters["per_frame"] = benchmark::Counter (kBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (processBlockDirectly);
BENCHMARK (runThroughLv2);

BENCHMARK_MAIN();
