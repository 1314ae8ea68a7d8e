// The LV2 plug-in's run, through lilv in this process, against the
// processor's processBlock on the same blocks: a loop of five layers playing,
// two parameter changes and a note on and off in every 512-frame stereo
// block. Goal: the LV2 path costs at most 5 % more. Neither has a transport,
// so that the processor does the same work in both.

#include "FormatBenchmarkBlocks.h"
#include "Lv2HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using namespace format_benchmark;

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
    const auto press = [&] (int key) {
        events = { note (0, 0x90, static_cast<std::uint8_t> (key)), note (100, 0x80, static_cast<std::uint8_t> (key)) };
        runBlock();
    };
    recordFiveLayers (press, runBlocks);

    Event feedbackChange, levelChange;
    feedbackChange.parameter = feedback->urid;
    levelChange.parameter = level->urid;
    levelChange.frame = 256;
    events = { feedbackChange, note (128, 0x90, static_cast<std::uint8_t> (kIdleNote)), levelChange, note (384, 0x80, static_cast<std::uint8_t> (kIdleNote)) };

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
