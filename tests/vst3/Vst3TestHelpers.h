#pragma once

#include "BundleTestHost.h"
#include "ClapHostedPlugin.h"
#include "HostTransport.h"
#include "LooperAudioProcessor.h"
#include "Vst3TestHost.h"

#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/** Sessions of parameter changes and notes rendered through the VST3
    plug-in, the processor itself and the CLAP bundle, and compared.
*/
namespace vst3_testing
{
constexpr double kSampleRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

using Stereo = std::array<std::vector<float>, 2>;

/** A parameter's normalised value, or a note turned on or off, at a frame of the session. */
struct Action
{
    std::uint32_t frame = 0;
    int parameter = -1; ///< LooperAudioProcessor::ParameterIndex, or -1 for a note
    double value = 0.0;
    int note = -1;
    bool on = false;

    bool isParameter() const noexcept { return parameter >= 0; }
};

inline Action parameterAt (std::uint32_t frame, LooperAudioProcessor::ParameterIndex parameter, double value)
{
    return { frame, parameter, value, -1, false };
}

inline Action noteAt (std::uint32_t frame, int note, bool on)
{
    return { frame, -1, 0.0, note, on };
}

/** A press at one frame and the release at another, by parameter. */
inline void addPress (std::vector<Action>& session, LooperAudioProcessor::ParameterIndex parameter, std::uint32_t down, std::uint32_t up)
{
    session.push_back (parameterAt (down, parameter, 1.0));
    session.push_back (parameterAt (up, parameter, 0.0));
}

/** A press at one frame and the release at another, by note. */
inline void addTap (std::vector<Action>& session, int note, std::uint32_t down, std::uint32_t up)
{
    session.push_back (noteAt (down, note, true));
    session.push_back (noteAt (up, note, false));
}

inline void sortByFrame (std::vector<Action>& session)
{
    std::stable_sort (session.begin(), session.end(), [] (const Action& a, const Action& b) { return a.frame < b.frame; });
}

/** A sine of 440 Hz on the left and 660 Hz on the right, by the frame counted from the session's start. */
inline Stereo sineInput (std::uint32_t frames, std::uint32_t firstFrame = 0)
{
    Stereo input { std::vector<float> (frames), std::vector<float> (frames) };
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const auto t = static_cast<double> (firstFrame + i) / kSampleRate;
        input[0][i] = static_cast<float> (0.5 * std::sin (2.0 * kPi * 440.0 * t));
        input[1][i] = static_cast<float> (0.5 * std::sin (2.0 * kPi * 660.0 * t));
    }
    return input;
}

inline Stereo silence (std::uint32_t frames)
{
    return { std::vector<float> (frames), std::vector<float> (frames) };
}

inline std::uint32_t lengthOf (const Stereo& audio)
{
    return static_cast<std::uint32_t> (audio[0].size());
}

enum class Buffers
{
    separate,
    inPlace
};

/** The CLAP transport at a frame as a VST3 host's process context, its
    positions the same numbers as the CLAP wrapper reads from it.
*/
inline Steinberg::Vst::ProcessContext processContextAt (const HostTransport& transport, std::uint64_t frame)
{
    using Steinberg::Vst::ProcessContext;
    const auto clap = transport.at (frame);
    const auto beats = [] (clap_beattime value) { return static_cast<double> (value) / static_cast<double> (CLAP_BEATTIME_FACTOR); };

    ProcessContext context {};
    context.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid | ProcessContext::kProjectTimeMusicValid
                    | ProcessContext::kBarPositionValid | ((clap.flags & CLAP_TRANSPORT_IS_PLAYING) != 0 ? static_cast<Steinberg::uint32> (ProcessContext::kPlaying) : 0u);
    context.sampleRate = transport.sampleRate;
    context.projectTimeSamples = static_cast<Steinberg::int64> (static_cast<double> (clap.song_pos_seconds) / CLAP_SECTIME_FACTOR * transport.sampleRate);
    context.projectTimeMusic = beats (clap.song_pos_beats);
    context.barPositionMusic = beats (clap.bar_start);
    context.tempo = clap.tempo;
    context.timeSigNumerator = clap.tsig_num;
    context.timeSigDenominator = clap.tsig_denom;
    return context;
}

/** The input through a started VST3 host in blocks of blockSize, with the
    session's actions at their frames of the blocks, and the transport when
    one is given.
*/
inline Stereo renderVst3 (Vst3TestHost& host, const Stereo& input, const std::vector<Action>& session, std::uint32_t blockSize,
                          Buffers buffers = Buffers::separate, const HostTransport* transport = nullptr)
{
    const auto parameters = host.parameters();
    const auto total = lengthOf (input);
    auto scratch = input;
    auto output = silence (total);
    auto next = session.begin();

    for (std::uint32_t start = 0; start < total; start += blockSize)
    {
        const auto frames = std::min (blockSize, total - start);
        for (; next != session.end() && next->frame < start + frames; ++next)
        {
            const auto offset = static_cast<int> (next->frame - start);
            if (next->isParameter())
                host.parameterChanges.add (parameters[static_cast<std::size_t> (next->parameter)].id, offset, next->value);
            else
                host.events.addNote (next->on, next->note, offset);
        }

        std::array<float*, 2> in { scratch[0].data() + start, scratch[1].data() + start };
        std::array<float*, 2> out { output[0].data() + start, output[1].data() + start };
        Steinberg::Vst::ProcessContext context {};
        if (transport != nullptr)
            context = processContextAt (*transport, start);
        host.processContext = transport != nullptr ? &context : nullptr;
        EXPECT_EQ (host.process (in.data(), buffers == Buffers::inPlace ? in.data() : out.data(), static_cast<int> (frames)), Steinberg::kResultOk);
    }
    host.processContext = nullptr;
    return buffers == Buffers::inPlace ? scratch : output;
}

/** The input through the processor itself in blocks of blockSize, each
    split at the session's parameter changes so that every change acts at its
    own frame, as it would from a host that gives them sample by sample.
*/
inline Stereo renderProcessor (LooperAudioProcessor& processor, const Stereo& input, const std::vector<Action>& session, std::uint32_t blockSize)
{
    const auto total = lengthOf (input);
    auto output = input;
    std::size_t next = 0;
    juce::MidiBuffer midi;

    for (std::uint32_t start = 0; start < total; start += blockSize)
    {
        const auto end = std::min (start + blockSize, total);
        for (auto position = start; position < end;)
        {
            auto subEnd = end;
            for (auto a = next; a < session.size() && session[a].frame < end; ++a)
                if (session[a].isParameter() && session[a].frame > position)
                {
                    subEnd = session[a].frame;
                    break;
                }

            midi.clear();
            for (; next < session.size() && session[next].frame < subEnd; ++next)
            {
                const auto& action = session[next];
                if (action.isParameter())
                    processor.getParameters()[action.parameter]->setValueNotifyingHost (static_cast<float> (action.value));
                else if (action.on)
                    midi.addEvent (juce::MidiMessage::noteOn (1, action.note, static_cast<juce::uint8> (127)), static_cast<int> (action.frame - position));
                else
                    midi.addEvent (juce::MidiMessage::noteOff (1, action.note, static_cast<juce::uint8> (127)), static_cast<int> (action.frame - position));
            }

            std::array<float*, 2> channels { output[0].data() + position, output[1].data() + position };
            juce::AudioBuffer<float> buffer (channels.data(), 2, static_cast<int> (subEnd - position));
            processor.processBlock (buffer, midi);
            position = subEnd;
        }
    }
    return output;
}

/** A processor prepared as a host prepares it for blocks of up to maxBlockSize. */
inline void prepare (LooperAudioProcessor& processor, int maxBlockSize)
{
    processor.setRateAndBufferSizeDetails (kSampleRate, maxBlockSize);
    processor.prepareToPlay (kSampleRate, maxBlockSize);
}

/** A session's action as a CLAP event at a frame of its block. */
inline ClapHostedPlugin::Event clapEventOf (const Action& action, std::uint32_t time)
{
    ClapHostedPlugin::Event event {};
    if (action.isParameter())
    {
        auto& value = event.paramValue;
        value.header = { sizeof (clap_event_param_value), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        value.param_id = idOf (LooperAudioProcessor::parameterIds[static_cast<std::size_t> (action.parameter)]);
        value.note_id = -1;
        value.port_index = value.channel = value.key = -1;
        value.value = action.value;
    }
    else
    {
        auto& note = event.note;
        note.header = { sizeof (clap_event_note), time, CLAP_CORE_EVENT_SPACE_ID, static_cast<std::uint16_t> (action.on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0 };
        note.note_id = -1;
        note.port_index = 0;
        note.channel = 0;
        note.key = static_cast<std::int16_t> (action.note);
        note.velocity = 1.0;
    }
    return event;
}

/** The input through a started CLAP plug-in in blocks of blockSize, with the
    session's actions at their frames of the blocks, and the transport when
    one is given.
*/
inline Stereo renderClap (ClapHostedPlugin& plugin, const Stereo& input, const std::vector<Action>& session, std::uint32_t blockSize,
                          const HostTransport* transport = nullptr)
{
    const auto total = lengthOf (input);
    auto output = silence (total);
    auto next = session.begin();
    std::vector<ClapHostedPlugin::Event> events;

    for (std::uint32_t start = 0; start < total; start += blockSize)
    {
        const auto frames = std::min (blockSize, total - start);
        events.clear();
        for (; next != session.end() && next->frame < start + frames; ++next)
            events.push_back (clapEventOf (*next, next->frame - start));

        std::array<float*, 2> in { const_cast<float*> (input[0].data() + start), const_cast<float*> (input[1].data() + start) };
        std::array<float*, 2> out { output[0].data() + start, output[1].data() + start };
        const auto clapTransport = transport != nullptr ? transport->at (start) : clap_event_transport {};
        EXPECT_EQ (plugin.process (in.data(), 2, out.data(), 2, frames, events, transport != nullptr ? &clapTransport : nullptr), CLAP_PROCESS_CONTINUE);
    }
    return output;
}

/** The first frame whose bits differ, or -1; both are as long. */
inline std::ptrdiff_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return static_cast<std::ptrdiff_t> (i);
    return -1;
}

/** Expects both renders to be the same bit for bit, and says where they part. */
inline void expectSameAudio (const Stereo& expected, const Stereo& actual, const std::string& what)
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        const auto at = firstDifference (expected[c], actual[c]);
        const auto i = static_cast<std::size_t> (std::max<std::ptrdiff_t> (at, 0));
        EXPECT_EQ (at, -1) << what << ", channel " << c << ": " << (i < actual[c].size() ? actual[c][i] : 0.0f) << " instead of "
                           << (i < expected[c].size() ? expected[c][i] : 0.0f) << " at frame " << at;
    }
}

/** Whether any frame in [from, to) of the left channel differs from the input's. */
inline bool differsFrom (const Stereo& audio, const Stereo& input, std::uint32_t from, std::uint32_t to)
{
    return ! std::equal (audio[0].begin() + from, audio[0].begin() + to, input[0].begin() + from);
}
} // namespace vst3_testing
