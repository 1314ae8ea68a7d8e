#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace looper
{

namespace
{
    bool isExtending (OperationKind kind) noexcept
    {
        return kind == OperationKind::Overdub || kind == OperationKind::Multiply;
    }

    constexpr auto kMemorySize = static_cast<Position> (Engine::kLoopMemorySamples);

    // The source, jump and loop-start fields hold positions as unsigned numbers.
    std::size_t memoryIndexOf (std::uint64_t position) noexcept
    {
        return static_cast<std::size_t> (position % Engine::kLoopMemorySamples);
    }
} // namespace

Engine::Engine()
    : loopMemory (kLoopMemorySamples)
{
}

EngineHistory Engine::history() const noexcept
{
    EngineHistory h;
    h.operations = operations;
    h.firstIndex = firstIndex;
    h.currentIndex = currentIndex;
    h.lastIndex = lastIndex;
    h.historyEmpty = historyEmpty;
    h.oldestStart = oldestStart;
    h.monitorGain = monitorGain;
    return h;
}

MemoryRanges Engine::rangesReadBy (const EngineHistory& history) noexcept
{
    MemoryRanges found;
    const auto add = [&found] (Position first, Position last) {
        if (first < 0 || last < first)
            return;
        if (last - first + 1 >= kMemorySize)
        {
            found.ranges[found.count++] = { 0, kLoopMemorySamples };
            return;
        }
        const auto start = memoryIndex (first);
        const auto count = static_cast<std::size_t> (last - first + 1);
        const auto beforeEnd = std::min (count, kLoopMemorySamples - start);
        found.ranges[found.count++] = { start, beforeEnd };
        if (beforeEnd < count)
            found.ranges[found.count++] = { 0, count - beforeEnd };
    };

    // Every slot that ever held an operation: the walk still steps layers
    // that left the history while they fade out.
    for (const auto& op : history.operations)
    {
        if (op.kind == OperationKind::None)
            continue;
        add (op.start, std::max (op.end, op.position));
        if (isExtending (op.kind))
            add (static_cast<Position> (op.sourceStart), static_cast<Position> (op.sourceEnd));
    }

    auto* const first = found.ranges.data();
    std::sort (first, first + found.count, [] (const MemoryRange& a, const MemoryRange& b) { return a.first < b.first; });

    std::size_t merged = 0;
    for (std::size_t i = 0; i < found.count; ++i)
    {
        const auto range = found.ranges[i];
        if (merged > 0 && range.first <= found.ranges[merged - 1].first + found.ranges[merged - 1].count)
        {
            auto& last = found.ranges[merged - 1];
            last.count = std::max (last.count, range.first + range.count - last.first);
        }
        else
        {
            found.ranges[merged++] = range;
        }
    }
    found.count = merged;
    return found;
}

void Engine::copyMemory (MemoryRange run) noexcept
{
    auto* const copy = memoryCopy;
    const auto end = std::min (run.first + run.count, kLoopMemorySamples);
    for (auto i = run.first; i < end;)
    {
        auto& taken = copy->taken[i / 64];
        // A whole word that nothing has taken yet goes in one copy.
        if (i % 64 == 0 && end - i >= 64 && taken == 0)
        {
            std::copy (loopMemory.data() + i, loopMemory.data() + i + 64, copy->image + i);
            taken = ~std::uint64_t { 0 };
            i += 64;
            continue;
        }
        const auto bit = std::uint64_t { 1 } << (i % 64);
        if ((taken & bit) == 0)
        {
            copy->image[i] = loopMemory[i];
            taken |= bit;
        }
        ++i;
    }
}

EngineSnapshot Engine::snapshot() const
{
    EngineSnapshot snapshot;
    snapshot.history = history();
    for (const auto& range : rangesReadBy (snapshot.history))
    {
        const auto* first = loopMemory.data() + range.first;
        snapshot.memory.push_back ({ range.first, std::vector<float> (first, first + range.count) });
    }
    return snapshot;
}

void Engine::restore (const EngineSnapshot& snapshot) noexcept
{
    std::fill (loopMemory.data(), loopMemory.data() + loopMemory.size(), 0.0f);
    for (const auto& run : snapshot.memory)
    {
        if (run.first >= loopMemory.size())
            continue;
        const auto count = std::min (run.samples.size(), loopMemory.size() - run.first);
        std::copy (run.samples.begin(), run.samples.begin() + static_cast<std::ptrdiff_t> (count), loopMemory.data() + run.first);
    }

    peaks.rebuild (loopMemory.data(), loopMemory.size());
    restoreHistory (snapshot.history);
}

void Engine::restoreHistory (const EngineHistory& h) noexcept
{
    operations = h.operations;
    firstIndex = h.firstIndex;
    currentIndex = h.currentIndex;
    lastIndex = h.lastIndex;
    historyEmpty = h.historyEmpty;
    oldestStart = h.oldestStart;
    monitorGain = h.monitorGain;
}

std::size_t Engine::memoryIndex (Position position) noexcept
{
    // Positions are never negative in use, but a fresh slot holds -1: the
    // remainder is taken so that no position can address outside the memory.
    if (position >= 0)
        return memoryIndexOf (static_cast<std::uint64_t> (position));

    const auto remainder = position % kMemorySize;
    return static_cast<std::size_t> (remainder < 0 ? remainder + kMemorySize : remainder);
}

float Engine::process (float dt, float x) noexcept
{
    // One bad sample from the host must not poison the loop for good.
    if (! std::isfinite (x))
        x = 0.0f;

    // Without an event neither the history nor the transport can change.
    const bool anyEvent = (recordEvent | overdubEvent | multiplyEvent | undoEvent | redoEvent | retrigEvent | resetEvent) != 0;

    if (anyEvent)
        applyHistoryEvents();

    if (current().writeGain.state == GainState::On)
        applyMemoryLimit (currentIndex);

    if (anyEvent)
        applyTransportAction (decideTransportAction());

    float sum = 0.0f;
    walkHistory ([&] (Operation& operation) {
        if (operation.kind == OperationKind::None)
            return;

        // An Overdub left while its copy pass runs goes on writing the rest
        // of its region; while it is kept, the layers before it must make way.
        if (operation.kind == OperationKind::Overdub && operation.writeGain.state == GainState::On && &operation != &current()
            && isKept (slotOf (operation)))
            applyMemoryLimit (slotOf (operation));

        sum += stepOperation (operation, dt, x);
    });

    const auto& cur = current();

    if (cur.kind == OperationKind::Record && cur.writeGain.state == GainState::On)
        monitorGain = 1.0f;
    else
        monitorGain = cur.overdubGain.state == GainState::On ? 1.0f : 0.0f;

    return sum;
}

template <typename Visitor>
void Engine::walkHistory (Visitor&& visit) noexcept
{
    // With a single kept operation the walk covers the whole ring, ending with
    // that operation, so layers it replaced can still fade out behind it.
    const auto count = firstIndex == lastIndex ? kSlotCount
                                               : static_cast<std::size_t> ((lastIndex + kSlotCount - firstIndex) % kSlotCount) + 1;
    auto index = static_cast<std::size_t> (firstIndex == lastIndex ? next (firstIndex) : firstIndex % kSlotCount);

    for (std::size_t n = 0; n < count; ++n)
    {
        visit (operations[index]);
        index = index + 1 == kSlotCount ? 0 : index + 1;
    }
}

void Engine::applyHistoryEvents() noexcept
{
    if (resetEvent > 0)
    {
        walkHistory ([] (Operation& operation) {
            operation.writeGain.fadeOut();
            operation.overdubGain.fadeOut();
            operation.playGain.fadeOut();
        });
        historyEmpty = true;
    }
    else if (undoEvent > 0)
    {
        if (historyEmpty)
            return;

        auto& cur = current();
        cur.playGain.fadeOut();
        cur.writeGain.fadeOut();
        cur.overdubGain.fadeOut();

        if (currentIndex == firstIndex)
        {
            historyEmpty = true;
        }
        else
        {
            currentIndex = prev (currentIndex);
            current().playGain.restartFromZero();
        }
    }
    else if (redoEvent > 0)
    {
        // Before the first operation the current slot is empty: nothing to bring back.
        if (current().kind == OperationKind::None)
            return;

        if (historyEmpty)
        {
            current().playGain.restartFromZero();
            historyEmpty = false;
        }
        else if (currentIndex != lastIndex)
        {
            current().playGain.fadeOut();
            currentIndex = next (currentIndex);
            current().playGain.restartFromZero();
        }
    }
}

void Engine::applyMemoryLimit (std::uint64_t writer) noexcept
{
    auto& op = operations[writer];
    const Position nextWrite = op.position + 1;

    // Come round to its own start, the oldest kept layer, a recording or
    // multiply stops (a single recording therefore ends at exactly the
    // memory's length), while an Overdub goes on: its copy pass ends by itself.
    if (writer != firstIndex)
        keepWriteOffOlderLayers (writer, nextWrite);
    else if (op.kind != OperationKind::Overdub && memoryIndex (nextWrite) == memoryIndex (op.start))
        stopWriting (op);

    // A multiply of a loop that filled the memory dropped that loop and
    // writes over it: it stops before it would read back what it has written
    // itself, and plays on what it has.
    if (op.kind == OperationKind::Multiply && op.writeGain.state == GainState::On)
    {
        const auto nextRead = op.sourcePosition + 1 > op.sourceEnd ? op.sourceStart : op.sourcePosition + 1;
        if (static_cast<Position> (nextRead) + kMemorySize <= op.end)
            stopWriting (op);
    }
}

void Engine::keepWriteOffOlderLayers (std::uint64_t writer, Position p) noexcept
{
    // Positions grow along the history, so every kept layer, and every source
    // a kept copy pass reads, lies before the writer: nothing is in reach
    // until it has come a memory's length past the earliest of them, the
    // oldest layer or the source that layer still copies.
    const auto& oldest = operations[firstIndex];
    const bool oldestCopies = oldest.kind == OperationKind::Overdub && oldest.writeGain.state == GainState::On;
    const auto earliest = oldestCopies ? std::min (oldest.start, static_cast<Position> (oldest.sourceStart)) : oldest.start;
    if (p - earliest < kMemorySize)
        return;

    const auto damaged = layerDamagedBy (writer, p);
    if (damaged == kSlotCount)
        return;

    // The layer a multiply repeats cannot go: the multiply stops where it begins.
    auto& op = operations[writer];
    if (op.kind == OperationKind::Multiply && op.sourceIndex == damaged)
    {
        stopWriting (op);
        return;
    }

    // Undo walks back through every older layer, so all up to that one go.
    firstIndex = next (damaged);
    oldestStart = operations[firstIndex].start;
}

std::uint64_t Engine::layerDamagedBy (std::uint64_t writer, Position p) const noexcept
{
    auto damaged = static_cast<std::uint64_t> (kSlotCount);
    auto index = firstIndex;

    for (std::size_t n = 0; n < kSlotCount && index != writer; ++n, index = next (index))
    {
        const auto& layer = operations[index];

        // Kept layers lie before their writer, less than a memory's length
        // back but where the writer has come round to them: the remainder is
        // rarely needed.
        auto distance = p - layer.start;
        if (distance < 0 || distance >= kMemorySize)
            distance = static_cast<Position> (memoryIndex (distance));

        const bool copying = layer.kind == OperationKind::Overdub && layer.writeGain.state == GainState::On;
        if (distance <= layer.end - layer.start || (copying && copyStillReads (layer, p)))
            damaged = index;
    }
    return damaged;
}

bool Engine::copyStillReads (const Operation& overdub, Position p) noexcept
{
    const auto length = overdub.sourceEnd - overdub.sourceStart + 1;
    const auto sample = memoryIndex (p - static_cast<Position> (overdub.sourceStart));
    if (sample >= length)
        return false;

    // Reads still to come, counted from the last one: the next is taken in
    // this sample's step, before any newer layer writes; the last one is the
    // sample before copyStop.
    const auto read = overdub.sourcePosition - overdub.sourceStart;
    const auto ahead = (sample + length - read) % length;
    const auto remaining = (overdub.copyStop - overdub.sourcePosition + length - 1) % length;
    return ahead >= 2 && ahead <= remaining;
}

void Engine::stopWriting (Operation& operation) noexcept
{
    operation.writeGain.state = GainState::FadingOut;
    operation.writeGain.target = 0.0f;
    operation.overdubGain.fadeOut();

    // A recording starts to play; a multiply already plays.
    if (operation.kind == OperationKind::Record)
        operation.playGain.restartFromZero();
}

Engine::TransportAction Engine::decideTransportAction() const noexcept
{
    const auto& cur = current();
    const auto kind = cur.kind;
    const bool writing = cur.writeGain.state == GainState::On;
    const bool overdubbing = cur.overdubGain.state == GainState::On;

    if (recordEvent == 1)
    {
        if (kind != OperationKind::Record || ! writing)
            return TransportAction::StartRecording;

        if (! recordHold)
            return TransportAction::Stop;
        // A second press while a held recording runs is ignored.
    }
    else if (recordEvent == -1 && kind == OperationKind::Record && writing && recordHold)
    {
        return TransportAction::Stop;
    }

    if (historyEmpty && (overdubEvent == 1 || multiplyEvent == 1))
        return TransportAction::StartRecording;

    if (retrigEvent == 1)
        return TransportAction::OverdubOff;

    if (overdubEvent == 1)
    {
        if (! overdubHold && kind == OperationKind::Overdub && overdubbing)
            return TransportAction::OverdubOff;
        if (isExtending (kind) && writing && ! overdubbing)
            return TransportAction::OverdubOn;
        if (kind == OperationKind::Overdub && ! writing)
            return TransportAction::StartOverdub;
        if (! overdubHold && kind == OperationKind::Multiply && overdubbing)
            return TransportAction::OverdubOff;
        if (kind != OperationKind::Overdub)
            return TransportAction::StartOverdub;
        // A held Overdub that is still copying ignores a second press.
    }
    else if (overdubEvent == -1 && overdubHold && isExtending (kind) && overdubbing)
    {
        return TransportAction::OverdubOff;
    }

    if (multiplyEvent == 1)
    {
        if (kind != OperationKind::Multiply || ! writing)
            return TransportAction::StartMultiply;
        if (! multiplyHold)
            return TransportAction::Stop;
        // A second press while a held multiply extends is ignored.
    }
    else if (multiplyEvent == -1 && multiplyHold && kind == OperationKind::Multiply && writing)
    {
        return TransportAction::Stop;
    }

    return TransportAction::Nothing;
}

void Engine::applyTransportAction (TransportAction action) noexcept
{
    auto& cur = current();

    switch (action)
    {
        case TransportAction::Nothing:
            break;

        case TransportAction::Stop:
            if (cur.writeGain.state == GainState::On)
                cur.writeGain.state = GainState::FadingOut;

            cur.writeGain.target = 0.0f;

            // A recording starts to play from its first sample while the seam crossfade runs.
            if (cur.kind == OperationKind::Record)
                cur.playGain.restartFromZero();
            break;

        case TransportAction::OverdubOff:
            cur.overdubGain.fadeOut();
            break;

        case TransportAction::OverdubOn:
            cur.overdubGain.restartFromZero();
            break;

        case TransportAction::StartRecording:
            startOperation (OperationKind::Record);
            break;

        case TransportAction::StartOverdub:
            startOperation (OperationKind::Overdub);
            break;

        case TransportAction::StartMultiply:
            // Over an Overdub whose copy pass still reads the part of the
            // memory where the multiply would begin, there is no room for it.
            if (cur.kind == OperationKind::Overdub && cur.writeGain.state == GainState::On && copyStillReads (cur, cur.end + 1))
                break;
            startOperation (OperationKind::Multiply);
            break;
    }
}

void Engine::startOperation (OperationKind kind) noexcept
{
    // Choose the slot.
    std::uint64_t slot;
    const bool startsHistory = historyEmpty;
    bool dropOldest = false;

    if (startsHistory)
    {
        slot = currentIndex;
        firstIndex = slot;
        historyEmpty = false;
    }
    else
    {
        const auto& old = current();
        const bool oldCoversWholeMemory = old.end - old.start == kMemorySize - 1;

        slot = next (currentIndex);
        currentIndex = slot;
        dropOldest = slot == firstIndex || oldCoversWholeMemory;
    }

    lastIndex = slot;

    auto& previous = operations[prev (slot)];
    auto& operation = operations[slot];
    Position start = previous.end + 1;

    // The copy of a loop longer than half the memory wraps round onto the
    // loop itself. Started early in the loop, it would overwrite material
    // before reading it; such an overdub works over the loop in place from the
    // play position on, each sample read before it is written, and replaces
    // the loop in the history (which the copy would have dropped anyway).
    bool overdubsInPlace = false;
    if (kind == OperationKind::Overdub)
    {
        const Position length = previous.end + 1 - previous.start;
        const Position offset = previous.position - previous.start + 1;
        overdubsInPlace = offset < length && offset < 2 * length - kMemorySize;

        if (overdubsInPlace)
            start = previous.start + offset;
    }

    // End the previous layer. An Overdub's copy pass always runs to its end,
    // so that its layer is complete when undo comes back to it.
    if (previous.kind != OperationKind::Overdub)
        previous.writeGain.fadeOut();

    bool overdubTakenOver = false;

    if (kind == OperationKind::Multiply)
    {
        if (previous.overdubGain.state == GainState::On)
        {
            // The multiply goes on overdubbing where the previous layer did.
            operation.overdubGain.restartFromZero();
            previous.overdubGain.state = GainState::FadingOut;
            overdubTakenOver = true;
        }
        previous.overdubGain.target = 0.0f;
    }
    else
    {
        previous.overdubGain.fadeOut();
    }
    previous.playGain.fadeOut();

    // Fill the new operation.
    operation.kind = kind;
    operation.start = start;
    operation.end = start;
    operation.position = start;
    operation.started = false;

    // A slot keeps its previous occupant's overdub gain; one left On (by an
    // operation that was overdubbing when redo moved past it) would make a new
    // recording or multiply overdub without being asked to.
    if (! overdubTakenOver && operation.overdubGain.state == GainState::On)
        operation.overdubGain.set (GainState::Off, 0.0f, 0.0f);

    switch (kind)
    {
        case OperationKind::Record:
            operation.loopStart = static_cast<std::uint64_t> (start);
            operation.writeGain.set (GainState::On, 0.0f, 1.0f);
            operation.writeGain.setTimes (0.0f, writeFadeOutTime);
            operation.playGain.set (GainState::Off, 0.0f, 0.0f);
            break;

        case OperationKind::Overdub:
        {
            // Map the source's loop beginning into the new region: the copy
            // begins one sample after the source's current position.
            const Position length = previous.end + 1 - previous.start;
            const Position offset = previous.position - previous.start + 1;
            const Position loopBegin = static_cast<Position> (previous.loopStart) - previous.start;
            operation.loopStart = static_cast<std::uint64_t> (start + loopBegin - offset + (loopBegin < offset ? length : 0));

            operation.writeGain.set (GainState::On, 0.0f, 1.0f);
            operation.writeGain.setTimes (0.0f, 0.0f);
            operation.overdubGain.set (GainState::On, 0.0f, 1.0f);
            operation.overdubGain.setTimes (writeFadeInTime, writeFadeOutTime);
            operation.playGain.set (GainState::On, 0.0f, 1.0f);
            break;
        }

        case OperationKind::Multiply:
            operation.loopStart = static_cast<std::uint64_t> (start);
            operation.writeGain.set (GainState::On, 0.0f, 1.0f);
            operation.writeGain.setTimes (writeFadeInTime, writeFadeOutTime);
            operation.overdubGain.setTimes (writeFadeInTime, writeFadeOutTime);
            operation.playGain.set (GainState::On, 0.0f, 1.0f);
            break;

        case OperationKind::None:
            break;
    }

    if (kind != OperationKind::Record)
    {
        operation.sourceIndex = prev (slot);
        operation.sourceStart = static_cast<std::uint64_t> (previous.start);
        operation.sourceEnd = static_cast<std::uint64_t> (previous.end);
        operation.sourcePosition = static_cast<std::uint64_t> (previous.position);
        operation.copyStop = static_cast<std::uint64_t> (previous.position);
    }

    operation.playGain.setTimes (playFadeInTime, playFadeOutTime);
    operation.jumpGain.set (GainState::On, 1.0f, 1.0f);
    operation.jumpGain.setTimes (jumpFadeInTime, jumpFadeOutTime);

#ifdef RAVELWICK_ENGINE_MEMORY_PROBE
    if (memoryProbe != nullptr)
        memoryProbe->created (*this, slot);
#endif

    // The ring is full, or the old layer filled the whole memory: the oldest
    // kept layer goes.
    if (dropOldest)
        firstIndex = next (firstIndex);

    if (overdubsInPlace)
        firstIndex = slot;

    if (startsHistory || dropOldest || overdubsInPlace)
        oldestStart = operations[firstIndex].start;

    // When the memory is exactly full, the new region begins on the oldest
    // kept layer: its first write must not land there while undo still
    // offers that layer.
    keepWriteOffOlderLayers (slot, start);
}

inline void Engine::store (const Operation& writer, float& sample, float value) noexcept
{
#ifdef RAVELWICK_ENGINE_MEMORY_PROBE
    if (memoryProbe != nullptr)
        memoryProbe->stored (*this, slotOf (writer),
                             static_cast<std::size_t> (&sample - loopMemory.data()), sample, value);
#endif
    if (memoryCopy != nullptr)
    {
        const auto index = static_cast<std::size_t> (&sample - loopMemory.data());
        auto& taken = memoryCopy->taken[index / 64];
        const auto bit = std::uint64_t { 1 } << (index % 64);
        if ((taken & bit) == 0)
        {
            memoryCopy->image[index] = sample;
            taken |= bit;
        }
    }
    sample = value;
    peaks.write (slotOf (writer), static_cast<std::size_t> (&sample - loopMemory.data()), value);
}

inline float Engine::readSource (const Operation& reader) noexcept
{
    const auto index = memoryIndexOf (reader.sourcePosition);
#ifdef RAVELWICK_ENGINE_MEMORY_PROBE
    if (memoryProbe != nullptr)
        memoryProbe->readSource (*this, slotOf (reader), index);
#endif
    return loopMemory[index];
}

float Engine::stepOperation (Operation& op, float dt, float x) noexcept
{
    // Retrigger: a layer that is writing or overdubbing ignores it and sits
    // this sample out; the others jump to their loop beginning and crossfade.
    if (retrigEvent == 1)
    {
        if (op.writeGain.state == GainState::On || (isExtending (op.kind) && op.overdubGain.state == GainState::On))
            return 0.0f;

        op.jumpFrom = static_cast<std::uint64_t> (op.position);
        if (retrigOffset == 0 || op.end < op.start)
        {
            op.position = static_cast<Position> (op.loopStart) - 1;
        }
        else
        {
            // The step below moves on by one, onto the sample retrigOffset into the loop.
            const auto length = op.end - op.start + 1;
            const auto into = static_cast<Position> (op.loopStart) - op.start + retrigOffset - 1;
            op.position = op.start + ((into % length) + length) % length;
        }
        op.jumpGain.restartFromZero();
    }

    // A layer whose gains have all come to rest at 0 (Off holds value and
    // target 0) would neither change them nor write or play anything: it only
    // moves on.
    const bool atRest = op.started && op.writeGain.state == GainState::Off && op.playGain.state == GainState::Off
                        && (op.overdubGain.state == GainState::Off || op.kind == OperationKind::Record)
                        && op.jumpGain.value == op.jumpGain.target && op.jumpGain.state != GainState::FadingOut;

    if (! atRest)
    {
        op.writeGain.step (dt);
        if (isExtending (op.kind))
            op.overdubGain.step (dt);
        op.playGain.step (dt);
        op.jumpGain.step (dt);
    }

    auto writeState = op.writeGain.state;

    const auto advancePositions = [&op] {
        op.position = op.position >= op.end ? op.start : op.position + 1;
        op.jumpFrom = op.jumpFrom + 1 > static_cast<std::uint64_t> (op.end) ? static_cast<std::uint64_t> (op.start) : op.jumpFrom + 1;
    };
    const auto advanceSource = [&op] {
        op.sourcePosition = op.sourcePosition + 1 > op.sourceEnd ? op.sourceStart : op.sourcePosition + 1;
    };

    if (! op.started)
    {
        if (isExtending (op.kind))
        {
            // The source has already stepped this sample when it lies earlier in the walk.
            op.sourcePosition = static_cast<std::uint64_t> (operations[op.sourceIndex].position);
            op.copyStop = op.sourcePosition;

            // An Overdub's region is exactly as long as its source.
            if (op.kind == OperationKind::Overdub)
                op.end = op.start + static_cast<Position> (op.sourceEnd - op.sourceStart);
        }
    }
    else
    {
        switch (op.kind)
        {
            case OperationKind::Record:
                if (writeState == GainState::On)
                    ++op.end;
                advancePositions();
                break;

            case OperationKind::Overdub:
                if (writeState == GainState::On)
                {
                    advanceSource();

                    // One whole cycle of the source copied: the copy pass is complete.
                    if (op.sourcePosition == op.copyStop)
                    {
                        op.writeGain.state = GainState::FadingOut;
                        op.writeGain.target = 0.0f;
                        writeState = GainState::FadingOut;
                    }
                }
                advancePositions();
                break;

            case OperationKind::Multiply:
                advanceSource();
                if (writeState == GainState::On)
                    ++op.end;
                advancePositions();
                break;

            case OperationKind::None:
                break;
        }
    }

    op.started = true;

    // A layer that neither writes, overdubs nor plays would only rewrite the
    // memory with what it holds and add silence.
    if (atRest || (writeState == GainState::Off && op.overdubGain.value == 0.0f && op.playGain.value == 0.0f))
        return 0.0f;

    const float g1 = op.writeGain.value;
    const float g2 = op.overdubGain.value;
    const float g3 = op.playGain.value;
    const float g4 = op.jumpGain.value;
    const float kept = 1.0f - (g2 - feedback * g2);

    float* memory = loopMemory.data();
    float& here = memory[memoryIndex (op.position)];
    float y = 0.0f;

    switch (op.kind)
    {
        case OperationKind::Record:
            if (writeState == GainState::On)
            {
                // A recording is silent while it records.
                store (op, here, x);
            }
            else if (writeState == GainState::FadingOut)
            {
                // The seam: what follows the stop fades in over the loop's first samples.
                y = here;
                store (op, here, (1.0f - g1) * y + g1 * x);
            }
            else
            {
                y = here;
            }
            break;

        case OperationKind::Overdub:
        {
            const float a = writeState == GainState::On ? readSource (op) : here;
            store (op, here, kept * a + g2 * x);
            y = a;
            break;
        }

        case OperationKind::Multiply:
        {
            const float a = readSource (op);
            const float b = here;

            // Overdubbing keeps the feedback's share of what the layer plays,
            // in the extension as in the passes after it.
            if (writeState == GainState::On)
            {
                store (op, here, kept * a + g2 * x);
                y = a;
            }
            else if (writeState == GainState::FadingOut)
            {
                y = (1.0f - g1) * b + g1 * a;
                store (op, here, kept * y + g2 * x);
            }
            else
            {
                store (op, here, kept * b + g2 * x);
                y = b;
            }
            break;
        }

        case OperationKind::None:
            break;
    }

    // Outside a retrigger's crossfade the old position has no weight.
    if (g4 == 1.0f)
        return y * g3;

    return (y * g4 + (1.0f - g4) * memory[memoryIndexOf (op.jumpFrom)]) * g3;
}

} // namespace looper
