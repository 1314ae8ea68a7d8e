/*
 * Tests the CLAP entry point and ClapProcessorWrapper by driving a wrapper directly through its
 * clap_plugin function table. ProbeProcessor records every processBlock call as a Block, and also
 * records prepare rates and release counts, so each test can inspect exactly what the wrapper
 * handed it. WrappedProbe holds a TestHost and creates a wrapped probe, takes it through init,
 * activate and start_processing in that order, and turns vectors of event headers into one
 * clap_process call. noteOn and paramValue build the core events those calls carry, and the later
 * tests use LooperAudioProcessor for its real parameter ids and editor-style changes.
 */
#include "ClapProcessorWrapper.h"
#include "../StubAudioProcessor.h"
#include "ClapCapabilities.h"
#include "ClapEntryPoint.h"
#include "LooperAudioProcessor.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <unistd.h>
#include <vector>

namespace
{
/** A processor that records what the wrapper hands it. */
class ProbeProcessor : public StubAudioProcessor
{
public:
    // Defaults to one stereo input bus and one stereo output bus; a count of 0 leaves that side
    // without a bus, which the no-output case relies on.
    ProbeProcessor (int inputs = 2, int outputs = 2)
        : StubAudioProcessor (makeBuses (inputs, outputs))
    {
        // The probe's only parameter, default 0.5; tests address it through parameterIdFor
        // ("gain"), and the split test expects 0.5 in any stretch that no event has changed.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 0 }, "Gain", 0.0f, 1.0f, 0.5f));
    }

    // canonicalChannelSet maps a channel count to its usual layout, for example 2 to stereo; each
    // bus is added enabled.
    static BusesProperties makeBuses (int inputs, int outputs)
    {
        BusesProperties buses;
        if (inputs > 0)
            buses = buses.withInput ("In", juce::AudioChannelSet::canonicalChannelSet (inputs), true);
        if (outputs > 0)
            buses = buses.withOutput ("Out", juce::AudioChannelSet::canonicalChannelSet (outputs), true);
        return buses;
    }

    // One processBlock call as the probe saw it.
    struct Block
    {
        // The buffer's write pointers, compared with host buffer addresses to tell in-place use
        // from copying and to find where a sub-block starts.
        std::vector<float*> channels;
        // The samples as they stood on entry, copied so that later writes to the same memory don't
        // change what was recorded.
        std::vector<std::vector<float>> samples;
        // Each MIDI message with its sample offset inside this block, not inside the host's whole
        // process call.
        std::vector<std::pair<int, juce::MidiMessage>> midi;
        // The gain read at the block's start, so a parameter event must already be applied by the
        // sub-block it begins.
        float gainDuringBlock;
        // Empty when there is no play head or it reports no position, as when a call carries no
        // transport.
        juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    };

    // Keeps every rate so that a reactivation shows up as a second prepare.
    void prepareToPlay (double rate, int) override { preparedRates.push_back (rate); }
    // Counted to show that deactivate does not release.
    void releaseResources() override { ++releases; }
    // Records and writes no audio, so any change to the output buffers comes from the wrapper.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiIn) override
    {
        Block block;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            block.channels.push_back (buffer.getWritePointer (c));
            block.samples.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
        }
        // Iterates the MidiBuffer in order, keeping the sample position the wrapper assigned to
        // each message.
        for (const auto metadata : midiIn)
            block.midi.emplace_back (metadata.samplePosition, metadata.getMessage());
        block.gainDuringBlock = gain->get();
        block.position = getPlayHead() != nullptr ? getPlayHead()->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo> {};
        blocks.push_back (std::move (block));
    }
    // Declares MIDI input, giving the note tests a processor that takes MIDI.
    bool acceptsMidi() const override { return true; }

    // Non-owning; once added, the parameter belongs to the processor.
    juce::AudioParameterFloat* gain;
    std::vector<Block> blocks;
    std::vector<double> preparedRates;
    int releases = 0;
};

/** A wrapped probe, initialised, activated and processing. */
struct WrappedProbe
{
    // Each step is one CLAP requires before the next: init, then activate at 48 kHz with 1 to 512
    // frames, then start_processing, so process may be called at once.
    explicit WrappedProbe (int inputs = 2, int outputs = 2)
    {
        // The raw pointer is kept before ownership moves into the wrapper, so tests can read the
        // probe's records.
        auto owned = std::make_unique<ProbeProcessor> (inputs, outputs);
        probe = owned.get();
        // The wrapper is created with new and handed out only as its clap_plugin; the destructor's
        // destroy call is what ends it.
        plugin = (new ClapProcessorWrapper (&host.host, std::move (owned)))->clapPlugin();
        host.offersThreadCheck = false;
        plugin->init (plugin);
        plugin->activate (plugin, 48000.0, 1, 512);
        plugin->start_processing (plugin);
    }

    // Destroys without stop_processing or deactivate, in whatever state the test left the plug-in.
    ~WrappedProbe() { plugin->destroy (plugin); }

    /** One process call on these buffers with these events. */
    clap_process_status process (std::uint32_t frames, std::vector<float*> inputs, std::vector<float*> outputs,
                                 const std::vector<const clap_event_header*>& events, const clap_event_transport* transport = nullptr)
    {
        // One port per side holding the channel pointers as given, with latency and constant mask
        // both 0.
        clap_audio_buffer in { inputs.data(), nullptr, static_cast<std::uint32_t> (inputs.size()), 0, 0 };
        clap_audio_buffer out { outputs.data(), nullptr, static_cast<std::uint32_t> (outputs.size()), 0, 0 };
        // The input list reads straight from the caller's vector of headers; ctx is cast back to
        // that vector in both size and get.
        const clap_input_events list { const_cast<std::vector<const clap_event_header*>*> (&events),
                                       [] (const clap_input_events* l) { return static_cast<std::uint32_t> (static_cast<const std::vector<const clap_event_header*>*> (l->ctx)->size()); },
                                       [] (const clap_input_events* l, std::uint32_t i) { return (*static_cast<const std::vector<const clap_event_header*>*> (l->ctx))[i]; } };
        // Every event the plug-in pushes is copied as a clap_event_param_value into outputEvents,
        // and the push always reports success.
        const clap_output_events outList { &outputEvents, [] (const clap_output_events* l, const clap_event_header* e) {
                                              static_cast<std::vector<clap_event_param_value>*> (l->ctx)->push_back (*reinterpret_cast<const clap_event_param_value*> (e));
                                              return true;
                                          } };
        // A steady time of -1 tells the plug-in there is none; an empty vector means no port at
        // all, with a null pointer and a count of 0.
        clap_process context { -1, frames, transport, inputs.empty() ? nullptr : &in, outputs.empty() ? nullptr : &out,
                               inputs.empty() ? 0u : 1u, outputs.empty() ? 0u : 1u, &list, &outList };
        return plugin->process (plugin, &context);
    }

    TestHost host;
    ProbeProcessor* probe;
    const clap_plugin* plugin;
    std::vector<clap_event_param_value> outputEvents;
};

// Builds a core note-on with no note id; a channel of -1 is the CLAP wildcard, which the
// conversion test expects on MIDI channel 1.
clap_event_note noteOn (std::uint32_t time, int key, double velocity, int channel = -1)
{
    clap_event_note note {};
    note.header = { sizeof (clap_event_note), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0 };
    note.note_id = -1;
    note.channel = static_cast<std::int16_t> (channel);
    note.key = static_cast<std::int16_t> (key);
    note.velocity = velocity;
    return note;
}

// Builds a core param-value event aimed at every note, port, channel and key, all set to -1.
clap_event_param_value paramValue (std::uint32_t time, clap_id id, double value)
{
    clap_event_param_value event {};
    event.header = { sizeof (clap_event_param_value), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    event.note_id = -1;
    event.port_index = event.channel = event.key = -1;
    event.value = value;
    return event;
}
} // namespace

TEST (ClapEntryPoint, AnswersOnlyItsFactoryAndItsPlugin)
{
    EXPECT_TRUE (ClapEntryPoint::clap_init ("/anywhere"));
    EXPECT_EQ (ClapEntryPoint::clap_get_factory ("clap.plugin-factory"), &ClapEntryPoint::plugin_factory);
    // Near misses must fail: a trailing space, a different id, the empty string and another
    // factory's id.
    for (const char* id : { "clap.plugin-factory ", "clap.plugin", "", "clap.preset-discovery-factory/2" })
        EXPECT_EQ (ClapEntryPoint::clap_get_factory (id), nullptr) << id;

    const auto* factory = &ClapEntryPoint::plugin_factory;
    EXPECT_EQ (factory->get_plugin_count (factory), 1u);
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 0), &ClapProcessorWrapper::desc);
    // Index 7 is past the count of 1, yet it still returns the one descriptor.
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 7), &ClapProcessorWrapper::desc);

    TestHost host;
    {
        // The refusal of a wrong id is announced on standard error; standard
        // output, which scanners speak on, stays clean.
        const auto capture = [] (int descriptor, auto&& call) {
            // Flushing before the swap sends anything already buffered to the real stream, not
            // into the capture.
            std::fflush (stdout);
            std::fflush (stderr);
            auto* captured = std::tmpfile();
            // dup keeps the original descriptor so that dup2 can restore it once the call returns.
            const int saved = dup (descriptor);
            dup2 (fileno (captured), descriptor);
            call();
            // Flushing again while still redirected makes the call's buffered output reach the
            // temporary file.
            std::fflush (stdout);
            std::fflush (stderr);
            dup2 (saved, descriptor);
            close (saved);

            std::string written;
            // Reads the temporary file back from its start, one character at a time until EOF.
            std::rewind (captured);
            for (int c; (c = std::fgetc (captured)) != EOF;)
                written += static_cast<char> (c);
            std::fclose (captured);
            return written;
        };

        std::string onStandardOutput;
        // Standard error is captured around the standard-output capture, so a message to either
        // stream is caught and the two are kept apart.
        const auto written = capture (STDERR_FILENO, [&] {
            onStandardOutput = capture (STDOUT_FILENO, [&] { EXPECT_EQ (factory->create_plugin (factory, &host.host, "com.example.other"), nullptr); });
        });
        EXPECT_EQ (onStandardOutput, "");
        EXPECT_EQ (written, "Warning: CLAP asked for plugin_id 'com.example.other' and this plug-in's ID is 'com.ravelwick.looper'\n");
    }

    // Two creations for the same id must give two instances with their own plugin_data.
    const auto* first = factory->create_plugin (factory, &host.host, ClapProcessorWrapper::desc.id);
    const auto* second = factory->create_plugin (factory, &host.host, ClapProcessorWrapper::desc.id);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first->plugin_data, second->plugin_data);
    EXPECT_EQ (first->desc, &ClapProcessorWrapper::desc);

    // In this test binary building_clap is false and clapHostStatic is null, while the version
    // fields are pinned to 1.2.7.
    EXPECT_FALSE (clap_capabilities::clap_properties::building_clap);
    EXPECT_EQ (clap_capabilities::audio_processor_capabilities::clapHostStatic, nullptr);
    EXPECT_EQ (clap_capabilities::clap_properties::clap_version_major, 1u);
    EXPECT_EQ (clap_capabilities::clap_properties::clap_version_minor, 2u);
    EXPECT_EQ (clap_capabilities::clap_properties::clap_version_revision, 7u);

    // Each instance is destroyed once, through its own function table.
    first->destroy (first);
    second->destroy (second);
}

TEST (ClapProcessorWrapper, HashesParameterIdsStably)
{
    // The record id is pinned here, and the editor-change test expects the same number on the
    // wire; the empty id must hash to 0.
    EXPECT_EQ (ClapProcessorWrapper::parameterIdFor ("record"), 3360058449u);
    EXPECT_EQ (ClapProcessorWrapper::parameterIdFor (""), 0u);

    // Every LooperAudioProcessor parameter id is hashed, so a set smaller than the list means two
    // ids collided.
    std::set<clap_id> ids;
    for (const auto* id : LooperAudioProcessor::parameterIds)
        ids.insert (ClapProcessorWrapper::parameterIdFor (id));
    EXPECT_EQ (ids.size(), LooperAudioProcessor::parameterIds.size()) << "no two parameters share an id";
}

// Gain changes at 10 and 20 and a transport move at 40 split the 64 frames into blocks of 10, 10,
// 20 and 24; the note at 20 does not split by itself.
TEST (ClapProcessorWrapper, SplitsTheBlockWhereAParameterOrTheTransportChangesAndKeepsLaterEvents)
{
    WrappedProbe wrapped;
    std::vector<float> left (64, 0.25f), right (64, -0.25f);
    const auto gainId = ClapProcessorWrapper::parameterIdFor ("gain");

    // The starting transport: 120 BPM and playing, at beat 0 and second 0.
    clap_event_transport transport {};
    transport.header = { sizeof (clap_event_transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 120.0;
    // A second transport event at frame 40 jumps to beat 8 and second 4, and blocks from there on
    // must report the jump, not a position carried on from the tempo.
    auto moved = transport;
    moved.header.time = 40;
    moved.song_pos_beats = 8 * CLAP_BEATTIME_FACTOR;
    moved.song_pos_seconds = 4 * CLAP_SECTIME_FACTOR;

    // The note at 70 and the value at 100 fall beyond the 64 frames: the note must wait for the
    // next call, and the value is applied once this block is done.
    const auto early = paramValue (10, gainId, 0.75);
    const auto inside = noteOn (20, 61, 1.0);
    const auto again = paramValue (20, gainId, 0.5);
    const auto after = noteOn (70, 60, 1.0);
    const auto late = paramValue (100, gainId, 0.25);
    wrapped.process (64, { left.data(), right.data() }, { left.data(), right.data() },
                     { &early.header, &inside.header, &again.header, &moved.header, &after.header, &late.header }, &transport);

    const auto& blocks = wrapped.probe->blocks;
    ASSERT_EQ (blocks.size(), 4u) << "split at 10, 20 and 40";
    // Beats at a block's start follow the tempo: at 120 BPM and 48 kHz one beat is 24000 frames,
    // so frame 10 is 10/24000 beats and frame 20 is 20/24000, while the last block takes beat 8
    // from the moved transport.
    const struct
    {
        std::size_t start, length;
        float gain;
        double beats;
    } expected[] = { { 0, 10, 0.5f, 0.0 }, { 10, 10, 0.75f, 10.0 / 24000.0 }, { 20, 20, 0.5f, 20.0 / 24000.0 }, { 40, 24, 0.5f, 8.0 } };
    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        // Each sub-block points into the host's buffer at its start frame, so the split happens
        // without copying.
        EXPECT_EQ (blocks[b].channels[0], left.data() + expected[b].start) << b;
        EXPECT_EQ (blocks[b].samples[0].size(), expected[b].length) << b;
        EXPECT_FLOAT_EQ (blocks[b].gainDuringBlock, expected[b].gain) << b;
        ASSERT_TRUE (blocks[b].position.hasValue());
        EXPECT_NEAR (*blocks[b].position->getPpqPosition(), expected[b].beats, 1.0e-9) << "the transport at the block's first frame: " << b;
    }
    EXPECT_NEAR (*blocks[3].position->getTimeInSeconds(), 4.0, 1.0e-9);

    // The note at 20 shares its frame with a split, so it belongs to the block that starts there,
    // at offset 0.
    ASSERT_EQ (blocks[2].midi.size(), 1u) << "the note at 20 lands after the split at 20";
    EXPECT_EQ (blocks[2].midi[0].first, 0);
    EXPECT_FLOAT_EQ (wrapped.probe->gain->get(), 0.25f) << "the later event applied after the block";

    // A call with no events still delivers the held-over note, now at 70 - 64 = 6.
    wrapped.process (64, { left.data(), right.data() }, { left.data(), right.data() }, {});
    ASSERT_EQ (blocks[4].midi.size(), 1u);
    EXPECT_EQ (blocks[4].midi[0].first, 6) << "70 - 64";
    EXPECT_TRUE (blocks[4].midi[0].second.isNoteOn());
}

// Expected mapping: the CLAP channel goes to a 1-based MIDI channel, with -1 treated like 0 and 40
// capped at 16. The key keeps 7 bits, so 200 becomes 72. The velocity is scaled by 127 and held
// within 1..127, so 0.5 gives 64 and 0.003, about 0.4, gives 1.
TEST (ClapProcessorWrapper, ConvertsNotesToMidi)
{
    const struct
    {
        int channel;
        int key;
        double velocity;
        int midiChannel;
        int midiVelocity;
    } cases[] = {
        { -1, 60, 1.0, 1, 127 },
        { 0, 60, 0.5, 1, 64 },
        { 40, 200, 2.0, 16, 127 },
        { 15, 67, 0.0, 16, 1 }, // a CLAP note-on stays a note-on: MIDI velocity 0 would be a note-off
        { 3, 61, 0.003, 4, 1 },
    };

    for (const auto& c : cases)
    {
        // A fresh probe per case, so each case's single note is the first block's only MIDI.
        WrappedProbe wrapped;
        std::vector<float> left (16), right (16);
        const auto note = noteOn (3, c.key, c.velocity, c.channel);
        wrapped.process (16, { left.data(), right.data() }, { left.data(), right.data() }, { &note.header });

        ASSERT_EQ (wrapped.probe->blocks[0].midi.size(), 1u);
        const auto& message = wrapped.probe->blocks[0].midi[0].second;
        EXPECT_EQ (wrapped.probe->blocks[0].midi[0].first, 3);
        EXPECT_EQ (message.getChannel(), c.midiChannel) << c.channel;
        EXPECT_EQ (message.getNoteNumber(), c.key & 127);
        EXPECT_EQ (message.getVelocity(), c.midiVelocity) << c.velocity;
        EXPECT_TRUE (message.isNoteOn()) << c.velocity;
    }
}

// With 0 frames the call returns CONTINUE and processBlock is not called. The value takes effect
// at once, while the note at 5 is held and lands at 5 in the next block, with nothing subtracted
// because no frames passed.
TEST (ClapProcessorWrapper, ZeroFrameBlockConvertsEveryEventForTheNextBlock)
{
    WrappedProbe wrapped;
    std::vector<float> left (32), right (32);
    const auto note = noteOn (5, 61, 1.0);
    const auto value = paramValue (9, ClapProcessorWrapper::parameterIdFor ("gain"), 1.0);

    EXPECT_EQ (wrapped.process (0, { left.data(), right.data() }, { left.data(), right.data() }, { &note.header, &value.header }), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (wrapped.probe->blocks.empty());
    EXPECT_FLOAT_EQ (wrapped.probe->gain->get(), 1.0f);

    wrapped.process (32, { left.data(), right.data() }, { left.data(), right.data() }, {});
    ASSERT_EQ (wrapped.probe->blocks[0].midi.size(), 1u);
    EXPECT_EQ (wrapped.probe->blocks[0].midi[0].first, 5);
}

TEST (ClapProcessorWrapper, GathersChannelsInPlaceOrCopied)
{
    std::vector<float> inLeft (8, 0.5f), inRight (8, -0.5f), outLeft (8, 0.0f), outRight (8, 0.0f);

    WrappedProbe separate;
    // Separate buffers: the processor works on the output pointers, and the input was copied into
    // them first.
    separate.process (8, { inLeft.data(), inRight.data() }, { outLeft.data(), outRight.data() }, {});
    const auto& block = separate.probe->blocks[0];
    EXPECT_EQ (block.channels, (std::vector<float*> { outLeft.data(), outRight.data() }));
    EXPECT_EQ (block.samples[0][7], 0.5f) << "the output buffers already hold the input";
    EXPECT_EQ (block.samples[1][0], -0.5f);

    WrappedProbe inPlace;
    // In place: the host's own pointers are handed on unchanged.
    inPlace.process (8, { inLeft.data(), inRight.data() }, { inLeft.data(), inRight.data() }, {});
    EXPECT_EQ (inPlace.probe->blocks[0].channels, (std::vector<float*> { inLeft.data(), inRight.data() }));

    // A host that gives fewer input channels than outputs: the rest are silent,
    // not whatever the host left in them.
    std::vector<float> stale (8, 0.75f);
    WrappedProbe shortInput;
    // The second output channel has no input, so the 0.75 the host left there must reach the
    // processor as zeros.
    shortInput.process (8, { inLeft.data() }, { outLeft.data(), stale.data() }, {});
    EXPECT_EQ (shortInput.probe->blocks[0].samples[1], std::vector<float> (8, 0.0f));
    EXPECT_EQ (shortInput.probe->blocks[0].samples[0][3], 0.5f);

    // Fewer outputs than inputs: the processor, which works in place, gets a
    // copy of the input that has no output, as the host's input is read-only.
    WrappedProbe shortOutput;
    // The second input has no output to work in, so it gets a buffer other than the host's,
    // holding the input's samples.
    shortOutput.process (8, { inLeft.data(), inRight.data() }, { outLeft.data() }, {});
    EXPECT_EQ (shortOutput.probe->blocks[0].channels[0], outLeft.data());
    EXPECT_NE (shortOutput.probe->blocks[0].channels[1], inRight.data());
    EXPECT_EQ (shortOutput.probe->blocks[0].samples[1], inRight);

    // Without output channels of its own, a processor writes none.
    WrappedProbe noOutput (2, 0);
    // With no output bus the input pointers themselves are passed on.
    noOutput.process (8, { inLeft.data(), inRight.data() }, {}, {});
    EXPECT_EQ (noOutput.probe->blocks[0].channels, (std::vector<float*> { inLeft.data(), inRight.data() }));
}

// A suspended processor is not called at all, and the in-place buffers, which held 0.5, come back
// zeroed.
TEST (ClapProcessorWrapper, SuspendedProcessorLeavesSilence)
{
    WrappedProbe wrapped;
    std::vector<float> left (8, 0.5f), right (8, 0.5f);
    wrapped.probe->suspendProcessing (true);
    wrapped.process (8, { left.data(), right.data() }, { left.data(), right.data() }, {});
    EXPECT_TRUE (wrapped.probe->blocks.empty());
    EXPECT_EQ (left, std::vector<float> (8, 0.0f));
    EXPECT_EQ (right, std::vector<float> (8, 0.0f));
}

// Each transport field maps to the play head: beats and bar start are divided by
// CLAP_BEATTIME_FACTOR, giving 1.5 and 1.0, and seconds by CLAP_SECTIME_FACTOR, giving 2.0. Time
// in samples is seconds times the 48 kHz rate, which makes 96000.
TEST (ClapProcessorWrapper, ReportsTheTransportOnlyDuringProcess)
{
    WrappedProbe wrapped;
    std::vector<float> left (8), right (8);

    clap_event_transport transport {};
    transport.header = { sizeof (clap_event_transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_HAS_BEATS_TIMELINE
                      | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 128.0;
    transport.tsig_num = 7;
    transport.tsig_denom = 8;
    transport.song_pos_beats = 3 * CLAP_BEATTIME_FACTOR / 2;
    transport.bar_start = CLAP_BEATTIME_FACTOR;
    transport.bar_number = 4;
    transport.song_pos_seconds = 2 * CLAP_SECTIME_FACTOR;

    wrapped.process (8, { left.data(), right.data() }, { left.data(), right.data() }, {}, &transport);
    const auto& position = wrapped.probe->blocks[0].position;
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (*position->getBpm(), 128.0);
    EXPECT_EQ (position->getTimeSignature()->numerator, 7);
    EXPECT_EQ (position->getTimeSignature()->denominator, 8);
    EXPECT_EQ (*position->getPpqPosition(), 1.5);
    EXPECT_EQ (*position->getPpqPositionOfLastBarStart(), 1.0);
    EXPECT_EQ (*position->getBarCount(), 4);
    EXPECT_EQ (*position->getTimeInSeconds(), 2.0);
    EXPECT_EQ (*position->getTimeInSamples(), 96000);
    EXPECT_TRUE (position->getIsPlaying());
    // No recording flag was set, so recording must read false.
    EXPECT_FALSE (position->getIsRecording());

    // Queried after process returns, the play head has no position to report.
    EXPECT_FALSE (wrapped.probe->getPlayHead()->getPosition().hasValue()) << "the host's transport is gone after process";

    // A later call without a transport must not reuse the previous one.
    wrapped.process (8, { left.data(), right.data() }, { left.data(), right.data() }, {});
    EXPECT_FALSE (wrapped.probe->blocks[1].position.hasValue());
}

// A second activate at 96 kHz prepares the processor again, and releases stay at 0 across the
// deactivate.
TEST (ClapProcessorWrapper, ReactivationPreparesAgainAndNeverReleases)
{
    WrappedProbe wrapped;
    wrapped.plugin->stop_processing (wrapped.plugin);
    wrapped.plugin->deactivate (wrapped.plugin);
    wrapped.plugin->activate (wrapped.plugin, 96000.0, 1, 256);
    EXPECT_EQ (wrapped.probe->preparedRates, (std::vector<double> { 48000.0, 96000.0 }));
    EXPECT_EQ (wrapped.probe->releases, 0);
}

TEST (ClapProcessorWrapper, SendsEditorChangesToTheHostButNotHostChangesBack)
{
    TestHost host;
    auto owned = std::make_unique<LooperAudioProcessor>();
    auto* processor = owned.get();
    const auto* plugin = (new ClapProcessorWrapper (&host.host, std::move (owned)))->clapPlugin();
    // The Looper processor is only initialised, not activated, so every flush below runs outside
    // processing.
    host.offersThreadCheck = false;
    plugin->init (plugin);

    std::vector<clap_event_param_value> received;
    const clap_output_events out { &received, [] (const clap_output_events* l, const clap_event_header* e) {
                                      static_cast<std::vector<clap_event_param_value>*> (l->ctx)->push_back (*reinterpret_cast<const clap_event_param_value*> (e));
                                      return true;
                                  } };
    const auto* params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));

    // As the editor's REC button does: press, then release.
    processor->apvts.getParameter ("record")->setValueNotifyingHost (1.0f);
    processor->apvts.getParameter ("record")->setValueNotifyingHost (0.0f);
    params->flush (plugin, nullptr, &out);
    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (received[0].header.type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (received[0].header.time, 0u);
    // The same number that parameterIdFor ("record") gives in the hash test.
    EXPECT_EQ (received[0].param_id, 3360058449u);
    EXPECT_EQ (received[0].value, 1.0);
    EXPECT_EQ (received[1].value, 0.0);
    EXPECT_EQ (received[0].note_id, -1);

    // A host change reaches the processor but is not echoed.
    received.clear();
    // A host value for mute arrives through flush's input list.
    const auto mute = paramValue (0, ClapProcessorWrapper::parameterIdFor ("mute"), 1.0);
    const std::vector<const clap_event_header*> events { &mute.header };
    const clap_input_events in { const_cast<std::vector<const clap_event_header*>*> (&events),
                                 [] (const clap_input_events* l) { return static_cast<std::uint32_t> (static_cast<const std::vector<const clap_event_header*>*> (l->ctx)->size()); },
                                 [] (const clap_input_events* l, std::uint32_t i) { return (*static_cast<const std::vector<const clap_event_header*>*> (l->ctx))[i]; } };
    params->flush (plugin, &in, &out);
    EXPECT_EQ (processor->apvts.getRawParameterValue ("mute")->load(), 1.0f);
    // A second flush with no input checks that the host's own value was not queued for output.
    params->flush (plugin, nullptr, &out);
    EXPECT_TRUE (received.empty());

    plugin->destroy (plugin);
}

// Host values in process reach the processor at once, but listeners are told later on the main
// thread, with one callback request for the call and only the newest value of each parameter.
TEST (ClapProcessorWrapper, HostValuesInProcessReachListenersOnlyOnTheMainThread)
{
    WrappedProbe wrapped;

    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float value) override { values.push_back (value); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
    } listener;
    wrapped.probe->gain->addListener (&listener);

    const auto id = ClapProcessorWrapper::parameterIdFor ("gain");
    std::vector<float> in (64, 0.0f), out (64, 0.0f);
    const auto first = paramValue (0, id, 0.25);
    const auto second = paramValue (10, id, 0.75);
    // Taken before the call, so the two values must add exactly one request.
    const auto callbacksBefore = wrapped.host.callbackRequests;
    wrapped.process (64, { in.data() }, { out.data() }, { &first.header, &second.header });

    // JUCE's listener lists take locks, so none is told on the audio thread;
    // the processor sees the value all the same.
    EXPECT_TRUE (listener.values.empty());
    EXPECT_EQ (wrapped.probe->blocks.back().gainDuringBlock, 0.75f);
    EXPECT_EQ (wrapped.host.callbackRequests, callbacksBefore + 1);

    // A second value before the main thread runs is told once, as the latest.
    const auto third = paramValue (0, id, 0.5);
    wrapped.process (64, { in.data() }, { out.data() }, { &third.header });
    // Only 0.5 is told: the 0.25 and 0.75 from the first call were replaced before the main thread
    // ran.
    wrapped.plugin->on_main_thread (wrapped.plugin);
    EXPECT_EQ (listener.values, (std::vector<float> { 0.5f }));
    EXPECT_TRUE (wrapped.outputEvents.empty()) << "a host value is not echoed";

    // A state saved before the main thread runs has the latest value too.
    const auto fourth = paramValue (0, id, 0.25);
    wrapped.process (64, { in.data() }, { out.data() }, { &fourth.header });
    // Saving passes the pending 0.25 to listeners before the state is written.
    const auto* state = static_cast<const clap_plugin_state*> (wrapped.plugin->get_extension (wrapped.plugin, CLAP_EXT_STATE));
    std::vector<std::uint8_t> bytes;
    // Appends each write to bytes and reports the whole size as written.
    const clap_ostream stream { &bytes, [] (const clap_ostream* s, const void* data, std::uint64_t size) -> std::int64_t {
                                   auto& sink = *static_cast<std::vector<std::uint8_t>*> (s->ctx);
                                   sink.insert (sink.end(), static_cast<const std::uint8_t*> (data), static_cast<const std::uint8_t*> (data) + size);
                                   return static_cast<std::int64_t> (size);
                               } };
    state->save (wrapped.plugin, &stream);
    EXPECT_EQ (listener.values, (std::vector<float> { 0.5f, 0.25f }));

    // So has the tree a load compares with: a load tells the latest value first.
    const auto fifth = paramValue (0, id, 0.75);
    wrapped.process (64, { in.data() }, { out.data() }, { &fifth.header });
    // The probe saves nothing: an empty stream is its state.
    const clap_istream input { nullptr, [] (const clap_istream*, void*, std::uint64_t) -> std::int64_t { return 0; } };
    // The load tells the pending 0.75 first, so it is the listener's third value; the load may
    // tell more values after it, so the size check is only a minimum.
    state->load (wrapped.plugin, &input);
    ASSERT_GE (listener.values.size(), 3u);
    EXPECT_EQ (listener.values[2], 0.75f);

    wrapped.probe->gain->removeListener (&listener);
}
