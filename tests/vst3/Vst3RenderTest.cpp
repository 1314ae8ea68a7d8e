// The VST3 plug-in's sound: the same, bit for bit, as the processor's own
// render of the same actions at the same frames.

#include "Vst3TestHelpers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

using namespace vst3_testing;
using P = LooperAudioProcessor;

namespace
{
constexpr std::uint32_t kReferenceBlockSize = 4096;

/** Every action by parameter. JUCE's VST3 client gives the processor only
    the last point of each parameter's queue, at the start of the block, so
    the actions fall on block lines of every size rendered here (multiples of
    4096 frames) for the render to be the processor's.
*/
std::vector<Action> parameterSession()
{
    constexpr std::uint32_t line = 4096;
    std::vector<Action> session;
    addPress (session, P::recordIndex, 1 * line, 2 * line);
    addPress (session, P::recordIndex, 11 * line, 12 * line);
    session.push_back (parameterAt (15 * line, P::feedbackIndex, 0.5));
    addPress (session, P::overdubIndex, 20 * line, 21 * line);
    addPress (session, P::overdubIndex, 30 * line, 31 * line);
    addPress (session, P::undoIndex, 40 * line, 41 * line);
    addPress (session, P::redoIndex, 45 * line, 46 * line);
    session.push_back (parameterAt (50 * line, P::levelIndex, 0.6));
    session.push_back (parameterAt (54 * line, P::muteIndex, 1.0));
    session.push_back (parameterAt (60 * line, P::muteIndex, 0.0));
    session.push_back (parameterAt (64 * line, P::mixModeIndex, 0.5)); // Insert
    addPress (session, P::multiplyIndex, 68 * line, 69 * line);
    addPress (session, P::multiplyIndex, 78 * line, 79 * line);
    addPress (session, P::retrigIndex, 83 * line, 84 * line);
    session.push_back (parameterAt (88 * line, P::triggerModeIndex, 1.0)); // Hold
    addPress (session, P::overdubIndex, 92 * line, 98 * line);
    addPress (session, P::resetIndex, 102 * line, 103 * line);
    sortByFrame (session);
    return session;
}

/** Every action by the default notes, at frames inside blocks, with presses
    shorter than a block and a note that ends and comes again at one frame.
*/
std::vector<Action> noteSession()
{
    std::vector<Action> session;
    addTap (session, 60, 1000, 1100);     // REC
    addTap (session, 60, 40007, 40057);   // the loop plays
    addTap (session, 61, 70001, 70301);   // OVER
    addTap (session, 61, 110013, 110020); // and off
    addTap (session, 64, 130500, 130600); // UNDO
    addTap (session, 65, 150001, 150002); // REDO
    addTap (session, 66, 170003, 170100); // MUTE
    addTap (session, 66, 190111, 190200); // and back
    addTap (session, 62, 200017, 200500); // MULT
    addTap (session, 62, 239000, 239010);
    addTap (session, 61, 245000, 250003); // OVER, again at the frame it ends
    addTap (session, 61, 250003, 250100);
    addTap (session, 63, 260009, 260015); // TRIG
    addTap (session, 67, 280005, 280006); // RESET
    sortByFrame (session);
    return session;
}

struct BlockCase
{
    std::uint32_t blockSize;
    int maxBlockSize;
};

Stereo renderThroughVst3 (const Stereo& input, const std::vector<Action>& session, BlockCase blocks)
{
    Vst3TestHost host;
    EXPECT_TRUE (host.isReady()) << host.error();
    EXPECT_TRUE (host.start (kSampleRate, blocks.maxBlockSize)) << host.error();
    return renderVst3 (host, input, session, blocks.blockSize);
}

/** The processor's own render in blocks of the same size, so that only the
    VST3 layer is judged here: whether the processor sounds the same at every
    block size is BlockSizeIndependenceTest's question.
*/
Stereo renderThroughProcessor (const Stereo& input, const std::vector<Action>& session, BlockCase blocks)
{
    LooperAudioProcessor processor;
    prepare (processor, blocks.maxBlockSize);
    return renderProcessor (processor, input, session, blocks.blockSize);
}

/** Renders the session through the VST3 plug-in and the processor at each block size, and expects them alike. */
void expectTheProcessorsSound (const Stereo& input, const std::vector<Action>& session, std::initializer_list<BlockCase> blockCases,
                               std::uint32_t loopPlaysFrom, std::uint32_t loopPlaysTo)
{
    for (const auto blocks : blockCases)
    {
        const auto expected = renderThroughProcessor (input, session, blocks);
        EXPECT_TRUE (differsFrom (expected, input, loopPlaysFrom, loopPlaysTo)) << "the loop should play over the input";
        expectSameAudio (expected, renderThroughVst3 (input, session, blocks), "blocks of " + std::to_string (blocks.blockSize));
    }
}
} // namespace

TEST (Vst3Render, DefaultsPassTheInputThrough)
{
    const auto input = sineInput (10 * 512);
    for (const auto buffers : { Buffers::separate, Buffers::inPlace })
    {
        Vst3TestHost host;
        ASSERT_TRUE (host.isReady()) << host.error();
        ASSERT_TRUE (host.start (kSampleRate, 512)) << host.error();
        expectSameAudio (input, renderVst3 (host, input, {}, 512, buffers), buffers == Buffers::inPlace ? "in place" : "separate buffers");
    }
}

TEST (Vst3Render, ParameterSessionSoundsAsTheProcessorsOwn)
{
    expectTheProcessorsSound (sineInput (106 * 4096), parameterSession(), { { 512, 512 }, { 4096, 4096 } }, 13 * 4096, 15 * 4096);
}

TEST (Vst3Render, NotesActAtTheirOwnFramesAsInTheProcessor)
{
    expectTheProcessorsSound (sineInput (300000), noteSession(), { { 100, 512 }, { 512, 512 }, { 4096, 4096 } }, 45000, 60000);
}
