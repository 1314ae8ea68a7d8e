#include "LoopResampler.h"

#include "Engine.h"

#include <dlfcn.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using looper::Position;
constexpr auto kMemorySize = looper::Engine::kLoopMemorySamples;

/** Positions scale with the rate. A region's first sample maps to where the
    same instant falls; a last sample (a region's end, a play position: the
    sample done) maps to the sample before where the next one falls, so
    that regions keep their lengths in time and stay side by side.
*/
struct Scale
{
    double ratio;

    Position first (Position p) const { return p < 0 ? p : static_cast<Position> (std::llround (static_cast<double> (p) * ratio)); }
    Position last (Position p) const { return p < -1 ? p : first (p + 1) - 1; }
    std::uint64_t first (std::uint64_t p) const { return static_cast<std::uint64_t> (first (static_cast<Position> (p))); }
    std::uint64_t last (std::uint64_t p) const { return static_cast<std::uint64_t> (last (static_cast<Position> (p))); }
};

/** libsoxr, opened the first time a loop needs resampling and kept for the
    process's life. It brings OpenMP's runtime with it, which no host should
    have to load (and unload, leaking it) for a plug-in that it only scans or
    that plays its loops at the rate they were saved at.
*/
class Soxr
{
public:
    static const Soxr& get()
    {
        static const Soxr soxr;
        return soxr;
    }

    bool isLoaded() const noexcept { return oneshot != nullptr && ioSpec != nullptr && qualitySpec != nullptr; }

    decltype (&soxr_oneshot) oneshot = nullptr;
    decltype (&soxr_io_spec) ioSpec = nullptr;
    decltype (&soxr_quality_spec) qualitySpec = nullptr;

private:
    Soxr()
    {
        if (void* library = dlopen ("libsoxr.so.0", RTLD_NOW | RTLD_LOCAL))
        {
            oneshot = reinterpret_cast<decltype (oneshot)> (dlsym (library, "soxr_oneshot"));
            ioSpec = reinterpret_cast<decltype (ioSpec)> (dlsym (library, "soxr_io_spec"));
            qualitySpec = reinterpret_cast<decltype (qualitySpec)> (dlsym (library, "soxr_quality_spec"));
        }
    }
};

/** The samples of positions first..last of a memory image, resampled to count samples. */
std::vector<float> resampled (const std::vector<float>& image, Position first, Position last, std::size_t count, double fromRate, double toRate)
{
    std::vector<float> input;
    for (auto p = first; p <= last; ++p)
        input.push_back (image[looper::Engine::memoryIndex (p)]);

    std::vector<float> output (count, 0.0f);
    const auto& soxr = Soxr::get();
    const auto io = soxr.ioSpec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr.qualitySpec (SOXR_HQ, 0);
    std::size_t done = 0;
    if (soxr.oneshot (fromRate, toRate, 1, input.data(), input.size(), nullptr, output.data(), output.size(), &done, &io, &quality, nullptr) != nullptr)
        std::fill (output.begin(), output.end(), 0.0f);
    return output;
}

bool convertEngine (looper::EngineSnapshot& engine, double fromRate, double toRate, std::string& whyNot)
{
    const Scale scale { toRate / fromRate };
    auto history = engine.history;

    for (auto& op : history.operations)
    {
        if (op.kind == looper::OperationKind::None)
            continue;
        op.start = scale.first (op.start);
        op.end = scale.last (op.end);
        op.sourceStart = scale.first (op.sourceStart);
        op.sourceEnd = scale.last (op.sourceEnd);
        // An overdub covers its source sample for sample.
        if (op.kind == looper::OperationKind::Overdub)
            op.end = op.start + static_cast<Position> (op.sourceEnd - op.sourceStart);

        // Going down in rate, two samples can fall on one: what a layer is
        // at, or waits for, stays inside its region so that it is reached.
        const auto within = [] (auto p, auto first, auto last) { return std::max (first, std::min (p, last)); };
        op.position = within (scale.last (op.position), op.start - 1, std::max (op.end, op.start - 1));
        op.jumpFrom = within (scale.last (op.jumpFrom), static_cast<std::uint64_t> (op.start), static_cast<std::uint64_t> (std::max (op.end, op.start)));
        op.loopStart = scale.first (op.loopStart);
        if (op.kind == looper::OperationKind::Overdub || op.kind == looper::OperationKind::Multiply)
        {
            op.copyStop = within (scale.last (op.copyStop), op.sourceStart, std::max (op.sourceEnd, op.sourceStart));
            op.sourcePosition = within (scale.last (op.sourcePosition), op.sourceStart, std::max (op.sourceEnd, op.sourceStart));
        }
        if (op.end - op.start + 1 > static_cast<Position> (kMemorySize)
            || static_cast<Position> (op.sourceEnd) - static_cast<Position> (op.sourceStart) + 1 > static_cast<Position> (kMemorySize))
            return (whyNot = "the saved loop does not fit the memory at this sample rate"), false;
    }
    history.oldestStart = scale.first (history.oldestStart);

    // The layers still kept must not come to share memory.
    Position earliest = std::numeric_limits<Position>::max(), latest = -1;
    for (auto slot = history.firstIndex;; slot = looper::Engine::next (slot))
    {
        const auto& op = history.operations[slot];
        if (op.kind != looper::OperationKind::None)
        {
            earliest = std::min (earliest, op.start);
            latest = std::max (latest, std::max (op.end, op.position));
        }
        if (slot == history.lastIndex)
            break;
    }
    if ((latest >= earliest && latest - earliest + 1 > static_cast<Position> (kMemorySize)) || ! history.isPlausible())
        return (whyNot = "the saved loop does not fit the memory at this sample rate"), false;

    std::vector<float> oldImage (kMemorySize, 0.0f);
    for (const auto& run : engine.memory)
        std::copy (run.samples.begin(), run.samples.end(), oldImage.begin() + static_cast<std::ptrdiff_t> (run.first));

    // Each region resampled into its new place, sources first and then the
    // layers from the oldest, so that where regions met in the memory the
    // newer one is on top, as it was.
    struct Region
    {
        Position oldFirst, oldLast, newFirst, newLast;
    };
    std::vector<Region> regions;
    for (std::size_t s = 0; s < history.operations.size(); ++s)
    {
        const auto& before = engine.history.operations[s];
        const auto& after = history.operations[s];
        if (before.kind == looper::OperationKind::Overdub || before.kind == looper::OperationKind::Multiply)
            regions.insert (regions.begin(), { static_cast<Position> (before.sourceStart), static_cast<Position> (before.sourceEnd),
                                               static_cast<Position> (after.sourceStart), static_cast<Position> (after.sourceEnd) });
    }
    std::vector<std::size_t> byAge;
    for (std::size_t s = 0; s < history.operations.size(); ++s)
        if (history.operations[s].kind != looper::OperationKind::None)
            byAge.push_back (s);
    std::sort (byAge.begin(), byAge.end(), [&history] (auto a, auto b) { return history.operations[a].start < history.operations[b].start; });
    for (const auto s : byAge)
    {
        const auto& before = engine.history.operations[s];
        const auto& after = history.operations[s];
        regions.push_back ({ before.start, std::max (before.end, before.position), after.start, std::max (after.end, after.position) });
    }

    std::vector<float> newImage (kMemorySize, 0.0f);
    for (const auto& region : regions)
    {
        if (region.oldLast < region.oldFirst || region.newLast < region.newFirst)
            continue;
        const auto count = static_cast<std::size_t> (region.newLast - region.newFirst + 1);
        const auto samples = resampled (oldImage, region.oldFirst, region.oldLast, count, fromRate, toRate);
        for (std::size_t i = 0; i < count; ++i)
            newImage[looper::Engine::memoryIndex (region.newFirst + static_cast<Position> (i))] = samples[i];
    }

    engine.history = history;
    engine.memory.clear();
    for (const auto& range : looper::Engine::rangesReadBy (history))
        engine.memory.push_back ({ range.first, std::vector<float> (newImage.begin() + static_cast<std::ptrdiff_t> (range.first),
                                                                    newImage.begin() + static_cast<std::ptrdiff_t> (range.first + range.count)) });
    return true;
}
} // namespace

bool LoopResampler::convert (LoopSection& section, double rate, std::string& whyNot)
{
    // A section that holds nothing has nothing to convert.
    if (section.sampleRate == rate || ! (section.engines[0].history.holdsAnything() || section.engines[1].history.holdsAnything()))
    {
        section.sampleRate = rate;
        return true;
    }
    if (! Soxr::get().isLoaded())
        return (whyNot = "the loop was saved at another sample rate, and libsoxr, which resamples it, is not installed"), false;

    auto converted = section;
    for (auto& engine : converted.engines)
        if (! convertEngine (engine, section.sampleRate, rate, whyNot))
            return false;

    converted.sampleRate = rate;
    section = std::move (converted);
    return true;
}
