// The loop in the saved state, as a host meets it: the size of a state that
// holds a 5 s and a full 30 s stereo loop of music, and how long the host's
// save and load take, with the processor stopped (not prepared) and while an
// audio thread plays 512-sample blocks in real time.

#include "LooperAudioProcessor.h"
#include "MusicSignal.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void press (LooperAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** A prepared processor that has recorded seconds of music as its loop. */
std::unique_ptr<LooperAudioProcessor> processorWithALoop (double seconds)
{
    auto processor = std::make_unique<LooperAudioProcessor>();
    processor->prepareToPlay (kRate, kBlock);
    const auto length = static_cast<std::size_t> (seconds * kRate);
    const auto left = benchmark_signals::music (length + kBlock, 0), right = benchmark_signals::music (length + kBlock, 1);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    const auto run = [&] (std::size_t from) {
        for (int i = 0; i < kBlock; ++i)
        {
            buffer.setSample (0, i, left[std::min (from + static_cast<std::size_t> (i), left.size() - 1)]);
            buffer.setSample (1, i, right[std::min (from + static_cast<std::size_t> (i), right.size() - 1)]);
        }
        processor->processBlock (buffer, midi);
    };

    run (0); // the record parameter is seen at 0 first
    press (*processor, "record", 1.0f);
    std::size_t at = 0;
    for (; at < length; at += kBlock)
    {
        run (at);
        if (at == 0)
            press (*processor, "record", 0.0f);
    }
    press (*processor, "record", 1.0f);
    run (at);
    press (*processor, "record", 0.0f);
    run (at);
    return processor;
}

/** Plays blocks of silence in real time on a thread of its own while it lives. */
class AudioThread
{
public:
    explicit AudioThread (LooperAudioProcessor& p) : processor (p), thread ([this] { run(); }) {}
    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            next += std::chrono::microseconds (static_cast<int> (1e6 * kBlock / kRate));
            std::this_thread::sleep_until (next);
        }
    }

    LooperAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

void reportSize (benchmark::State& state, const juce::MemoryBlock& saved, double seconds)
{
    state.counters["bytes"] = static_cast<double> (saved.getSize());
    state.counters["ratio"] = static_cast<double> (saved.getSize()) / (seconds * kRate * 2 * sizeof (float));
}

void save (benchmark::State& state, double seconds, bool playing)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto processor = processorWithALoop (seconds);
    if (! playing)
        processor->releaseResources();
    const auto audio = playing ? std::make_unique<AudioThread> (*processor) : nullptr;

    juce::MemoryBlock saved;
    for (auto _ : state)
    {
        saved.reset();
        processor->getStateInformation (saved);
    }
    reportSize (state, saved, seconds);
}

void load (benchmark::State& state, double seconds, bool playing)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::MemoryBlock saved;
    processorWithALoop (seconds)->getStateInformation (saved);

    LooperAudioProcessor target;
    target.prepareToPlay (kRate, kBlock);
    if (! playing)
        target.releaseResources();
    const auto audio = playing ? std::make_unique<AudioThread> (target) : nullptr;

    for (auto _ : state)
    {
        target.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        // Stopped, the loop goes in when the host prepares the processor again.
        if (! playing)
        {
            target.prepareToPlay (kRate, kBlock);
            target.releaseResources();
        }
    }
    reportSize (state, saved, seconds);
}
} // namespace

BENCHMARK_CAPTURE (save, stopped5s, 5.0, false)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (save, stopped30s, 30.0, false)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (save, playing5s, 5.0, true)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (save, playing30s, 30.0, true)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (load, stopped5s, 5.0, false)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (load, stopped30s, 30.0, false)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (load, playing5s, 5.0, true)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (load, playing30s, 30.0, true)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
