// The loop part of a saved state: what is written reads back exactly, and
// whatever a damaged or hostile project file holds instead is refused whole.

#include "Engine.h"
#include "LoopSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace
{
using looper::Engine;

/** One engine with a recorded loop of 1000 samples and an overdub on it. */
std::unique_ptr<Engine> engineWithALoop (float level)
{
    auto engine = std::make_unique<Engine>();
    engine->writeFadeInTime = engine->writeFadeOutTime = engine->playFadeInTime = engine->playFadeOutTime = 0.0025f;
    engine->jumpFadeInTime = engine->jumpFadeOutTime = 0.0025f;
    // Each step sets both events, so an event lasts one call and the next step clears it to zero.
    const auto step = [&engine] (float x, std::int32_t record = 0, std::int32_t overdub = 0) {
        engine->recordEvent = record;
        engine->overdubEvent = overdub;
        engine->process (1.0f / 48000.0f, x);
    };

    // A record event on the first sample starts recording; the one 1000 samples later at step
    // (0.0f, 1) ends it.
    step (level, 1);
    for (int n = 1; n < 1000; ++n)
        step (level * std::sin (0.05f * static_cast<float> (n)));
    step (0.0f, 1);
    // An overdub event on the sample after the recording ends, followed by 1500 further samples of
    // a cosine, so the history holds a second operation.
    step (-level, 0, 1);
    for (int n = 0; n < 1500; ++n)
        step (-level * std::cos (0.01f * static_cast<float> (n)));
    return engine;
}

LoopSection sectionWithALoop()
{
    LoopSection section;
    section.sampleRate = 48000.0;
    // Makes the edge states non-uniform, so read-back shows whether each entry lands in its own
    // place.
    section.edgeStates.fill (EdgeState::Up);
    section.edgeStates[1] = EdgeState::Down;
    section.noteGates[61] = true;
    // Different levels for the two engines mean a swap or duplicate between them would fail the
    // comparison.
    section.engines[0] = engineWithALoop (0.5f)->snapshot();
    section.engines[1] = engineWithALoop (0.25f)->snapshot();
    return section;
}

// Throws the parsed section away and copies the reason out only when asked, for tests that care
// only whether the bytes are accepted.
bool reads (const std::vector<std::uint8_t>& bytes, std::string* why = nullptr)
{
    LoopSection read;
    std::string whyNot;
    const bool ok = LoopSection::read (bytes.data(), bytes.size(), read, whyNot);
    if (why != nullptr)
        *why = whyNot;
    return ok;
}

// Offsets of the fields after the 12-byte header.
constexpr std::size_t kRateOffset = 12, kEdgeOffset = 20, kGateOffset = 28, kFirstEngineOffset = 156;
} // namespace

TEST (LoopSection, WhatIsWrittenReadsBackExactly)
{
    const auto section = sectionWithALoop();
    const auto bytes = section.write();

    LoopSection read;
    std::string whyNot;
    ASSERT_TRUE (LoopSection::read (bytes.data(), bytes.size(), read, whyNot)) << whyNot;
    EXPECT_EQ (read.sampleRate, 48000.0);
    EXPECT_EQ (read.edgeStates, section.edgeStates);
    EXPECT_EQ (read.noteGates, section.noteGates);

    for (std::size_t e = 0; e < 2; ++e)
    {
        const auto& original = section.engines[e];
        const auto& copy = read.engines[e];
        // memcmp compares the operations byte for byte, so their float fields must match to the
        // bit, not just compare equal.
        EXPECT_EQ (std::memcmp (&copy.history.operations, &original.history.operations, sizeof (original.history.operations)), 0);
        EXPECT_EQ (copy.history.currentIndex, original.history.currentIndex);
        EXPECT_EQ (copy.history.lastIndex, original.history.lastIndex);
        EXPECT_EQ (copy.history.oldestStart, original.history.oldestStart);
        ASSERT_EQ (copy.memory.size(), original.memory.size());
        for (std::size_t r = 0; r < copy.memory.size(); ++r)
        {
            EXPECT_EQ (copy.memory[r].first, original.memory[r].first);
            ASSERT_EQ (copy.memory[r].samples.size(), original.memory[r].samples.size());
            // Samples are also compared as raw bytes, so NaNs and signed zeros must come back
            // exactly.
            EXPECT_EQ (std::memcmp (copy.memory[r].samples.data(), original.memory[r].samples.data(), copy.memory[r].samples.size() * sizeof (float)), 0);
        }
    }
}

TEST (LoopSection, DamagedBytesAreRefusedWhole)
{
    const auto good = sectionWithALoop().write();
    ASSERT_TRUE (reads (good));

    const struct
    {
        const char* what;
        std::function<void (std::vector<std::uint8_t>&)> damage;
    } cases[] = {
        { "another tag", [] (auto& b) { b[0] = 'X'; } },
        { "a newer version", [] (auto& b) { b[4] = 2; } },
        { "version 0", [] (auto& b) { b[4] = 0; } },
        { "a byte count one short", [] (auto& b) { b[8] -= 1; } },
        { "a trailing byte", [] (auto& b) { b.push_back (0); } },
        { "a rate of 0", [] (auto& b) { std::memset (b.data() + kRateOffset, 0, 8); } },
        { "a rate that is not a number", [] (auto& b) {
             // A NaN rate is refused explicitly, because a range check made of comparisons alone
             // would let NaN through.
             const auto nan = std::numeric_limits<double>::quiet_NaN();
             std::memcpy (b.data() + kRateOffset, &nan, 8);
         } },
        { "a rate of a gigahertz", [] (auto& b) {
             const double rate = 1e9;
             std::memcpy (b.data() + kRateOffset, &rate, 8);
         } },
        { "an unknown edge state", [] (auto& b) { b[kEdgeOffset + 3] = 3; } },
        { "a note gate of 2", [] (auto& b) { b[kGateOffset + 60] = 2; } },
        { "a first index outside the ring", [] (auto& b) { b[kFirstEngineOffset] = 9; } },
        { "a history-empty flag of 2", [] (auto& b) { b[kFirstEngineOffset + 24] = 2; } },
        { "a compressed run with a flipped byte", [] (auto& b) { b[b.size() - 5] ^= 0x5a; } },
    };

    for (const auto& c : cases)
    {
        auto bytes = good;
        // Each case damages its own copy of the good bytes, so exactly one fault is present at a
        // time.
        c.damage (bytes);
        std::string why;
        EXPECT_FALSE (reads (bytes, &why)) << c.what;
        // A refusal must also give a reason, since the processor shows one as a load warning.
        EXPECT_FALSE (why.empty()) << c.what;
    }

    // Cut short anywhere.
    for (std::size_t size = 0; size < good.size(); size += 1 + size / 64)
        EXPECT_FALSE (reads ({ good.begin(), good.begin() + static_cast<std::ptrdiff_t> (size) })) << size;
}

TEST (LoopSection, RunsOutsideTheMemoryOrOutOfOrderAreRefused)
{
    const struct
    {
        const char* what;
        std::function<void (LoopSection&)> spoil;
    } cases[] = {
        { "a run past the memory's end", [] (LoopSection& s) { s.engines[0].memory.back().first = Engine::kLoopMemorySamples - 10; } },
        { "a run starting beyond the memory", [] (LoopSection& s) { s.engines[1].memory.front().first = Engine::kLoopMemorySamples; } },
        { "overlapping runs", [] (LoopSection& s) { s.engines[0].memory.push_back (s.engines[0].memory.front()); } },
        { "an empty run", [] (LoopSection& s) { s.engines[0].memory.push_back ({ Engine::kLoopMemorySamples - 1, {} }); } },
        { "too many runs", [] (LoopSection& s) {
             s.engines[0].memory.clear();
             // Builds 65 runs of 5 samples at starts 0, 10, …, 640, which are in order and do not
             // overlap, so only their number is at fault.
             for (std::size_t r = 0; r < 65; ++r)
                 s.engines[0].memory.push_back ({ r * 10, std::vector<float> (5, 0.1f) });
         } },
        { "a gain beyond 1", [] (LoopSection& s) { s.engines[0].history.operations[0].playGain.value = 1.5f; } },
        { "a slot's source outside the ring", [] (LoopSection& s) { s.engines[1].history.operations[1].sourceIndex = 5; } },
    };

    for (const auto& c : cases)
    {
        auto section = sectionWithALoop();
        // Spoils the section before writing it, so the writer emits the bad values as they are and
        // only the reader's checks are tested.
        c.spoil (section);
        EXPECT_FALSE (reads (section.write())) << c.what;
    }
}
