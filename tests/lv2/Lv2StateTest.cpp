// The LV2 plug-in's state:interface, in process through lilv: damaged states
// (the state fuzzers' seeds, cuts and garbage) must leave the plug-in working,
// and a saved loop must come back in a new instance and play on to the sample.

#include "Lv2TestSupport.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include <cmath>
#include <random>

using namespace lv2_test;

namespace
{
// Where the plug-in keeps the processor's state, as JUCE's LV2 client kept it
// before, so that projects saved with that build load: its bytes in JUCE's
// base64 ("<size>.<characters>"), as an atom:String with its terminator.
const std::string kStateKey = kLooperUri + ":StateString";
const std::string kProgramKey = kLooperUri + ":Program";

Lv2State stateOfValue (const std::string& key, const std::string& type, const std::vector<std::uint8_t>& bytes)
{
    Lv2State state;
    state.values[key] = { type, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, bytes };
    return state;
}

Lv2State stateOfText (const std::string& text)
{
    std::vector<std::uint8_t> bytes (text.begin(), text.end());
    bytes.push_back (0);
    return stateOfValue (kStateKey, LV2_ATOM__String, bytes);
}

/** The state the plug-in (and JUCE's client before it) saves for these processor state bytes. */
Lv2State stateOfProcessorBytes (const void* data, std::size_t size)
{
    return stateOfText (juce::MemoryBlock (data, size).toBase64Encoding().toStdString());
}

struct BadState
{
    std::string what;
    Lv2State state;
};

/** The processor state fuzzers' seeds, cuts of the one with a loop (its
    bytes, and the text that encodes them), and strings that are no state.
*/
std::vector<BadState> badStates()
{
    std::vector<BadState> states;

    juce::MemoryBlock withALoop;
    for (const auto& file : juce::File (RAVELWICK_STATE_CORPUS).findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock bytes;
        if (file.loadFileAsData (bytes))
            states.push_back ({ "seed " + file.getFileName().toStdString(), stateOfProcessorBytes (bytes.getData(), bytes.getSize()) });
        if (file.getFileName() == "with-a-loop")
            withALoop = bytes;
    }
    EXPECT_GT (withALoop.getSize(), 0u) << "the corpus has no seed 'with-a-loop'";

    // Each cut that keeps part of the loop costs half a second (see kQuietBeforeServingHere).
    for (int part = 1; part < 10; ++part)
    {
        const auto size = withALoop.getSize() * static_cast<std::size_t> (part) / 10;
        states.push_back ({ "the loop's state cut to " + std::to_string (size) + " bytes", stateOfProcessorBytes (withALoop.getData(), size) });
    }

    const auto text = withALoop.toBase64Encoding().toStdString();
    for (int part = 1; part < 4; ++part)
    {
        const auto length = text.size() * static_cast<std::size_t> (part) / 4;
        states.push_back ({ "the loop's text cut to " + std::to_string (length) + " characters", stateOfText (text.substr (0, length)) });
    }

    for (const char* garbage : { "", "no dot", "12.", "5.%%%%%%%%", "3.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "<xml/>" })
        states.push_back ({ std::string ("the text '") + garbage + "'", stateOfText (garbage) });

    std::mt19937 random (7);
    std::vector<std::uint8_t> noise (4096);
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t> (random());
    states.push_back ({ "random bytes as a string", stateOfValue (kStateKey, LV2_ATOM__String, noise) });
    states.push_back ({ "the loop's text as a number", stateOfValue (kStateKey, LV2_ATOM__Int, { text.begin(), text.end() }) });
    states.push_back ({ "no value at all", Lv2State {} });
    states.push_back ({ "a program that does not exist", stateOfValue (kProgramKey, LV2_ATOM__Int, { 7, 0, 0, 0 }) });
    return states;
}

bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return false;
    return true;
}

// Record a half-second loop of the sine (REC at 0.1 s and 0.6 s), overdub a
// stretch of it, and let it play.
const char* const kRecordAndOverdub = "4800 param record 1\n"
                                      "4801 param record 0\n"
                                      "28800 param record 1\n"
                                      "28801 param record 0\n"
                                      "30000 param overdub 1\n"
                                      "30001 param overdub 0\n"
                                      "40000 param overdub 1\n"
                                      "40001 param overdub 0\n";
} // namespace

TEST (Lv2State, DamagedStatesLeaveThePluginWorking)
{
    // Kept for the whole test, so that JUCE, which the plug-in's instances
    // share, is not shut down and started again for each.
    const auto untouched = looper();
    const auto freshState = untouched->saveState();
    ASSERT_TRUE (freshState);
    const auto input = sine (0.1);

    for (const auto& bad : badStates())
    {
        SCOPED_TRACE (bad.what);
        const auto plugin = looper();
        ASSERT_TRUE (plugin->isReady()) << plugin->error();

        const auto answer = plugin->restoreState (bad.state);
        const auto after = plugin->saveState();
        ASSERT_TRUE (after) << "no state saves after the restore answered " << answer;

        const auto output = render (*plugin, input);
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
        EXPECT_TRUE (allFinite (output));

        // A state refused whole leaves the plug-in as it was: the sine passes through.
        if (*after == *freshState)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < input.getNumSamples(); i += 97)
                    ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i), 1.0e-6f) << "channel " << c << ", frame " << i;
        }
    }
}

TEST (Lv2State, RestoringOnlyWhatTheClientKnowsAnswersWhyNot)
{
    const auto plugin = looper();
    ASSERT_TRUE (plugin->isReady()) << plugin->error();
    EXPECT_EQ (plugin->restoreState ({}), LV2_STATE_ERR_NO_PROPERTY);
    EXPECT_EQ (plugin->restoreState (stateOfValue (kStateKey, LV2_ATOM__Int, { 1, 0, 0, 0 })), LV2_STATE_ERR_BAD_TYPE);
    EXPECT_EQ (plugin->restoreState (*plugin->saveState()), LV2_STATE_SUCCESS);
}

// JUCE's base64 decoder allocates as many bytes as the number before the
// text's '.' says, unchecked: a negative one throws std::bad_alloc (which
// would end a host written in C), and a large one takes that much memory and
// zeroes it. The plug-in refuses such texts before decoding them.
TEST (Lv2State, ImpossibleSizeInTheStateTextIsRefused)
{
    const auto plugin = looper();
    ASSERT_TRUE (plugin->isReady()) << plugin->error();
    // Negative, beyond what the characters hold (2 GB), past an int, not a number, no size.
    for (const char* text : { "-1.A", "-2147483648.AAAA", "2000000000.AAAA", "99999999999.", "4a.AAAAAAAA", ".AAAA" })
        EXPECT_EQ (plugin->restoreState (stateOfText (text)), LV2_STATE_ERR_UNKNOWN) << text;
    const auto output = render (*plugin, sine (0.1));
    EXPECT_GT (output.getRMSLevel (0, 0, output.getNumSamples()), 0.1f) << "the plug-in does not play on";
}

TEST (Lv2State, SavedLoopPlaysOnInANewInstance)
{
    const auto recorder = looper();
    ASSERT_TRUE (recorder->isReady()) << recorder->error();
    ASSERT_EQ (render (*recorder, sine (1.0), kRecordAndOverdub).getNumSamples(), 48000);

    const auto saved = recorder->saveState();
    ASSERT_TRUE (saved);
    const auto text = saved->values.find (kStateKey);
    ASSERT_NE (text, saved->values.end());
    EXPECT_GT (text->second.bytes.size(), 10000u) << "the state holds no loop";

    // Through the file format too, as ravelwick-lv2-host keeps it.
    const auto reread = Lv2State::fromBytes (saved->toBytes());
    ASSERT_TRUE (reread);
    EXPECT_TRUE (*reread == *saved);

    const auto player = looper();
    ASSERT_EQ (player->restoreState (*reread), LV2_STATE_SUCCESS);

    const auto expected = render (*recorder, silence (1.0));
    const auto played = render (*player, silence (1.0));
    EXPECT_GT (played.getRMSLevel (0, 0, played.getNumSamples()), 0.1f) << "the loop does not play";
    EXPECT_EQ (firstDifference (played, expected), -1);
}

TEST (Lv2State, FileFormatRefusesWhatItDidNotWrite)
{
    const auto good = stateOfText ("4.AAAAAB").toBytes();
    const std::string text (good.begin(), good.end());

    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "another header", "ravelwick-lv2-state 2\n" + text.substr (text.find ('\n') + 1) },
        { "a value cut short", text.substr (0, text.size() - 3) },
        { "no newline after the value", text.substr (0, text.size() - 1) + "x" },
        { "a size that is not a number", "ravelwick-lv2-state 1\nkey\ntype\n3 many\nabc\n" },
        { "a size beyond the end", "ravelwick-lv2-state 1\nkey\ntype\n3 99999999999\nabc\n" },
        { "a key twice", "ravelwick-lv2-state 1\nkey\ntype\n0 1\na\nkey\ntype\n0 1\nb\n" },
    };

    EXPECT_TRUE (Lv2State::fromBytes (good));
    for (const auto& c : cases)
        EXPECT_FALSE (Lv2State::fromBytes ({ c.bytes.begin(), c.bytes.end() })) << c.what;
}
