#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace looper
{

/** The loop memory's peaks in buckets of kBucketSamples, which the engine
    keeps up to date where it writes, for a display on another thread.

    A writer that comes into a bucket starts its peak afresh, so that a
    layer written over quieter keeps no peak of what it replaced; each of
    the history's five slots keeps its own place, as two layers may write
    at once. Every bucket is an atomic read and written relaxed: a reader
    sees each peak whole, at most a few samples old.
*/
class PeakOverview
{
public:
    static constexpr std::size_t kBucketSamples = 128;
    static constexpr std::size_t kMemorySamples = 1'440'000;
    static constexpr std::size_t kBucketCount = (kMemorySamples + kBucketSamples - 1) / kBucketSamples;
    static constexpr std::size_t kWriters = 5;

    PeakOverview() = default;

    /** Copies take the peaks, as a copied engine takes its memory. */
    PeakOverview (const PeakOverview& other) noexcept { *this = other; }

    PeakOverview& operator= (const PeakOverview& other) noexcept
    {
        for (std::size_t b = 0; b < kBucketCount; ++b)
            peaks[b].store (other.peak (b), std::memory_order_relaxed);
        lastBucket = other.lastBucket;
        return *this;
    }

    /** A write of value at the memory index, by the slot's layer. [engine's thread] */
    void write (std::size_t writer, std::size_t index, float value) noexcept
    {
        const auto bucket = index / kBucketSamples;
        const auto magnitude = std::abs (value);
        auto& peak = peaks[bucket];
        if (bucket != lastBucket[writer])
        {
            lastBucket[writer] = bucket;
            peak.store (magnitude, std::memory_order_relaxed);
        }
        else if (magnitude > peak.load (std::memory_order_relaxed))
        {
            peak.store (magnitude, std::memory_order_relaxed);
        }
    }

    /** Peaks of a whole memory, as after a restore. */
    void rebuild (const float* memory, std::size_t size) noexcept
    {
        for (std::size_t b = 0; b < kBucketCount; ++b)
        {
            float peak = 0.0f;
            for (std::size_t i = b * kBucketSamples; i < std::min (size, (b + 1) * kBucketSamples); ++i)
                peak = std::max (peak, std::abs (memory[i]));
            peaks[b].store (peak, std::memory_order_relaxed);
        }
        lastBucket.fill (kBucketCount);
    }

    /** Takes another overview's peaks. */
    void copyFrom (const PeakOverview& other) noexcept
    {
        for (std::size_t b = 0; b < kBucketCount; ++b)
            peaks[b].store (other.peak (b), std::memory_order_relaxed);
        lastBucket.fill (kBucketCount);
    }

    /** The peak of a bucket. [any thread] */
    float peak (std::size_t bucket) const noexcept { return peaks[bucket].load (std::memory_order_relaxed); }

private:
    std::array<std::atomic<float>, kBucketCount> peaks {};
    std::array<std::size_t, kWriters> lastBucket { kBucketCount, kBucketCount, kBucketCount, kBucketCount, kBucketCount };
};

} // namespace looper
