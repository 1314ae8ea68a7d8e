#pragma once

#include "Engine.h"

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace looper::testing
{

/** Watches an engine's loop memory for writes over layers that are still kept.

    For every slot it keeps a private copy of what the slot's operation wrote,
    and marks those samples as the layer's own. A write by one operation that
    changes a sample that another kept layer (the history from the oldest to
    the newest slot, all reachable by undo and redo) holds as its own is a
    violation; so is a copy or multiply reading a sample of its source that is
    no longer what the source wrote. checkLayer() compares a layer's memory
    with what it wrote, sample by sample.
*/
class KeptLayerGuard : public Engine::MemoryProbe
{
public:
    explicit KeptLayerGuard (Engine& engineToWatch)
        : engine (engineToWatch)
    {
        for (std::size_t slot = 0; slot < Engine::kSlotCount; ++slot)
        {
            written[slot].assign (Engine::kLoopMemorySamples, 0.0f);
            owns[slot].assign (Engine::kLoopMemorySamples, 0);
        }
        engine.memoryProbe = this;
    }

    ~KeptLayerGuard() override { engine.memoryProbe = nullptr; }

    KeptLayerGuard (const KeptLayerGuard&) = delete;
    KeptLayerGuard& operator= (const KeptLayerGuard&) = delete;

    void created (const Engine&, std::uint64_t slot) override
    {
        owns[slot].assign (Engine::kLoopMemorySamples, 0);
    }

    void stored (const Engine& e, std::uint64_t writer, std::size_t index, float before, float after) override
    {
        // Rewriting a sample with the value it holds (a layer that plays
        // without overdubbing does) changes nothing anyone hears.
        if (after != before)
        {
            forEachKept (e, [&] (std::uint64_t slot) {
                if (slot != writer && owns[slot][index] != 0)
                    report ("slot " + std::to_string (writer) + " writes over kept slot " + std::to_string (slot) + " at memory index "
                            + std::to_string (index));
            });
        }

        written[writer][index] = after;
        owns[writer][index] = 1;
    }

    void readSource (const Engine& e, std::uint64_t reader, std::size_t index) override
    {
        // A layer no longer kept may copy what it likes: nobody hears it again.
        const auto& op = e.operations[reader];
        if (op.writeGain.state != GainState::On || ! isKept (e, reader))
            return;

        const auto source = op.sourceIndex;
        if (owns[source][index] != 0 && e.loopMemory[index] != written[source][index])
            report ("slot " + std::to_string (reader) + " copies a sample of slot " + std::to_string (source)
                    + " that was written over, at memory index " + std::to_string (index));
    }

    /** Reports every sample of the layer in the slot that no longer holds what the layer wrote. */
    void checkLayer (std::uint64_t slot)
    {
        std::size_t changed = 0;
        std::size_t first = 0;
        for (std::size_t i = 0; i < Engine::kLoopMemorySamples; ++i)
        {
            if (owns[slot][i] != 0 && engine.loopMemory[i] != written[slot][i] && changed++ == 0)
                first = i;
        }
        if (changed > 0)
            report ("slot " + std::to_string (slot) + " comes back with " + std::to_string (changed)
                    + " samples changed, the first at memory index " + std::to_string (first));
    }

    /** The sample count the caller has reached, for the reports. */
    std::int64_t now = 0;

    std::size_t violations = 0;
    std::string firstViolation;

private:
    static bool isKept (const Engine& e, std::uint64_t slot)
    {
        bool kept = false;
        forEachKept (e, [&] (std::uint64_t s) { kept = kept || s == slot; });
        return kept;
    }

    template <typename Visit>
    static void forEachKept (const Engine& e, Visit&& visit)
    {
        for (auto slot = e.firstIndex;; slot = Engine::next (slot))
        {
            visit (slot);
            if (slot == e.lastIndex)
                break;
        }
    }

    void report (const std::string& what)
    {
        if (violations++ == 0)
        {
            std::ostringstream text;
            text << "at sample " << now << ": " << what;
            firstViolation = text.str();
        }
    }

    Engine& engine;
    std::array<std::vector<float>, Engine::kSlotCount> written;
    std::array<std::vector<std::uint8_t>, Engine::kSlotCount> owns;
};

} // namespace looper::testing
