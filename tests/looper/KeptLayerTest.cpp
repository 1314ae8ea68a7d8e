// The loop memory is a ring shared by every layer: new writing must never land
// on a sample that the playing layer, or any layer undo and redo can still
// reach, reads. These tests run the engine with a guard that checks every
// write and every copied sample.

#include "EngineTestHelpers.h"
#include "KeptLayerGuard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

using namespace looper;
using namespace looper::testing;

namespace
{
constexpr auto kMemory = static_cast<Position> (Engine::kLoopMemorySamples);
constexpr int kFadeSamples = 120; // 2.5 ms at 48 kHz

/** An engine driven sample by sample under a guard, counting samples from 0. */
struct GuardedSession
{
    explicit GuardedSession (bool hold)
        : driver (hold), guard (*driver.engine)
    {
    }

    /** One sample with the given events; returns the engine's output. */
    float step (float input, std::initializer_list<Event> events = {})
    {
        guard.now = sample++;
        return driver.step (input, events);
    }

    float press (Action action, float input = 0.0f) { return step (input, { { action, 1 } }); }

    /** Runs without events until the sample count reaches the given one. */
    void runUntil (std::int64_t until, float input)
    {
        while (sample < until)
            step (input);
    }

    Engine& engine() { return *driver.engine; }

    EngineDriver driver;
    KeptLayerGuard guard;
    std::int64_t sample = 0;
};

/** Collects the outputs of the next samples without events. */
std::vector<float> listen (GuardedSession& session, std::int64_t samples)
{
    std::vector<float> out;
    for (std::int64_t n = 0; n < samples; ++n)
        out.push_back (session.step (0.0f));
    return out;
}
} // namespace

TEST (KeptLayers, RecordingStartedWhereTheOldestLayerBeginsDropsItFirst)
{
    // A loop, a multiply that the memory stops at the loop's start (the memory
    // is then exactly full), and a new recording that begins where the loop
    // begins. Undo must never bring back a loop the recording wrote over.
    const struct
    {
        std::int64_t recordingLength;
        float afterFirstUndo; ///< what plays once the first undo has faded
    } cases[] = { { 100'000, 0.5f }, { 400'000, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.recordingLength);
        GuardedSession session (false);
        auto& e = session.engine();

        session.press (Action::Record, 0.5f);
        session.runUntil (288'000, 0.5f);
        session.press (Action::Record);
        session.runUntil (338'000, 0.0f);
        session.press (Action::Multiply);
        session.runUntil (1'500'000, 0.0f);

        const auto& multiply = session.driver.slot (1);
        ASSERT_NE (multiply.writeGain.state, GainState::On) << "the memory stopped the multiply";
        ASSERT_EQ (multiply.end - multiply.start + 1, 1'152'000);
        ASSERT_EQ (Engine::memoryIndex (multiply.end + 1), Engine::memoryIndex (e.oldestStart)) << "the memory is full";

        session.press (Action::Record, -0.3f);
        EXPECT_EQ (e.firstIndex, 1u) << "the loop it begins on is dropped";
        session.runUntil (1'500'000 + c.recordingLength, -0.3f);
        session.press (Action::Record);
        session.runUntil (1'550'000 + c.recordingLength, 0.0f);

        session.press (Action::Undo);
        listen (session, kFadeSamples);
        for (const float y : listen (session, 1'000))
            ASSERT_EQ (y, c.afterFirstUndo);

        session.press (Action::Undo);
        EXPECT_TRUE (e.historyEmpty);
        listen (session, kFadeSamples);
        for (const float y : listen (session, 200'000))
            ASSERT_EQ (y, 0.0f) << "nothing older than the multiply is kept";

        EXPECT_EQ (session.guard.violations, 0u) << session.guard.firstViolation;
    }
}

TEST (KeptLayers, MultiplyOfALoopThatFillsTheMemoryStopsBeforeReadingItsOwnWriting)
{
    // The loop fills the memory, so the multiply writes over it from its first
    // sample on: it may only go on while what it copies is still the loop.
    GuardedSession session (false);
    session.press (Action::Record, ramp (0));
    for (std::int64_t n = 1; n <= kMemory; ++n)
        session.step (ramp (n));
    ASSERT_NE (session.driver.slot (0).writeGain.state, GainState::On) << "the memory ended the recording";

    while (session.driver.slot (0).position != 99'998)
        session.step (0.0f);
    std::vector<float> loop;
    for (Position p = 0; p < kMemory; ++p)
        loop.push_back (session.driver.memoryAt (p));

    session.press (Action::Multiply);
    const auto playedFrom = session.driver.slot (0).position;
    ASSERT_EQ (playedFrom, 99'999);

    const auto& multiply = session.driver.slot (1);
    while (multiply.writeGain.state == GainState::On)
        session.step (0.0f);

    const auto length = multiply.end - multiply.start + 1;
    EXPECT_EQ (length, kMemory - playedFrom) << "it stops where the loop's continuation was written over";
    for (Position j = 0; j < length; ++j)
        ASSERT_EQ (session.driver.memoryAt (multiply.start + j), loop[static_cast<std::size_t> (playedFrom + j)]) << "sample " << j;

    // It plays on what it has: one whole pass of it, past the seam.
    listen (session, kFadeSamples);
    EXPECT_EQ (multiply.playGain.value, 1.0f);
    for (Position j = 0; j < length; ++j)
    {
        const auto position = session.driver.current().position + 1 > multiply.end ? multiply.start : session.driver.current().position + 1;
        ASSERT_EQ (session.step (0.0f), session.driver.memoryAt (position)) << "sample " << j;
    }

    EXPECT_EQ (session.guard.violations, 0u) << session.guard.firstViolation;
}

TEST (KeptLayers, MultiplyWaitsWhileALongOverdubStillCopiesWhereItWouldBegin)
{
    // A loop longer than half the memory: its overdub's copy wraps round onto
    // the loop, and the memory after the copy is the part of the loop that the
    // copy has still to read. A multiply there has no room until it is read.
    GuardedSession session (false);
    session.press (Action::Record, ramp (0));
    for (std::int64_t n = 1; n < 1'000'000; ++n)
        session.step (ramp (n));
    session.press (Action::Record);
    while (session.driver.slot (0).position != 700'000)
        session.step (0.0f);

    session.press (Action::Overdub);
    listen (session, 1'000);
    auto& e = session.engine();
    const auto& overdub = session.driver.slot (1);
    ASSERT_EQ (overdub.kind, OperationKind::Overdub);
    ASSERT_EQ (overdub.writeGain.state, GainState::On) << "it copies";

    session.press (Action::Multiply);
    EXPECT_EQ (e.currentIndex, 1u) << "the press does nothing";
    EXPECT_EQ (e.lastIndex, 1u);
    EXPECT_EQ (overdub.overdubGain.state, GainState::On) << "the overdub carries on";

    while (overdub.writeGain.state == GainState::On)
        session.step (0.0f);
    session.press (Action::Overdub);
    session.press (Action::Multiply);
    EXPECT_EQ (e.currentIndex, 2u) << "once the copy is complete, the multiply starts";
    listen (session, 500'000);

    EXPECT_EQ (session.guard.violations, 0u) << session.guard.firstViolation;
}

namespace
{
/** A random session of long loops: presses of every action with gaps from a
    sample to most of the memory, so that layers wrap round the memory and run
    into each other, and undo and redo walk the whole history.
*/
class RandomSession
{
public:
    RandomSession (unsigned seed, bool hold, float feedback)
        : session (hold), random (seed), holdMode (hold)
    {
        session.engine().feedback = feedback;
    }

    void play (std::int64_t samples)
    {
        const auto until = session.sample + samples;
        while (session.sample < until)
        {
            switch (pick ({ 2, 3, 3, 3, 2, 1, 1 }))
            {
                case 0: transport (Action::Record); break;
                case 1: transport (Action::Overdub); break;
                case 2: transport (Action::Multiply); break;
                case 3: history (Action::Undo); break;
                case 4: history (Action::Redo); break;
                case 5: pressAndWait (Action::Retrig); break;
                default:
                    if (pick ({ 3, 1 }) == 1)
                        pressAndWait (Action::Reset);
                    break;
            }
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }

    GuardedSession session;

private:
    std::size_t pick (std::initializer_list<double> weights)
    {
        std::discrete_distribution<std::size_t> distribution (weights);
        return distribution (random);
    }

    /** Gaps: a few samples, a few seconds, or long enough to wrap the memory. */
    std::int64_t gap()
    {
        switch (pick ({ 4, 3, 3 }))
        {
            case 0: return std::uniform_int_distribution<std::int64_t> (1, 3'000) (random);
            case 1: return std::uniform_int_distribution<std::int64_t> (3'000, 150'000) (random);
            default: return std::uniform_int_distribution<std::int64_t> (150'000, 1'200'000) (random);
        }
    }

    /** A distinct, never silent input, so that every write changes the memory. */
    float input() const
    {
        return sign * (0.05f + 0.001f * static_cast<float> ((session.sample * 7919) % 997));
    }

    void wait (std::int64_t samples)
    {
        for (std::int64_t n = 0; n < samples; ++n)
            session.step (input());
    }

    void pressAndWait (Action action)
    {
        sign = -sign;
        session.step (input(), { { action, 1 } });
        checkIndices();
        wait (gap());
    }

    /** REC, OVER or MULT: a press, and in hold mode its release after a while. */
    void transport (Action action)
    {
        pressAndWait (action);
        if (holdMode)
        {
            session.step (input(), { { action, -1 } });
            wait (gap());
        }
    }

    /** A run of undos or redos, each layer reached checked against what it wrote. */
    void history (Action action)
    {
        const auto presses = std::uniform_int_distribution<int> (1, 6) (random);
        for (int n = 0; n < presses; ++n)
        {
            session.step (input(), { { action, 1 } });
            checkIndices();
            const auto& e = session.engine();
            if (! e.historyEmpty)
                session.guard.checkLayer (e.currentIndex);
            wait (pick ({ 1, 1 }) == 0 ? std::uniform_int_distribution<std::int64_t> (1, 500) (random) : gap());
        }
    }

    void checkIndices()
    {
        const auto& e = session.engine();
        const auto span = (e.lastIndex + Engine::kSlotCount - e.firstIndex) % Engine::kSlotCount;
        const auto toCurrent = (e.currentIndex + Engine::kSlotCount - e.firstIndex) % Engine::kSlotCount;
        ASSERT_LE (toCurrent, span) << "the current layer lies within the history, at sample " << session.sample;
    }

    std::mt19937 random;
    bool holdMode;
    float sign = 1.0f;
};
} // namespace

TEST (KeptLayers, RandomSessionsNeverWriteOverAKeptLayer)
{
    struct Session
    {
        unsigned seed;
        bool hold;
        float feedback;
    };
    std::vector<Session> sessions { { 1, false, 1.0f }, { 2, false, 0.8f }, { 3, true, 1.0f }, { 4, false, 1.0f }, { 5, true, 0.5f }, { 6, false, 1.0f }, { 7, false, 0.9f }, { 8, true, 1.0f } };

    // RAVELWICK_KEPT_LAYER_SESSIONS=N adds N more seeds, for a longer hunt.
    if (const char* more = std::getenv ("RAVELWICK_KEPT_LAYER_SESSIONS"))
    {
        const auto count = std::strtoul (more, nullptr, 10);
        for (unsigned n = 0; n < count; ++n)
            sessions.push_back ({ 100 + n, n % 3 == 2, n % 4 == 1 ? 0.7f : 1.0f });
    }

    for (const auto& s : sessions)
    {
        SCOPED_TRACE (s.seed);
        RandomSession session (s.seed, s.hold, s.feedback);
        session.play (12 * kMemory);
        EXPECT_EQ (session.session.guard.violations, 0u) << session.session.guard.firstViolation;
    }
}
