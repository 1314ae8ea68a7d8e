#include "LooperAudioProcessor.h"
#include "SpawnedProgram.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kLoopBlocks = 48; // a loop of 0.512 s: a tone over its first half, then silence
constexpr int kLoopSamples = kLoopBlocks * kBlock;
constexpr int kRecordNote = 60;

/** A saved state whose loop plays a tone for half its length, then silence. */
juce::MemoryBlock stateWithALoop()
{
    LooperAudioProcessor processor;
    processor.prepareToPlay (kRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    for (int block = 0; block <= kLoopBlocks + 4; ++block)
    {
        juce::MidiBuffer midi;
        // REC at the first sample of the take and of the block after it: the loop is kLoopSamples long.
        if (block == 0 || block == kLoopBlocks)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, kRecordNote, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, kRecordNote), 64);
        }
        for (int i = 0; i < kBlock; ++i)
        {
            const auto sample = block * kBlock + i;
            const float tone = block < kLoopBlocks / 2 ? 0.5f * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * sample / kRate) : 0.0f;
            buffer.setSample (0, i, tone);
            buffer.setSample (1, i, tone);
        }
        processor.processBlock (buffer, midi);
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

std::string commandOutput (const std::string& command)
{
    std::string output;
    if (auto* pipe = ::popen (command.c_str(), "r"))
    {
        char chunk[256];
        while (std::fgets (chunk, sizeof (chunk), pipe) != nullptr)
            output += chunk;
        ::pclose (pipe);
    }
    return output;
}

bool waitFor (const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return condition();
}

/** Whether a recording holds the loop, with the input silent: the tone for
    about half the time, coming back after the loop's length. JACK's dummy
    back end keeps real time on a machine that runs other tests meanwhile, and
    an xrun may cut a gap into a tone: one return at the loop's length is proof
    enough, since nothing else in the app repeats.
*/
::testing::AssertionResult playsTheLoop (const juce::File& recording)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (recording.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples < 2 * kLoopSamples)
        return ::testing::AssertionFailure() << "no recording of at least two loops in " << recording.getFullPathName();
    if (std::abs (reader->sampleRate - kRate) > 1.0)
        return ::testing::AssertionFailure() << "recorded at " << reader->sampleRate << " Hz";

    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    // Where the tone starts again after a silence, window by window.
    constexpr int window = 256;
    std::vector<int> starts;
    int windows = 0, loudWindows = 0;
    bool wasLoud = true;
    for (int start = 0; start + window <= audio.getNumSamples(); start += window)
    {
        const bool loud = audio.getRMSLevel (0, start, window) > 0.1f && audio.getRMSLevel (1, start, window) > 0.1f;
        if (loud && ! wasLoud)
            starts.push_back (start);
        wasLoud = loud;
        ++windows;
        loudWindows += loud ? 1 : 0;
    }

    std::string intervals;
    int atTheLoopsLength = 0;
    for (std::size_t i = 1; i < starts.size(); ++i)
    {
        const auto interval = starts[i] - starts[i - 1];
        atTheLoopsLength += std::abs (interval - kLoopSamples) <= 2 * window ? 1 : 0;
        intervals += " " + std::to_string (interval);
    }
    const auto loudShare = static_cast<double> (loudWindows) / static_cast<double> (windows);
    if (atTheLoopsLength == 0 || loudShare < 0.3 || loudShare > 0.7)
        return ::testing::AssertionFailure() << "the tone sounded " << loudShare * 100.0 << " % of the time and came back after" << intervals
                                             << " samples, not " << kLoopSamples;
    return ::testing::AssertionSuccess();
}

/** A JACK server of the test's own on the dummy back end, which runs in real
    time without a sound card. It must end by SIGTERM, as it does when it goes:
    a killed server stays in JACK's registry of servers, which holds only a few.
*/
class DummyJackServer
{
public:
    DummyJackServer()
        : name ("ravelwick-test-" + std::to_string (::getpid())),
          server ({ "jackd", "--no-realtime", "--name", name, "-d", "dummy", "-r", "48000", "-p", "1024" }, {})
    {
        ::setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        ready = server.started() && std::system (("jack_wait --wait --timeout 10 --server " + name + " >/dev/null").c_str()) == 0;
    }

    std::string name;
    SpawnedProgram server;
    bool ready = false;
};

/** Starts the app, records two seconds of its output from JACK, and asks it to quit with SIGTERM. */
void runAndRecord (const juce::File& home, const juce::File& recording)
{
    // libjack and ALSA's plug-ins, which the app opens at run time and closes
    // again, leave blocks that LeakSanitizer can no longer put down to anyone;
    // the processor's and editor's own tests look for leaks in our code.
    const char* sanitizerOptions = std::getenv ("ASAN_OPTIONS");
    const auto appSanitizerOptions = std::string (sanitizerOptions != nullptr ? sanitizerOptions : "") + ":detect_leaks=0";
    SpawnedProgram app ({ RAVELWICK_STANDALONE }, { { "HOME", home.getFullPathName().toStdString() }, { "ASAN_OPTIONS", appSanitizerOptions } });
    ASSERT_TRUE (app.started());
    ASSERT_TRUE (waitFor ([&] { return commandOutput ("jack_lsp").find ("JUCEJack:out_2") != std::string::npos; }, std::chrono::seconds (20)))
        << "the app's JACK ports did not appear";

    const auto record = "jack_rec -f '" + recording.getFullPathName().toStdString() + "' -d 2 JUCEJack:out_1 JUCEJack:out_2 >/dev/null 2>&1";
    ASSERT_EQ (std::system (record.c_str()), 0);

    app.signal (SIGTERM);
    const auto status = app.waitForExit();
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "wait status " << status;
}
} // namespace

TEST (StandaloneApp, LoopsAudioThroughJackAndKeepsItsLoopBetweenRuns)
{
    DummyJackServer jack;
    ASSERT_TRUE (jack.ready) << "jackd with the dummy back end did not start";

    const juce::TemporaryFile homeFolder;
    const auto home = homeFolder.getFile();
    ASSERT_TRUE (home.createDirectory());
    const auto settingsFile = home.getChildFile (".config/Ravelwick Looper.settings");

    const auto keptState = [&settingsFile] {
        juce::PropertiesFile settings (settingsFile, juce::PropertiesFile::Options());
        return settings.getValue ("filterState");
    };

    // What the app kept from an earlier run in which a loop was recorded.
    const auto earlierState = stateWithALoop().toBase64Encoding();
    {
        juce::PropertiesFile settings (settingsFile, juce::PropertiesFile::Options());
        settings.setValue ("filterState", earlierState);
        ASSERT_TRUE (settings.save());
    }

    const auto firstRecording = home.getChildFile ("first.wav");
    runAndRecord (home, firstRecording);
    EXPECT_TRUE (playsTheLoop (firstRecording));

    // Asked to quit, the app kept its state anew: the loop has played on since.
    EXPECT_NE (keptState(), earlierState);

    // And the loop it kept plays in the next run.
    const auto secondRecording = home.getChildFile ("second.wav");
    runAndRecord (home, secondRecording);
    EXPECT_TRUE (playsTheLoop (secondRecording));

    home.deleteRecursively();
}
