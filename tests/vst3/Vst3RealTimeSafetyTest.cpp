// The VST3 plug-in on an audio thread of the test's own, with malloc, free
// and the pthread lock functions replaced in the test program: after the
// first block, process neither allocates nor locks, whatever the parameter
// changes and notes of its blocks.

#include "LockCounter.h"
#include "MallocCounter.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kMaxBlockSize = 4096;

/** What one block brings, drawn before the blocks are counted. */
struct Block
{
    int frames = 0;
    std::vector<std::pair<int, double>> changes; ///< (parameter index, normalised value), spread over the block
    std::vector<std::pair<int, bool>> notes;     ///< (note, on), spread over the block
};

/** Minutes of blocks of 1 to 4096 frames; about one in three carries
    parameter changes (every action, both push modes, all mix modes, feedback
    and level) and one in three the action notes, from a fixed seed.
*/
std::vector<Block> randomSession (int blockCount)
{
    std::mt19937 random (20261214);
    const auto uniform = [&random] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };

    std::vector<Block> blocks (static_cast<std::size_t> (blockCount));
    for (auto& block : blocks)
    {
        block.frames = uniform (0, 3) == 0 ? uniform (1, 32) : uniform (33, kMaxBlockSize);
        if (uniform (0, 2) == 0)
            for (int c = uniform (1, 6); c > 0; --c)
                block.changes.emplace_back (uniform (0, 11), uniform (0, 3) == 0 ? uniform (0, 100) / 100.0 : uniform (0, 1));
        if (uniform (0, 2) == 0)
            for (int n = uniform (1, 6); n > 0; --n)
                block.notes.emplace_back (uniform (60, 67), uniform (0, 1) == 0);
    }
    return blocks;
}
} // namespace

TEST (Vst3RealTimeSafety, TheCountersSeeThePluginsOwnAllocationsAndLocks)
{
    Vst3TestHost host;
    ASSERT_TRUE (host.isReady()) << host.error();

    // Saving builds the document and the stream grows.
    malloc_counter::start();
    lock_counter::start();
    const auto state = host.saveState();
    const auto locks = lock_counter::stop();
    const auto counts = malloc_counter::stop();

    EXPECT_TRUE (state.has_value());
    EXPECT_GT (counts.allocations, 0u) << "the plug-in's allocations do not reach the counter";
    EXPECT_GT (counts.releases, 0u);
    EXPECT_GT (locks, 0u) << "the plug-in's locks do not reach the counter";
}

TEST (Vst3RealTimeSafety, ProcessNeitherAllocatesNorLocksAfterTheFirstBlock)
{
    Vst3TestHost host;
    ASSERT_TRUE (host.isReady()) << host.error();
    ASSERT_TRUE (host.start (kSampleRate, kMaxBlockSize)) << host.error();

    std::vector<Steinberg::Vst::ParamID> ids;
    for (const auto& info : host.parameters())
        ids.push_back (info.id);
    ASSERT_GE (ids.size(), 12u);

    const auto session = randomSession (3000);
    std::array<std::vector<float>, 2> input { std::vector<float> (kMaxBlockSize), std::vector<float> (kMaxBlockSize) };
    std::array<std::vector<float>, 2> output { std::vector<float> (kMaxBlockSize), std::vector<float> (kMaxBlockSize) };
    std::array<float*, 2> in { input[0].data(), input[1].data() };
    std::array<float*, 2> out { output[0].data(), output[1].data() };

    // Counted apart for blocks with parameter changes, with notes only, and
    // with neither, so that a failure says which part of process is at fault.
    enum Kind
    {
        parameterBlocks,
        noteBlocks,
        plainBlocks,
        numKinds
    };
    constexpr std::array<const char*, numKinds> kindNames { "blocks with parameter changes", "blocks with notes only", "blocks without events" };
    std::array<malloc_counter::Counts, numKinds> allocations {};
    std::array<std::size_t, numKinds> locks {};
    std::size_t failedBlocks = 0;
    std::size_t frames = 0;
    float loudest = 0.0f;

    std::thread audio ([&] {
        for (std::size_t b = 0; b < session.size(); ++b)
        {
            const auto& block = session[b];
            for (int i = 0; i < block.frames; ++i)
            {
                const auto x = 0.25f * static_cast<float> (std::sin (static_cast<double> (frames + static_cast<std::size_t> (i)) * 0.05));
                input[0][static_cast<std::size_t> (i)] = x;
                input[1][static_cast<std::size_t> (i)] = -x;
            }

            // The first block may set things up; from then on nothing may allocate or lock.
            const bool counted = b > 0;
            if (counted)
            {
                malloc_counter::start();
                lock_counter::start();
            }

            for (std::size_t c = 0; c < block.changes.size(); ++c)
                host.parameterChanges.add (ids[static_cast<std::size_t> (block.changes[c].first)],
                                           static_cast<int> (c) * block.frames / static_cast<int> (block.changes.size()), block.changes[c].second);
            for (std::size_t n = 0; n < block.notes.size(); ++n)
                host.events.addNote (block.notes[n].second, block.notes[n].first, static_cast<int> (n) * block.frames / static_cast<int> (block.notes.size()));
            failedBlocks += host.process (in.data(), out.data(), block.frames) == Steinberg::kResultOk ? 0 : 1;

            if (counted)
            {
                const auto kind = ! block.changes.empty() ? parameterBlocks : (! block.notes.empty() ? noteBlocks : plainBlocks);
                locks[kind] += lock_counter::stop();
                const auto counts = malloc_counter::stop();
                allocations[kind].allocations += counts.allocations;
                allocations[kind].releases += counts.releases;
            }

            frames += static_cast<std::size_t> (block.frames);
            for (int i = 0; i < block.frames; ++i)
                loudest = std::max (loudest, std::abs (output[0][static_cast<std::size_t> (i)]));
        }
    });
    audio.join();

    EXPECT_EQ (failedBlocks, 0u);
    for (std::size_t kind = 0; kind < numKinds; ++kind)
    {
        EXPECT_EQ (allocations[kind].allocations, 0u) << kindNames[kind];
        EXPECT_EQ (allocations[kind].releases, 0u) << kindNames[kind];
        EXPECT_EQ (locks[kind], 0u) << kindNames[kind];
    }
    EXPECT_GT (frames, std::size_t { 48000 } * 60) << "the session should be minutes of audio";
    EXPECT_GT (loudest, 0.0f);
}

TEST (Vst3RealTimeSafety, AnotherAudioThreadsFirstBlockNeitherAllocatesNorLocks)
{
    Vst3TestHost host;
    ASSERT_TRUE (host.isReady()) << host.error();
    ASSERT_TRUE (host.start (kSampleRate, 512)) << host.error();

    // Hosts with a pool of audio threads hand a plug-in's blocks to whichever
    // is free: once set up on one, the plug-in may cost nothing on the others.
    std::array<std::vector<float>, 2> buffers { std::vector<float> (512), std::vector<float> (512) };
    std::array<float*, 2> channels { buffers[0].data(), buffers[1].data() };
    std::thread ([&] { host.process (channels.data(), channels.data(), 512); }).join();

    malloc_counter::Counts counts {};
    std::size_t locks = 0;
    std::thread ([&] {
        malloc_counter::start();
        lock_counter::start();
        host.process (channels.data(), channels.data(), 512);
        locks = lock_counter::stop();
        counts = malloc_counter::stop();
    }).join();

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (locks, 0u);
}

TEST (Vst3RealTimeSafety, FloodsOfNotesNeitherAllocateNorLock)
{
    Vst3TestHost host;
    ASSERT_TRUE (host.isReady()) << host.error();
    ASSERT_TRUE (host.start (kSampleRate, 512)) << host.error();

    std::array<std::vector<float>, 2> buffers { std::vector<float> (512), std::vector<float> (512) };
    std::array<float*, 2> channels { buffers[0].data(), buffers[1].data() };
    std::size_t locks = 0;
    malloc_counter::Counts counts {};
    bool processed = true;

    std::thread audio ([&] {
        processed = host.process (channels.data(), channels.data(), 512) == Steinberg::kResultOk;

        // More notes than a block keeps room for, piled up over calls
        // without audio, whose notes wait for the next block.
        malloc_counter::start();
        lock_counter::start();
        for (int call = 0; call < 4; ++call)
        {
            for (int n = 0; n < Vst3EventList::capacity; ++n)
                host.events.addNote (n % 2 == 0, 60 + n % 8, n % 512);
            processed = host.process (channels.data(), channels.data(), call < 3 ? 0 : 512) == Steinberg::kResultOk && processed;
        }
        locks = lock_counter::stop();
        counts = malloc_counter::stop();
    });
    audio.join();

    EXPECT_TRUE (processed);
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (locks, 0u);
}
