// An engine restored from a snapshot of another carries on exactly as that
// one does: the same output for the same input and events, to the bit,
// through undo, redo and every later operation.

#include "EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace looper;
using namespace looper::testing;

namespace
{
// Signed 64-bit so that sums such as `start + kMemory` and the bounds of the random distributions
// below stay in the same type as positions and sample counts.
constexpr auto kMemory = static_cast<std::int64_t> (Engine::kLoopMemorySamples);

// Compares the float representations rather than using `==`, so +0 and -0 count as different and
// two NaNs with the same bits count as equal; "to the bit" means exactly this.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** Random presses of every action and random input, the same for any engine
    it drives from the same seed on.
*/
class RandomActions
{
public:
    // `longestGap` is the largest number of samples between one event and the next; each gap is
    // drawn from 1 to that value.
    RandomActions (unsigned seed, std::int64_t longestGap) : random (seed), longest (longestGap) {}

    /** The events of the next sample and its input. */
    std::vector<Event> nextEvents()
    {
        // `untilNext` starts at 1, so the very first call already draws an event; after that,
        // every call but the last of a gap returns no events.
        if (--untilNext > 0)
            return {};

        untilNext = std::uniform_int_distribution<std::int64_t> (1, longest) (random);
        // Picks one of the seven actions with unequal weights. The `Action` follows the enum's
        // declaration order.
        const auto action = static_cast<Action> (std::discrete_distribution<int> ({ 3, 3, 2, 3, 2, 1, 1 }) (random));
        // The value is 1 four times in five and -1 otherwise; `KeptLayerTest` sends -1 as the
        // release in hold mode.
        return { { action, std::bernoulli_distribution (0.8) (random) ? 1 : -1 } };
    }

    // Each call consumes the shared generator too, so events and input must be drawn in the same
    // order for every engine driven from this seed.
    float nextInput() { return std::uniform_real_distribution<float> (-0.5f, 0.5f) (random); }

private:
    std::mt19937 random;
    std::int64_t longest;
    std::int64_t untilNext = 1;
};

float step (EngineDriver& driver, const std::vector<Event>& events, float input)
{
    auto& e = *driver.engine;
    // Every event field is cleared before each sample, so a value set for one sample does not
    // carry over into the next `process` call.
    e.recordEvent = e.overdubEvent = e.multiplyEvent = 0;
    e.undoEvent = e.redoEvent = e.retrigEvent = e.resetEvent = 0;
    for (const auto& event : events)
    {
        switch (event.action)
        {
            case Action::Record: e.recordEvent = event.value; break;
            case Action::Overdub: e.overdubEvent = event.value; break;
            case Action::Multiply: e.multiplyEvent = event.value; break;
            case Action::Undo: e.undoEvent = event.value; break;
            case Action::Redo: e.redoEvent = event.value; break;
            case Action::Retrig: e.retrigEvent = event.value; break;
            case Action::Reset: e.resetEvent = event.value; break;
        }
    }
    return e.process (kSampleDuration, input);
}

/** Runs an original and, from each snapshot point on, a copy restored from
    its snapshot, side by side; counts the samples where they differ.
*/
struct SideBySide
{
    SideBySide (bool hold, float feedback) : original (hold), holdMode (hold), feedbackValue (feedback)
    {
        original.engine->feedback = feedback;
    }

    // Each call replaces the previous copy. `differences` keeps counting across copies, so an
    // earlier copy is compared only until the next snapshot point. The `ASSERT` returns from this
    // void method on failure, which is why callers wrap the call in `ASSERT_NO_FATAL_FAILURE`.
    void restoreCopy()
    {
        const auto snapshot = original.engine->snapshot();
        ASSERT_TRUE (snapshot.history.isPlausible());
        copy = std::make_unique<EngineDriver> (holdMode);
        copy->engine->feedback = feedbackValue;
        // The copy gets the same hold mode and feedback as the original before the snapshot is
        // restored into it.
        copy->engine->restore (snapshot);
    }

    void run (RandomActions& actions, std::int64_t samples)
    {
        for (std::int64_t n = 0; n < samples; ++n)
        {
            // Events and input are drawn once per sample and fed to both engines, so the copy sees
            // exactly what the original sees.
            const auto events = actions.nextEvents();
            const auto input = actions.nextInput();
            const auto expected = step (original, events, input);
            // The original always steps first. The copy steps only once it exists, and
            // `differences++ == 0` records the sample of the first mismatch only.
            if (copy != nullptr && ! sameBits (step (*copy, events, input), expected) && differences++ == 0)
                firstDifference = sample;
            // Every history a running engine reaches passes the checks a loaded one must.
            if (sample % 997 == 0 && ! original.engine->history().isPlausible() && implausible++ == 0)
                firstImplausible = sample;
            // `sample` counts across every `run` call, so the reported indices are absolute within
            // a session.
            ++sample;
        }
    }

    EngineDriver original;
    std::unique_ptr<EngineDriver> copy;
    bool holdMode;
    float feedbackValue;
    std::int64_t sample = 0;
    std::int64_t differences = 0;
    // Stays at -1 while no difference has been seen; the same holds for `firstImplausible`.
    std::int64_t firstDifference = -1;
    std::int64_t implausible = 0;
    std::int64_t firstImplausible = -1;
};
} // namespace

TEST (EngineSnapshot, ARestoredEngineCarriesOnBitForBit)
{
    // Short loops with many presses, and long ones that wrap round the memory.
    const struct
    {
        unsigned seed;
        bool hold;
        float feedback;
        std::int64_t longestGap;
    } sessions[] = {
        { 1, false, 1.0f, 40'000 }, { 2, true, 0.8f, 40'000 },  { 3, false, 0.5f, 3'000 },
        { 4, false, 1.0f, 700'000 }, { 5, true, 1.0f, 700'000 }, { 6, false, 0.9f, 400'000 },
    };

    // The sessions mix hold and free mode and feedback values, with the largest gaps either well
    // under the memory or long enough to wrap around it.
    for (const auto& s : sessions)
    {
        SCOPED_TRACE (s.seed);
        RandomActions actions (s.seed, s.longestGap);
        SideBySide engines (s.hold, s.feedback);
        // A separate generator with the same seed picks the snapshot points, so choosing them does
        // not disturb the action stream.
        std::mt19937 when (s.seed);

        // A fresh copy from a new snapshot at each of several random samples.
        const auto total = 4 * kMemory;
        for (int point = 0; point < 8; ++point)
        {
            // `total / 8` is half the memory, and each of the eight runs lasts at most that long,
            // so all snapshot points fall within four memory lengths. The final run then compares
            // the last copy for up to another half memory.
            engines.run (actions, std::uniform_int_distribution<std::int64_t> (1, total / 8) (when));
            ASSERT_NO_FATAL_FAILURE (engines.restoreCopy());
        }
        engines.run (actions, total / 8);

        EXPECT_EQ (engines.differences, 0) << "first at sample " << engines.firstDifference;
        EXPECT_EQ (engines.implausible, 0) << "first at sample " << engines.firstImplausible;
    }
}

TEST (EngineSnapshot, ASnapshotInsideARecordingStopsItTheSameWay)
{
    SideBySide engines (false, 1.0f);

    // The recording starts on this sample and is still running 30 000 samples later, when the
    // snapshot is taken.
    step (engines.original, { { Action::Record, 1 } }, 0.25f);
    for (int n = 0; n < 30'000; ++n)
        step (engines.original, {}, ramp (n));
    engines.restoreCopy();

    // The same stop press in both, then a few loop passes.
    const auto a = step (engines.original, { { Action::Record, 1 } }, 0.0f);
    const auto b = step (*engines.copy, { { Action::Record, 1 } }, 0.0f);
    EXPECT_TRUE (sameBits (a, b));
    // `ASSERT` stops at the first mismatch and reports its sample `n`.
    for (int n = 0; n < 100'000; ++n)
        ASSERT_TRUE (sameBits (step (engines.original, {}, 0.0f), step (*engines.copy, {}, 0.0f))) << n;
    // Both engines must have closed the recording at the same end position.
    EXPECT_EQ (engines.copy->engine->current().end, engines.original.engine->current().end);
}

TEST (EngineSnapshot, ItHoldsOnlyTheMemoryThatLayersRead)
{
    EngineDriver driver (false);
    EXPECT_FALSE (driver.engine->history().holdsAnything());
    EXPECT_TRUE (driver.engine->snapshot().memory.empty());

    // A loop of 1000 samples and an overdub of it: the loop's region and the
    // overdub's, each 1000 samples, side by side.
    driver.press (Action::Record, 0.5f);
    // Together with the press sample, this gives 1000 recorded samples; the second `Record` press
    // closes the loop.
    driver.run (999, [] (std::int64_t) { return 0.5f; });
    driver.press (Action::Record);
    driver.press (Action::Overdub, 0.1f);
    // The overdub runs for 3000 samples, three passes of the 1000-sample loop.
    driver.run (3000, [] (std::int64_t) { return 0.1f; });

    const auto snapshot = driver.engine->snapshot();
    EXPECT_TRUE (snapshot.history.holdsAnything());
    // Sums the lengths of every memory run in the snapshot. The loop's region and the overdub's
    // region give 2000 samples, and the check allows up to 100 more.
    std::size_t samples = 0;
    for (const auto& run : snapshot.memory)
        samples += run.samples.size();
    EXPECT_GE (samples, 2000u);
    EXPECT_LE (samples, 2100u);
}

TEST (EngineSnapshot, ImplausibleHistoriesAreTold)
{
    EngineDriver driver (false);
    driver.press (Action::Record, 0.5f);
    driver.run (999, [] (std::int64_t) { return 0.5f; });
    driver.press (Action::Record);
    driver.run (10);
    // The history of a closed 1000-sample loop played for 10 samples is the good starting point;
    // each case spoils one field of a copy of it.
    const auto good = driver.engine->history();
    ASSERT_TRUE (good.isPlausible());

    const struct
    {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*spoil) (EngineHistory&);
    } cases[] = {
        { "first index outside the ring", [] (EngineHistory& h) { h.firstIndex = 5; } },
        { "current index outside the ring", [] (EngineHistory& h) { h.currentIndex = 7; } },
        { "last index outside the ring", [] (EngineHistory& h) { h.lastIndex = ~0ull; } },
        { "oldest start below -1", [] (EngineHistory& h) { h.oldestStart = -2; } },
        { "monitor gain above 1", [] (EngineHistory& h) { h.monitorGain = 1.5f; } },
        { "unknown kind", [] (EngineHistory& h) { h.operations[0].kind = static_cast<OperationKind> (4); } },
        { "negative start", [] (EngineHistory& h) { h.operations[0].start = -1; } },
        { "region longer than the memory", [] (EngineHistory& h) { h.operations[0].end = h.operations[0].start + kMemory; } },
        { "region ending before it starts", [] (EngineHistory& h) { h.operations[0].end = h.operations[0].start - 2; } },
        { "position near overflowing", [] (EngineHistory& h) { h.operations[0].position = std::numeric_limits<Position>::max(); } },
        { "source slot outside the ring", [] (EngineHistory& h) { h.operations[0].sourceIndex = 5; } },
        { "source region longer than the memory", [] (EngineHistory& h) { h.operations[0].sourceEnd = h.operations[0].sourceStart + kMemory; } },
        { "loop start near overflowing", [] (EngineHistory& h) { h.operations[0].loopStart = ~0ull; } },
        { "position far beyond its region", [] (EngineHistory& h) { h.operations[0].position = h.operations[0].start + 2 * kMemory; } },
        { "position before its region", [] (EngineHistory& h) { h.operations[0].position = h.operations[0].start - 2; } },
        { "a current slot with no operation", [] (EngineHistory& h) {
             // Marks the history non-empty while moving the current index to slot 4, which no
             // operation of this short session has filled.
             h.historyEmpty = false;
             h.currentIndex = 4;
         } },
        { "play gain not a number", [] (EngineHistory& h) { h.operations[0].playGain.value = std::numeric_limits<float>::quiet_NaN(); } },
        { "write gain target above 1", [] (EngineHistory& h) { h.operations[0].writeGain.target = 2.0f; } },
        { "negative overdub gain", [] (EngineHistory& h) { h.operations[0].overdubGain.value = -0.1f; } },
        { "infinite jump gain", [] (EngineHistory& h) { h.operations[0].jumpGain.value = std::numeric_limits<float>::infinity(); } },
        { "negative rate", [] (EngineHistory& h) { h.operations[0].playGain.riseRate = -1.0f; } },
        { "rate not a number", [] (EngineHistory& h) { h.operations[0].playGain.fallRate = std::numeric_limits<float>::quiet_NaN(); } },
        { "unknown gain state", [] (EngineHistory& h) { h.operations[0].playGain.state = static_cast<GainState> (3); } },
        { "a fresh slot's unknown gain state", [] (EngineHistory& h) { h.operations[3].jumpGain.state = static_cast<GainState> (-1); } },
    };

    for (const auto& c : cases)
    {
        // Each case works on its own copy, so exactly one field differs from the plausible
        // history.
        auto spoilt = good;
        c.spoil (spoilt);
        EXPECT_FALSE (spoilt.isPlausible()) << c.what;
    }
}

TEST (EngineSnapshot, AMemoryCopyTakenWhileTheEngineRunsHoldsTheMemoryAsItWas)
{
    for (const unsigned seed : { 11u, 12u, 13u })
    {
        SCOPED_TRACE (seed);
        RandomActions actions (seed, 300'000);
        // Only seed 12 runs in hold mode.
        EngineDriver driver (seed % 2 == 0);
        auto& engine = *driver.engine;
        std::mt19937 when (seed);
        // The engine first runs for between one and three memory lengths of random activity.
        for (auto n = std::uniform_int_distribution<std::int64_t> (kMemory, 3 * kMemory) (when); n > 0; --n)
            step (driver, actions.nextEvents(), actions.nextInput());

        // This snapshot taken before the copy starts is the expected memory image; the copy must
        // match it despite later writes.
        const auto expected = engine.snapshot();
        std::vector<float> image (Engine::kLoopMemorySamples);
        // Words of 64 bits, one bit per memory sample; the extra word covers the remainder when
        // the sample count is not a multiple of 64.
        std::vector<std::uint64_t> taken (Engine::kLoopMemorySamples / 64 + 1);
        Engine::MemoryCopy copy { image.data(), taken.data() };
        // Set while the pieces are copied, then cleared once they are done, so the engine no
        // longer refers to `copy`, `image` or `taken`.
        engine.memoryCopy = &copy;

        // The copy goes on in pieces, at odd sizes, while the engine writes.
        for (const auto& range : Engine::rangesReadBy (engine.history()))
        {
            for (std::size_t done = 0; done < range.count;)
            {
                // Pieces hold at most 9 999 samples. For example, a range of 25 000 goes as 9 999,
                // 9 999 and 7 002, with 2 000 engine samples between pieces.
                const auto piece = std::min<std::size_t> (range.count - done, 9'999);
                engine.copyMemory ({ range.first + done, piece });
                done += piece;
                for (int n = 0; n < 2'000; ++n)
                    step (driver, actions.nextEvents(), actions.nextInput());
            }
        }
        engine.memoryCopy = nullptr;

        // Only the indices held by the snapshot's runs are checked; other parts of `image` are not
        // compared.
        for (const auto& run : expected.memory)
            for (std::size_t i = 0; i < run.samples.size(); ++i)
                ASSERT_TRUE (sameBits (image[run.first + i], run.samples[i])) << "memory index " << run.first + i;
    }
}
