#include "LooperAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr double kTempo = 123.45;

// Longer than a bar at kTempo, so that a press waiting for its line is
// applied before the next one would take it back.
constexpr int kBlocksBetweenPresses = 256;

void setParameter (LooperAudioProcessor& processor, const char* id, float value)
{
    processor.apvts.getParameter (id)->setValueNotifyingHost (value);
}

/** processBlock on a stereo 512-sample buffer at 48 kHz with five layers: a
    one-second recording and four overdubs, each copied for a whole cycle.
*/
void processBlockWithFiveLayers (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    LooperAudioProcessor processor;
    processor.prepareToPlay (kSampleRate, kBlockSize);

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    int phase = 0;
    const auto runBlocks = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlockSize; ++i, ++phase)
            {
                const float x = 0.25f * std::sin (0.01f * static_cast<float> (phase));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -x);
            }
            processor.processBlock (buffer, midi);
        }
    };
    const auto press = [&] (const char* id) {
        setParameter (processor, id, 1.0f);
        runBlocks (1);
        setParameter (processor, id, 0.0f);
    };

    runBlocks (1);
    press ("record");
    runBlocks (93);
    press ("record");
    for (int i = 0; i < 4; ++i)
    {
        press ("overdub");
        runBlocks (100);
        press ("overdub");
    }

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["per_frame"] = benchmark::Counter (kBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** A host transport playing on at kTempo in 4/4 from sample 0, a block at a time. */
class PlayingTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto quarters = static_cast<double> (samples) / kSampleRate * kTempo / 60.0;
        PositionInfo info;
        info.setBpm (kTempo);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (quarters);
        info.setPpqPositionOfLastBarStart (std::floor (quarters / 4.0) * 4.0);
        info.setTimeInSamples (samples);
        info.setTimeInSeconds (static_cast<double> (samples) / kSampleRate);
        info.setIsPlaying (true);
        return info;
    }

    void advance (int numSamples) noexcept { samples += numSamples; }

private:
    std::int64_t samples = 0;
};

enum class Grid
{
    noPlayHead,
    quantiseOff,
    quantiseBar
};

/** processBlock on a stereo 512-sample buffer at 48 kHz with a loop playing
    and, every kBlocksBetweenPresses blocks, a press: OVER, OVER, UNDO and TRIG
    in turn. With a playhead the loop was recorded on it; quantised, to bars,
    and every press waits for a bar line.
*/
void processBlockWithPresses (benchmark::State& state, Grid grid)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    LooperAudioProcessor processor;
    PlayingTransport transport;
    if (grid != Grid::noPlayHead)
        processor.setPlayHead (&transport);
    if (grid == Grid::quantiseBar)
        processor.settings.setQuantise (LooperSettings::Quantise::bar);
    processor.prepareToPlay (kSampleRate, kBlockSize);

    // A fresh input every block: processed in place, an overdub would feed on its own output.
    std::array<std::vector<float>, 2> input;
    for (auto& channel : input)
        channel.resize (kBlockSize);
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float x = 0.25f * std::sin (0.05f * static_cast<float> (i));
        input[0][static_cast<std::size_t> (i)] = x;
        input[1][static_cast<std::size_t> (i)] = -x;
    }

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    const auto runBlock = [&] {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input[static_cast<std::size_t> (c)].data(), kBlockSize);
        processor.processBlock (buffer, midi);
        transport.advance (kBlockSize);
    };

    // Set as a host sets them: no listener is told on the audio thread.
    const auto setAction = [&processor] (const char* id, float value) { processor.apvts.getParameter (id)->setValue (value); };

    // A loop of a few seconds; quantised, the recording runs from bar line to bar line.
    const auto pressInSetup = [&] (const char* id) {
        setAction (id, 1.0f);
        runBlock();
        setAction (id, 0.0f);
    };
    runBlock();
    pressInSetup ("record");
    for (int b = 0; b < kBlocksBetweenPresses; ++b)
        runBlock();
    pressInSetup ("record");
    for (int b = 0; b < 2 * kBlocksBetweenPresses; ++b)
        runBlock();
    if (processor.leftEngine.historyEmpty)
        state.SkipWithError ("no loop was recorded");

    constexpr std::array<const char*, 4> presses { "overdub", "overdub", "undo", "retrig" };
    std::int64_t block = 0;
    std::size_t nextPress = 0;
    for (auto _ : state)
    {
        const auto phase = block++ % kBlocksBetweenPresses;
        if (phase == 0)
            setAction (presses[nextPress], 1.0f);
        else if (phase == 1)
        {
            setAction (presses[nextPress], 0.0f);
            nextPress = (nextPress + 1) % presses.size();
        }

        runBlock();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["per_frame"] = benchmark::Counter (kBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (processBlockWithFiveLayers);
BENCHMARK_CAPTURE (processBlockWithPresses, no_playhead, Grid::noPlayHead);
BENCHMARK_CAPTURE (processBlockWithPresses, quantise_off, Grid::quantiseOff);
BENCHMARK_CAPTURE (processBlockWithPresses, quantise_bar, Grid::quantiseBar);

BENCHMARK_MAIN();
