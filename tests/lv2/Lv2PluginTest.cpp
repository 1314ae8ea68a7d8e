// The LV2 layer's plug-in object driven directly, as a host and the editor
// drive it: what goes out of its control output, what its parameters'
// listeners hear and when, and control inputs no host should send.

#include "LooperAudioProcessor.h"
#include "Lv2Plugin.h"
#include "UridMap.h"

#include <gtest/gtest.h>

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <cmath>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr std::int32_t kMaxBlock = 256;

/** A host of one plug-in object: its features, ports and buffers. */
class DirectHost
{
public:
    explicit DirectHost (bool offerOptions = true)
    {
        options = { LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
                                         urids.map (LV2_ATOM__Int), &maxBlock },
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        const LV2_Feature mapFeature { LV2_URID__map, &urids.mapData };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
        const LV2_Feature* features[] = { &mapFeature, offerOptions ? &optionsFeature : nullptr, nullptr };
        plugin.reset (Lv2Plugin::create (kSampleRate, features));
        if (plugin == nullptr)
            return;

        lv2_atom_forge_init (&forge, &urids.mapData);
        plugin->connectPort (Lv2Plugin::audioInLeft, input[0].data());
        plugin->connectPort (Lv2Plugin::audioInRight, input[1].data());
        plugin->connectPort (Lv2Plugin::audioOutLeft, output[0].data());
        plugin->connectPort (Lv2Plugin::audioOutRight, output[1].data());
        plugin->connectPort (Lv2Plugin::controlIn, controlIn.data());
        plugin->connectPort (Lv2Plugin::controlOut, controlOut.data());
        plugin->activate();
    }

    ~DirectHost()
    {
        if (plugin != nullptr)
            plugin->deactivate();
    }

    LV2_URID map (const char* uri) { return urids.map (uri); }

    LV2_URID parameter (const char* id) { return map ((std::string (RAVELWICK_LV2_URI ":") + id).c_str()); }

    /** Starts the control input's sequence for the next run. */
    void beginEvents()
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (controlIn.data()), controlIn.size() * sizeof (std::uint64_t));
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    }

    void addParameterValue (std::int64_t frame, LV2_URID property, float value)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, frame);
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, property);
        lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }

    /** A patch:Get for the parameter with this property, or for all of them when it is 0. */
    void addValueRequest (std::int64_t frame, LV2_URID property)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, frame);
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Get));
        if (property != 0)
        {
            lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, property);
        }
        lv2_atom_forge_pop (&forge, &object);
    }

    void addNoteOn (std::int64_t frame, std::uint8_t note)
    {
        const std::uint8_t message[] = { 0x90, note, 100 };
        lv2_atom_forge_frame_time (&forge, frame);
        lv2_atom_forge_atom (&forge, sizeof (message), map (LV2_MIDI__MidiEvent));
        lv2_atom_forge_write (&forge, message, sizeof (message));
    }

    /** The plug-in's state, as a host keeps it: the value under the state key. */
    std::string saveState()
    {
        std::string saved;
        const auto store = [] (LV2_State_Handle handle, std::uint32_t, const void* value, std::size_t size, std::uint32_t, std::uint32_t) {
            static_cast<std::string*> (handle)->assign (static_cast<const char*> (value), size);
            return LV2_STATE_SUCCESS;
        };
        plugin->save (store, &saved);
        return saved;
    }

    LV2_State_Status restoreState (std::string& saved)
    {
        retrieving = { &saved, map (LV2_ATOM__String) };
        const auto retrieve = [] (LV2_State_Handle handle, std::uint32_t, std::size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void* {
            const auto& [text, stringType] = *static_cast<std::pair<std::string*, LV2_URID>*> (handle);
            *size = text->size();
            *type = stringType;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return text->data();
        };
        return plugin->restore (retrieve, &retrieving);
    }

    /** Runs the plug-in on a sine with the events begun (or none), and gives the control output's patch:Set messages. */
    std::vector<std::pair<LV2_URID, float>> run (std::uint32_t frames = kMaxBlock, bool eventsBegun = false)
    {
        if (! eventsBegun)
            beginEvents();
        lv2_atom_forge_pop (&forge, &sequence);

        for (auto& channel : input)
            for (std::uint32_t i = 0; i < frames; ++i)
                channel[i] = 0.5f * static_cast<float> (std::sin (0.05 * static_cast<double> (played + i)));
        played += frames;

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (controlOut.data());
        out->atom.size = outputRoom;
        out->atom.type = 0;
        plugin->run (frames);

        std::vector<std::pair<LV2_URID, float>> sent;
        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != map (LV2_PATCH__Set))
                continue;
            const LV2_Atom *property = nullptr, *value = nullptr;
            lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);
            if (property != nullptr && value != nullptr)
                sent.emplace_back (reinterpret_cast<const LV2_Atom_URID*> (property)->body, reinterpret_cast<const LV2_Atom_Float*> (value)->body);
        }
        return sent;
    }

    juce::AudioProcessorParameter& processorParameter (int index) { return *plugin->getProcessor().getParameters()[index]; }

    UridMap urids;
    std::int32_t maxBlock = kMaxBlock;
    std::vector<LV2_Options_Option> options;
    std::unique_ptr<Lv2Plugin> plugin;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequence {};
    std::array<std::vector<float>, 2> input { std::vector<float> (4096), std::vector<float> (4096) };
    std::array<std::vector<float>, 2> output { std::vector<float> (4096), std::vector<float> (4096) };
    std::vector<std::uint64_t> controlIn = std::vector<std::uint64_t> (1024);
    std::vector<std::uint64_t> controlOut = std::vector<std::uint64_t> (1024);
    std::uint32_t outputRoom = 1024 * sizeof (std::uint64_t); ///< what the host says the control output holds
    std::uint64_t played = 0;
    std::pair<std::string*, LV2_URID> retrieving;
};

/** Counts what a parameter's listeners hear. */
struct HeardValues : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float value) override { values.push_back (value); }
    void parameterGestureChanged (int, bool) override {}
    std::vector<float> values;
};

constexpr int kLevel = LooperAudioProcessor::levelIndex;
constexpr int kMixMode = LooperAudioProcessor::mixModeIndex; ///< Mix, Insert, Gate
} // namespace

TEST (Lv2Plugin, EditorValuesGoOutOnceAndHostValuesNeverComeBack)
{
    DirectHost host;
    ASSERT_NE (host.plugin, nullptr);
    const auto mixMode = host.parameter ("mixMode");

    // The editor sets Gate: the next run tells the host, in the plain range, and only once.
    host.processorParameter (kMixMode).setValueNotifyingHost (1.0f);
    const auto sent = host.run();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].first, mixMode);
    EXPECT_EQ (sent[0].second, 2.0f);
    EXPECT_TRUE (host.run().empty());

    // The host sets Insert: it takes effect in the run, and the listeners
    // hear of it only when the editor's thread asks, without an echo.
    HeardValues heard;
    host.processorParameter (kMixMode).addListener (&heard);
    host.beginEvents();
    host.addParameterValue (10, mixMode, 1.0f);
    EXPECT_TRUE (host.run (kMaxBlock, true).empty());
    EXPECT_EQ (host.processorParameter (kMixMode).getValue(), 0.5f);
    EXPECT_TRUE (heard.values.empty()) << "listeners lock: they must not hear on the audio thread";

    host.plugin->announceHostValues();
    EXPECT_EQ (heard.values, std::vector<float> { 0.5f });
    EXPECT_TRUE (host.run().empty()) << "the host's own value was sent back to it";
    host.plugin->announceHostValues();
    EXPECT_EQ (heard.values.size(), 1u);
    host.processorParameter (kMixMode).removeListener (&heard);
}

TEST (Lv2Plugin, AnswersRequestsForValues)
{
    DirectHost host;
    ASSERT_NE (host.plugin, nullptr);
    const auto level = host.parameter ("level");

    // A host that shows its own controls asks for the values it did not set,
    // even its own earlier ones: the answer is the value now.
    host.beginEvents();
    host.addParameterValue (0, level, 0.25f);
    host.addValueRequest (1, level);
    const auto one = host.run (kMaxBlock, true);
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0], std::make_pair (level, 0.25f));

    host.beginEvents();
    host.addValueRequest (0, 0);
    const auto all = host.run (kMaxBlock, true);
    EXPECT_EQ (all.size(), host.plugin->getProcessor().getParameters().size());
    EXPECT_TRUE (host.run().empty());
}

TEST (Lv2Plugin, ARestoreSetsValuesTheHostChangedWhileTheEditorWasClosed)
{
    DirectHost host;
    ASSERT_NE (host.plugin, nullptr);
    auto fresh = host.saveState();
    ASSERT_FALSE (fresh.empty());
    const auto defaultLevel = host.processorParameter (kLevel).getValue();

    // Nobody announces the host's value before the restore, as with no editor open.
    host.beginEvents();
    host.addParameterValue (0, host.parameter ("level"), 0.25f);
    host.run (kMaxBlock, true);
    ASSERT_NE (host.processorParameter (kLevel).getValue(), defaultLevel);

    ASSERT_EQ (host.restoreState (fresh), LV2_STATE_SUCCESS);
    EXPECT_EQ (host.processorParameter (kLevel).getValue(), defaultLevel);
}

TEST (Lv2Plugin, NotesLeftAtARunsEndPlayInTheNextRun)
{
    // REC's note, where no frame of the run is left to play it in.
    struct Case
    {
        const char* what;
        std::uint32_t frames;
        bool valueAtTheEnd; ///< a patch:Set at the run's end, before the note
    } cases[] = {
        { "a run of no frames", 0, false },
        { "a run split at its end", kMaxBlock, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DirectHost host;
        ASSERT_NE (host.plugin, nullptr);
        auto& looper = dynamic_cast<LooperAudioProcessor&> (host.plugin->getProcessor());

        host.beginEvents();
        if (c.valueAtTheEnd)
            host.addParameterValue (c.frames, host.parameter ("level"), 0.5f);
        host.addNoteOn (c.frames, 60);
        host.run (c.frames, true);
        looper.pulseMeters[LooperAudioProcessor::recordMeter].takeLevel();

        host.run();
        EXPECT_GT (looper.pulseMeters[LooperAudioProcessor::recordMeter].takeLevel(), 0.0f) << "the note was lost: nothing records";
    }
}

TEST (Lv2Plugin, AFullControlOutputSendsTheRestWithTheNextRuns)
{
    DirectHost host;
    ASSERT_NE (host.plugin, nullptr);

    // Room for the sequence's header and one patch:Set: each run sends one
    // whole message, and the others wait.
    host.outputRoom = sizeof (LV2_Atom_Sequence) + 72;
    for (const auto index : { LooperAudioProcessor::feedbackIndex, LooperAudioProcessor::levelIndex, LooperAudioProcessor::mixModeIndex })
        host.processorParameter (index).setValueNotifyingHost (0.5f);

    std::vector<LV2_URID> sent;
    for (int run = 0; run < 4; ++run)
    {
        const auto messages = host.run();
        EXPECT_LE (messages.size(), 1u);
        for (const auto& message : messages)
            sent.push_back (message.first);
    }
    EXPECT_EQ (sent, (std::vector<LV2_URID> { host.parameter ("feedback"), host.parameter ("level"), host.parameter ("mixMode") }));
}

TEST (Lv2Plugin, OutOfRangeAndNonNumericValuesAreClampedOrIgnored)
{
    DirectHost host;
    ASSERT_NE (host.plugin, nullptr);
    const auto level = host.parameter ("level");

    host.beginEvents();
    host.addParameterValue (0, level, 7.0f);
    host.run (kMaxBlock, true);
    EXPECT_EQ (host.processorParameter (kLevel).getValue(), 1.0f);

    host.beginEvents();
    host.addParameterValue (0, level, -1.0f);
    host.addParameterValue (1, level, std::nanf (""));
    host.addParameterValue (2, host.map ("urn:elsewhere:level"), 0.5f);
    host.run (kMaxBlock, true);
    EXPECT_EQ (host.processorParameter (kLevel).getValue(), 0.0f);
}

TEST (Lv2Plugin, MalformedControlInputsAreSkipped)
{
    // Each writes an event whose sizes lie, into a sequence that holds it.
    struct Case
    {
        const char* what;
        std::uint32_t sequenceSize; ///< the sequence atom's size, after its header
        std::uint32_t eventSize;    ///< the event body's size
        bool object;
    } cases[] = {
        { "an event past the sequence's end", 40, 4096, false },
        { "a sequence whose size leaves its event out", 8, 16, true },
        { "an object smaller than an object's body", 32, 2, true },
        { "a note of no bytes", 32, 0, false },
        { "a sequence of no body", 0, 0, false },
        { "an object whose property runs past its end", 40, 24, true },
    };

    DirectHost host;
    ASSERT_NE (host.plugin, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::fill (host.controlIn.begin(), host.controlIn.end(), 0);
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (host.controlIn.data());
        sequence->atom.type = host.map (LV2_ATOM__Sequence);
        sequence->atom.size = c.sequenceSize;
        auto* event = reinterpret_cast<LV2_Atom_Event*> (sequence + 1);
        event->time.frames = 3;
        event->body.size = c.eventSize;
        event->body.type = c.object ? host.map (LV2_ATOM__Object) : host.map (LV2_MIDI__MidiEvent);
        if (c.object)
        {
            auto* object = reinterpret_cast<LV2_Atom_Object*> (&event->body);
            object->body.otype = host.map (LV2_PATCH__Set);
            // A property header whose value claims more than the object holds.
            auto* property = reinterpret_cast<LV2_Atom_Property_Body*> (object + 1);
            property->key = host.map (LV2_PATCH__value);
            property->value = { 4096, host.map (LV2_ATOM__Float) };
        }
        host.plugin->run (kMaxBlock);
    }
    EXPECT_EQ (host.processorParameter (kLevel).getValue(), 1.0f);
}

TEST (Lv2Plugin, RunsLongerThanTheHostSaidAndHostsWithoutOptionsAreServed)
{
    for (const bool offerOptions : { true, false })
    {
        SCOPED_TRACE (offerOptions ? "with the options feature" : "without it");
        DirectHost host (offerOptions);
        ASSERT_NE (host.plugin, nullptr);

        // By default the output carries the input, however long the run.
        host.run (4096);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < 4096; i += 97)
                ASSERT_EQ (host.output[c][i], host.input[c][i]) << "channel " << c << ", frame " << i;
    }
}

TEST (Lv2Plugin, RefusesHostsWithoutUridMap)
{
    const LV2_Feature* none[] = { nullptr };
    EXPECT_EQ (Lv2Plugin::create (kSampleRate, none), nullptr);
    EXPECT_EQ (Lv2Plugin::create (kSampleRate, nullptr), nullptr);
}
