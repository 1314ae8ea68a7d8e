// Renders through the LV2 plug-in in ravelwick-lv2-host, each in a process of
// its own, against the input and against the CLAP bundle rendered by
// ravelwick-clap-host with the same input and script.

#include "Lv2TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

using namespace lv2_test;

namespace
{
/** A folder of its own for a test's files, removed with it. */
class ScratchFolder
{
public:
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    /** The full path of a file in the folder, quoted for the shell. */
    std::string path (const char* name) const { return quoted (folder.getChildFile (name).getFullPathName().toStdString()); }

    juce::File file (const char* name) const { return folder.getChildFile (name); }

    void write (const char* name, const std::string& text) const { file (name).replaceWithText (text); }

    const juce::File folder = juce::File::createTempFile ("lv2-render");
};

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    juce::AudioBuffer<float> audio;
    if (reader != nullptr)
    {
        audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }
    return audio;
}

std::string lv2Render (const std::string& arguments)
{
    return RAVELWICK_LV2_HOST " --render " + kLooperUri + " --bundle " + quoted (kBundle) + " " + arguments;
}

std::string clapRender (const std::string& arguments)
{
    return RAVELWICK_CLAP_HOST " --render " RAVELWICK_BUNDLE " " + arguments;
}

// A half-second loop, two overdubs, UNDO and REDO by note, a feedback
// change, and a one-frame UNDO tap.
const char* const kOverdubSession = "512 param record 1\n"
                                    "1024 param record 0\n"
                                    "24000 param record 1\n"
                                    "24100 param record 0\n"
                                    "40000 param overdub 1\n"
                                    "40050 param overdub 0\n"
                                    "60000 param overdub 1\n"
                                    "60001 param overdub 0\n"
                                    "70000 note-on 64\n"
                                    "70100 note-off 64\n"
                                    "80000 note-on 65\n"
                                    "80001 note-off 65\n"
                                    "90000 param feedback 0.7\n"
                                    "100000 param undo 1\n"
                                    "100001 param undo 0\n";

// Notes and parameter changes on the same frames and on block edges:
// REC, MULT, TRIG, MUTE, an overdub held in Hold mode, then RESET.
const char* const kEdgeSession = "0 note-on 60\n"
                                 "300 note-off 60\n"
                                 "20000 note-on 60\n"
                                 "20000 param level 0.5\n"
                                 "20001 note-off 60\n"
                                 "30000 note-on 62\n"
                                 "40000 note-off 62\n"
                                 "45000 note-on 62\n"
                                 "45001 note-off 62\n"
                                 "50000 param retrig 1\n"
                                 "50099 param retrig 0\n"
                                 "60000 note-on 66\n"
                                 "61000 note-on 66\n"
                                 "70000 param triggerMode 1\n"
                                 "70100 param overdub 1\n"
                                 "80000 param overdub 0\n"
                                 "90000 note-on 67\n"
                                 "90001 note-off 67\n";

// The transport stopped, moved and started again around a recording.
const char* const kTransportSession = "1000 param record 1\n"
                                      "1200 param record 0\n"
                                      "10000 transport stop\n"
                                      "12000 transport locate 8\n"
                                      "14000 transport start\n"
                                      "30000 param record 1\n"
                                      "30001 param record 0\n";
} // namespace

TEST (Lv2Render, DefaultControlsPassTheInputThrough)
{
    const ScratchFolder scratch;
    const auto rendered = run (lv2Render ("--signal sine --seconds 1 --output " + scratch.path ("out.wav")));
    ASSERT_EQ (rendered.status, 0) << rendered.output;

    const auto output = readWav (scratch.file ("out.wav"));
    const auto input = sine (1.0);
    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (output.getSample (c, i) - input.getSample (c, i)));
    EXPECT_LE (largest, 1.0e-6f);
}

TEST (Lv2Render, MatchesTheClapBundleSampleForSample)
{
    const struct
    {
        const char* what;
        const char* script;
        const char* signal;
        int block;
    } cases[] = {
        { "record, overdub, undo and redo", kOverdubSession, "sine", 256 },
        { "events on the same frames and on block edges", kEdgeSession, "noise", 100 },
        { "a transport that stops and moves", kTransportSession, "sine", 512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScratchFolder scratch;
        scratch.write ("script.txt", c.script);
        const auto common = std::string ("--signal ") + c.signal + " --seconds 2.5 --block " + std::to_string (c.block) + " --script " + scratch.path ("script.txt");

        const auto lv2 = run (lv2Render (common + " --output " + scratch.path ("lv2.wav")));
        ASSERT_EQ (lv2.status, 0) << lv2.output;
        const auto clap = run (clapRender (common + " --output " + scratch.path ("clap.wav")));
        ASSERT_EQ (clap.status, 0) << clap.output;

        const auto lv2Output = readWav (scratch.file ("lv2.wav"));
        const auto clapOutput = readWav (scratch.file ("clap.wav"));
        EXPECT_EQ (lv2Output.getNumSamples(), 120000);
        EXPECT_GT (lv2Output.getRMSLevel (0, 0, lv2Output.getNumSamples()), 0.01f);
        EXPECT_EQ (firstDifference (lv2Output, clapOutput), -1);
    }
}

/** The fresh plug-in's state with REC quantised to bars and loops of two
    bars, as the demo's quantised session has it (for LV2 in the host's state
    file, for CLAP as the processor's bytes that clap.state carries), and a
    session that presses REC at 1.7 s, rendered through both formats.
*/
class QuantisedSession : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto plugin = looper();
        ASSERT_TRUE (plugin->isReady()) << plugin->error();
        auto state = *plugin->saveState();
        auto& text = state.values[kLooperUri + ":StateString"].bytes;
        juce::MemoryBlock processorState;
        ASSERT_TRUE (processorState.fromBase64Encoding (juce::String::fromUTF8 (reinterpret_cast<const char*> (text.data()), static_cast<int> (text.size()))));
        const auto xml = juce::AudioProcessor::getXmlFromBinary (processorState.getData(), static_cast<int> (processorState.getSize()));
        ASSERT_NE (xml, nullptr);
        auto* settings = xml->getChildByName ("settings");
        ASSERT_NE (settings, nullptr);
        settings->setAttribute ("quantise", "bar");
        settings->setAttribute ("loopBars", 2);
        processorState.reset();
        juce::AudioProcessor::copyXmlToBinary (*xml, processorState);
        const auto encoded = processorState.toBase64Encoding();
        text.assign (encoded.toRawUTF8(), encoded.toRawUTF8() + encoded.getNumBytesAsUTF8() + 1);

        ASSERT_TRUE (RenderCommandLine::writeFile (scratch.file ("lv2.state").getFullPathName().toStdString(), state.toBytes()));
        ASSERT_TRUE (scratch.file ("clap.state").replaceWithData (processorState.getData(), processorState.getSize()));
        scratch.write ("script.txt", "81600 param record 1\n84000 param record 0\n");
    }

    /** Renders 8 s of noise with the session at 120 beats a minute through both formats. */
    void renderBoth (const std::string& timeSignature)
    {
        const auto common = " --time-signature " + timeSignature + " --signal noise --seconds 8 --block 512 --script " + scratch.path ("script.txt");
        const auto lv2 = run (lv2Render (common + " --load-state " + scratch.path ("lv2.state") + " --output " + scratch.path ("lv2.wav")));
        ASSERT_EQ (lv2.status, 0) << lv2.output;
        const auto clap = run (clapRender (common + " --load-state " + scratch.path ("clap.state") + " --output " + scratch.path ("clap.wav")));
        ASSERT_EQ (clap.status, 0) << clap.output;
        lv2Output = readWav (scratch.file ("lv2.wav"));
        clapOutput = readWav (scratch.file ("clap.wav"));
    }

    const ScratchFolder scratch;
    juce::AudioBuffer<float> lv2Output, clapOutput;
};

TEST_F (QuantisedSession, RecordingMeetsTheClapBundleOnTheBarLine)
{
    // In 4/4, REC at 1.7 s waits for bar 2's line at 2 s, and the recording stops itself on bar 4.
    renderBoth ("4/4");
    EXPECT_EQ (firstDifference (lv2Output, clapOutput), -1);

    // From bar 4 on, past the loop's fade in at its seam, the loop replays
    // the input from bar 2's line over it.
    const auto input = RenderCommandLine::generateSignal ("noise", kSampleRate, 8.0);
    ASSERT_EQ (lv2Output.getNumSamples(), input.getNumSamples());
    for (int i = 480; i < 96000; i += 7)
        ASSERT_NEAR (lv2Output.getSample (0, 288000 + i) - input.getSample (0, 288000 + i), input.getSample (0, 96000 + i), 1.0e-6f) << "frame " << 288000 + i;
}

// LV2 counts time:barBeat in the time signature's note value, which the host
// sends: read as quarter notes, the looper's bar lines in 6/8 would fall at
// half their distance.
TEST_F (QuantisedSession, SixEightBarsMeetTheClapBundles)
{
    renderBoth ("6/8");
    EXPECT_EQ (firstDifference (lv2Output, clapOutput), -1);
}

TEST (Lv2Render, SavedStateCarriesTheLoopIntoANewProcess)
{
    // One second of sine recorded as a half-second loop, then a second of silence.
    const ScratchFolder scratch;
    juce::AudioBuffer<float> input (2, 96000);
    input.clear();
    const auto tone = sine (1.0);
    for (int c = 0; c < 2; ++c)
        input.copyFrom (c, 0, tone, c, 0, 48000);
    std::string error;
    ASSERT_TRUE (RenderCommandLine::writeWav (scratch.file ("whole.wav"), input, kSampleRate, error)) << error;
    input.setSize (2, 48000, true);
    ASSERT_TRUE (RenderCommandLine::writeWav (scratch.file ("first.wav"), input, kSampleRate, error)) << error;
    scratch.write ("record.txt", "4800 param record 1\n4801 param record 0\n28800 param record 1\n28801 param record 0\n");

    // Blocks of 240 frames end at the second's edge, where the state is saved.
    const auto record = " --block 240 --script " + scratch.path ("record.txt");
    const auto whole = run (lv2Render ("--input " + scratch.path ("whole.wav") + record + " --output " + scratch.path ("whole-out.wav")));
    ASSERT_EQ (whole.status, 0) << whole.output;
    const auto first = run (lv2Render ("--input " + scratch.path ("first.wav") + record + " --output " + scratch.path ("first-out.wav")
                                       + " --save-state " + scratch.path ("loop.state")));
    ASSERT_EQ (first.status, 0) << first.output;
    const auto second = run (lv2Render ("--signal silence --seconds 1 --block 240 --load-state " + scratch.path ("loop.state") + " --output "
                                        + scratch.path ("second-out.wav")));
    ASSERT_EQ (second.status, 0) << second.output;

    const auto expected = readWav (scratch.file ("whole-out.wav"));
    const auto played = readWav (scratch.file ("second-out.wav"));
    ASSERT_EQ (expected.getNumSamples(), 96000);
    juce::AudioBuffer<float> secondHalf (2, 48000);
    for (int c = 0; c < 2; ++c)
        secondHalf.copyFrom (c, 0, expected, c, 48000, 48000);
    EXPECT_GT (played.getRMSLevel (0, 0, 48000), 0.1f) << "the loop does not play";
    EXPECT_EQ (firstDifference (played, secondHalf), -1);
}

TEST (Lv2Render, RefusesWhatItCannotRender)
{
    const ScratchFolder scratch;
    scratch.write ("unknown.txt", "0 param tempo 1\n");
    scratch.write ("garbage.state", "ravelwick-lv2-state 1\nkey\n");
    const auto output = " --output " + scratch.path ("out.wav");

    const struct
    {
        std::string command;
        const char* message;
    } cases[] = {
        { RAVELWICK_LV2_HOST " --render urn:ravelwick:nothing --bundle " + quoted (kBundle) + output, "no LV2 plug-in urn:ravelwick:nothing" },
        { lv2Render ("--script " + scratch.path ("unknown.txt") + output), "the plug-in has no parameter 'tempo'" },
        { lv2Render ("--load-state " + scratch.path ("garbage.state") + output), "cannot load the state" },
        { lv2Render ("--block 0" + output), "the block size must be at least 1" },
        { lv2Render ("--seconds 1"), "--render needs --output" },
    };

    for (const auto& c : cases)
    {
        const auto finished = run (c.command);
        EXPECT_NE (finished.status, 0) << c.command;
        EXPECT_NE (finished.output.find (c.message), std::string::npos) << finished.output;
    }
}
