// ravelwick-looper-demo: plays a generated phrase through the looper in a short
// scripted session and keeps what came out.
//
//   ravelwick-looper-demo BUNDLE.clap OUTPUT_DIR
//
// Writes OUTPUT_DIR/looper-demo.wav (the plug-in's output, 24-bit stereo at
// 48 kHz) and OUTPUT_DIR/looper-demo.png (input and output waveforms with the
// session's actions marked), then the same for a second session on a host's
// grid, looper-sync-demo.wav and looper-sync-demo.png, with the state that set
// its looper up, quantise-bar.state; creates the folder and prints where the
// files and the bundle are. Exits with 1 when the second session's loop is not
// where the grid puts it.
//
// The first session, in toggle mode and the Mix mix mode (the dry input always
// passes through):
//
//   0.25 s  record       a two-bar arpeggio in 6/8 (1.5 s) is recorded
//   1.75 s  stop         the loop plays alone once
//   3.25 s  overdub      a bell line is added over one pass
//   4.75 s  multiply     the overdub goes on into the multiply: a bass line
//   6.25 s  overdub off  the multiply copies one more pass without input
//   7.75 s  multiply off the loop is now twice as long, bass in its first half
//   8.25 s  undo         back to the one-pass loop: the bass stops
//   8.75 s  redo         the long loop returns with its bass
//   9.50 s  mute, 10.25 s unmute
//   11.0 s  the state is saved, and a new instance in a new process (the
//           command-line host beside this program, --load-state) loads it
//           and carries on from there: the loop plays on
//   13.0 s  reset        silence
//
// The second session, in the same modes, with a transport at 120 beats a
// minute in 4/4 that plays from 0 (a bar is 2 s) and the looper set to
// quantise to the bar and to record loops of 2 bars:
//
//   0 s     a bar of clicks on the beats, then two bars of clicks and a melody
//   1.7 s   record       waits for bar 2's line (2 s) and stops itself 2 bars later
//   6 s     the loop plays alone twice
//   12.6 s  overdub      waits for bar 8 (14 s): a bell line is added over one pass
//   17.5 s  overdub off  waits for bar 10 (18 s)
//   19.3 s  retrigger    waits for bar 11 (20 s), where the loop starts again

#include "ClapHostedPlugin.h"
#include "HostTransport.h"
#include "OfflineRenderer.h"
#include "RenderScript.h"
#include "WaveformPicture.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr double kLength = 14.0; // seconds
constexpr double kReload = 11.0; // the state is saved and loaded into a new process

// Blocks of 5 ms; the plug-in acts on a press at its own sample, wherever it
// falls in a block.
constexpr std::uint32_t kBlockSize = 240;

constexpr double kEighth = 0.125; // 6/8 at 160 dotted quarters a minute
constexpr double kDottedQuarter = 3 * kEighth;
constexpr double kLoop = 12 * kEighth; // two bars
constexpr double kRecordStart = 0.25;
constexpr double kOverdubStart = kRecordStart + 2 * kLoop;
constexpr double kMultiplyStart = kOverdubStart + kLoop;
constexpr double kRelease = 0.05; // how long a button stays down

constexpr int kPictureWidth = 1600;
constexpr int kPictureHeight = 620;

std::int64_t frameAt (double seconds)
{
    return static_cast<std::int64_t> (std::llround (seconds * kSampleRate));
}

//==============================================================================
/** An additive voice: harmonics falling off as 1/n^tilt, the upper ones
    dying away faster than the fundamental, under an exponential decay.
*/
struct Voice
{
    int harmonics = 1;
    double tilt = 1.0;
    double brightnessDecay = 0.0; // per second, for each harmonic above the first
    double decay = 0.3;           // seconds for the level to fall to 1/e
    double level = 0.2;
};

const Voice pluck { 12, 1.0, 9.0, 0.22, 0.18 };
const Voice bell { 3, 1.6, 5.0, 0.55, 0.15 };
const Voice bass { 8, 1.4, 4.0, 0.40, 0.24 };

struct Note
{
    double start = 0.0; // seconds from the phrase's start
    int key = 69;       // MIDI note number
    double length = 0.0;
    float pan = 0.0f; // -1 left .. 1 right
};

/** Adds a note to the buffer; it ends with a short release so that it never
    clicks, also where a layer is cut at the loop's end.
*/
void addNote (juce::AudioBuffer<float>& buffer, double startSeconds, const Note& note, const Voice& voice)
{
    constexpr double attack = 0.004, release = 0.02;
    const double pi = juce::MathConstants<double>::pi;
    const double frequency = 440.0 * std::pow (2.0, (note.key - 69) / 12.0);
    const auto angle = (static_cast<double> (note.pan) + 1.0) * pi / 4.0;
    const double gains[] = { std::cos (angle) * std::sqrt (2.0), std::sin (angle) * std::sqrt (2.0) };

    const auto first = frameAt (startSeconds);
    const auto frames = std::min (frameAt (note.length), static_cast<std::int64_t> (buffer.getNumSamples()) - first);

    for (std::int64_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double> (i) / kSampleRate;
        const double left = note.length - t;
        double envelope = (1.0 - std::exp (-t / attack)) * std::exp (-t / voice.decay);
        if (left < release)
            envelope *= left / release;

        double sum = 0.0;
        for (int n = 1; n <= voice.harmonics && n * frequency < 0.45 * kSampleRate; ++n)
            sum += std::sin (2.0 * pi * n * frequency * t) / std::pow (n, voice.tilt) * std::exp (-t * (n - 1) * voice.brightnessDecay);

        const auto frame = static_cast<int> (first + i);
        for (int c = 0; c < std::min (buffer.getNumChannels(), 2); ++c)
            buffer.addSample (c, frame, static_cast<float> (voice.level * gains[c] * envelope * sum));
    }
}

/** Plays notes from a start time; none rings past the end. */
void addPhrase (juce::AudioBuffer<float>& buffer, double start, double end, const std::vector<Note>& notes, const Voice& voice)
{
    for (auto note : notes)
    {
        note.length = std::min (note.length, end - (start + note.start));
        if (note.length > 0.0)
            addNote (buffer, start + note.start, note, voice);
    }
}

/** The input: a two-bar arpeggio (A minor, F major) to record, then a bell
    line for the overdub and a bass line for the multiply, silence around them.
*/
juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> input (2, static_cast<int> (frameAt (kLength)));
    input.clear();

    std::vector<Note> arpeggio;
    const int keys[] = { 57, 60, 64, 69, 64, 60, 53, 57, 60, 65, 60, 57 };
    for (int i = 0; i < 12; ++i)
        arpeggio.push_back ({ i * kEighth, keys[i], 0.6, i % 2 == 0 ? -0.35f : 0.35f });
    addPhrase (input, kRecordStart, kRecordStart + kLoop, arpeggio, pluck);

    addPhrase (input, kOverdubStart, kOverdubStart + kLoop,
               { { 0 * kDottedQuarter, 76, 0.9, 0.25f },
                 { 1 * kDottedQuarter, 72, 0.9, 0.25f },
                 { 2 * kDottedQuarter, 77, 0.9, 0.25f },
                 { 3 * kDottedQuarter, 76, 0.9, 0.25f } },
               bell);

    addPhrase (input, kMultiplyStart, kMultiplyStart + kLoop,
               { { 0 * kDottedQuarter, 45, 0.7, 0.0f },
                 { 1 * kDottedQuarter, 52, 0.7, 0.0f },
                 { 2 * kDottedQuarter, 41, 0.7, 0.0f },
                 { 3 * kDottedQuarter, 48, 0.7, 0.0f } },
               bass);

    return input;
}

//==============================================================================
/** The session as script lines plus the moments to mark in the picture. */
struct Session
{
    struct Mark
    {
        std::int64_t frame;
        std::string name;
    };

    std::vector<std::pair<std::int64_t, std::string>> lines; ///< frame, action
    std::vector<Mark> marks;

    void set (double seconds, const std::string& parameter, double value)
    {
        lines.push_back ({ frameAt (seconds), "param " + parameter + ' ' + std::to_string (value) });
    }

    /** The script of the actions from one frame to another, counted from the first. */
    std::string scriptBetween (std::int64_t from, std::int64_t to) const
    {
        std::string script;
        for (const auto& [frame, action] : lines)
            if (frame >= from && frame < to)
                script += std::to_string (frame - from) + ' ' + action + '\n';
        return script;
    }

    /** A button press: the parameter goes to 1 and back to 0 a little later. */
    void press (double seconds, const std::string& parameter, const std::string& name)
    {
        set (seconds, parameter, 1.0);
        set (seconds + kRelease, parameter, 0.0);
        marks.push_back ({ frameAt (seconds), name });
    }

    void mark (double seconds, const std::string& name)
    {
        marks.push_back ({ frameAt (seconds), name });
    }
};

Session makeSession()
{
    Session session;

    // The first value the plug-in sees only sets an action's edge detector:
    // everything starts released, and in toggle mode with the dry signal mixed in.
    for (const char* action : { "record", "overdub", "multiply", "retrig", "undo", "redo", "mute", "reset" })
        session.set (0.0, action, 0.0);
    session.set (0.0, "triggerMode", 0.0);
    session.set (0.0, "mixMode", 0.0);

    session.press (kRecordStart, "record", "record");
    session.press (kRecordStart + kLoop, "record", "stop");
    session.press (kOverdubStart, "overdub", "overdub");
    session.press (kMultiplyStart, "multiply", "multiply");
    session.press (kMultiplyStart + kLoop, "overdub", "overdub off");
    session.press (kMultiplyStart + 2 * kLoop, "multiply", "multiply off");
    session.press (8.25, "undo", "undo");
    session.press (8.75, "redo", "redo");

    // MUTE is a switch, not a press.
    session.set (9.5, "mute", 1.0);
    session.mark (9.5, "mute");
    session.set (10.25, "mute", 0.0);
    session.mark (10.25, "unmute");

    session.mark (kReload, "saved, reloaded");
    session.press (13.0, "reset", "reset");
    return session;
}

//==============================================================================
// The second session, on the host's grid: the times in seconds from the
// transport's start, which is the grid's first bar line.
constexpr double kSyncLength = 24.0;
constexpr double kTempo = 120.0; // beats a minute, in 4/4
constexpr double kBeat = 60.0 / kTempo;
constexpr double kBar = 4 * kBeat;
constexpr int kLoopBars = 2;
constexpr double kSyncLoop = kLoopBars * kBar;

// A host's usual block: the bar lines at 2 s and 6 s fall inside blocks.
constexpr std::uint32_t kSyncBlockSize = 512;

constexpr double kRecordPressed = 1.7; // 0.3 s early
constexpr double kRecordLine = kBar;   // bar 2
constexpr double kRecordEnd = kRecordLine + kSyncLoop;
constexpr double kOverdubPressed = 12.6;
constexpr double kOverdubLine = 7 * kBar; // bar 8
constexpr double kBellPickup = kOverdubLine - kBeat / 2;
constexpr double kOverdubOffPressed = 17.5;
constexpr double kOverdubOffLine = 9 * kBar; // bar 10
constexpr double kRetrigPressed = 19.3;
constexpr double kRetrigLine = 10 * kBar; // bar 11

const HostTransport::Settings kSyncTransport { kTempo, 4, 4 };

const Voice click { 4, 1.2, 30.0, 0.03, 0.12 };
const Voice thump { 3, 2.0, 10.0, 0.09, 0.35 };

/** The input: clicks on the beats of a count-in bar and of the two bars to
    record, a thump under beats 1 and 3, and a syncopated melody that starts
    with a pickup before bar 2's line; later a bell line for the overdub, with
    a pickup before bar 8's. Silence around them, so that the output there is
    the loop alone.
*/
juce::AudioBuffer<float> makeSyncInput()
{
    juce::AudioBuffer<float> input (2, static_cast<int> (frameAt (kSyncLength)));
    input.clear();

    std::vector<Note> clicks, thumps;
    for (int beat = 0; beat * kBeat < kRecordEnd; ++beat)
    {
        clicks.push_back ({ beat * kBeat, 96, 0.15, 0.0f });
        if (beat % 2 == 0)
            thumps.push_back ({ beat * kBeat, 33, 0.3, 0.0f });
    }
    addPhrase (input, 0.0, kRecordEnd, clicks, click);
    addPhrase (input, 0.0, kRecordEnd, thumps, thump);

    addPhrase (input, 0.0, kRecordEnd,
               { { 1.75, 74, 0.45, 0.3f },
                 { 2.25, 77, 0.45, 0.3f },
                 { 2.75, 76, 0.3, 0.3f },
                 { 3.0, 74, 0.45, 0.3f },
                 { 3.5, 72, 0.35, 0.3f },
                 { 3.875, 69, 0.45, 0.3f },
                 { 4.25, 72, 0.45, 0.3f },
                 { 4.75, 74, 0.3, 0.3f },
                 { 5.0, 77, 0.35, 0.3f },
                 { 5.375, 76, 0.45, 0.3f },
                 { 5.75, 72, 0.45, 0.3f } },
               pluck);

    addPhrase (input, 0.0, kOverdubOffLine,
               { { kBellPickup, 81, 0.7, -0.3f },
                 { kOverdubLine + 0.5, 84, 0.7, -0.3f },
                 { kOverdubLine + 1.25, 83, 0.7, -0.3f },
                 { kOverdubLine + 2.0, 81, 0.7, -0.3f },
                 { kOverdubLine + 2.75, 79, 0.8, -0.3f },
                 { kOverdubLine + 3.6, 76, 0.9, -0.3f } },
               bell);

    return input;
}

/** A press and where the grid puts it. */
struct Wait
{
    double pressed = 0.0;
    double acted = 0.0;
};

Session makeSyncSession (std::vector<Wait>& waits)
{
    Session session;
    for (const char* action : { "record", "overdub", "retrig" })
        session.set (0.0, action, 0.0);
    session.set (0.0, "triggerMode", 0.0);
    session.set (0.0, "mixMode", 0.0);

    session.press (kRecordPressed, "record", "REC pressed");
    session.mark (kRecordLine, "recording from bar 2");
    session.mark (kRecordEnd, "stops itself after 2 bars");
    session.press (kOverdubPressed, "overdub", "OVER pressed");
    session.mark (kOverdubLine, "overdub from bar 8");
    session.press (kOverdubOffPressed, "overdub", "OVER pressed");
    session.mark (kOverdubOffLine, "overdub ends");
    session.press (kRetrigPressed, "retrig", "TRIG pressed");
    session.mark (kRetrigLine, "loop restarts");

    waits = { { kRecordPressed, kRecordLine }, { kOverdubPressed, kOverdubLine }, { kOverdubOffPressed, kOverdubOffLine }, { kRetrigPressed, kRetrigLine } };
    return session;
}

/** A stretch where the output must be the input replayed: at each frame, the
    sum of the input the given times earlier (the take and its overdub).
*/
struct Replay
{
    double from = 0.0;
    double to = 0.0;
    std::vector<double> back;
    const char* what = "";
};

/** The stretches that show the loop on the grid; each starts where the loop
    does. A take that began anywhere but on bar 2's line would still replay
    the input 2 bars later, but not across its seam at bar 6's line: there it
    would bring back what came before that line. Each stretch is checked clear
    of its ends by a few ms, where the looper's short fades and the TRIG's
    crossfade are.
*/
const std::vector<Replay> replays {
    { kRecordEnd, kRecordEnd + kSyncLoop, { kSyncLoop }, "the take from bar 2's line, 2 bars long, plays alone" },
    { kRecordEnd + kSyncLoop, kBellPickup, { 2 * kSyncLoop }, "the take comes round on bar 6's line" },
    { kOverdubOffLine, kRetrigLine, { kOverdubOffLine - kRecordLine, kOverdubOffLine - kOverdubLine }, "the loop with the overdub from bar 8's line keeps to the bars" },
    { kRetrigLine, kSyncLength, { kRetrigLine - kRecordLine, kRetrigLine - kOverdubLine }, "TRIG restarts the loop on bar 11's line" },
};

/** Empty when the output replays the input as each stretch says, else what is wrong. */
std::string checkReplays (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    constexpr double margin = 0.01;
    constexpr float tolerance = 1.0e-4f;

    for (const auto& replay : replays)
    {
        float worst = 0.0f;
        std::int64_t worstFrame = 0;

        for (auto frame = frameAt (replay.from + margin); frame < frameAt (replay.to - margin); ++frame)
        {
            for (int c = 0; c < output.getNumChannels(); ++c)
            {
                float expected = 0.0f;
                for (const auto back : replay.back)
                    expected += input.getSample (c, static_cast<int> (frame - frameAt (back)));

                const auto difference = std::abs (output.getSample (c, static_cast<int> (frame)) - expected);
                if (difference > worst)
                {
                    worst = difference;
                    worstFrame = frame;
                }
            }
        }

        if (worst > tolerance)
            return std::string (replay.what) + ": not so, the output is off by up to " + juce::String (worst, 4).toStdString() + " (at "
                   + juce::String (static_cast<double> (worstFrame) / kSampleRate, 4).toStdString() + " s)";
    }
    return {};
}

/** A saved state with attributes set on its settings node. The state is the
    document after an 8-byte header ("VC2!" and the document's length, little
    endian) and a zero byte, maybe followed by a saved loop, which is kept.
*/
std::optional<std::vector<std::uint8_t>> withSettings (const std::vector<std::uint8_t>& state, const juce::StringPairArray& attributes)
{
    constexpr std::size_t headerSize = 8;
    if (state.size() <= headerSize || std::string (state.begin(), state.begin() + 4) != "VC2!")
        return std::nullopt;

    const auto length = static_cast<std::size_t> (state[4]) | static_cast<std::size_t> (state[5]) << 8 | static_cast<std::size_t> (state[6]) << 16
                        | static_cast<std::size_t> (state[7]) << 24;
    if (headerSize + length >= state.size() || state[headerSize + length] != 0)
        return std::nullopt;

    const auto document = juce::XmlDocument::parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (state.data() + headerSize), static_cast<int> (length)));
    if (document == nullptr)
        return std::nullopt;

    auto* settings = document->getChildByName ("settings");
    if (settings == nullptr)
        settings = document->createNewChildElement ("settings");
    for (const auto& key : attributes.getAllKeys())
        settings->setAttribute (key, attributes[key]);

    const auto text = document->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    const auto newLength = static_cast<std::uint32_t> (text.size());

    std::vector<std::uint8_t> edited { 'V', 'C', '2', '!' };
    for (int shift = 0; shift < 32; shift += 8)
        edited.push_back (static_cast<std::uint8_t> (newLength >> shift));
    edited.insert (edited.end(), text.begin(), text.end());
    edited.insert (edited.end(), state.begin() + static_cast<std::ptrdiff_t> (headerSize + length), state.end());
    return edited;
}

//==============================================================================
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, int bitsPerSample = 24)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), kSampleRate, static_cast<unsigned int> (audio.getNumChannels()), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** The second part of the session in a new process: the command-line host
    beside this program loads the saved state into a new instance and renders
    the rest of the input through it. Its output, or nothing on failure.
*/
std::optional<juce::AudioBuffer<float>> renderInANewProcess (const juce::File& bundle, const std::vector<std::uint8_t>& state,
                                                             const juce::AudioBuffer<float>& input, const std::string& script)
{
    const auto host = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("ravelwick-clap-host");
    const juce::TemporaryFile stateFile (".state"), inputFile (".wav"), scriptFile (".txt"), outputFile (".wav");
    if (! stateFile.getFile().replaceWithData (state.data(), state.size()) || ! writeWav (inputFile.getFile(), input, 32)
        || ! scriptFile.getFile().replaceWithText (script))
        return std::nullopt;

    juce::ChildProcess process;
    const juce::StringArray command { host.getFullPathName(), "--render", bundle.getFullPathName(), "--block", juce::String (kBlockSize),
                                      "--input", inputFile.getFile().getFullPathName(), "--load-state", stateFile.getFile().getFullPathName(),
                                      "--script", scriptFile.getFile().getFullPathName(), "--output", outputFile.getFile().getFullPathName() };
    if (! process.start (command, juce::ChildProcess::wantStdErr) || ! process.waitForProcessToFinish (60'000) || process.getExitCode() != 0)
    {
        std::cerr << "the second part did not render: " << process.readAllProcessOutput() << '\n';
        return std::nullopt;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (outputFile.getFile()), true));
    if (reader == nullptr)
        return std::nullopt;
    juce::AudioBuffer<float> output (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&output, 0, output.getNumSamples(), 0, true, true);
    return output;
}

void printLog (const ClapHostedPlugin& plugin)
{
    for (const auto& line : plugin.log)
        std::cerr << "plugin log " << line << '\n';
}

/** The output's peak, with a warning when it clips. */
float peakOf (const juce::AudioBuffer<float>& output)
{
    float peak = 0.0f;
    for (int c = 0; c < output.getNumChannels(); ++c)
        peak = std::max (peak, output.getMagnitude (c, 0, output.getNumSamples()));
    if (peak >= 1.0f)
        std::cerr << "warning: the output clips (peak " << peak << ")\n";
    return peak;
}

/** The first session, its second part in a new process; prints where its files are. */
int renderFreeSession (const ClapPluginLibrary& library, const juce::File& bundle, const juce::File& folder)
{
    const auto session = makeSession();
    const auto reloadFrame = frameAt (kReload);
    const RenderScript script (session.scriptBetween (0, reloadFrame));
    if (! script.isValid())
    {
        std::cerr << "session script: " << script.error() << '\n';
        return 1;
    }

    ClapHostedPlugin plugin (library);
    if (! plugin.isReady())
    {
        std::cerr << plugin.error() << '\n';
        return 1;
    }

    const auto input = makeInput();
    const auto reloadAt = static_cast<int> (reloadFrame);
    juce::AudioBuffer<float> firstInput (2, reloadAt), restInput (2, input.getNumSamples() - reloadAt);
    for (int c = 0; c < 2; ++c)
    {
        firstInput.copyFrom (c, 0, input, c, 0, reloadAt);
        restInput.copyFrom (c, 0, input, c, reloadAt, restInput.getNumSamples());
    }

    juce::AudioBuffer<float> output;
    std::string error;
    const bool rendered = OfflineRenderer::render (plugin, firstInput, kSampleRate, kBlockSize, script, output, error);

    printLog (plugin);

    if (! rendered)
    {
        std::cerr << error << '\n';
        return 1;
    }

    const auto state = plugin.saveState();
    const auto rest = state ? renderInANewProcess (bundle, *state, restInput, session.scriptBetween (reloadFrame, frameAt (kLength))) : std::nullopt;
    if (! rest || rest->getNumSamples() != restInput.getNumSamples() || rest->getNumChannels() != output.getNumChannels())
    {
        std::cerr << "cannot carry the session on in a new process\n";
        return 1;
    }
    const auto firstLength = output.getNumSamples();
    output.setSize (output.getNumChannels(), firstLength + rest->getNumSamples(), true);
    for (int c = 0; c < output.getNumChannels(); ++c)
        output.copyFrom (c, firstLength, *rest, c, 0, rest->getNumSamples());

    const auto wavFile = folder.getChildFile ("looper-demo.wav");
    if (! writeWav (wavFile, output))
    {
        std::cerr << "cannot write " << wavFile.getFullPathName() << '\n';
        return 1;
    }

    WaveformPicture picture (input, output, kSampleRate);
    picture.setCaption ("a 1.5 s loop of a generated phrase, 48 kHz stereo, " + juce::String (kLength, 1) + " s; saved at "
                        + juce::String (kReload, 1) + " s and carried on in a new process");
    for (const auto& mark : session.marks)
        picture.addMarker (mark.frame, mark.name);

    const auto pngFile = folder.getChildFile ("looper-demo.png");
    if (! picture.writePng (pngFile, kPictureWidth, kPictureHeight))
    {
        std::cerr << "cannot write " << pngFile.getFullPathName() << '\n';
        return 1;
    }

    const auto peak = peakOf (output);

    juce::String actions;
    for (const auto& mark : session.marks)
        actions << (actions.isEmpty() ? "" : ", ") << mark.name;

    std::cout << "Looper demo: " << kLength << " s through the plug-in (" << actions << "), output peak "
              << juce::String (juce::Decibels::gainToDecibels (peak), 1) << " dBFS\n"
              << "  WAV:    " << wavFile.getFullPathName() << '\n'
              << "  PNG:    " << pngFile.getFullPathName() << '\n';
    return 0;
}

/** The second session, on the host's grid, checked: the loop must start on
    bar 2's line, be 2 bars long and keep to the bars. Prints where its files are.
*/
int renderSyncSession (const ClapPluginLibrary& library, const juce::File& folder)
{
    std::vector<Wait> waits;
    const auto session = makeSyncSession (waits);
    const RenderScript script (session.scriptBetween (0, frameAt (kSyncLength)));
    if (! script.isValid())
    {
        std::cerr << "sync session script: " << script.error() << '\n';
        return 1;
    }

    ClapHostedPlugin plugin (library);
    if (! plugin.isReady())
    {
        std::cerr << plugin.error() << '\n';
        return 1;
    }

    // The settings are no parameters: a host sets them by loading a state.
    juce::StringPairArray settings;
    settings.set ("quantise", "bar");
    settings.set ("loopBars", juce::String (kLoopBars));
    const auto fresh = plugin.saveState();
    const auto state = fresh ? withSettings (*fresh, settings) : std::nullopt;
    const auto stateFile = folder.getChildFile ("quantise-bar.state");
    if (! state || ! plugin.loadState (*state))
    {
        std::cerr << "cannot set the looper to quantise to the bar through its state\n";
        return 1;
    }
    if (! stateFile.replaceWithData (state->data(), state->size()))
    {
        std::cerr << "cannot write " << stateFile.getFullPathName() << '\n';
        return 1;
    }

    const auto input = makeSyncInput();
    juce::AudioBuffer<float> output;
    std::string error;
    const bool rendered = OfflineRenderer::render (plugin, input, kSampleRate, kSyncBlockSize, script, output, error, kSyncTransport);
    printLog (plugin);
    if (! rendered)
    {
        std::cerr << error << '\n';
        return 1;
    }

    const auto wavFile = folder.getChildFile ("looper-sync-demo.wav");
    if (! writeWav (wavFile, output))
    {
        std::cerr << "cannot write " << wavFile.getFullPathName() << '\n';
        return 1;
    }

    WaveformPicture picture (input, output, kSampleRate);
    picture.setCaption (juce::String (kTempo) + " beats a minute in 4/4, quantise to the bar, loops of " + juce::String (kLoopBars)
                        + " bars; presses wait for the next bar line");
    for (int bar = 0; bar * kBar < kSyncLength; ++bar)
        picture.addBarLine (frameAt (bar * kBar), "bar " + juce::String (bar + 1));
    for (const auto& mark : session.marks)
        picture.addMarker (mark.frame, mark.name);
    for (const auto& wait : waits)
        picture.addWait (frameAt (wait.pressed), frameAt (wait.acted));

    // Written also when the check fails: the picture shows what went wrong.
    const auto pngFile = folder.getChildFile ("looper-sync-demo.png");
    if (! picture.writePng (pngFile, kPictureWidth, kPictureHeight))
    {
        std::cerr << "cannot write " << pngFile.getFullPathName() << '\n';
        return 1;
    }

    if (const auto wrong = checkReplays (input, output); ! wrong.empty())
    {
        std::cerr << "the loop is not on the grid: " << wrong << '\n';
        return 1;
    }

    const auto peak = peakOf (output);
    std::cout << "Looper sync demo: " << kSyncLength << " s at " << kTempo << " beats a minute; REC pressed "
              << kRecordLine - kRecordPressed << " s before bar 2, the loop is " << kLoopBars << " bars from its line and keeps to the bars, output peak "
              << juce::String (juce::Decibels::gainToDecibels (peak), 1) << " dBFS\n"
              << "  WAV:    " << wavFile.getFullPathName() << '\n'
              << "  PNG:    " << pngFile.getFullPathName() << '\n'
              << "  state:  " << stateFile.getFullPathName() << " (load it with ravelwick-clap-host --load-state)\n";
    return 0;
}

int run (const juce::File& bundle, const juce::File& folder)
{
    ClapPluginLibrary library (bundle.getFullPathName().toStdString());
    if (! library.isLoaded())
    {
        std::cerr << library.error() << '\n';
        return 1;
    }

    if (const auto created = folder.createDirectory(); created.failed())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << ": " << created.getErrorMessage() << '\n';
        return 1;
    }

    if (const auto result = renderFreeSession (library, bundle, folder); result != 0)
        return result;
    if (const auto result = renderSyncSession (library, folder); result != 0)
        return result;

    std::cout << "  bundle: " << bundle.getFullPathName() << '\n';
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: ravelwick-looper-demo BUNDLE.clap OUTPUT_DIR\n";
        return 2;
    }

    // Fonts and images want JUCE's GUI side set up, though no window opens.
    const juce::ScopedJuceInitialiser_GUI juceGui;

    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto bundle = here.getChildFile (argv[1]);
    if (! bundle.existsAsFile())
    {
        std::cerr << "no bundle at " << bundle.getFullPathName() << '\n';
        return 1;
    }

    try
    {
        return run (bundle, here.getChildFile (argv[2]));
    }
    catch (const std::exception& e)
    {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    }
}
