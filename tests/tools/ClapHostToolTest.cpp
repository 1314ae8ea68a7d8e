/*
 * Tests the CLAP host tooling at two levels: in-process and through the host executable. In
 * process, RenderScript parses timed actions, ClapPluginLibrary and ClapHostedPlugin load a
 * bundle, and OfflineRenderer::render or RenderScript::eventsForBlock drive the hosted plug-in
 * with a buffer and a script. Through the executable named by RAVELWICK_CLAP_HOST, the tests
 * capture its stdout or exit status and check the WAV and PNG files it writes before deleting
 * them. The editor test needs an X display and skips without one.
 */
#include "ClapHostedPlugin.h"
#include "HostTransport.h"
#include "OfflineRenderer.h"
#include "RenderScript.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// A third-party CLAP effect from Debian's zam-plugins: a mono delay with
// parameters "Time" (ms), "Dry/Wet", "Feedback" and "Output Gain".
const std::string kThirdPartyPlugin = "/usr/lib/clap/ZamDelay.clap";

// Builds a stereo buffer with the same sine of amplitude 0.5 on both channels. A steady sine of
// that amplitude has an RMS of about 0.354, which is what the level checks below compare against.
juce::AudioBuffer<float> sine (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.5f * std::sin (0.0576f * static_cast<float> (i)));
    return buffer;
}

// Measures channel 0 only, so a mono plug-in output and the stereo input are compared on the same
// channel.
float rms (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    return buffer.getRMSLevel (0, start, length);
}

// Runs the host executable with the given arguments, discarding its stderr, and returns everything
// it printed to stdout. If popen fails the pipe is null, the loop never runs and the result is
// empty.
std::string runTool (const std::string& arguments)
{
    std::string output;
    // The pclose deleter closes the pipe and waits for the child on every return path. Its exit
    // status is dropped here, so tests that need it use exitStatusOf instead.
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen ((std::string (RAVELWICK_CLAP_HOST) + " " + arguments + " 2>/dev/null").c_str(), "r"), pclose);
    char buffer[4096];
    // fgets reads at most 4095 characters per call, so a longer line arrives in pieces that are
    // appended in order.
    while (pipe != nullptr && std::fgets (buffer, sizeof (buffer), pipe.get()) != nullptr)
        output += buffer;
    return output;
}

// Runs a shell command with all of its output discarded and returns its exit code. A child that
// did not exit normally, for example one killed by a signal, gives -1, so it never passes as exit
// code 0.
int exitStatusOf (const std::string& command)
{
    const int status = std::system ((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

// An unset DISPLAY and an empty one are treated alike, which matches the "DISPLAY= " prefix used
// later to make the tool run with no display.
bool hasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != '\0';
}
} // namespace

TEST (RenderScript, ReadsTimedActionsInFrameOrder)
{
    // Frames are absolute and actions come out sorted by frame, keeping their written order within
    // a frame: the line for frame 48000 is written first but ends up last. Blank lines and text
    // after # are dropped, so ten lines yield eight actions.
    const RenderScript script ("# a session\n"
                               "48000 param record 0\n"
                               "\n"
                               "0 param record 1   # press\n"
                               "100 note-on 60 0.5\n"
                               "100 note-off 61\n"
                               "200 note-on 62\n"
                               "300 transport stop\n"
                               "300 transport locate 6.25\n"
                               "400 transport start\n");
    ASSERT_TRUE (script.isValid()) << script.error();
    ASSERT_EQ (script.actions.size(), 8u);

    using Kind = RenderScript::Action::Kind;
    EXPECT_EQ (script.actions[0].frame, 0u);
    EXPECT_EQ (script.actions[0].kind, Kind::parameter);
    EXPECT_EQ (script.actions[0].parameter, "record");
    EXPECT_EQ (script.actions[0].value, 1.0);
    EXPECT_EQ (script.actions[1].kind, Kind::noteOn);
    EXPECT_EQ (script.actions[1].key, 60);
    EXPECT_EQ (script.actions[1].value, 0.5);
    EXPECT_EQ (script.actions[2].kind, Kind::noteOff) << "the same frame keeps the written order";
    EXPECT_EQ (script.actions[3].value, 1.0) << "velocity defaults to full";
    EXPECT_EQ (script.actions[4].kind, Kind::transportStop);
    EXPECT_EQ (script.actions[5].kind, Kind::transportLocate);
    EXPECT_EQ (script.actions[5].value, 6.25);
    EXPECT_EQ (script.actions[6].kind, Kind::transportStart);
    EXPECT_EQ (script.actions[7].frame, 48000u);
}

TEST (RenderScript, NamesTheLineItCannotRead)
{
    // Each case pairs a script that cannot be read with the required start of its error message.
    // The cases cover non-numeric frames, an unknown action word, missing arguments, a key of 128,
    // an unknown transport command and a negative or non-numeric locate position.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        { "0 param record 1\nsoon param record 0\n", "line 2: 'soon' is not a frame number" },
        { "10x param record 1\n", "line 1: '10x' is not a frame number" },
        { "0 press record\n", "line 1: expected" },
        { "0 param record\n", "line 1: expected" },
        { "0 note-on 128\n", "line 1: expected" },
        { "0 note-off\n", "line 1: expected" },
        { "0 transport\n", "line 1: expected" },
        { "0 transport pause\n", "line 1: expected" },
        { "0 transport locate\n", "line 1: expected" },
        { "0 transport locate bar\n", "line 1: expected" },
        { "0 transport locate -1\n", "line 1: expected" },
    };

    for (const auto& c : cases)
    {
        const RenderScript script (c.text);
        EXPECT_FALSE (script.isValid()) << c.text;
        // rfind with position 0 only matches at index 0, so this passes exactly when the error
        // begins with the expected text and lets the message add detail after it.
        EXPECT_EQ (script.error().rfind (c.error, 0), 0u) << script.error();
    }
}

TEST (ClapHost, RendersThroughAThirdPartyEffect)
{
    // Renders one second at 48 kHz in 256-frame blocks once per case. Each case builds a new
    // plug-in instance, so no delay line or parameter value carries over from the previous case.
    ClapPluginLibrary library (kThirdPartyPlugin);
    ASSERT_TRUE (library.isLoaded()) << library.error();

    const auto input = sine (48000);
    const struct
    {
        const char* name;
        const char* script;
        bool dry;
    } cases[] = {
        { "dry only", "0 param Dry/Wet 0\n", true },
        { "delayed by 100 ms", "0 param dry/wet 1\n0 param time 100\n0 param feedback 0\n", false },
    };

    for (const auto& c : cases)
    {
        ClapHostedPlugin plugin (library);
        ASSERT_TRUE (plugin.isReady()) << plugin.error();
        // The bundle must report one main channel here, and the render is then expected to give a
        // single output channel even though the input is stereo.
        EXPECT_EQ (plugin.mainChannelCount (true), 1u);

        juce::AudioBuffer<float> output;
        std::string error;
        ASSERT_TRUE (OfflineRenderer::render (plugin, input, 48000.0, 256, RenderScript (c.script), output, error)) << error;
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
        EXPECT_EQ (output.getNumChannels(), 1);

        // Every sample must be finite, which catches NaN or infinity before the level checks
        // below.
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (0, i)));

        if (c.dry)
        {
            // Only the second half, frames 24000 to 47999, is compared, so any settling at the
            // start is left out.
            EXPECT_NEAR (rms (output, 24000, 24000), rms (input, 24000, 24000), 0.01f) << c.name;
        }
        else
        {
            // The effect smooths its dry/wet change over its first few milliseconds.
            EXPECT_LT (rms (output, 1000, 3000), 0.001f) << "nothing before the delay";
            // At 48 kHz a 100 ms delay puts the wet signal at frame 4800. Frames 1000 to 3999 must
            // therefore be nearly silent, and frames 6000 to 23999 must carry the delayed sine
            // close to its input level. The lowercase parameter names in this script must be
            // accepted for the render to succeed.
            EXPECT_GT (rms (output, 6000, 18000), 0.3f) << "the delayed signal after it";
        }
    }
}

TEST (ClapHost, PlacesScriptedEventsAtTheirExactFrames)
{
    ClapPluginLibrary library (kThirdPartyPlugin);
    ClapHostedPlugin plugin (library);
    ASSERT_TRUE (plugin.isReady()) << plugin.error();

    // For the block starting at frame 768 with 256 frames, the action at 1000 lands at offset 232
    // and the note at 1023 at offset 255, the last frame of the block. The action at 1024 belongs
    // to the next block, where its offset is 0.
    const RenderScript script ("1000 param Feedback 0.5\n1023 note-on 60\n1024 param 7 0.25\n");
    const HostTransport transport ({}, 48000.0, script);
    std::vector<ClapHostedPlugin::Event> events;
    std::string error;
    // The second call below reuses the same vector and must yield exactly one event, so
    // eventsForBlock replaces the vector's contents rather than appending to it.
    ASSERT_TRUE (script.eventsForBlock (plugin, transport, 768, 256, events, error)) << error;
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].header.time, 232u);
    EXPECT_EQ (events[0].header.type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (events[0].paramValue.value, 0.5);
    EXPECT_EQ (events[1].header.time, 255u);
    EXPECT_EQ (events[1].header.type, CLAP_EVENT_NOTE_ON);
    EXPECT_EQ (events[1].note.key, 60);

    ASSERT_TRUE (script.eventsForBlock (plugin, transport, 1024, 256, events, error));
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].header.time, 0u);
    EXPECT_EQ (events[0].paramValue.param_id, 7u) << "parameters can be named by number";

    // An unknown parameter name makes eventsForBlock fail with an error that names it, rather than
    // skipping that action.
    EXPECT_FALSE (RenderScript ("0 param Volume 1\n").eventsForBlock (plugin, transport, 0, 256, events, error));
    EXPECT_EQ (error, "the plug-in has no parameter 'Volume'");
}

TEST (ClapHost, ReportsBundlesItCannotLoad)
{
    // A failed load is kept as state on the object and reported through isLoaded and error. A
    // missing file and a library without clap_entry give different messages.
    ClapPluginLibrary missing ("/nonexistent/Plugin.clap");
    EXPECT_FALSE (missing.isLoaded());
    EXPECT_NE (missing.error().find ("cannot load"), std::string::npos);

    // A bare library name is resolved through the loader's search path, so the library itself
    // loads and only the clap_entry lookup fails.
    ClapPluginLibrary notAPlugin ("libc.so.6");
    EXPECT_FALSE (notAPlugin.isLoaded());
    EXPECT_NE (notAPlugin.error().find ("exports no clap_entry"), std::string::npos);

    // A plug-in built from a library that did not load reports that it is not ready.
    ClapHostedPlugin plugin (missing);
    EXPECT_FALSE (plugin.isReady());
}

TEST (ClapHostTool, DescribesAndRendersFromTheCommandLine)
{
    const auto info = runTool ("--info " + kThirdPartyPlugin);
    EXPECT_NE (info.find ("plugin: com.zamaudio.ZamDelay"), std::string::npos) << info;
    EXPECT_NE (info.find ("audio in 0: id 0, \"Audio Input\", 1 channels"), std::string::npos) << info;
    EXPECT_NE (info.find ("parameters: 9"), std::string::npos) << info;
    EXPECT_NE (info.find ("extensions: clap.audio-ports clap.params"), std::string::npos) << info;
    EXPECT_NE (info.find ("instantiate: "), std::string::npos) << info;

    const auto output = juce::File::createTempFile (".wav");
    // At 48 kHz, 0.5 seconds is 24000 frames, which the 100-frame blocks divide into exactly 240
    // blocks.
    const auto rendered = runTool ("--render " + kThirdPartyPlugin + " --seconds 0.5 --block 100 --output " + output.getFullPathName().toStdString());
    EXPECT_NE (rendered.find ("wrote 24000 frames, 1 channels at 48000 Hz"), std::string::npos) << rendered;

    juce::WavAudioFormat wav;
    // Passing true gives the reader ownership of the stream. The reader is reset before deleteFile
    // so that the file is closed before it is removed.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (output), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 24000);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    reader.reset();
    output.deleteFile();

    // A bundle that cannot be loaded leaves stdout empty; anything the tool prints goes to stderr,
    // which runTool discards.
    EXPECT_EQ (runTool ("--render /nonexistent.clap --output /tmp/x.wav"), "");
}

TEST (ClapHostTool, ShowsTheEditorAndSavesAScreenshot)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is empty); scripts/test.sh runs these tests under Xvfb";

    const auto picture = juce::File::createTempFile (".png");
    // At scale 2 the tool reports a 960x960 editor, and the saved screenshot must have those same
    // pixel dimensions.
    const auto shown = runTool (std::string ("--gui ") + RAVELWICK_BUNDLE + " --scale 2 --seconds 1 --screenshot " + picture.getFullPathName().toStdString());
    EXPECT_NE (shown.find ("editor: 960x960 at scale 2"), std::string::npos) << shown;
    EXPECT_NE (shown.find ("screenshot: " + picture.getFullPathName().toStdString()), std::string::npos) << shown;

    const auto image = juce::ImageFileFormat::loadFrom (picture);
    picture.deleteFile();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 960);
    EXPECT_EQ (image.getHeight(), 960);
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0xff101010)) << "no editor background in the corner";

    const std::string tool = RAVELWICK_CLAP_HOST;
    // A normal run exits with 0. A missing bundle, an empty DISPLAY and a screenshot path in a
    // missing folder must each give a nonzero exit status.
    EXPECT_EQ (exitStatusOf (tool + " --gui " + RAVELWICK_BUNDLE + " --seconds 0.2"), 0);
    EXPECT_NE (exitStatusOf (tool + " --gui /nonexistent.clap --seconds 0.2"), 0);
    EXPECT_NE (exitStatusOf ("DISPLAY= " + tool + " --gui " + RAVELWICK_BUNDLE + " --seconds 0.2"), 0) << "no X server to show it on";
    EXPECT_NE (exitStatusOf (tool + " --gui " + RAVELWICK_BUNDLE + " --seconds 0.2 --screenshot /nonexistent/folder/shot.png"), 0);
}

TEST (ClapHostTool, ALoopSavedInOneProcessCarriesOnInAnother)
{
    const auto temp = [] (const char* suffix) { return juce::File::createTempFile (suffix); };
    // Deletes the file before writing so that none of its earlier content remains. The file is
    // written as stereo 32-bit at 48 kHz. On failure, ASSERT_NE only returns from this lambda, not
    // from the test.
    const auto writeWav = [] (const juce::File& file, const juce::AudioBuffer<float>& buffer, int start, int length) {
        file.deleteFile();
        juce::WavAudioFormat wav;
        auto* stream = new juce::FileOutputStream (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, 48000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, start, length);
    };
    // If the file cannot be read, returns an empty two-channel buffer, so the sample-count
    // assertions below fail rather than the code dereferencing a null reader.
    const auto readWav = [] (const juce::File& file) {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        juce::AudioBuffer<float> buffer (2, reader != nullptr ? static_cast<int> (reader->lengthInSamples) : 0);
        if (reader != nullptr)
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    };

    // A phrase recorded, overdubbed and undone in three seconds; then one more.
    constexpr int kSaved = 144000, kAfter = 48000;
    auto input = sine (kSaved + kAfter);
    // Channel 1 gets a slower sine at half the amplitude, so the two channels carry different
    // signals and each one is compared separately.
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (1, i, 0.25f * std::sin (0.0131f * static_cast<float> (i)));
    const auto all = temp (".wav"), first = temp (".wav"), rest = temp (".wav");
    writeWav (all, input, 0, kSaved + kAfter);
    writeWav (first, input, 0, kSaved);
    writeWav (rest, input, kSaved, kAfter);
    const auto script = temp (".txt");
    // Each press lasts 240 frames, one block at --block 240: record at 4800 and 52800, overdub at
    // 72000 and 96000, and undo at 120000. All of these fall before frame 144000, inside the part
    // that the first run saves.
    script.replaceWithText ("0 param record 0\n4800 param record 1\n5040 param record 0\n52800 param record 1\n53040 param record 0\n"
                            "72000 param overdub 1\n72240 param overdub 0\n96000 param overdub 1\n96240 param overdub 0\n"
                            "120000 param undo 1\n120240 param undo 0\n");

    const auto state = temp (".state"), saving = temp (".wav"), restored = temp (".wav"), straight = temp (".wav");
    const std::string common = std::string ("--render ") + RAVELWICK_BUNDLE + " --block 240";
    runTool (common + " --input " + first.getFullPathName().toStdString() + " --script " + script.getFullPathName().toStdString()
             + " --save-state " + state.getFullPathName().toStdString() + " --output " + saving.getFullPathName().toStdString());
    runTool (common + " --input " + rest.getFullPathName().toStdString() + " --load-state " + state.getFullPathName().toStdString()
             + " --output " + restored.getFullPathName().toStdString());
    runTool (common + " --input " + all.getFullPathName().toStdString() + " --script " + script.getFullPathName().toStdString()
             + " --output " + straight.getFullPathName().toStdString());

    EXPECT_GT (state.getSize(), 10000) << "the state holds the loop";
    const auto after = readWav (restored), reference = readWav (straight);
    ASSERT_EQ (after.getNumSamples(), kAfter);
    ASSERT_EQ (reference.getNumSamples(), kSaved + kAfter);
    float loopHeard = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kAfter; ++i)
        {
            // The comparison uses exact equality, so the restored process must reproduce the
            // uninterrupted render sample for sample.
            ASSERT_EQ (after.getSample (c, i), reference.getSample (c, kSaved + i)) << "channel " << c << ", frame " << i;
            // Tracks the largest gap between the output and the dry input. A gap above 0.2 shows
            // that the output contains more than the passed-through input.
            loopHeard = std::max (loopHeard, std::abs (after.getSample (c, i) - input.getSample (c, kSaved + i)));
        }
    EXPECT_GT (loopHeard, 0.2f) << "the loop plays on after the reload";

    // Removes every temporary file, including the intermediate render that is never read.
    for (const auto& file : { all, first, rest, script, state, saving, restored, straight })
        file.deleteFile();
}
