#include "ClapProcessorWrapper.h"
#include "LooperAudioProcessor.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr std::uint32_t kSessionFrames = 12 * 48000;
constexpr std::array<std::uint32_t, 4> kBlockSizes { 1, 64, 512, 4096 };
constexpr std::uint32_t kMaxBlockSize = 4096;

// A stretch where every session plays its first loop, quantised or not.
constexpr std::uint32_t kLoopPlayingFrom = 95000;
constexpr std::uint32_t kLoopPlayingTo = 100000;

// After the press that stops the first recording, before the first bar line
// of the quantised session.
constexpr std::uint32_t kAfterStopPressFrom = 50000;
constexpr std::uint32_t kAfterStopPressTo = 90000;

/** A host event; its time is a frame of the whole session until a block takes it. */
union SessionEvent
{
    clap_event_header header;
    clap_event_param_value parameter;
    clap_event_note note;
};

SessionEvent parameterAt (std::uint32_t frame, const char* id, double value)
{
    SessionEvent event {};
    event.parameter.header = { sizeof (clap_event_param_value), frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.parameter.param_id = ClapProcessorWrapper::parameterIdFor (id);
    event.parameter.note_id = -1;
    event.parameter.port_index = event.parameter.channel = event.parameter.key = -1;
    event.parameter.value = value;
    return event;
}

SessionEvent noteAt (std::uint32_t frame, std::uint16_t type, int key)
{
    SessionEvent event {};
    event.note.header = { sizeof (clap_event_note), frame, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    event.note.note_id = -1;
    event.note.port_index = 0;
    event.note.channel = 0;
    event.note.key = static_cast<std::int16_t> (key);
    event.note.velocity = 0.8;
    return event;
}

/** Presses by parameter and by note, a press and release 30 frames apart
    (inside one block at the larger sizes), events on a block boundary of
    every size, a switch to the Insert mix and one to Hold. The quantised session's bar is about
    93317 frames, so presses meant to take effect are more than a bar apart.
*/
std::vector<SessionEvent> makeSession()
{
    std::vector<SessionEvent> events;
    const auto pulse = [&events] (std::uint32_t frame, const char* id, std::uint32_t length) {
        events.push_back (parameterAt (frame, id, 1.0));
        events.push_back (parameterAt (frame + length, id, 0.0));
    };
    const auto tap = [&events] (std::uint32_t frame, int key, std::uint32_t length) {
        events.push_back (noteAt (frame, CLAP_EVENT_NOTE_ON, key));
        events.push_back (noteAt (frame + length, CLAP_EVENT_NOTE_OFF, key));
    };

    pulse (0, "record", 300);
    pulse (48007, "record", 30);
    tap (100000, 61, 200);
    // Insert: the input sounds only while recording or overdubbing.
    events.push_back (parameterAt (180000, "mixMode", 0.5));
    pulse (190000, "overdub", 250);
    tap (290000, 62, 50);
    pulse (380000, "multiply", 100);
    pulse (400000, "undo", 200);
    tap (410000, 65, 40);
    tap (420000, 64, 30);
    pulse (425000, "redo", 100);
    events.push_back (parameterAt (430000, "triggerMode", 1.0));
    tap (470000, 61, 100000);
    pulse (491520, "retrig", 30);

    std::stable_sort (events.begin(), events.end(), [] (const SessionEvent& a, const SessionEvent& b) { return a.header.time < b.header.time; });
    return events;
}

struct Stereo
{
    std::vector<float> left, right;
};

/** A sine on each side plus a little noise from a fixed seed. */
Stereo makeInput()
{
    std::minstd_rand noise (1234);
    std::uniform_real_distribution<float> spread (-0.01f, 0.01f);
    Stereo input { std::vector<float> (kSessionFrames), std::vector<float> (kSessionFrames) };
    for (std::uint32_t i = 0; i < kSessionFrames; ++i)
    {
        const auto t = static_cast<double> (i) / kSampleRate;
        input.left[i] = static_cast<float> (0.3 * std::sin (2.0 * M_PI * 220.0 * t)) + spread (noise);
        input.right[i] = static_cast<float> (0.3 * std::sin (2.0 * M_PI * 331.0 * t)) + spread (noise);
    }
    return input;
}

const Stereo& sessionInput()
{
    static const Stereo input = makeInput();
    return input;
}

/** A playing 4/4 transport at this block's first frame, the song starting at frame 0. */
clap_event_transport transportAt (std::uint32_t blockStart, double tempo)
{
    clap_event_transport transport {};
    transport.header = { sizeof (clap_event_transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                      | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = tempo;
    transport.tsig_num = 4;
    transport.tsig_denom = 4;
    const auto seconds = static_cast<double> (blockStart) / kSampleRate;
    transport.song_pos_beats = std::llround (seconds * tempo / 60.0 * static_cast<double> (CLAP_BEATTIME_FACTOR));
    transport.song_pos_seconds = std::llround (seconds * static_cast<double> (CLAP_SECTIME_FACTOR));
    const auto bar = transport.song_pos_beats / (4 * CLAP_BEATTIME_FACTOR);
    transport.bar_start = bar * 4 * CLAP_BEATTIME_FACTOR;
    transport.bar_number = static_cast<std::int32_t> (bar);
    return transport;
}

struct Rendering
{
    Stereo output;
    bool historyEmpty = true;
};

/** The session through a wrapped looper in blocks of this size; with a
    tempo, on a playing transport and quantising to bars.
*/
Rendering render (std::uint32_t blockSize, std::optional<double> tempo)
{
    TestHost host;
    host.offersThreadCheck = false;
    auto owned = std::make_unique<LooperAudioProcessor>();
    auto* processor = owned.get();
    const auto* plugin = (new ClapProcessorWrapper (&host.host, std::move (owned)))->clapPlugin();
    plugin->init (plugin);
    if (tempo.has_value())
        processor->settings.setQuantise (LooperSettings::Quantise::bar);
    plugin->activate (plugin, kSampleRate, 1, kMaxBlockSize);
    plugin->start_processing (plugin);

    const auto& input = sessionInput();
    Rendering rendering;
    rendering.output = { std::vector<float> (kSessionFrames), std::vector<float> (kSessionFrames) };

    const auto session = makeSession();
    auto next = session.begin();
    std::vector<SessionEvent> blockEvents;
    std::vector<const clap_event_header*> headers;
    const clap_input_events in { &headers,
                                 [] (const clap_input_events* l) { return static_cast<std::uint32_t> (static_cast<const std::vector<const clap_event_header*>*> (l->ctx)->size()); },
                                 [] (const clap_input_events* l, std::uint32_t i) { return (*static_cast<const std::vector<const clap_event_header*>*> (l->ctx))[i]; } };
    const clap_output_events out { nullptr, [] (const clap_output_events*, const clap_event_header*) { return true; } };

    for (std::uint32_t start = 0; start < kSessionFrames; start += blockSize)
    {
        const auto frames = std::min (blockSize, kSessionFrames - start);

        blockEvents.clear();
        for (; next != session.end() && next->header.time < start + frames; ++next)
        {
            blockEvents.push_back (*next);
            blockEvents.back().header.time -= start;
        }
        headers.clear();
        for (const auto& event : blockEvents)
            headers.push_back (&event.header);

        std::array<float*, 2> inputs { const_cast<float*> (input.left.data() + start), const_cast<float*> (input.right.data() + start) };
        std::array<float*, 2> outputs { rendering.output.left.data() + start, rendering.output.right.data() + start };
        clap_audio_buffer inBuffer { inputs.data(), nullptr, 2, 0, 0 };
        clap_audio_buffer outBuffer { outputs.data(), nullptr, 2, 0, 0 };
        const auto transport = tempo.has_value() ? transportAt (start, *tempo) : clap_event_transport {};

        const clap_process context { -1, frames, tempo.has_value() ? &transport : nullptr, &inBuffer, &outBuffer, 1, 1, &in, &out };
        plugin->process (plugin, &context);
    }

    rendering.historyEmpty = processor->leftEngine.historyEmpty;
    plugin->destroy (plugin);
    return rendering;
}

/** The first frame whose bits differ, or -1; both are a session long. */
std::ptrdiff_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return static_cast<std::ptrdiff_t> (i);
    return -1;
}

/** Whether the output is the dry input over frames [from, to). */
bool isDry (const Rendering& rendering, std::uint32_t from, std::uint32_t to)
{
    const auto& input = sessionInput();
    return std::equal (input.left.begin() + from, input.left.begin() + to, rendering.output.left.begin() + from);
}

/** Renders the session at each block size, expects them all alike and
    returns the first.
*/
Rendering expectTheSameAtEveryBlockSize (std::optional<double> tempo)
{
    const auto reference = render (kBlockSizes[0], tempo);

    // The loop was recorded and plays: the output is not the dry input.
    EXPECT_FALSE (reference.historyEmpty);
    EXPECT_FALSE (isDry (reference, kLoopPlayingFrom, kLoopPlayingTo));

    for (std::size_t s = 1; s < kBlockSizes.size(); ++s)
    {
        const auto rendering = render (kBlockSizes[s], tempo);
        for (const auto& [name, channel] : { std::pair { "left", &Stereo::left }, std::pair { "right", &Stereo::right } })
        {
            const auto& expected = reference.output.*channel;
            const auto& actual = rendering.output.*channel;
            const auto at = firstDifference (expected, actual);
            EXPECT_EQ (at, -1) << name << " channel, blocks of " << kBlockSizes[s] << " against blocks of " << kBlockSizes[0]
                               << ": " << (at >= 0 ? actual[static_cast<std::size_t> (at)] : 0.0f) << " instead of "
                               << (at >= 0 ? expected[static_cast<std::size_t> (at)] : 0.0f) << " at frame " << at;
        }
        EXPECT_EQ (rendering.historyEmpty, reference.historyEmpty) << "blocks of " << kBlockSizes[s];
    }
    return reference;
}
} // namespace

// Splitting at every event makes the block size a host's business only: a
// wrapper that applied a block's events at its start would lose the 30-frame
// REC press at the larger sizes and move every other press to a block line.
TEST (BlockSizeIndependence, SessionRendersBitIdenticallyAtEveryBlockSize)
{
    const auto reference = expectTheSameAtEveryBlockSize (std::nullopt);
    EXPECT_FALSE (isDry (reference, kAfterStopPressFrom, kAfterStopPressTo)) << "the loop plays from the second REC press";
}

// The transport's positions are rounded to CLAP's fixed point per block, so
// a line may move by a few millionths of a sample between block sizes; no bar
// line at this tempo falls that close to half a sample, so none changes sample.
TEST (BlockSizeIndependence, BarQuantisedSessionOnAPlayingTransportRendersBitIdenticallyAtEveryBlockSize)
{
    const auto reference = expectTheSameAtEveryBlockSize (123.45);
    EXPECT_TRUE (isDry (reference, kAfterStopPressFrom, kAfterStopPressTo)) << "the second REC press waits for the bar line";
}
