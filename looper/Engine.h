#pragma once

#include "EngineSnapshot.h"
#include "LoopMemory.h"
#include "Operation.h"
#include "PeakOverview.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace looper
{

/** A mono loop engine that runs one sample at a time.

    It owns a fixed loop memory and a ring of five operation slots, each one
    layer of the loop's history. The caller writes the inputs (events, hold
    flags, feedback, fade times) into the public members, calls process() once
    per sample and reads the state it needs afterwards. The engine allocates
    only when it is constructed and takes no lock; use it from one thread.
*/
class Engine
{
public:
    /** Samples of loop memory: 30 seconds at 48 kHz. */
    static constexpr std::size_t kLoopMemorySamples = 1'440'000;

    static_assert (PeakOverview::kMemorySamples == kLoopMemorySamples);

    /** Slots of the history ring. */
    static constexpr std::size_t kSlotCount = EngineHistory::kSlotCount;

    /** Allocates the loop memory, all zeros, and five fresh slots. */
    Engine();

    /** One sample step: applies this sample's events, moves every layer of the
        history on by one sample and returns the sum of what they play.

        @param dt  duration of one sample in seconds (1 / sample rate), above 0
        @param x   this channel's input sample; a non-finite sample is taken as 0
    */
    float process (float dt, float x) noexcept;

    /** The history as it stands: the slots, the ring's indices and the gains. */
    EngineHistory history() const noexcept;

    /** The runs of memory that a history's slots can still read: each
        operation's region as far as it has come, and the source an overdub or
        multiply copies. In ascending order, merged where they touch.
    */
    static MemoryRanges rangesReadBy (const EngineHistory& history) noexcept;

    /** The history and the memory it reads. Allocates: not for the audio thread. */
    EngineSnapshot snapshot() const;

    /** Becomes the engine the snapshot was taken of: its history, and its
        memory in the snapshot's runs, silence elsewhere. The history must be
        plausible (EngineHistory::isPlausible) and the runs within the memory;
        samples of a run beyond the memory's end are left out.
    */
    void restore (const EngineSnapshot& snapshot) noexcept;

    /** Takes the history of a snapshot, leaving the memory as it is. */
    void restoreHistory (const EngineHistory& history) noexcept;

    /** A copy of the loop memory as it stood when the copy began, taken
        while the engine runs on: before the engine first writes a sample that
        the copy has not taken yet, it puts the sample's old value into the
        image. Only the engine's own thread sets, fills and clears it.
    */
    struct MemoryCopy
    {
        float* image = nullptr;         ///< kLoopMemorySamples samples
        std::uint64_t* taken = nullptr; ///< a bit per sample: already in the image
    };

    /** The copy being taken, or null. */
    MemoryCopy* memoryCopy = nullptr;

    /** Takes the samples of the run that the memory copy does not hold yet. */
    void copyMemory (MemoryRange run) noexcept;

    /** Index of the loop memory element that a position addresses: the
        non-negative remainder of the position modulo the memory's size.
    */
    static std::size_t memoryIndex (Position position) noexcept;

    /** Slot after i in the ring. */
    static std::uint64_t next (std::uint64_t i) noexcept { return (i + 1) % kSlotCount; }

    /** Slot before i in the ring. */
    static std::uint64_t prev (std::uint64_t i) noexcept { return (i + kSlotCount - 1) % kSlotCount; }

    /** The operation in the current slot. */
    Operation& current() noexcept { return operations[currentIndex]; }
    const Operation& current() const noexcept { return operations[currentIndex]; }

    /** Shared by all operations; a ring addressed by position modulo its size. */
    LoopMemory loopMemory;

    /** Peaks of the loop memory for a display, kept where the engine writes. */
    PeakOverview peaks;

    /** The history ring. */
    std::array<Operation, kSlotCount> operations {};

    /** Edge events of the current sample, written by the caller before every
        call: +1 press, -1 release, 0 nothing.
    */
    std::int32_t recordEvent = 0;
    std::int32_t overdubEvent = 0;
    std::int32_t multiplyEvent = 0;
    std::int32_t undoEvent = 0;
    std::int32_t redoEvent = 0;
    std::int32_t retrigEvent = 0;
    std::int32_t resetEvent = 0;

    /** Samples into the loop where a retrigger lands: 0, its beginning, for
        a press of TRIG; another place to follow a host's position.
    */
    Position retrigOffset = 0;

    /** true: the action works while held (press starts, release ends);
        false: toggle (press starts, the next press ends).
    */
    bool recordHold = true;
    bool overdubHold = true;
    bool multiplyHold = true;

    /** Nothing is active: at start, after reset, after undoing the oldest operation. */
    bool historyEmpty = true;

    /** Slots of the oldest kept, the current and the newest operation. */
    std::uint64_t firstIndex = 0;
    std::uint64_t currentIndex = 0;
    std::uint64_t lastIndex = 0;

    /** Start of the oldest kept operation; new writing must not run into it. */
    Position oldestStart = -1;

    /** Gain for the dry input in the processor's Insert mix mode: 1 while the
        current layer records or overdubs, 0 otherwise.
    */
    float monitorGain = 0.0f;

    /** Fade times in seconds; 0 is instant. */
    float writeFadeInTime = 0.0f;
    float writeFadeOutTime = 0.0f;
    float playFadeInTime = 0.0f;
    float playFadeOutTime = 0.0f;
    float jumpFadeInTime = 0.0f;
    float jumpFadeOutTime = 0.0f;

    /** Share of the old layer kept where input is overdubbed, 0..1. */
    float feedback = 1.0f;

#ifdef RAVELWICK_ENGINE_MEMORY_PROBE
    /** In test builds only: told of every write into the loop memory and of
        every read of a source while it is copied, to check that no layer
        still kept is ever written over.
    */
    class MemoryProbe
    {
    public:
        virtual ~MemoryProbe() = default;
        virtual void created (const Engine& engine, std::uint64_t slot) = 0;
        virtual void stored (const Engine& engine, std::uint64_t writer, std::size_t index, float before, float after) = 0;
        virtual void readSource (const Engine& engine, std::uint64_t reader, std::size_t index) = 0;
    };

    MemoryProbe* memoryProbe = nullptr;
#endif

private:
    enum class TransportAction
    {
        Nothing,
        Stop,
        OverdubOff,
        OverdubOn,
        StartRecording,
        StartOverdub,
        StartMultiply
    };

    /** Reset, undo or redo: at most one acts, in that priority. */
    void applyHistoryEvents() noexcept;

    /** Keeps an operation that writes new material (the current one, or an
        Overdub whose copy pass goes on after it was left) from writing over a
        layer that is still kept or over the source it still repeats.
    */
    void applyMemoryLimit (std::uint64_t writer) noexcept;

    /** Before the operation in slot writer writes at position p: drops the
        kept layers older than the writer up to the newest one that p would
        damage, or stops the writer where that layer is the one a multiply
        repeats.
    */
    void keepWriteOffOlderLayers (std::uint64_t writer, Position p) noexcept;

    /** The newest kept layer older than the writer that a write at p would
        damage: p lies in its region, or in the part of its source that its
        copy pass has still to read. kSlotCount when there is none.
    */
    std::uint64_t layerDamagedBy (std::uint64_t writer, Position p) const noexcept;

    /** true when an Overdub's copy pass, after this sample's step, has still
        to read the source sample at p.
    */
    static bool copyStillReads (const Operation& overdub, Position p) noexcept;

    /** Slot of an operation of the ring. */
    std::uint64_t slotOf (const Operation& operation) const noexcept
    {
        return static_cast<std::uint64_t> (&operation - operations.data());
    }

    /** true when the slot lies in the history, from the oldest to the newest kept layer. */
    bool isKept (std::uint64_t slot) const noexcept
    {
        return (slot + kSlotCount - firstIndex) % kSlotCount <= (lastIndex + kSlotCount - firstIndex) % kSlotCount;
    }

    /** Ends the writing of a Record or Multiply where the memory stops it. */
    static void stopWriting (Operation& operation) noexcept;

    /** Writes one sample of the loop memory for the operation. */
    void store (const Operation& writer, float& sample, float value) noexcept;

    /** Reads the sample of its source that an Overdub or Multiply copies. */
    float readSource (const Operation& reader) noexcept;

    /** The one transport action this sample's events call for. */
    TransportAction decideTransportAction() const noexcept;
    void applyTransportAction (TransportAction action) noexcept;

    /** Creates a Record, Overdub or Multiply after the current operation. */
    void startOperation (OperationKind kind) noexcept;

    /** Moves one operation on by one sample, writes its share of the input
        into the memory and returns what it plays.
    */
    float stepOperation (Operation& operation, float dt, float x) noexcept;

    /** Visits the slots of the history from the oldest to the newest kept
        operation; with a single kept operation, all five slots ending with it.
    */
    template <typename Visitor>
    void walkHistory (Visitor&& visit) noexcept;
};

} // namespace looper
