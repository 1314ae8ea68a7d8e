// The VST3 plug-in's sound: the same, bit for bit, as the processor's own
// render of the same actions at the same frames, and as the CLAP bundle's
// with the host's transport.

#include "Vst3TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

using namespace vst3_testing;
using P = LooperAudioProcessor;

namespace
{
/** Every action by parameter, at frames inside blocks, with presses shorter
    than a block, two parameters changing at one frame and a knob moving
    several times inside one block: each acts at its own frame.
*/
std::vector<Action> parameterSession()
{
    std::vector<Action> session;
    addPress (session, P::recordIndex, 1001, 1011);   // REC
    addPress (session, P::recordIndex, 45057, 45058); // the loop plays
    session.push_back (parameterAt (61441, P::feedbackIndex, 0.5));
    addPress (session, P::overdubIndex, 81923, 82100); // OVER
    addPress (session, P::overdubIndex, 122887, 122890);
    for (std::uint32_t step = 1; step <= 6; ++step)
        session.push_back (parameterAt (130000 + 37 * step, P::levelIndex, 1.0 - 0.05 * step));
    addPress (session, P::undoIndex, 163845, 163846); // UNDO
    addPress (session, P::redoIndex, 184327, 184400); // REDO
    session.push_back (parameterAt (204809, P::muteIndex, 1.0));
    session.push_back (parameterAt (245771, P::muteIndex, 0.0));
    session.push_back (parameterAt (262147, P::mixModeIndex, 0.5)); // Insert
    addPress (session, P::multiplyIndex, 278541, 278542);           // MULT
    addPress (session, P::multiplyIndex, 319503, 319600);
    addPress (session, P::retrigIndex, 339985, 339986);                 // TRIG
    session.push_back (parameterAt (360449, P::triggerModeIndex, 1.0)); // Hold
    addPress (session, P::overdubIndex, 360449, 401411);                // OVER, held, pressed as Hold begins
    addPress (session, P::resetIndex, 417799, 417800);                  // RESET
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

TEST (Vst3Render, ProcessBeforeActivationGivesSilence)
{
    // A host that breaks the order: nothing is prepared before setActive.
    Vst3TestHost host;
    ASSERT_TRUE (host.isReady()) << host.error();
    std::vector<float> left (256, 0.5f), right (256, -0.5f);
    std::array<float*, 2> channels { left.data(), right.data() };
    host.events.addNote (true, 60, 10);
    EXPECT_EQ (host.process (channels.data(), channels.data(), 256), Steinberg::kResultOk);
    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_TRUE (std::all_of (right.begin(), right.end(), [] (float x) { return x == 0.0f; }));
}

// Host automation acts at its own sample, whatever the block size: a press
// inside a block is never lost to the one after it, nor moved to the block's start.
TEST (Vst3Render, ParametersActAtTheirOwnFramesAsInTheProcessor)
{
    expectTheProcessorsSound (sineInput (106 * 4096), parameterSession(), { { 1, 1 }, { 64, 64 }, { 512, 512 }, { 4096, 4096 } }, 50000, 60000);
}

// The host's transport reaches the processor moved on to each part of a
// split block, as the CLAP bundle's does: with REC quantised to bars and
// loops of two bars, REC at 1.7 s waits for the bar line inside a block.
TEST (Vst3Render, QuantisedRecordingMeetsTheClapBundleOnTheBarLine)
{
    LooperAudioProcessor fresh;
    juce::MemoryBlock document;
    fresh.getStateInformation (document);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (document.getData(), static_cast<int> (document.getSize()));
    ASSERT_NE (xml, nullptr);
    auto* settings = xml->getChildByName ("settings");
    ASSERT_NE (settings, nullptr);
    settings->setAttribute ("quantise", "bar");
    settings->setAttribute ("loopBars", 2);
    document.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, document);
    const auto* bytes = static_cast<const std::uint8_t*> (document.getData());
    const std::vector<std::uint8_t> state (bytes, bytes + document.getSize());

    const auto input = sineInput (8 * 48000);
    const struct
    {
        const char* timeSignature;
        std::uint32_t barLine; ///< the first after the press
    } cases[] = { { "4/4", 96000 }, { "6/8", 144000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.timeSignature);

        // A change just before the line splits its block there, so that the
        // line falls in a part that starts inside the block.
        std::vector<Action> session;
        addPress (session, P::recordIndex, 81600, 84000);
        session.push_back (parameterAt (c.barLine - 200, P::feedbackIndex, 0.9));

        std::string error;
        const auto settingsOfTransport = HostTransport::readSettings ("120", c.timeSignature, error);
        ASSERT_TRUE (settingsOfTransport.has_value()) << error;
        const HostTransport transport (*settingsOfTransport, kSampleRate, RenderScript (""));

        Vst3TestHost host;
        ASSERT_TRUE (host.isReady()) << host.error();
        ASSERT_EQ (host.loadState (state).component, Steinberg::kResultOk);
        ASSERT_TRUE (host.start (kSampleRate, 512)) << host.error();
        const auto vst3 = renderVst3 (host, input, session, 512, Buffers::separate, &transport);

        ClapHostedPlugin clap (bundle());
        ASSERT_TRUE (clap.isReady()) << clap.error();
        ASSERT_TRUE (clap.loadState (state));
        ASSERT_TRUE (clap.start (kSampleRate, 512));
        const auto expected = renderClap (clap, input, session, 512, &transport);

        EXPECT_TRUE (differsFrom (expected, input, 288000, 384000)) << "the loop should play over the input";
        expectSameAudio (expected, vst3, "the CLAP bundle's render");
    }
}

TEST (Vst3Render, NotesActAtTheirOwnFramesAsInTheProcessor)
{
    expectTheProcessorsSound (sineInput (300000), noteSession(), { { 100, 512 }, { 512, 512 }, { 4096, 4096 } }, 45000, 60000);
}
