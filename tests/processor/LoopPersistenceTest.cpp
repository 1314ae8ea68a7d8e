// Loops that survive the project: the processor saves its engines after the
// document and a new processor that loads the state carries on exactly as the
// one that saved, whether it is loaded before or after preparing, and while
// another thread processes.

#include "LoopResampler.h"
#include "LooperAudioProcessor.h"
#include "ProcessorTestHelpers.h"
#include "SavedStateReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using namespace processor_testing;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

/** The input and actions of a session, block by block, the same for every
    processor it drives: a phrase recorded, an overdub, an undo and a redo.
*/
struct Session
{
    /** Presses (value 1 then 0 a block later) of an action at a block. */
    struct Press
    {
        int block;
        const char* parameter;
    };

    std::vector<Press> presses;

    void run (LooperAudioProcessor& processor, int firstBlock, int lastBlock, std::vector<float>* output = nullptr) const
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (int b = firstBlock; b < lastBlock; ++b)
        {
            for (const auto& press : presses)
            {
                if (press.block == b)
                    setParameter (processor, press.parameter, 1.0f);
                if (press.block + 1 == b)
                    setParameter (processor, press.parameter, 0.0f);
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.01f * static_cast<float> ((b * kBlock + i) * (c + 1))));
            processor.processBlock (buffer, midi);
            if (output != nullptr)
                for (int c = 0; c < 2; ++c)
                    output->insert (output->end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + kBlock);
        }
    }
};

const Session kSession { { { 2, "record" }, { 200, "record" }, { 260, "overdub" }, { 400, "overdub" }, { 420, "undo" }, { 500, "redo" }, { 560, "multiply" } } };

std::unique_ptr<LooperAudioProcessor> preparedProcessor()
{
    auto processor = std::make_unique<LooperAudioProcessor>();
    processor->prepareToPlay (kRate, kBlock);
    return processor;
}

/** Runs the session to a block in one processor, saves, loads the state into
    a second and runs both on: the outputs from there on must agree to the bit.
*/
void expectSameContinuation (int saveAtBlock, bool loadBeforePreparing)
{
    SCOPED_TRACE (saveAtBlock);
    const auto original = preparedProcessor();
    kSession.run (*original, 0, saveAtBlock);
    const auto state = saveState (*original);

    auto restored = std::make_unique<LooperAudioProcessor>();
    if (loadBeforePreparing)
    {
        loadState (*restored, state);
        restored->prepareToPlay (kRate, kBlock);
    }
    else
    {
        restored->prepareToPlay (kRate, kBlock);
        loadState (*restored, state);
    }
    EXPECT_EQ (restored->takeLoadWarning(), "");

    std::vector<float> expected, actual;
    kSession.run (*original, saveAtBlock, 700, &expected);
    kSession.run (*restored, saveAtBlock, 700, &actual);
    ASSERT_EQ (expected.size(), actual.size());
    EXPECT_EQ (std::memcmp (expected.data(), actual.data(), expected.size() * sizeof (float)), 0);
    EXPECT_GT (*std::max_element (actual.begin(), actual.end()), 0.5f) << "the loop should play over the input";
}
} // namespace

TEST (LoopPersistence, AFreshProcessorSavesTheDocumentAlone)
{
    const auto processor = preparedProcessor();
    kSession.run (*processor, 0, 2);
    const auto state = saveState (*processor);
    ASSERT_GT (state.size(), 8u);
    EXPECT_EQ (state.back(), 0) << "nothing may follow the document";
    EXPECT_EQ (state.size(), 9u + (state[4] | state[5] << 8 | state[6] << 16));
}

TEST (LoopPersistence, ARestoredProcessorCarriesOnBitForBit)
{
    // Mid-recording, after the recording, mid-overdub, after undo, mid-multiply.
    for (const int block : { 100, 230, 330, 450, 600 })
        expectSameContinuation (block, true);
    expectSameContinuation (330, false);
}

TEST (LoopPersistence, TheDocumentStaysFirstForEarlierReaders)
{
    const auto processor = preparedProcessor();
    kSession.run (*processor, 0, 300);
    const auto withLoop = saveState (*processor);
    const auto documentOnly = [] (LooperAudioProcessor& p) {
        auto state = saveState (p);
        state.resize (9u + (state[4] | state[5] << 8 | state[6] << 16));
        return state;
    } (*processor);
    ASSERT_GT (withLoop.size(), documentOnly.size() + 1000);

    // The reader as earlier versions have it reads the document and stops.
    const auto xml = SavedStateReader::read (withLoop.data(), static_cast<int> (withLoop.size()));
    const auto document = SavedStateReader::read (documentOnly.data(), static_cast<int> (documentOnly.size()));
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (xml->isEquivalentTo (document.get(), false));

    // A document-only state loads as before: parameters, and the engines as they were.
    auto other = preparedProcessor();
    kSession.run (*other, 0, 300);
    loadState (*other, documentOnly);
    EXPECT_EQ (other->takeLoadWarning(), "");
    EXPECT_NE (other->leftEngine.current().kind, looper::OperationKind::None);
}

TEST (LoopPersistence, ADamagedLoopIsLeftOutAndTheParametersStillLoad)
{
    const auto processor = preparedProcessor();
    kSession.run (*processor, 0, 300);
    setParameter (*processor, "feedback", 0.25f);
    auto state = saveState (*processor);
    state[state.size() - 3] ^= 0xff;

    const auto restored = preparedProcessor();
    kSession.run (*restored, 0, 300);
    loadState (*restored, state);
    EXPECT_NE (restored->takeLoadWarning(), "");
    EXPECT_FLOAT_EQ (parameterValue (*restored, "feedback"), 0.25f);
    EXPECT_EQ (restored->leftEngine.current().kind, looper::OperationKind::None) << "the engines start empty";
    EXPECT_EQ (saveState (*restored).back(), 0) << "and then save no loop";
}

TEST (LoopPersistence, ASaveWhileAnotherThreadProcessesHoldsOneBlockBoundary)
{
    // The audio thread records on and on; the state saved meanwhile must be
    // exactly what a second processor holds after some whole number of the
    // same blocks.
    const auto original = preparedProcessor();
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> stop { false };
    const Session recording { { { 1, "record" } } };
    std::thread audio ([&] {
        for (int b = 0; ! stop; ++b)
        {
            recording.run (*original, b, b + 1);
            blocksDone = b + 1;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });
    while (blocksDone < 50)
        std::this_thread::yield();
    const auto state = saveState (*original);
    stop = true;
    audio.join();

    const auto restored = preparedProcessor();
    loadState (*restored, state);
    const auto saved = restored->leftEngine.snapshot();

    const auto reference = preparedProcessor();
    bool found = false;
    for (int b = 0; b < blocksDone && ! found; ++b)
    {
        recording.run (*reference, b, b + 1);
        const auto candidate = reference->leftEngine.snapshot();
        found = std::memcmp (&candidate.history.operations, &saved.history.operations, sizeof (saved.history.operations)) == 0
                && candidate.memory.size() == saved.memory.size()
                && std::equal (candidate.memory.begin(), candidate.memory.end(), saved.memory.begin(), [] (const auto& a, const auto& b) {
                       return a.first == b.first && a.samples == b.samples;
                   });
    }
    EXPECT_TRUE (found) << "the saved loop matches no block boundary";
}

TEST (LoopPersistence, ALoopTakenToAnotherRateKeepsItsLengthInTimeAndItsPitch)
{
    // A recorded sine, 198 blocks long at 48 kHz.
    const Session recording { { { 2, "record" }, { 200, "record" } } };
    const auto original = preparedProcessor();
    recording.run (*original, 0, 210);
    const auto state = saveState (*original);
    const auto& recorded = original->leftEngine.current();
    const auto length = recorded.end - recorded.start + 1;
    ASSERT_EQ (length, 198 * kBlock);

    // The input sample that the recording's first memory sample holds.
    const auto input = [] (double t) { return 0.3 * std::sin (0.01 * t); };
    const auto inputAsFed = [] (int t) { return 0.3f * std::sin (0.01f * static_cast<float> (t)); };
    const auto memoryAt = [] (const looper::Engine& e, looper::Position p) { return e.loopMemory[looper::Engine::memoryIndex (p)]; };
    double firstInput = -1.0;
    for (int t = 0; t < 2000 && firstInput < 0.0; ++t)
        if (memoryAt (original->leftEngine, recorded.start + 1000) == inputAsFed (t + 1000)
            && memoryAt (original->leftEngine, recorded.start + 2000) == inputAsFed (t + 2000))
            firstInput = t;
    ASSERT_GE (firstInput, 0.0);

    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        LooperAudioProcessor restored;
        loadState (restored, state);
        restored.prepareToPlay (rate, kBlock);
        EXPECT_EQ (restored.takeLoadWarning(), "");

        const auto& loop = restored.leftEngine.current();
        const double ratio = rate / kRate;
        EXPECT_NEAR (static_cast<double> (loop.end - loop.start + 1), static_cast<double> (length) * ratio, 1.0);

        // Away from the fades at its ends, the loop holds the same sine at the new rate.
        double worst = 0.0;
        for (auto j = static_cast<looper::Position> (0.1 * length * ratio); j < static_cast<looper::Position> (0.9 * length * ratio); ++j)
            worst = std::max (worst, std::abs (memoryAt (restored.leftEngine, loop.start + j) - input (firstInput + static_cast<double> (j) / ratio)));
        EXPECT_LT (worst, 1e-3);
    }
}

TEST (LoopPersistence, ALoopThatNoLongerFitsTheMemoryIsLeftOutWithAWarning)
{
    // 20 s recorded at 48 kHz would take 40 s of memory at 96 kHz.
    const Session recording { { { 2, "record" }, { 2 + 20 * 48000 / kBlock, "record" } } };
    const auto original = preparedProcessor();
    recording.run (*original, 0, 10 + 20 * 48000 / kBlock);
    const auto state = saveState (*original);

    LooperAudioProcessor restored;
    loadState (restored, state);
    restored.prepareToPlay (96000.0, kBlock);
    EXPECT_NE (restored.takeLoadWarning(), "");
    EXPECT_EQ (restored.leftEngine.current().kind, looper::OperationKind::None);
}

TEST (LoopPersistence, AnOverdubTakenToALowerRateEndsItsCopyPass)
{
    // An overdub pressed again where the loop begins starts a copy pass that
    // ends where its source began; taken to 44.1 kHz, that end must still be
    // reached, or the layer copies its source over itself for ever.
    looper::Engine engine;
    engine.writeFadeInTime = engine.writeFadeOutTime = engine.playFadeInTime = engine.playFadeOutTime = 0.0025f;
    engine.jumpFadeInTime = engine.jumpFadeOutTime = 0.0025f;
    engine.recordHold = engine.overdubHold = engine.multiplyHold = false;
    const auto step = [] (looper::Engine& e, std::int32_t record = 0, std::int32_t overdub = 0) {
        e.recordEvent = record;
        e.overdubEvent = overdub;
        e.process (1.0f / 48000.0f, 0.25f);
    };

    step (engine, 1);
    for (int n = 1; n < 1003; ++n)
        step (engine);
    step (engine, 1);
    while (engine.current().position != static_cast<looper::Position> (engine.current().loopStart))
        step (engine);
    step (engine, 0, 1);
    for (int n = 0; n < 1003 * 2; ++n)
        step (engine);
    while (engine.current().position + 1 != static_cast<looper::Position> (engine.current().loopStart))
        step (engine);
    step (engine, 0, 1);
    step (engine, 0, 1);
    for (int n = 0; n < 300; ++n)
        step (engine);

    LoopSection section;
    section.sampleRate = kRate;
    section.engines[0] = engine.snapshot();
    section.engines[1] = engine.snapshot();
    std::string whyNot;
    ASSERT_TRUE (LoopResampler::convert (section, 44100.0, whyNot)) << whyNot;
    ASSERT_TRUE (section.engines[0].history.isPlausible());

    looper::Engine restored;
    restored.writeFadeInTime = restored.writeFadeOutTime = restored.playFadeInTime = restored.playFadeOutTime = 0.0025f;
    restored.jumpFadeInTime = restored.jumpFadeOutTime = 0.0025f;
    restored.restore (section.engines[0]);
    const auto& layer = restored.current();
    ASSERT_EQ (layer.kind, looper::OperationKind::Overdub);
    EXPECT_EQ (layer.end - layer.start, static_cast<looper::Position> (layer.sourceEnd - layer.sourceStart)) << "an overdub covers its source";
    for (int n = 0; n < 5 * 1003; ++n)
        restored.process (1.0f / 44100.0f, 0.0f);
    EXPECT_NE (restored.current().writeGain.state, looper::GainState::On) << "the copy pass never ended";
}
