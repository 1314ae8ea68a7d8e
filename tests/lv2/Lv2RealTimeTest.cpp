// The LV2 plug-in's run on an audio thread of the test, in process through
// lilv, with every allocation and mutex lock on that thread counted (the
// test program replaces malloc, free and the pthread lock functions; see
// tests/host) while parameters, MIDI notes and the transport arrive.

#include "LockCounter.h"
#include "Lv2TestSupport.h"
#include "MallocCounter.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace lv2_test;

namespace
{
constexpr std::uint32_t kMaxBlock = 512;

struct Block
{
    std::uint32_t frames = 0;
    std::vector<Lv2HostedPlugin::Event> events;
};

/** A random session of every action, by patch:Set and by MIDI note, in blocks of the given lengths. */
std::vector<Block> session (const Lv2HostedPlugin& plugin, int count, const std::vector<std::uint32_t>& lengths)
{
    std::mt19937 random (3);
    const auto& parameters = plugin.parameters();
    std::vector<Block> blocks;
    std::uint64_t frame = 0;

    for (int b = 0; b < count; ++b)
    {
        Block block;
        block.frames = lengths[random() % lengths.size()];

        Lv2HostedPlugin::Event position;
        position.kind = Lv2HostedPlugin::Event::Kind::position;
        position.position.frame = static_cast<std::int64_t> (frame);
        position.position.beat = static_cast<double> (frame) / 24000.0;
        position.position.bar = static_cast<std::int64_t> (position.position.beat / 4.0);
        position.position.barBeat = position.position.beat - 4.0 * static_cast<double> (position.position.bar);
        block.events.push_back (position);

        for (auto at = random() % 3; at > 0; --at)
        {
            Lv2HostedPlugin::Event event;
            event.frame = static_cast<std::uint32_t> (random() % block.frames);
            if (random() % 2 == 0)
            {
                const auto& parameter = parameters[random() % parameters.size()];
                event.parameter = parameter.urid;
                event.value = random() % 2 == 0 ? parameter.minimum : parameter.maximum;
            }
            else
            {
                event.kind = Lv2HostedPlugin::Event::Kind::midi;
                const auto key = static_cast<std::uint8_t> (60 + random() % 8);
                event.midi = { static_cast<std::uint8_t> (random() % 2 == 0 ? 0x90 : 0x80), key, 100 };
            }
            block.events.push_back (event);
        }
        std::stable_sort (block.events.begin(), block.events.end(), [] (const auto& a, const auto& b) { return a.frame < b.frame; });

        frame += block.frames;
        blocks.push_back (std::move (block));
    }
    return blocks;
}

struct Counts
{
    malloc_counter::Counts memory;
    std::size_t locks = 0;
    bool ran = true;
};

/** Runs the session on a thread of its own, counting from its second block on. */
Counts countWhileRunning (Lv2HostedPlugin& plugin, const std::vector<Block>& blocks)
{
    const auto input = sine (kMaxBlock / kSampleRate);
    juce::AudioBuffer<float> output (2, static_cast<int> (kMaxBlock));
    const float* inputs[] = { input.getReadPointer (0), input.getReadPointer (1) };
    float* outputs[] = { output.getWritePointer (0), output.getWritePointer (1) };

    Counts counts;
    std::thread audio ([&] {
        for (std::size_t b = 0; b < blocks.size(); ++b)
        {
            if (b == 1)
            {
                malloc_counter::start();
                lock_counter::start();
            }
            counts.ran = plugin.run (inputs, outputs, blocks[b].frames, blocks[b].events) && counts.ran;
        }
        counts.locks = lock_counter::stop();
        counts.memory = malloc_counter::stop();
    });
    audio.join();
    return counts;
}

class Lv2RealTimeSession : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (plugin->isReady()) << plugin->error(); }

    const std::unique_ptr<Lv2HostedPlugin> plugin = looper (kMaxBlock);
};
} // namespace

// The processor and the client's own work per run: blocks of one length,
// as most hosts give them.
TEST_F (Lv2RealTimeSession, RunAllocatesNothingInBlocksOfOneLength)
{
    const auto counts = countWhileRunning (*plugin, session (*plugin, 2000, { kMaxBlock }));
    EXPECT_TRUE (counts.ran);
    EXPECT_EQ (counts.memory.allocations, 0u);
    EXPECT_EQ (counts.memory.releases, 0u);
}

// Hosts split blocks at automation and events, so runs come in any length,
// longer or shorter than the one before.
TEST_F (Lv2RealTimeSession, RunAllocatesNothingWhateverTheBlockLengths)
{
    const auto counts = countWhileRunning (*plugin, session (*plugin, 2000, { kMaxBlock, 1, 37, 256, 500 }));
    EXPECT_TRUE (counts.ran);
    EXPECT_EQ (counts.memory.allocations, 0u);
    EXPECT_EQ (counts.memory.releases, 0u);
}

// Each patch:Set reaches the processor's parameter on the audio thread; its
// listeners, whose lists lock, hear of it later on the editor's thread.
TEST_F (Lv2RealTimeSession, RunTakesNoLock)
{
    const auto counts = countWhileRunning (*plugin, session (*plugin, 2000, { kMaxBlock }));
    EXPECT_TRUE (counts.ran);
    EXPECT_EQ (counts.locks, 0u);
}
