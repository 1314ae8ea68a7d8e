/*
 * Tests HostTransport and the paths that deliver its transports to plug-ins. From a tempo, a time
 * signature, a sample rate and the transport actions of a RenderScript, HostTransport gives a
 * clap_event_transport for any frame. The later tests check that OfflineRenderer, RealTimePlayer
 * and the host executable pass those transports on. On the plug-in side, a probe plug-in writes
 * text lines into plugin.log for each process call and each input event. processLog parses those
 * lines back into Logged entries, and expectPosition compares each transport with a position
 * computed directly from the frame count, allowing one fixed-point unit of rounding.
 */
#include "HostTransport.h"
#include "OfflineRenderer.h"
#include "RealTimePlayer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace
{
// Flags expected on a stopped transport. expectPosition requires the flags to equal exactly this
// value or kPlaying, so any additional flag fails.
constexpr std::uint32_t kTimeline = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                                    | CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
constexpr std::uint32_t kPlaying = kTimeline | CLAP_TRANSPORT_IS_PLAYING;
// Long double copies of the CLAP fixed-point factors, so that expected positions are computed in
// long double rather than in the types under test.
constexpr long double kBeatUnit = CLAP_BEATTIME_FACTOR;
constexpr long double kSecondUnit = CLAP_SECTIME_FACTOR;

HostTransport::Settings settings (double tempo, std::uint16_t numerator = 4, std::uint16_t denominator = 4)
{
    // Brace-initialises Settings in the field order tempo, numerator, denominator, so the defaults
    // give 4/4.
    return { tempo, numerator, denominator };
}

/** Beats in fixed point, rounded as CLAP has it. */
std::int64_t fixedBeats (double beats)
{
    // llround rounds to the nearest fixed-point unit. For example, 8 beats becomes 8 ×
    // CLAP_BEATTIME_FACTOR.
    return std::llround (beats * static_cast<double> (CLAP_BEATTIME_FACTOR));
}

/** What the probe plug-in logged of one process call or one input event. */
struct Logged
{
    std::string what;         // "process" or "event"
    std::uint32_t frames = 0; // a block's frames, or an event's time
    // The event type for "event" lines; it stays -1 for process lines.
    int type = -1;
    // Set for process lines that carry a transport and for transport events; empty otherwise.
    std::optional<clap_event_transport> transport;
};

clap_event_transport readTransport (std::istringstream& text)
{
    clap_event_transport t {};
    // Reads the fields in the order the probe logs them. If a line ends early, the failed
    // extraction sets its field to 0 and later extractions do nothing, so the remaining fields
    // keep their zero initial values.
    text >> t.header.size >> t.header.type >> t.flags >> t.song_pos_beats >> t.song_pos_seconds >> t.tempo >> t.tempo_inc >> t.loop_start_beats >> t.loop_end_beats
        >> t.loop_start_seconds >> t.loop_end_seconds >> t.bar_start >> t.bar_number >> t.tsig_num >> t.tsig_denom;
    return t;
}

/** The probe's log of its process calls, from lines as "1: process ...". */
std::vector<Logged> processLog (const std::vector<std::string>& log)
{
    std::vector<Logged> calls;
    for (const auto& line : log)
    {
        // Drops the leading counter up to the first space. If a line has no space, find returns
        // npos, npos + 1 wraps to 0, and the whole line is parsed.
        std::istringstream text (line.substr (line.find (' ') + 1));
        Logged entry;
        text >> entry.what >> entry.frames;
        if (entry.what == "process")
        {
            // A process line containing "none" anywhere in the line, not only in the transport
            // position, is taken as having no transport, and its optional stays empty.
            if (text.str().find ("none") == std::string::npos)
                entry.transport = readTransport (text);
        }
        else if (entry.what == "event")
        {
            text >> entry.type;
            if (entry.type == CLAP_EVENT_TRANSPORT)
                entry.transport = readTransport (text);
        }
        else
        {
            // Lines of any other kind are skipped and do not appear in the result.
            continue;
        }
        calls.push_back (entry);
    }
    return calls;
}

/** Runs the command line with its errors, giving its exit status and what it printed. */
int runCommand (const std::string& command, std::string& printed)
{
    // Merges stderr into stdout, so error messages end up in printed along with normal output.
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen ((command + " 2>&1").c_str(), "r"), pclose);
    char buffer[4096];
    while (pipe != nullptr && std::fgets (buffer, sizeof (buffer), pipe.get()) != nullptr)
        printed += buffer;
    // release hands the pipe to this explicit pclose so the deleter does not close it a second
    // time. The status pclose returns gives the exit code, or -1 if the child did not exit
    // normally.
    const int status = pclose (pipe.release());
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

/** Checks a transport against the position the host should be at, in beats. */
void expectPosition (const clap_event_transport& t, const HostTransport::Settings& s, long double beats, bool playing, const std::string& where)
{
    // Header, flags, tempo and time signature must match exactly. The positions in beats and
    // seconds may differ from the ideal values by at most one fixed-point unit.
    EXPECT_EQ (t.header.size, sizeof (clap_event_transport)) << where;
    EXPECT_EQ (t.header.type, CLAP_EVENT_TRANSPORT) << where;
    EXPECT_EQ (t.flags, playing ? kPlaying : kTimeline) << where;
    EXPECT_EQ (t.tempo, s.tempo) << where;
    EXPECT_EQ (t.tsig_num, s.numerator) << where;
    EXPECT_EQ (t.tsig_denom, s.denominator) << where;
    // Within CLAP's fixed-point resolution: a rounding either way.
    EXPECT_LE (std::abs (static_cast<long double> (t.song_pos_beats) - beats * kBeatUnit), 1.0L) << where;
    EXPECT_LE (std::abs (static_cast<long double> (t.song_pos_seconds) - beats * 60 / s.tempo * kSecondUnit), 1.0L) << where;

    // Bar length in fixed-point beats is the numerator × 4 / denominator beats. For example, 7/8
    // gives 3.5 beats and 3/4 gives 3 beats. The multiplications come before the integer division.
    const std::int64_t barLength = s.numerator * 4 * CLAP_BEATTIME_FACTOR / s.denominator;
    EXPECT_EQ (t.bar_start, t.bar_number * barLength) << where;
    EXPECT_LE (t.bar_start, t.song_pos_beats) << where;
    EXPECT_LT (t.song_pos_beats, t.bar_start + barLength) << where;
    // OR-ing the four loop fields gives zero only when every one of them is zero.
    EXPECT_EQ (t.loop_start_beats | t.loop_end_beats | t.loop_start_seconds | t.loop_end_seconds, 0) << where;
    EXPECT_EQ (t.tempo_inc, 0.0) << where;
}
} // namespace

// The cases set the bounds. A tempo is accepted from 0.5 up to 999 and rejected at 0, 999.01 and
// 1000, and only a plain decimal number passes: an exponent, nan, trailing letters or a lone point
// are refused. A time signature needs two positive integers and one slash: 4/3 and 0/4 are
// rejected while denominators of 1, 4, 8 and 16 are accepted, and a numerator of 70000 is too
// large.
TEST (HostTransport, ReadsTheTempoAndTimeSignatureOptions)
{
    const struct
    {
        const char* tempo;
        const char* timeSignature;
        const char* error; // the start of the message, or null when both are read
    } cases[] = {
        { "120", "4/4", nullptr },
        { "123.45", "7/8", nullptr },
        { "999", "1/1", nullptr },
        { "0.5", "12/16", nullptr },
        { "0", "4/4", "--tempo: '0'" },
        { "-120", "4/4", "--tempo: '-120'" },
        { "999.01", "4/4", "--tempo:" },
        { "1000", "4/4", "--tempo:" },
        { "fast", "4/4", "--tempo:" },
        { "", "4/4", "--tempo:" },
        { ".", "4/4", "--tempo:" },
        { "1.2.3", "4/4", "--tempo:" },
        { "12abc", "4/4", "--tempo:" },
        { "1e2", "4/4", "--tempo:" },
        { "nan", "4/4", "--tempo:" },
        { "120", "4", "--time-signature: '4'" },
        { "120", "4/", "--time-signature:" },
        { "120", "/4", "--time-signature:" },
        { "120", "0/4", "--time-signature:" },
        { "120", "4/0", "--time-signature:" },
        { "120", "4/3", "--time-signature:" },
        { "120", "4/4/4", "--time-signature:" },
        { "120", "-4/4", "--time-signature:" },
        { "120", "3.5/4", "--time-signature:" },
        { "120", "70000/4", "--time-signature:" },
        { "120", "three/4", "--time-signature:" },
    };

    for (const auto& c : cases)
    {
        std::string error;
        const auto read = HostTransport::readSettings (c.tempo, c.timeSignature, error);
        const auto name = std::string (c.tempo) + " " + c.timeSignature;
        if (c.error == nullptr)
        {
            ASSERT_TRUE (read.has_value()) << name << ": " << error;
            // std::stod on the same text gives the expected tempo, so exact equality holds when
            // the parse reads the number as written.
            EXPECT_EQ (read->tempo, std::stod (c.tempo)) << name;
            // Printing the parsed numbers back must give the original text, which checks both
            // fields at once.
            EXPECT_EQ (std::to_string (read->numerator) + "/" + std::to_string (read->denominator), c.timeSignature);
        }
        else
        {
            EXPECT_FALSE (read.has_value()) << name;
            EXPECT_EQ (error.rfind (c.error, 0), 0u) << name << ": " << error;
        }
    }
}

TEST (HostTransport, KeepsToTheFrameCountOverADay)
{
    // At 123.45 BPM and 44.1 kHz a beat is 21433.78 frames, so every block
    // boundary falls between two positions of an exact beat grid; a day's
    // frames show any drift or lost precision.
    const struct
    {
        HostTransport::Settings settings;
        double sampleRate;
    } cases[] = {
        { settings (123.45), 44100.0 },
        { settings (123.45, 7, 8), 44100.0 },
        { settings (60.0, 3, 2), 48000.0 },
        { settings (999.0, 5, 16), 96000.0 },
    };

    for (const auto& c : cases)
    {
        // With an empty script the transport plays from frame 0 and never stops.
        const HostTransport transport (c.settings, c.sampleRate, RenderScript (""));
        const auto first = transport.at (0);
        EXPECT_EQ (first.song_pos_beats, 0);
        EXPECT_EQ (first.bar_number, 0);

        // The frames follow 12345 × (2^n − 1): 0, 12345, 37035 and so on. The bound of one day at
        // 44.1 kHz (3810240000 frames) gives 19 frames per case, and the same bound applies at
        // every sample rate.
        for (std::uint64_t frame = 0; frame < 86400ull * 44100; frame = frame * 2 + 12345)
        {
            const long double beats = static_cast<long double> (frame) * c.settings.tempo / 60 / c.sampleRate;
            expectPosition (transport.at (frame), c.settings, beats, true, std::to_string (c.settings.tempo) + " BPM, frame " + std::to_string (frame));
        }
    }

    // 4/4 at 120 BPM: bar 2 starts at beat 8, frame 192000 at 48 kHz.
    const HostTransport exact (settings (120.0), 48000.0, RenderScript (""));
    // At 120 BPM and 48 kHz a beat is 24000 frames and a 4/4 bar is 96000 frames. Frame 192000 is
    // therefore beat 8, 4 seconds in, and the start of bar 2, with bars counted from 0.
    EXPECT_EQ (exact.at (191999).bar_number, 1);
    EXPECT_EQ (exact.at (192000).bar_number, 2);
    EXPECT_EQ (exact.at (192000).bar_start, fixedBeats (8.0));
    EXPECT_EQ (exact.at (192000).song_pos_seconds, 4 * CLAP_SECTIME_FACTOR);
}

TEST (HostTransport, StopsStartsAndLocatesAtTheScriptsFrames)
{
    // At 90 BPM, 1.5 beats a second, each beat at 48 kHz lasts 48000 / 1.5 = 32000 frames.
    const auto s = settings (90.0, 3, 4); // 32000 frames a beat at 48 kHz
    const auto beatsAt = [] (long double frames) { return frames / 32000; };
    // Stop holds the position and start resumes from the held position. Locate moves the position
    // without changing whether the transport is playing. A stop and a locate in the same frame
    // both take effect, and a repeated start changes nothing.
    const HostTransport transport (s, 48000.0, RenderScript ("32000 transport stop\n"
                                                             "96000 transport start\n"
                                                             "160000 transport locate 16.5\n"
                                                             "192000 transport stop\n"
                                                             "192000 transport locate 2\n"
                                                             "224000 transport locate 7\n"
                                                             "256000 transport start\n"
                                                             "256000 transport start\n"));
    const struct
    {
        std::uint64_t frame;
        long double beats;
        bool playing;
    } expected[] = {
        { 31999, beatsAt (31999), true },
        { 32000, 1, false },
        { 95999, 1, false },
        { 96000, 1, true },
        { 159999, 1 + beatsAt (63999), true },
        { 160000, 16.5, true },
        { 191999, 16.5 + beatsAt (31999), true },
        { 192000, 2, false },
        { 223999, 2, false },
        { 224000, 7, false },
        { 256000, 7, true },
        { 288000, 8, true },
    };

    for (const auto& e : expected)
        expectPosition (transport.at (e.frame), s, e.beats, e.playing, "frame " + std::to_string (e.frame));

    // 3/4 bars hold 3 beats, so beat 16.5 lies in bar 16.5 / 3 = 5.5, which rounds down to bar 5
    // starting at beat 15.
    EXPECT_EQ (transport.at (160000).bar_number, 5) << "beat 16.5 of 3/4 is in bar 5";
    EXPECT_EQ (transport.at (160000).bar_start, fixedBeats (15.0));
}

TEST (OfflineRenderer, SendsTheTransportOfEveryBlockWithoutDrift)
{
    ClapPluginLibrary library (RAVELWICK_PROBE_PLUGIN);
    ClapHostedPlugin plugin (library);
    ASSERT_TRUE (plugin.isReady()) << plugin.error();

    // A minute in blocks of 1000 frames, which no beat of 123.45 BPM divides.
    const auto s = settings (123.45, 7, 8);
    constexpr double rate = 44100.0;
    constexpr int blockSize = 1000;
    juce::AudioBuffer<float> silence (1, 60 * 44100);
    silence.clear();
    juce::AudioBuffer<float> output;
    std::string error;
    ASSERT_TRUE (OfflineRenderer::render (plugin, silence, rate, blockSize, RenderScript (""), output, error, s)) << error;

    const auto calls = processLog (plugin.log);
    // Rounding-up division, so a final partial block would still count as one process call.
    ASSERT_EQ (calls.size(), (silence.getNumSamples() + blockSize - 1) / blockSize);
    for (std::size_t block = 0; block < calls.size(); ++block)
    {
        ASSERT_TRUE (calls[block].transport.has_value()) << "block " << block;
        const auto frame = static_cast<double> (block * blockSize);
        expectPosition (*calls[block].transport, s, frame * s.tempo / 60.0 / rate, true, "block " + std::to_string (block));
        // Stops at the first failing block so that one error does not repeat across thousands of
        // blocks.
        if (testing::Test::HasFailure())
            break;
    }
}

TEST (OfflineRenderer, SendsTransportChangesAtTheirFramesAmongTheOtherEvents)
{
    ClapPluginLibrary library (RAVELWICK_PROBE_PLUGIN);
    ClapHostedPlugin plugin (library);
    ASSERT_TRUE (plugin.isReady()) << plugin.error();

    // 120 BPM at 48 kHz: 24000 frames a beat, blocks of 256 frames.
    const auto s = settings (120.0);
    const auto beatsAt = [] (double frame) { return frame / 24000.0; };
    juce::AudioBuffer<float> silence (1, 1536);
    silence.clear();
    juce::AudioBuffer<float> output;
    std::string error;
    // Across 256-frame blocks, frame 300 is offset 44 in block 1, frame 700 is offset 188 in block
    // 2, and frame 1100 is offset 76 in block 4.
    ASSERT_TRUE (OfflineRenderer::render (plugin, silence, 48000.0, 256,
                                          RenderScript ("300 note-on 60\n300 transport stop\n300 note-off 60\n300 transport locate 2\n"
                                                        "700 transport locate 8\n"
                                                        "1024 transport start\n1100 transport locate 4.5\n"),
                                          output, error, s))
        << error;

    const struct
    {
        const char* what;
        std::uint32_t frames;
        int type;
        double beats;
        bool playing;
    } expected[] = {
        { "process", 256, CLAP_EVENT_TRANSPORT, 0.0, true },
        { "process", 256, CLAP_EVENT_TRANSPORT, beatsAt (256), true },
        { "event", 44, CLAP_EVENT_NOTE_ON, 0.0, false },
        { "event", 44, CLAP_EVENT_TRANSPORT, 2.0, false },
        { "event", 44, CLAP_EVENT_NOTE_OFF, 0.0, false },
        { "process", 256, CLAP_EVENT_TRANSPORT, 2.0, false },
        { "event", 188, CLAP_EVENT_TRANSPORT, 8.0, false },
        { "process", 256, CLAP_EVENT_TRANSPORT, 8.0, false },
        { "process", 256, CLAP_EVENT_TRANSPORT, 8.0, true },
        { "event", 0, CLAP_EVENT_TRANSPORT, 8.0, true },
        { "event", 76, CLAP_EVENT_TRANSPORT, 4.5, true },
        { "process", 256, CLAP_EVENT_TRANSPORT, 4.5 + beatsAt (180), true },
    };

    const auto calls = processLog (plugin.log);
    ASSERT_EQ (calls.size(), std::size (expected));
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        const auto& e = expected[i];
        const auto where = "entry " + std::to_string (i);
        EXPECT_EQ (calls[i].what, e.what) << where;
        EXPECT_EQ (calls[i].frames, e.frames) << where;
        // Non-transport events are checked only by their time and type.
        if (e.type != CLAP_EVENT_TRANSPORT)
        {
            EXPECT_EQ (calls[i].type, e.type) << where;
            continue;
        }
        ASSERT_TRUE (calls[i].transport.has_value()) << where;
        expectPosition (*calls[i].transport, s, e.beats, e.playing, where);
    }
}

TEST (RealTimePlayer, SendsATransportFromItsStart)
{
    ClapPluginLibrary library (RAVELWICK_PROBE_PLUGIN);
    ClapHostedPlugin plugin (library);
    ASSERT_TRUE (plugin.isReady()) << plugin.error();

    // 100 BPM at 48 kHz: 28800 frames a beat; 4800 frames a block.
    const auto s = settings (100.0, 6, 8);
    juce::AudioBuffer<float> silence (1, 4800);
    silence.clear();
    RealTimePlayer player (plugin, silence, 48000.0, 4800, RenderScript ("7200 transport stop\n"), s);
    ASSERT_TRUE (player.start()) << player.error();
    // Polls every 5 ms until at least three blocks, 14400 frames, have been processed.
    while (player.framesPlayed < 14400)
    {
        ASSERT_TRUE (player.processDueBlocks()) << player.error();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    player.stop();

    const auto calls = processLog (plugin.log);
    ASSERT_GE (calls.size(), 4u);
    expectPosition (*calls[0].transport, s, 0.0, true, "first block");
    expectPosition (*calls[1].transport, s, 4800.0 / 28800.0, true, "second block");
    // The stop event is logged after the second block's process line, which is why it is entry 2.
    EXPECT_EQ (calls[2].frames, 2400u) << "the stop, within the second block";
    expectPosition (*calls[2].transport, s, 7200.0 / 28800.0, false, "the stop");
    expectPosition (*calls[3].transport, s, 7200.0 / 28800.0, false, "third block");
}

TEST (ClapHostTool, SendsTheTransportItsOptionsAskFor)
{
    // Renders 0.02 seconds in 480-frame blocks through the probe plug-in and inspects its first
    // logged process line.
    const std::string render = std::string (RAVELWICK_CLAP_HOST) + " --render " + RAVELWICK_PROBE_PLUGIN + " --seconds 0.02 --block 480";
    const auto output = juce::File::createTempFile (".wav");
    const auto wav = " --output " + output.getFullPathName().toStdString();

    std::string printed;
    ASSERT_EQ (runCommand (render + " --tempo 97.5 --time-signature 5/8" + wav, printed), 0) << printed;
    // After the block's frame count, the fields follow the order readTransport reads them. The
    // flags are kPlaying written in decimal, the positions are zero at the first block, and the
    // line ends with the tempo and time signature.
    EXPECT_NE (printed.find ("plugin log 1: process 480 104 9 " + std::to_string (kPlaying) + " 0 0 97.5 0 0 0 0 0 0 0 5 8\n"), std::string::npos)
        << printed;

    printed.clear();
    ASSERT_EQ (runCommand (render + wav, printed), 0) << printed;
    // Without --tempo and --time-signature, the transport carries 120 BPM in 4/4.
    EXPECT_NE (printed.find ("plugin log 1: process 480 104 9 " + std::to_string (kPlaying) + " 0 0 120 0 0 0 0 0 0 0 4 4\n"), std::string::npos)
        << "120 BPM in 4/4 unless asked: " << printed;
    output.deleteFile();

    const struct
    {
        const char* mode;
        const char* options;
        const char* message;
    } refusals[] = {
        { "--render", " --tempo 0", "--tempo: '0' is not a tempo" },
        { "--render", " --time-signature 4/3", "--time-signature: '4/3' is not a time signature" },
        { "--gui", " --tempo 1000", "--tempo: '1000' is not a tempo" },
        { "--gui", " --time-signature 0/4", "--time-signature: '0/4' is not a time signature" },
    };
    // An invalid tempo or time signature makes the tool exit with status 2 and print a message
    // naming the option and its value, in both --render and --gui modes.
    for (const auto& r : refusals)
    {
        printed.clear();
        EXPECT_EQ (runCommand (std::string (RAVELWICK_CLAP_HOST) + " " + r.mode + " " + RAVELWICK_PROBE_PLUGIN + r.options + wav, printed), 2) << r.options;
        EXPECT_NE (printed.find (r.message), std::string::npos) << printed;
    }
}
