/*
 * Keeps the loop's samples in private anonymous pages that mmap hands over already zeroed and
 * populated. A copy maps fresh pages and copies every sample into them. Assignment builds a full
 * copy and then swaps pointers, and destruction unmaps the pages.
 */
#include "LoopMemory.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>

namespace looper
{

namespace
{
    float* mapZeroedSamples (std::size_t count)
    {
        // A count of zero makes mmap fail, so that case throws std::bad_alloc as well.
        void* pages = mmap (nullptr, count * sizeof (float), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<float*> (pages);
    }
} // namespace

LoopMemory::LoopMemory (std::size_t sampleCount)
    : count (sampleCount), samples (mapZeroedSamples (sampleCount))
{
}

LoopMemory::~LoopMemory()
{
    munmap (samples, count * sizeof (float));
}

LoopMemory::LoopMemory (const LoopMemory& other)
    : count (other.count), samples (mapZeroedSamples (other.count))
{
    std::copy (other.samples, other.samples + count, samples);
}

LoopMemory& LoopMemory::operator= (const LoopMemory& other)
{
    if (this != &other)
    {
        // The new pages are mapped before the old ones are let go, so a throwing copy leaves this
        // memory as it was.
        LoopMemory copy (other);
        swap (copy);
    }
    return *this;
}

void LoopMemory::swap (LoopMemory& other) noexcept
{
    // The sizes are swapped along with the pointers, so each memory unmaps exactly the length it
    // mapped.
    std::swap (count, other.count);
    std::swap (samples, other.samples);
}

} // namespace looper
