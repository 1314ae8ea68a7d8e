// The VST3 plug-in's process against the processor's processBlock on the
// same blocks: a loop of five layers playing, two parameter changes and a
// note on and off in every 512-frame stereo block. Goal: the VST3 path costs
// at most 5 % more.

#include "FormatBenchmarkBlocks.h"
#include "Vst3TestHost.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using namespace format_benchmark;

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
