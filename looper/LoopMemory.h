#pragma once

#include <cstddef>

namespace looper
{

/** A fixed run of samples, all zeros at first, every page of it in memory
    before the first sample is played, so the audio thread never takes a page
    fault on it.

    The pages come from the kernel already zeroed and populated in one call:
    zeroing a fresh buffer in place faults every page in one at a time, which
    made up most of the time a host waited for a new instance.
*/
class LoopMemory
{
public:
    explicit LoopMemory (std::size_t sampleCount);
    ~LoopMemory();

    LoopMemory (const LoopMemory& other);
    LoopMemory& operator= (const LoopMemory& other);

    /** Trades samples with another memory of the same size: two pointers, so
        the audio thread can take in a memory prepared elsewhere.
    */
    void swap (LoopMemory& other) noexcept;

    float* data() noexcept { return samples; }
    const float* data() const noexcept { return samples; }
    std::size_t size() const noexcept { return count; }

    float& operator[] (std::size_t index) noexcept { return samples[index]; }
    const float& operator[] (std::size_t index) const noexcept { return samples[index]; }

private:
    std::size_t count = 0;
    float* samples = nullptr;
};

} // namespace looper
