#pragma once

#include "Operation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace looper
{

/** An engine's history without its memory: the ring of operation slots, its
    indices and the gains the processor reads. Plain data, copied without
    allocating, so the audio thread can take one at a block boundary.
*/
struct EngineHistory
{
    static constexpr std::size_t kSlotCount = 5;

    std::array<Operation, kSlotCount> operations {};
    std::uint64_t firstIndex = 0;
    std::uint64_t currentIndex = 0;
    std::uint64_t lastIndex = 0;
    bool historyEmpty = true;
    Position oldestStart = -1;
    float monitorGain = 0.0f;

    /** true when a slot has ever held an operation: only a fresh engine has
        nothing that could still be heard or brought back.
    */
    bool holdsAnything() const noexcept;

    /** true when every field lies where a running engine can put it: slot
        indices in the ring, positions far from overflowing, regions no
        longer than the memory, gains finite and within 0..1, known kinds and
        gain states. What comes from outside is checked with this before an
        engine restores it.
    */
    bool isPlausible() const noexcept;
};

/** A run of the loop memory: count samples from memory index first. */
struct MemoryRange
{
    std::size_t first = 0;
    std::size_t count = 0;
};

/** Runs of the loop memory, held without allocating: each of the five slots
    reads at most its region and a source, each of which may wrap round the
    memory's end.
*/
struct MemoryRanges
{
    std::array<MemoryRange, 4 * EngineHistory::kSlotCount> ranges {};
    std::size_t count = 0;

    const MemoryRange* begin() const noexcept { return ranges.data(); }
    const MemoryRange* end() const noexcept { return ranges.data() + count; }
};

/** An engine as it stood at one sample boundary: its history and the runs of
    its memory that the history's slots can still read.
*/
struct EngineSnapshot
{
    EngineHistory history;

    struct Run
    {
        std::size_t first = 0;
        std::vector<float> samples;
    };

    /** In ascending order of first, not overlapping, within the memory. */
    std::vector<Run> memory;
};

} // namespace looper
