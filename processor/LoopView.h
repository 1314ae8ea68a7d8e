#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

/** What the editor's loop display shows, as the audio thread leaves it after
    every block: the state, the loop's length and play position, where its
    layer lies in the loop memory (whose peaks the engines keep), the layers
    and the host's tempo.

    The audio thread publishes a whole frame of values; a reader on another
    thread gets one frame whole, never parts of two (a sequence count that
    is odd while a frame is written, checked before and after reading).
    No lock, no allocation.
*/
class LoopView
{
public:
    enum class State : std::int64_t
    {
        empty,
        recording,
        overdubbing,
        multiplying,
        playing,
        muted
    };

    struct Frame
    {
        State state = State::empty;
        std::int64_t length = 0;          ///< samples in the loop; while the first recording runs, its growing length
        std::int64_t phase = 0;           ///< samples into the loop of the last sample played
        std::int64_t regionStart = 0;     ///< memory position of the playing layer's first sample
        std::int64_t loopStartOffset = 0; ///< samples into that layer where the loop begins as heard
        std::int64_t written = 0;         ///< samples of the layer written so far from its first: an overdub still copies the rest
        std::int64_t sourceStart = 0;     ///< memory position of the layer that overdub copies
        std::int64_t sourceOffset = 0;    ///< samples into that source that its first sample copies
        std::int64_t sourceLength = 0;
        std::int64_t layers = 0;          ///< kept by the history
        std::int64_t layer = 0;           ///< the one UNDO and REDO have reached, from 1; 0 when empty
        double sampleRate = 0.0;
        double tempo = 0.0;               ///< quarter notes a minute when the host gives a grid, else 0
        double beatQuarters = 1.0;        ///< a beat of the time signature
        std::int64_t beatsPerBar = 4;
    };

    /** [audio thread] */
    void publish (const Frame& frame) noexcept
    {
        const auto count = sequence.load (std::memory_order_relaxed);
        sequence.store (count + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);

        const auto values = toWords (frame);
        for (std::size_t i = 0; i < kWords; ++i)
            words[i].store (values[i], std::memory_order_relaxed);

        sequence.store (count + 2, std::memory_order_release);
    }

    /** The latest frame whole. [any thread] */
    Frame read() const noexcept
    {
        std::array<std::int64_t, kWords> values {};
        for (;;)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            for (std::size_t i = 0; i < kWords; ++i)
                values[i] = words[i].load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);

            if ((before & 1) == 0 && sequence.load (std::memory_order_relaxed) == before)
                break;
        }

        Frame frame;
        std::memcpy (static_cast<void*> (&frame), values.data(), sizeof (frame));
        return frame;
    }

    /** Frames published so far. [any thread] */
    std::uint64_t published() const noexcept { return sequence.load (std::memory_order_acquire) / 2; }

private:
    static constexpr std::size_t kWords = sizeof (Frame) / sizeof (std::int64_t);
    static_assert (sizeof (Frame) == kWords * sizeof (std::int64_t));
    static_assert (std::is_trivially_copyable_v<Frame>);

    static std::array<std::int64_t, kWords> toWords (const Frame& frame) noexcept
    {
        std::array<std::int64_t, kWords> values {};
        std::memcpy (values.data(), &frame, sizeof (frame));
        return values;
    }

    std::atomic<std::uint64_t> sequence { 0 };
    std::array<std::atomic<std::int64_t>, kWords> words {};
};
