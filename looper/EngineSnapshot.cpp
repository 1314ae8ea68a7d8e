#include "EngineSnapshot.h"

#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace looper
{

namespace
{
    // Positions grow by one a sample; none that a running engine reaches
    // comes near this, and positions below it can be stepped without overflow.
    constexpr std::int64_t kFarPosition = std::int64_t { 1 } << 62;

    bool isPosition (Position p) noexcept
    {
        return p >= -1 && p < kFarPosition;
    }

    bool isPosition (std::uint64_t p) noexcept
    {
        return p < static_cast<std::uint64_t> (kFarPosition);
    }

    bool isUnitGain (float g) noexcept
    {
        return std::isfinite (g) && g >= 0.0f && g <= 1.0f;
    }

    bool isPlausible (const GainRamp& ramp) noexcept
    {
        const auto state = static_cast<std::int32_t> (ramp.state);
        // A rate is per second: 0 before the first fade times, +inf for an instant fade.
        return isUnitGain (ramp.value) && isUnitGain (ramp.target) && ! std::isnan (ramp.riseRate) && ramp.riseRate >= 0.0f
               && ! std::isnan (ramp.fallRate) && ramp.fallRate >= 0.0f && state >= 0 && state <= 2;
    }

    bool isPlausible (const Operation& op, std::size_t slotCount, std::size_t memorySize) noexcept
    {
        const auto kind = static_cast<std::int32_t> (op.kind);
        if (kind < 0 || kind > 3)
            return false;

        const auto size = static_cast<std::int64_t> (memorySize);
        const auto regionFits = [size] (std::int64_t first, std::int64_t last) { return last >= first - 1 && last - first < size; };
        // Where a layer plays lies within its region, or one before it before
        // its first step. (The other positions may still hold 0 from before
        // they were first set; they only need to be far from overflowing.)
        const auto near = [size] (std::int64_t p, std::int64_t first) { return p >= first - 1 && p - first <= size; };
        const auto sourceStart = static_cast<std::int64_t> (op.sourceStart);

        return isPosition (op.start) && isPosition (op.end) && isPosition (op.position) && op.sourceIndex < slotCount
               && isPosition (op.copyStop) && isPosition (op.sourceStart) && isPosition (op.sourceEnd) && isPosition (op.sourcePosition)
               && isPosition (op.jumpFrom) && isPosition (op.loopStart) && isPlausible (op.writeGain) && isPlausible (op.overdubGain)
               && isPlausible (op.playGain) && isPlausible (op.jumpGain)
               && (op.kind == OperationKind::None
                   || (op.start >= 0 && regionFits (op.start, op.end) && regionFits (sourceStart, static_cast<std::int64_t> (op.sourceEnd))
                       && near (op.position, op.start)));
    }
} // namespace

bool EngineHistory::holdsAnything() const noexcept
{
    return std::any_of (operations.begin(), operations.end(), [] (const Operation& op) { return op.kind != OperationKind::None; });
}

bool EngineHistory::isPlausible() const noexcept
{
    // A history that is not empty has an operation in its current slot.
    return firstIndex < kSlotCount && currentIndex < kSlotCount && lastIndex < kSlotCount && isPosition (oldestStart) && isUnitGain (monitorGain)
           && (historyEmpty || operations[currentIndex].kind != OperationKind::None)
           && std::all_of (operations.begin(), operations.end(), [] (const Operation& op) { return looper::isPlausible (op, kSlotCount, Engine::kLoopMemorySamples); });
}

} // namespace looper
