// The built RavelwickLooper.clap, loaded with dlopen through the command-line
// host's own loading code and driven only through its CLAP interface.

#include "BundleTestHost.h"
#include "ClapHostedPlugin.h"
#ifdef RAVELWICK_COUNTS_MALLOC
#include "MallocCounter.h"
#endif
#include "TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Event = ClapHostedPlugin::Event;

// The only id the factory creates an instance for. RawInstance asks for it, and the refusal test
// expects it named in the warning for any other id.
constexpr const char* kPluginId = "com.ravelwick.looper";
constexpr double kSampleRate = 48000.0;
// At this size the two recorded blocks of a recordCycle make a 960-frame loop.
constexpr std::uint32_t kBlockSize = 480; // 10 ms
constexpr std::size_t kChannels = 2;
// The playback check skips this many frames at the start of each block, where the fade at the
// loop's start would change the samples.
constexpr std::uint32_t kFadeFrames = 120; // the looper's 2.5 ms fades at 48 kHz
constexpr double kPi = 3.14159265358979323846;

// Builds a parameter value event in the core space. Note id, port, channel and key are -1, so the
// value is for the parameter as a whole. The null cookie makes the plug-in find the parameter by
// id. A time of 0 is the first frame of the block.
Event valueEvent (clap_id id, double value, std::uint32_t time = 0)
{
    Event event {};
    event.paramValue.header = { sizeof (clap_event_param_value), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.paramValue.param_id = id;
    event.paramValue.cookie = nullptr;
    event.paramValue.note_id = -1;
    event.paramValue.port_index = -1;
    event.paramValue.channel = -1;
    event.paramValue.key = -1;
    event.paramValue.value = value;
    return event;
}

// Gets the numeric id from the parameter's string id through idOf. The descriptor test pins two
// such ids to fixed numbers.
Event valueEvent (const char* parameterId, double value, std::uint32_t time = 0)
{
    return valueEvent (idOf (parameterId), value, time);
}

// Builds a note event on port 0, channel 0, at full velocity. A note id of -1 means the note
// carries no id.
Event noteEvent (std::uint16_t type, int key, std::uint32_t time = 0)
{
    Event event {};
    event.note.header = { sizeof (clap_event_note), time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    event.note.note_id = -1;
    event.note.port_index = 0;
    event.note.channel = 0;
    event.note.key = static_cast<std::int16_t> (key);
    event.note.velocity = 1.0;
    return event;
}

#ifdef RAVELWICK_COUNTS_MALLOC
// Builds a raw three-byte MIDI event. The allocation schedule uses the note-on status 0x90 and the
// note-off status 0x80, so an action can also be reached through raw MIDI.
Event midiEvent (std::uint8_t status, std::uint8_t key, std::uint8_t velocity, std::uint32_t time = 0)
{
    Event event {};
    event.midi.header = { sizeof (clap_event_midi), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
    event.midi.port_index = 0;
    event.midi.data[0] = status;
    event.midi.data[1] = key;
    event.midi.data[2] = velocity;
    return event;
}
#endif

// When the plug-in has no params extension, this returns a static struct whose function pointers
// are all null. Callers then test a function pointer rather than the extension pointer, and the
// returned reference stays valid.
const clap_plugin_params& paramsOf (const clap_plugin* plugin)
{
    static const clap_plugin_params none {};
    const auto* params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
    return params != nullptr ? *params : none;
}

/** The parameter's value as the plug-in reports it, or NaN when it refuses. */
double valueOf (const ClapHostedPlugin& instance, const char* parameterId)
{
    double value = 0.0;
    const auto& params = paramsOf (instance.plugin);
    // NaN compares unequal to every expected value, so a refused or missing get_value makes any
    // EXPECT_DOUBLE_EQ on the result fail.
    if (params.get_value == nullptr || ! params.get_value (instance.plugin, idOf (parameterId), &value))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

//==============================================================================
enum class Input
{
    silence,
    tone
};

/** What the sessions feed in: a different sine on each channel, by the frame
    counted from the session's start, so that a block of recorded tone can be
    told apart from any other.
*/
float inputSample (Input input, std::size_t channel, std::uint64_t frame)
{
    // Silence is exact zeros. A silent input therefore makes any nonzero output come from the
    // loop.
    if (input == Input::silence)
        return 0.0f;

    // The channels get different frequencies, and the phase follows the frame counted from the
    // session's start. For example, frame 480 on the left gives 0.5·sin(2π·440·0.01). So block 1
    // and block 2 of tone hold different samples, and a replayed block can be matched to the block
    // it was recorded from.
    const double hz = channel == 0 ? 440.0 : 660.0;
    return static_cast<float> (0.5 * std::sin (2.0 * kPi * hz * static_cast<double> (frame) / kSampleRate));
}

using Stereo = std::array<std::vector<float>, kChannels>;

/** The input of one block, from firstFrame on. */
Stereo inputBlock (Input input, std::uint64_t firstFrame)
{
    // Holds the samples that Session::block feeds in for the same input and first frame. It is the
    // expected output of an instance that only passes its input through.
    Stereo block;
    for (std::size_t c = 0; c < kChannels; ++c)
        for (std::uint32_t i = 0; i < kBlockSize; ++i)
            block[c].push_back (inputSample (input, c, firstFrame + i));
    return block;
}

// One block of a session: the events it delivers and the input it plays. Step k of a run becomes
// output block k.
struct Step
{
    std::vector<Event> events;
    Input input = Input::silence;
};

// With inPlace, the output pointers are the input arrays themselves, so the plug-in reads and
// writes the same memory.
enum class Buffers
{
    separate,
    inPlace
};

/** A started instance of the bundle's plug-in, run one stereo block at a time
    through ClapHostedPlugin.
*/
class Session
{
public:
    // Ready holds only if the bundle gave a usable instance with stereo main ports in both
    // directions and it started at 48 kHz with 480-frame blocks. The && chain calls start only
    // after the port checks pass. The buffers are sized whatever the outcome.
    Session()
    {
        ready = plugin.isReady() && plugin.mainChannelCount (true) == kChannels && plugin.mainChannelCount (false) == kChannels
                && plugin.start (kSampleRate, kBlockSize);

        for (auto* buffers : { &inputs, &outputs })
            for (auto& channel : *buffers)
                channel.resize (kBlockSize);
    }

    /** Runs one block and returns its output. With separate buffers the
        output starts out holding garbage, and the input is checked afterwards.
    */
    Stereo block (const std::vector<Event>& events = {}, Input input = Input::silence, Buffers buffers = Buffers::separate)
    {
        // Each call refills both buffers, so nothing a previous block left in them carries over.
        const bool inPlace = buffers == Buffers::inPlace;
        std::array<float*, kChannels> in {}, out {};

        for (std::size_t c = 0; c < kChannels; ++c)
        {
            for (std::uint32_t i = 0; i < kBlockSize; ++i)
            {
                inputs[c][i] = inputSample (input, c, frame + i);
                // The large value marks output samples the plug-in never wrote. Such a sample
                // would show up as 1000 in peaks and comparisons rather than pass as silence.
                outputs[c][i] = 1000.0f;
            }
            in[c] = inputs[c].data();
            // In place, the plug-in gets the same arrays for input and output.
            out[c] = inPlace ? inputs[c].data() : outputs[c].data();
        }

        // The status is kept so tests can check it after the call.
        status = plugin.process (in.data(), kChannels, out.data(), kChannels, kBlockSize, events);

        // Rebuilds each expected input sample and compares it with what is left in the input
        // buffer. The flag is sticky, so one write into the input in any block of the session
        // keeps it true.
        if (! inPlace)
            for (std::size_t c = 0; c < kChannels; ++c)
                for (std::uint32_t i = 0; i < kBlockSize; ++i)
                    inputsModified = inputsModified || inputs[c][i] != inputSample (input, c, frame + i);

        // The frame advances even when process fails, so the input's phase stays tied to the
        // number of blocks run.
        frame += kBlockSize;
        // Returns a copy of whichever buffer the plug-in wrote, so later blocks do not change a
        // result already returned.
        return inPlace ? inputs : outputs;
    }

    // Output blocks come back in step order, so index b of the result is the block that step b
    // produced.
    std::vector<Stereo> run (const std::vector<Step>& steps, Buffers buffers = Buffers::separate)
    {
        std::vector<Stereo> blocks;
        for (const auto& step : steps)
            blocks.push_back (block (step.events, step.input, buffers));
        return blocks;
    }

    double value (const char* parameterId) const { return valueOf (plugin, parameterId); }

    // Built from the loaded bundle before the constructor body runs, which tests ready, the ports
    // and start on it.
    ClapHostedPlugin plugin { bundle() };
    bool ready = false;
    bool inputsModified = false;
    // Stays an error until the first block runs.
    clap_process_status status = CLAP_PROCESS_ERROR;
    // The frames already processed. Each block's input samples take their phase from it.
    std::uint64_t frame = 0;

private:
    Stereo inputs, outputs;
};

// Gives the largest absolute sample over both channels. It is 0 only when every sample is zero.
float peak (const Stereo& block)
{
    float largest = 0.0f;
    for (const auto& channel : block)
        for (const float sample : channel)
            largest = std::max (largest, std::abs (sample));
    return largest;
}

// Gives infinity when the block counts differ, so any expectation of a small or zero difference
// fails. Otherwise it compares every sample of every block, assuming each channel holds kBlockSize
// samples.
float largestDifference (const std::vector<Stereo>& a, const std::vector<Stereo>& b)
{
    if (a.size() != b.size())
        return std::numeric_limits<float>::infinity();

    float largest = 0.0f;
    for (std::size_t block = 0; block < a.size(); ++block)
        for (std::size_t c = 0; c < kChannels; ++c)
            for (std::uint32_t i = 0; i < kBlockSize; ++i)
                largest = std::max (largest, std::abs (a[block][c][i] - b[block][c][i]));
    return largest;
}

//==============================================================================
/** One of the looper's actions: its parameter and its MIDI note. */
struct Action
{
    const char* parameter;
    // The key of the note that triggers the same action as the parameter.
    int note;
};

// Record is the action that recordCycle presses to make the loop.
const Action recordAction { "record", 60 };

enum class Via
{
    parameter,
    note,
    // Gives no events at all. A session pressed this way is the baseline that shows what a press
    // changes.
    nothing
};

const char* nameOf (Via via)
{
    return via == Via::parameter ? "parameter" : (via == Via::note ? "note" : "nothing");
}

/** The events that press (down) or release an action. */
std::vector<Event> actionEvents (const Action& action, Via via, bool down)
{
    // A press sets the parameter to 1 or sends note-on. A release sets it to 0 or sends note-off.
    switch (via)
    {
        case Via::parameter: return { valueEvent (action.parameter, down ? 1.0 : 0.0) };
        case Via::note: return { noteEvent (down ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF, action.note) };
        // Falls through to the empty list, so the step still runs its audio with no events.
        case Via::nothing: break;
    }
    return {};
}

/** Records blocks 1 and 2 (tone) as a loop in the default Toggle mode and
    plays it from block 3 on: a first quiet block lets the detectors see the
    actions released, a press starts the recording, the next press ends it.
*/
std::vector<Step> recordCycle (Via via)
{
    // Five steps: block 0 is quiet, block 1 presses with tone, block 2 releases with tone, block 3
    // presses again in silence and block 4 releases. Blocks 1 and 2 become the loop, which plays
    // from block 3.
    return {
        { {}, Input::silence },
        { actionEvents (recordAction, via, true), Input::tone },
        { actionEvents (recordAction, via, false), Input::tone },
        { actionEvents (recordAction, via, true), Input::silence },
        { actionEvents (recordAction, via, false), Input::silence },
    };
}

// Block index where playback of the recorded loop begins, matching the second press in
// recordCycle.
constexpr std::size_t kLoopStartBlock = 3;
// The number of blocks of tone in the loop, blocks 1 and 2.
constexpr std::size_t kLoopBlocks = 2;

// Adds quiet steps with no events, during which only the loop can be heard.
void appendSilence (std::vector<Step>& steps, int blocks)
{
    for (int b = 0; b < blocks; ++b)
        steps.push_back ({ {}, Input::silence });
}

//==============================================================================
/** Input and output event lists over caller-owned events; neither allocates. */
class EventLists
{
public:
    // Copying is deleted because the event lists carry `this` as their context. A copy would
    // answer for the original object's events.
    EventLists() = default;
    EventLists (const EventLists&) = delete;
    EventLists& operator= (const EventLists&) = delete;

    // Starts at a shared empty list. A test points it at its own vector, which must outlive every
    // process call made through these lists.
    const std::vector<Event>* events = &noEvents;

    // Reads the size and the events through the context pointer. An index past the end gives
    // nullptr rather than reading beyond the vector.
    const clap_input_events in {
        this,
        [] (const clap_input_events* list) { return static_cast<std::uint32_t> (self (list->ctx).events->size()); },
        [] (const clap_input_events* list, std::uint32_t index) -> const clap_event_header* {
            const auto& events = *self (list->ctx).events;
            return index < events.size() ? &events[index].header : nullptr;
        }
    };

    // Accepts and discards every event the plug-in pushes.
    const clap_output_events out {
        this,
        [] (const clap_output_events*, const clap_event_header*) { return true; }
    };

private:
    static EventLists& self (void* context) { return *static_cast<EventLists*> (context); }
    // An inline static, so the default pointer is valid for every instance without a definition
    // elsewhere.
    static inline const std::vector<Event> noEvents {};
};

/** A stereo block with its own buffers, pointer arrays, event lists and a
    well-formed clap_process over them, for calls that bypass ClapHostedPlugin.
*/
class RawBlock
{
public:
    // Sizes and zeroes each buffer before taking its pointers. The vectors are never resized
    // afterwards, so those pointers stay valid. The zero-initialised context leaves the transport
    // null. A steady time of -1 tells the plug-in that the time is not available.
    explicit RawBlock (std::uint32_t frames)
    {
        for (std::size_t c = 0; c < kChannels; ++c)
        {
            inputs[c].assign (frames, 0.0f);
            outputs[c].assign (frames, 0.0f);
            inputPointers[c] = inputs[c].data();
            outputPointers[c] = outputs[c].data();
        }

        input.data32 = inputPointers.data();
        input.channel_count = kChannels;
        output.data32 = outputPointers.data();
        output.channel_count = kChannels;

        context.steady_time = -1;
        context.frames_count = frames;
        context.audio_inputs = &input;
        context.audio_outputs = &output;
        context.audio_inputs_count = 1;
        context.audio_outputs_count = 1;
        context.in_events = &lists.in;
        context.out_events = &lists.out;
    }

    // Copying is deleted because the context, the port structs and the pointer arrays point into
    // this object's own members.
    RawBlock (const RawBlock&) = delete;
    RawBlock& operator= (const RawBlock&) = delete;

    // Uses the same frame numbering as Session. A block starting at firstFrame holds the same tone
    // that Session would feed there.
    void fillInput (Input signal, std::uint64_t firstFrame)
    {
        for (std::size_t c = 0; c < kChannels; ++c)
            for (std::size_t i = 0; i < inputs[c].size(); ++i)
                inputs[c][i] = inputSample (signal, c, firstFrame + i);
    }

    // These members are public so a test can spoil any part of the block before it is processed.
    Stereo inputs, outputs;
    std::array<float*, kChannels> inputPointers {}, outputPointers {};
    clap_audio_buffer input {}, output {};
    EventLists lists;
    clap_process context {};
};

/** An instance made straight from the factory for a TestHost, whose thread
    check answers "audio thread" during the calls that CLAP gives that thread;
    it is activated and started, and processes clap_process blocks as given.
*/
class RawInstance
{
public:
    // Each step runs only if the previous one succeeded. A failure returns with activated and
    // processing still false, so ready() reports it and the destructor undoes only what was done.
    // The minimum block size is 1 and the maximum is maxFrames.
    explicit RawInstance (std::uint32_t maxFrames)
    {
        plugin = bundle().factory->create_plugin (bundle().factory, &host.host, kPluginId);
        if (plugin == nullptr || ! plugin->init (plugin) || ! plugin->activate (plugin, kSampleRate, 1, maxFrames))
            return;

        activated = true;
        // start_processing belongs to the audio thread, so the host's thread check is switched
        // around the call.
        onAudioThread (true);
        processing = plugin->start_processing (plugin);
        onAudioThread (false);
    }

    // Tears down in reverse order of setup, guarded by the same flags.
    ~RawInstance()
    {
        if (processing)
        {
            onAudioThread (true);
            plugin->stop_processing (plugin);
            onAudioThread (false);
        }

        if (activated)
            plugin->deactivate (plugin);

        if (plugin != nullptr)
            plugin->destroy (plugin);
    }

    RawInstance (const RawInstance&) = delete;
    RawInstance& operator= (const RawInstance&) = delete;

    // Ready means processing actually started, not only that the instance was created.
    bool ready() const noexcept { return processing; }

    // Every process call is made while the host reports the audio thread, then it reports the main
    // thread again.
    clap_process_status process (const clap_process& context)
    {
        onAudioThread (true);
        const auto status = plugin->process (plugin, &context);
        onAudioThread (false);
        return status;
    }

    TestHost host;
    const clap_plugin* plugin = nullptr;

private:
    // The two flags are always opposite, so the host is on exactly one of the two threads.
    void onAudioThread (bool audio)
    {
        host.onAudioThread = audio;
        host.onMainThread = ! audio;
    }

    bool activated = false;
    bool processing = false;
};

//==============================================================================
/** A write stream that takes up to `accepted` bytes in all, then answers
    `then` to every call; a fuse stops a caller that would never give up.
*/
struct ScriptedWriteStream
{
    std::uint64_t accepted = 0;
    std::int64_t then = -1;
    std::uint64_t written = 0;
    int calls = 0;
    // After this many calls the stream fails every write. A save that keeps retrying zero-byte
    // writes is stopped, and the test sees calls pass the fuse.
    static constexpr int kFuse = 1000;

    bool save (const clap_plugin* plugin)
    {
        // The call is counted before anything else. While fewer than accepted bytes have been
        // written, a write takes the smaller of its size and what is left: with accepted 50, a
        // 100-byte write returns 50. After that, each call returns then, with -1 meaning failure
        // and 0 meaning nothing taken.
        const clap_ostream stream { this, [] (const clap_ostream* s, const void*, std::uint64_t size) -> std::int64_t {
                                       auto& self = *static_cast<ScriptedWriteStream*> (s->ctx);
                                       if (++self.calls > kFuse)
                                           return -1;
                                       if (self.written < self.accepted)
                                       {
                                           const auto taken = std::min (size, self.accepted - self.written);
                                           self.written += taken;
                                           return static_cast<std::int64_t> (taken);
                                       }
                                       return self.then;
                                   } };
        // Fails when the plug-in offers no state extension.
        const auto* state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        return state != nullptr && state->save (plugin, &stream);
    }
};

/** A read stream that gives `bytes`, then answers `then` to every call. */
struct ScriptedReadStream
{
    std::vector<std::uint8_t> bytes;
    // Once the bytes run out, 0 reads as the end of the stream and -1 as a failed read.
    std::int64_t then = 0;
    std::size_t position = 0;

    bool load (const clap_plugin* plugin)
    {
        const clap_istream stream { this, [] (const clap_istream* s, void* buffer, std::uint64_t size) -> std::int64_t {
                                       auto& self = *static_cast<ScriptedReadStream*> (s->ctx);
                                       // After the last byte, every read answers then.
                                       if (self.position == self.bytes.size())
                                           return self.then;
                                       // A read gives at most what is left. With 8 bytes and a
                                       // 4096-byte request, the first read gives all 8 and the
                                       // next gets then.
                                       const auto given = std::min<std::uint64_t> (size, self.bytes.size() - self.position);
                                       std::memcpy (buffer, self.bytes.data() + self.position, static_cast<std::size_t> (given));
                                       self.position += static_cast<std::size_t> (given);
                                       return static_cast<std::int64_t> (given);
                                   } };
        const auto* state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        return state != nullptr && state->load (plugin, &stream);
    }
};
} // namespace

//==============================================================================
TEST (BundleFactory, OffersOneLooperDescriptor)
{
    const auto& library = bundle();
    // The library stays loaded for the whole program, and its load error is shown when it fails.
    ASSERT_TRUE (library.isLoaded()) << library.error();
    EXPECT_TRUE (clap_version_is_compatible (library.entry->clap_version));
    ASSERT_EQ (library.factory->get_plugin_count (library.factory), 1u);

    const auto* descriptor = library.factory->get_plugin_descriptor (library.factory, 0);
    ASSERT_NE (descriptor, nullptr);
    // An index past the only plug-in is expected to give the same descriptor back rather than
    // null.
    EXPECT_EQ (library.factory->get_plugin_descriptor (library.factory, 5), descriptor);

    EXPECT_TRUE (clap_version_is_compatible (descriptor->clap_version));
    EXPECT_STREQ (descriptor->id, "com.ravelwick.looper");
    EXPECT_STREQ (descriptor->name, "Ravelwick Looper");
    EXPECT_STREQ (descriptor->vendor, "Ravelwick");
    EXPECT_STREQ (descriptor->version, "0.0.1");

    // Hosts read every string without checking it first.
    for (const char* text : { descriptor->url, descriptor->manual_url, descriptor->support_url, descriptor->description })
        EXPECT_NE (text, nullptr);

    std::vector<std::string> features;
    // Collects features up to the terminating null, or none when the list itself is null. The
    // plug-in must name only the audio-effect feature.
    for (const char* const* feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
        features.emplace_back (*feature);
    EXPECT_EQ (features, std::vector<std::string> { "audio-effect" });
}

TEST (BundleFactory, OffersOnlyThePluginFactory)
{
    const auto& library = bundle();
    ASSERT_TRUE (library.isLoaded()) << library.error();
    // The entry must return exactly the factory the loader found for the plugin factory id.
    EXPECT_EQ (library.entry->get_factory (CLAP_PLUGIN_FACTORY_ID), library.factory);

    // Near-misses of the plugin factory id, such as a prefix, a trailing dot, upper case, an empty
    // string and other factory ids, must all be refused. The match has to be exact.
    for (const char* id : { "clap.plugin-factor", "clap.plugin", "", "clap.plugin-factory.", "CLAP.PLUGIN-FACTORY",
                            "clap.preset-discovery-factory/2", "clap.plugin-invalidation-factory/1" })
        EXPECT_EQ (library.entry->get_factory (id), nullptr) << "'" << id << "'";

    // A null id must also give no factory.
    EXPECT_EQ (library.entry->get_factory (nullptr), nullptr);
}

TEST (BundleFactory, RefusesOtherPluginIdsWithAWarning)
{
    const auto& library = bundle();
    ASSERT_TRUE (library.isLoaded()) << library.error();
    TestHost host;

    // A null id is among the refused ones and must not crash the factory.
    for (const char* id : { "com.ravelwick.looper2", "com.ravelwick", "COM.RAVELWICK.LOOPER", "", static_cast<const char*> (nullptr) })
    {
        // A printable form of the id, so that a null id can appear in failure messages.
        const std::string shown = id != nullptr ? id : "(null)";
        // On standard error: hosts and scanners speak to their callers on standard output.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto* plugin = library.factory->create_plugin (library.factory, &host.host, id);
        const auto printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "") << shown;

        EXPECT_EQ (plugin, nullptr) << shown;
        EXPECT_NE (printed.find ("Warning"), std::string::npos) << shown << ": " << printed;
        // The warning quotes the id it was given. For the null id the test looks for two quotes
        // with nothing between.
        EXPECT_NE (printed.find (std::string ("'") + (id != nullptr ? id : "") + "'"), std::string::npos) << shown << ": " << printed;
        EXPECT_NE (printed.find (kPluginId), std::string::npos) << shown << ": " << printed;
    }
}

TEST (BundleFactory, InstancesAreIndependent)
{
    // Two instances of the same bundle, which must be distinct objects with separate state.
    Session looping, passing;
    ASSERT_TRUE (looping.ready) << looping.plugin.error();
    ASSERT_TRUE (passing.ready) << passing.plugin.error();
    EXPECT_NE (looping.plugin.plugin, passing.plugin.plugin);

    auto steps = recordCycle (Via::parameter);
    // Feedback changes only in the first block of the looping instance, so its value must not leak
    // into the other one.
    steps.front().events.push_back (valueEvent ("feedback", 0.5));
    appendSilence (steps, 4);

    // Both get the same audio; only one gets the events, and only that one loops.
    for (const auto& step : steps)
    {
        looping.block (step.events, step.input);
        const auto fed = inputBlock (step.input, passing.frame);
        // Without events, the other instance gives back exactly the input it was fed, block by
        // block.
        ASSERT_EQ (passing.block ({}, step.input), fed) << "at frame " << passing.frame;
    }

    // After the loop has been recorded, one more quiet block still sounds from the looping
    // instance but is silent from the other.
    EXPECT_GT (peak (looping.block()), 0.1f);
    EXPECT_EQ (peak (passing.block()), 0.0f);
    EXPECT_DOUBLE_EQ (looping.value ("feedback"), 0.5);
    // The untouched instance keeps feedback at its default of 1.0.
    EXPECT_DOUBLE_EQ (passing.value ("feedback"), 1.0);
}

//==============================================================================
TEST (BundleState, RoundTripsThroughStreamsThatMoveFewBytesAtATime)
{
    // Each case sets the most bytes a single stream call may move. The 1-byte case writes and
    // reads one byte at a time.
    const struct
    {
        std::uint64_t maxWrite;
        std::uint64_t maxRead;
    } cases[] = { { 100, 4096 }, { 1, 1 }, { UINT64_MAX, 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("writes of at most " + std::to_string (c.maxWrite) + ", reads of at most " + std::to_string (c.maxRead));

        Session saving;
        ASSERT_TRUE (saving.ready) << saving.plugin.error();
        // A single block sets four parameters away from their defaults, so the state has values to
        // carry.
        saving.block ({ valueEvent ("feedback", 0.25), valueEvent ("mixMode", 0.5), valueEvent ("level", 0.75), valueEvent ("triggerMode", 1.0) });

        // The write limit is passed to the stream, so a state that is written in pieces must still
        // arrive whole.
        const auto saved = saving.plugin.saveState (c.maxWrite);
        ASSERT_TRUE (saved.has_value());
        // More than 100 bytes means even the 100-byte case needs several writes.
        ASSERT_GT (saved->size(), 100u) << "the state must take several writes";

        ClapHostedPlugin loading (bundle());
        ASSERT_TRUE (loading.isReady()) << loading.error();
        ASSERT_TRUE (loading.loadState (*saved, c.maxRead));

        EXPECT_DOUBLE_EQ (valueOf (loading, "feedback"), 0.25);
        EXPECT_DOUBLE_EQ (valueOf (loading, "mixMode"), 0.5);
        EXPECT_DOUBLE_EQ (valueOf (loading, "level"), 0.75);
        EXPECT_DOUBLE_EQ (valueOf (loading, "triggerMode"), 1.0);
        // Record, never pressed, comes back at its default of 0.
        EXPECT_DOUBLE_EQ (valueOf (loading, "record"), 0.0);

        const auto savedAgain = loading.saveState();
        ASSERT_TRUE (savedAgain.has_value());
        // Saving the loaded instance must give the same bytes, so the state round-trips without
        // change.
        EXPECT_EQ (*savedAgain, *saved);
    }
}

TEST (BundleState, SaveFailsWhenTheStreamFailsOrStalls)
{
    const struct
    {
        const char* what;
        std::uint64_t accepted;
        std::int64_t then;
    } cases[] = {
        { "fails at once", 0, -1 },
        { "takes nothing", 0, 0 },
        { "fails after some bytes", 50, -1 },
        { "stalls after some bytes", 50, 0 },
    };

    // One instance serves every case, so a failed save must leave it able to save again.
    Session session;
    ASSERT_TRUE (session.ready) << session.plugin.error();

    for (const auto& c : cases)
    {
        // Only accepted and then are given. Written and calls start at zero for each case.
        ScriptedWriteStream stream { c.accepted, c.then };
        EXPECT_FALSE (stream.save (session.plugin.plugin)) << c.what;
        // Staying below the fuse shows the save gave up on the failing or stalled stream itself.
        EXPECT_LT (stream.calls, ScriptedWriteStream::kFuse) << c.what << ": the save kept writing";
    }

    // The instance still saves through a good stream afterwards.
    EXPECT_TRUE (session.plugin.saveState (100).has_value());
}

TEST (BundleState, LoadFailsOnAnEmptyOrFailingStreamAndKeepsTheValues)
{
    Session source;
    ASSERT_TRUE (source.ready) << source.plugin.error();
    source.block ({ valueEvent ("feedback", 0.25) });
    const auto saved = source.plugin.saveState();
    ASSERT_TRUE (saved.has_value());

    // Half of a valid state: long enough to start reading, too short to be a whole state.
    const std::vector<std::uint8_t> firstHalf (saved->begin(), saved->begin() + static_cast<std::ptrdiff_t> (saved->size() / 2));
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int64_t then;
    } cases[] = {
        { "empty", {}, 0 },
        { "fails at once", {}, -1 },
        { "fails half way through a good state", firstHalf, -1 },
        // Read whole, but refused by the processor: a refusal is no load.
        { "half a good state", firstHalf, 0 },
        { "bytes that are no state", { 0x9c, 0x01, 0xff, 0x42, 0x00, 0x13, 0x37, 0xe5 }, 0 },
    };

    // A fresh instance whose feedback is at its default of 1.0, which no failed load may change.
    ClapHostedPlugin target (bundle());
    ASSERT_TRUE (target.isReady()) << target.error();

    for (const auto& c : cases)
    {
        ScriptedReadStream stream { c.bytes, c.then };
        EXPECT_FALSE (stream.load (target.plugin)) << c.what;
        // Each failed load must leave feedback at its default.
        EXPECT_DOUBLE_EQ (valueOf (target, "feedback"), 1.0) << c.what;
    }
    // A failed load must not ask the host to rescan parameters.
    EXPECT_TRUE (target.paramsRescans.empty()) << "nothing changed";

    // The whole saved state through the same kind of stream must still load afterwards.
    ScriptedReadStream good { *saved, 0 };
    EXPECT_TRUE (good.load (target.plugin));
    EXPECT_DOUBLE_EQ (valueOf (target, "feedback"), 0.25);
}

TEST (BundleState, LoadThatChangesValuesAsksTheHostToRereadThem)
{
    Session source;
    ASSERT_TRUE (source.ready) << source.plugin.error();
    source.block ({ valueEvent ("feedback", 0.25) });
    const auto saved = source.plugin.saveState();
    ASSERT_TRUE (saved.has_value());

    ClapHostedPlugin target (bundle());
    ASSERT_TRUE (target.isReady()) << target.error();
    // The target's own untouched state, loaded back, changes no value.
    const auto unchanged = target.saveState();
    ASSERT_TRUE (unchanged.has_value());

    ASSERT_TRUE (target.loadState (*unchanged));
    EXPECT_TRUE (target.paramsRescans.empty()) << "a load that changes nothing asks nothing";

    ASSERT_TRUE (target.loadState (*saved));
    // Loading a state that changes feedback must ask for exactly one rescan, of values only.
    EXPECT_EQ (target.paramsRescans, std::vector<clap_param_rescan_flags> { CLAP_PARAM_RESCAN_VALUES });
    EXPECT_DOUBLE_EQ (valueOf (target, "feedback"), 0.25);
}

//==============================================================================
TEST (BundleParameters, DescribesTheTwelveParameters)
{
    // Listed in the plug-in's own index order, because get_info is asked by index. Feedback is at
    // index 8, which the event test relies on.
    const struct
    {
        const char* id;
        const char* name;
        double defaultValue;
    } expected[] = {
        { "record", "Record", 0.0 },
        { "overdub", "Overdub", 0.0 },
        { "multiply", "Multiply", 0.0 },
        { "retrig", "Trigger", 0.0 },
        { "undo", "Undo", 0.0 },
        { "redo", "Redo", 0.0 },
        { "mute", "Mute", 0.0 },
        { "reset", "Reset", 0.0 },
        { "feedback", "Feedback", 1.0 },
        { "level", "Level", 1.0 },
        { "triggerMode", "Push Mode", 0.0 },
        { "mixMode", "Mix Mode", 0.0 },
    };

    // Ids that hosts have already saved in their projects.
    EXPECT_EQ (idOf ("record"), 3360058449u);
    // Retrig's id comes from its id string, though its display name is Trigger.
    EXPECT_EQ (idOf ("retrig"), 3360567503u);

    ClapHostedPlugin instance (bundle());
    ASSERT_TRUE (instance.isReady()) << instance.error();
    const auto& params = paramsOf (instance.plugin);
    ASSERT_NE (params.count, nullptr);
    // The plug-in must report exactly as many parameters as the table lists.
    ASSERT_EQ (params.count (instance.plugin), std::size (expected));

    std::vector<void*> cookies;
    for (std::uint32_t index = 0; index < std::size (expected); ++index)
    {
        const auto& e = expected[index];
        SCOPED_TRACE (e.id);

        clap_param_info info {};
        ASSERT_TRUE (params.get_info (instance.plugin, index, &info));
        EXPECT_EQ (info.id, idOf (e.id));
        EXPECT_STREQ (info.name, e.name);
        EXPECT_STREQ (info.module, "");
        // Every parameter carries only the automatable flag.
        EXPECT_EQ (info.flags, static_cast<clap_param_info_flags> (CLAP_PARAM_IS_AUTOMATABLE));
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, 1.0);
        EXPECT_EQ (info.default_value, e.defaultValue);
        EXPECT_EQ (valueOf (instance, e.id), e.defaultValue);
        // Each cookie must be non-null and unlike the others, so a parameter can be found from its
        // cookie.
        EXPECT_NE (info.cookie, nullptr);
        EXPECT_EQ (std::count (cookies.begin(), cookies.end(), info.cookie), 0) << "cookies must differ";
        cookies.push_back (info.cookie);
    }

    clap_param_info beyond {};
    // The index just past the last parameter must be refused.
    EXPECT_FALSE (params.get_info (instance.plugin, static_cast<std::uint32_t> (std::size (expected)), &beyond));
}

TEST (BundleParameters, ConvertsValuesToTextAndBack)
{
    const struct
    {
        const char* id;
        double value;
        const char* text; ///< what the display starts with, and parses back to value
    } cases[] = {
        { "mixMode", 0.0, "Mix" },
        { "mixMode", 0.5, "Insert" },
        { "mixMode", 1.0, "Gate" },
        { "triggerMode", 0.0, "Toggle" },
        { "triggerMode", 1.0, "Hold" },
        { "feedback", 0.25, "0.25" },
        { "level", 0.75, "0.75" },
        { "record", 1.0, "1" },
    };

    ClapHostedPlugin instance (bundle());
    ASSERT_TRUE (instance.isReady()) << instance.error();
    const auto& params = paramsOf (instance.plugin);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " " + std::to_string (c.value));

        char display[CLAP_NAME_SIZE] {};
        ASSERT_TRUE (params.value_to_text (instance.plugin, idOf (c.id), c.value, display, sizeof (display)));
        // A position of 0 from rfind means the display starts with the text, so a display may add
        // more after it.
        EXPECT_EQ (std::string (display).rfind (c.text, 0), 0u) << "shown as '" << display << "'";

        double parsed = -1.0;
        // The text must parse back to the same value.
        ASSERT_TRUE (params.text_to_value (instance.plugin, idOf (c.id), c.text, &parsed));
        EXPECT_DOUBLE_EQ (parsed, c.value);
    }

    // A choice's text is exact, not a prefix.
    char display[CLAP_NAME_SIZE] {};
    ASSERT_TRUE (params.value_to_text (instance.plugin, idOf ("mixMode"), 0.5, display, sizeof (display)));
    EXPECT_STREQ (display, "Insert");
}

TEST (BundleParameters, TextIsCutToTheCallersBuffer)
{
    ClapHostedPlugin instance (bundle());
    ASSERT_TRUE (instance.isReady()) << instance.error();
    const auto& params = paramsOf (instance.plugin);

    // Eight bytes, all marked, of which the plug-in is told it may use only 4.
    std::array<char, 8> display;
    display.fill ('#');
    ASSERT_TRUE (params.value_to_text (instance.plugin, idOf ("mixMode"), 0.5, display.data(), 4));
    // Of the 4 bytes, three hold "Ins" and the fourth holds the terminating null.
    EXPECT_STREQ (display.data(), "Ins");
    // Bytes 4 to 7 must keep their marks, so nothing was written beyond the stated size.
    EXPECT_EQ (std::string (display.data() + 4, 4), "####") << "wrote past the buffer";
}

TEST (BundleParameters, UnknownIdsAreRefused)
{
    ClapHostedPlugin instance (bundle());
    ASSERT_TRUE (instance.isReady()) << instance.error();
    const auto& params = paramsOf (instance.plugin);

    // Zero, an arbitrary number, the id of a differently cased string and CLAP's invalid id must
    // all be refused.
    for (const clap_id id : { clap_id { 0 }, clap_id { 12345 }, idOf ("Record"), CLAP_INVALID_ID })
    {
        double value = 0.0;
        char display[CLAP_NAME_SIZE] {};
        EXPECT_FALSE (params.get_value (instance.plugin, id, &value)) << id;
        EXPECT_FALSE (params.value_to_text (instance.plugin, id, 0.5, display, sizeof (display))) << id;
        EXPECT_FALSE (params.text_to_value (instance.plugin, id, "0.5", &value)) << id;
    }
}

TEST (BundleParameters, TextThatIsNotUtf8IsRefused)
{
    ClapHostedPlugin instance (bundle());
    ASSERT_TRUE (instance.isReady()) << instance.error();
    const auto& params = paramsOf (instance.plugin);

    // A lead byte without its continuation once made the copy of the text far too small for it.
    // An overlong 'e' once slipped an exponent past the check on exponents.
    const std::string malformed[] = { "\xc0" + std::string (4000, '5'), "0.5\xff", "\xe2\x82", std::string ("1\xc1\xa5") + "3293333333" };
    // Each malformed text must be refused, and the output value is not checked.
    for (const auto& text : malformed)
    {
        double value = -1.0;
        // Only the first eight bytes go into the message, so the 4000-byte case stays readable.
        EXPECT_FALSE (params.text_to_value (instance.plugin, idOf ("feedback"), text.c_str(), &value)) << text.substr (0, 8);
    }

    double value = -1.0;
    // Valid UTF-8 after the number is accepted, and the number before it is read.
    ASSERT_TRUE (params.text_to_value (instance.plugin, idOf ("feedback"), "0.5 \xc3\xa9", &value));
    EXPECT_EQ (value, 0.5);
}

TEST (BundleParameters, TextReadsAsAValueInRangeOrIsRefused)
{
    // Results outside the range are clamped: "1e0000000005" and "0.25e1" both give 1.0, and "-inf"
    // gives 0.0. NaN and the two exponents the test lists are refused.
    const struct
    {
        const char* text;
        bool accepted;
        double value;
    } cases[] = {
        { "nan", false, 0.0 },
        { "-NaN", false, 0.0 },
        { "1e3293333333", false, 0.0 }, // an exponent that overflows JUCE's reader
        { "1e-0000000099999999999", false, 0.0 },
        { "1e0000000005", true, 1.0 },
        { "-inf", true, 0.0 },
        { "0.25e1", true, 1.0 },
    };

    ClapHostedPlugin instance (bundle());
    ASSERT_TRUE (instance.isReady()) << instance.error();
    const auto& params = paramsOf (instance.plugin);

    for (const auto& c : cases)
    {
        double value = -1.0;
        EXPECT_EQ (params.text_to_value (instance.plugin, idOf ("feedback"), c.text, &value), c.accepted) << c.text;
        // A refused text leaves the value unchecked.
        if (c.accepted)
        {
            EXPECT_EQ (value, c.value) << c.text;
        }
    }
}

//==============================================================================
TEST (BundleValueEvents, HostEventsSetTheParameterOrAreIgnored)
{
    constexpr double before = 0.5;
    const auto feedback = idOf ("feedback");

    // Copies an event and changes one field, so each case differs from a valid event in just that
    // field.
    const auto with = [] (Event event, const std::function<void (Event&)>& change) {
        change (event);
        return event;
    };
    const auto set = valueEvent (feedback, 0.25);
    // Its address serves as a cookie that the plug-in never handed out.
    int somethingOfTheHosts = 0;

    struct Case
    {
        const char* what;
        std::vector<Event> events;
        double expected;
        // When set, each event gets the plug-in's own cookie for feedback before it is sent.
        bool ownCookie = false;
    };
    // Values outside the range are clamped, while non-finite values, other spaces, other types and
    // a short size leave the value unchanged. A foreign cookie still applies by id. The plug-in's
    // own cookie applies even with a wrong id. A time past the block still applies. With times out
    // of order, the later event in the list wins.
    const std::vector<Case> cases {
        { "a value by id", { set }, 0.25 },
        { "a value for an unknown id", { valueEvent (12345u, 0.25) }, before },
        { "a value above the range", { valueEvent (feedback, 1.5) }, 1.0 },
        { "a value below the range", { valueEvent (feedback, -3.0) }, 0.0 },
        { "not a number", { valueEvent (feedback, std::numeric_limits<double>::quiet_NaN()) }, before },
        { "infinity", { valueEvent (feedback, std::numeric_limits<double>::infinity()) }, before },
        { "minus infinity", { valueEvent (feedback, -std::numeric_limits<double>::infinity()) }, before },
        { "another event space", { with (set, [] (Event& e) { e.header.space_id = 7; }) }, before },
        { "an unknown event type", { with (set, [] (Event& e) { e.header.type = 99; }) }, before },
        { "a modulation", { with (set, [] (Event& e) { e.header.type = CLAP_EVENT_PARAM_MOD; }) }, before },
        { "a size too small for a value", { with (set, [] (Event& e) { e.header.size = sizeof (clap_event_header); }) }, before },
        { "a cookie that is not the plug-in's", { with (set, [&] (Event& e) { e.paramValue.cookie = &somethingOfTheHosts; }) }, 0.25 },
        { "the plug-in's cookie with a wrong id", { with (set, [] (Event& e) { e.paramValue.param_id = 12345u; }) }, 0.25, true },
        { "a time beyond the block", { valueEvent (feedback, 0.25, kBlockSize + 100) }, 0.25 },
        { "times out of order", { valueEvent (feedback, 0.75, 300), valueEvent (feedback, 0.25, 10) }, 0.25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new session for each case, so no case sees what another left behind.
        Session session;
        ASSERT_TRUE (session.ready) << session.plugin.error();

        // Feedback is set to 0.5 first, so an ignored event and a clamp to either end are told
        // apart from the default of 1.0.
        session.block ({ valueEvent (feedback, before) });
        ASSERT_DOUBLE_EQ (session.value ("feedback"), before);

        auto events = c.events;
        if (c.ownCookie)
        {
            clap_param_info info {};
            // Index 8 is feedback in the plug-in's order, and the test checks that before using
            // its cookie.
            ASSERT_TRUE (paramsOf (session.plugin.plugin).get_info (session.plugin.plugin, 8, &info));
            ASSERT_EQ (info.id, feedback);
            for (auto& event : events)
                event.paramValue.cookie = info.cookie;
        }

        // The events come with tone on the input, so the block also processes audio.
        session.block (events, Input::tone);
        EXPECT_EQ (session.status, CLAP_PROCESS_CONTINUE);
        EXPECT_DOUBLE_EQ (session.value ("feedback"), c.expected);
        // A change that came from the host must not be sent back to it as an output event.
        EXPECT_TRUE (session.plugin.outputEvents.empty()) << "the host's own change came back to it";
    }
}

//==============================================================================
TEST (BundleAudio, RecordStopAndPlaybackIsHeard)
{
    // The same check runs with Record pressed by parameter and by note.
    for (const auto via : { Via::parameter, Via::note })
    {
        SCOPED_TRACE (std::string ("record pressed by ") + nameOf (via));
        Session session;
        ASSERT_TRUE (session.ready) << session.plugin.error();

        auto steps = recordCycle (via);
        appendSilence (steps, 6);
        const auto blocks = session.run (steps);

        // From block 5 on, every block is played from the loop alone, since the input is silent
        // after recordCycle.
        for (std::size_t b = kLoopStartBlock + kLoopBlocks; b < blocks.size(); ++b)
        {
            // Block b replays the recorded block as far into the loop, after
            // the fade-in at the loop's start.
            const auto recorded = 1 + (b - kLoopStartBlock) % kLoopBlocks;
            for (std::size_t c = 0; c < kChannels; ++c)
                for (std::uint32_t i = kFadeFrames; i < kBlockSize; ++i)
                    ASSERT_NEAR (blocks[b][c][i], inputSample (Input::tone, c, recorded * kBlockSize + i), 1.0e-6f)
                        << "block " << b << ", channel " << c << ", frame " << i;
        }
    }
}

TEST (BundleAudio, ActionNotesActLikeTheirParameters)
{
    const struct
    {
        Action action;
        // Actions that toggle get a second press, three blocks after the first.
        bool toggles;                 ///< pressed a second time, to end what the first press began
        // Redo does something only after an undo, so undo is pressed first.
        const char* before = nullptr; ///< an action pressed first, by its parameter
    } cases[] = {
        { { "record", 60 }, true },
        { { "overdub", 61 }, true },
        { { "multiply", 62 }, true },
        { { "retrig", 63 }, false },
        { { "undo", 64 }, false },
        { { "redo", 65 }, false, "undo" },
        { { "reset", 67 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.action.parameter) + " by note " + std::to_string (c.action.note));

        // The loop is always recorded by parameter, so the three sessions differ only in how the
        // action under test is pressed.
        const auto sessionPressing = [&c] (Via via) {
            auto steps = recordCycle (Via::parameter);
            appendSilence (steps, 1);

            if (c.before != nullptr)
            {
                // The preceding action is pressed by parameter, so its note number is not used.
                steps.push_back ({ actionEvents ({ c.before, 0 }, Via::parameter, true), Input::silence });
                steps.push_back ({ actionEvents ({ c.before, 0 }, Via::parameter, false), Input::silence });
            }

            // Half way through the loop, with tone coming in.
            steps.push_back ({ actionEvents (c.action, via, true), Input::tone });
            // The release comes with tone as well, so whatever the press began records input.
            steps.push_back ({ actionEvents (c.action, via, false), Input::tone });
            if (c.toggles)
            {
                // Three blocks in all: one and a half loops, so that a multiply changes the length.
                steps.push_back ({ {}, Input::tone });
                steps.push_back ({ actionEvents (c.action, via, true), Input::tone });
                // The second release comes in silence, so only what the action kept can be heard
                // afterwards.
                steps.push_back ({ actionEvents (c.action, via, false), Input::silence });
            }
            appendSilence (steps, 8);

            // Each call gets a fresh instance, so the sessions share no state.
            Session session;
            EXPECT_TRUE (session.ready) << session.plugin.error();
            return session.run (steps);
        };

        const auto byParameter = sessionPressing (Via::parameter);
        const auto byNote = sessionPressing (Via::note);
        // Via::nothing sends no events but plays the same audio, as the baseline.
        const auto unpressed = sessionPressing (Via::nothing);

        // A press by note must give exactly the same output as a press by parameter.
        EXPECT_EQ (largestDifference (byNote, byParameter), 0.0f);
        // The press must change the output by more than 0.05 somewhere, or the test cannot show it
        // did anything.
        EXPECT_GT (largestDifference (byParameter, unpressed), 0.05f) << "the press made no difference";
    }
}

//==============================================================================
TEST (BundleBuffers, InPlaceAndSeparateBuffersSoundTheSame)
{
    // Record by note, then switch to the Insert mix and overdub while tone plays.
    auto steps = recordCycle (Via::note);
    steps.push_back ({ { valueEvent ("mixMode", 0.5) }, Input::tone });
    steps.push_back ({ actionEvents ({ "overdub", 61 }, Via::note, true), Input::tone });
    steps.push_back ({ actionEvents ({ "overdub", 61 }, Via::note, false), Input::tone });
    appendSilence (steps, 4);

    Session separate, inPlace;
    ASSERT_TRUE (separate.ready) << separate.plugin.error();
    ASSERT_TRUE (inPlace.ready) << inPlace.plugin.error();

    const auto fromSeparate = separate.run (steps, Buffers::separate);
    // The same steps, but with outputs written over the inputs.
    const auto fromInPlace = inPlace.run (steps, Buffers::inPlace);

    EXPECT_EQ (largestDifference (fromSeparate, fromInPlace), 0.0f);
    // The last block must still sound, so the two ways did not agree merely by both being silent.
    EXPECT_GT (peak (fromSeparate.back()), 0.1f);
    // Separate input buffers must come back exactly as they were fed.
    EXPECT_FALSE (separate.inputsModified) << "the plug-in wrote into its separate input buffers";
}

TEST (BundleBuffers, ZeroFrameBlocksApplyTheirEvents)
{
    Session session;
    ASSERT_TRUE (session.ready) << session.plugin.error();
    // One normal block before the zero-frame blocks.
    session.block();

    // One-sample arrays so the second call has real channel pointers while still asking for zero
    // frames.
    std::array<float, 1> left {}, right {};
    std::array<float*, kChannels> channels { left.data(), right.data() };
    // Level's event is at time 7, past the end of a zero-frame block, and must still be applied.
    const std::vector<Event> events { valueEvent ("feedback", 0.25), noteEvent (CLAP_EVENT_NOTE_ON, 60), valueEvent ("level", 0.5, 7) };

    // Null buffers with zero channels and zero frames, but with events.
    EXPECT_EQ (session.plugin.process (nullptr, 0, nullptr, 0, 0, events), CLAP_PROCESS_CONTINUE);
    // Channel pointers but no frames and no events.
    EXPECT_EQ (session.plugin.process (channels.data(), kChannels, channels.data(), kChannels, 0, {}), CLAP_PROCESS_CONTINUE);
    EXPECT_DOUBLE_EQ (session.value ("feedback"), 0.25);
    // Both parameter values are applied although neither call had any frames.
    EXPECT_DOUBLE_EQ (session.value ("level"), 0.5);

    // The held note reaches the looper with the next block of audio: it records.
    session.block ({}, Input::tone);
    // Releasing note 60 ends the press that began in the zero-frame block.
    session.block ({ noteEvent (CLAP_EVENT_NOTE_OFF, 60) }, Input::tone);
    // Another press and release of Record ends the recording.
    session.block ({ noteEvent (CLAP_EVENT_NOTE_ON, 60) });
    session.block ({ noteEvent (CLAP_EVENT_NOTE_OFF, 60) });
    // The following quiet block plays the recorded tone.
    EXPECT_GT (peak (session.block()), 0.05f);
}

TEST (BundleBuffers, MalformedBlocksDoNotCrash)
{
    // Claims 3 events but returns null for each of them.
    static const clap_input_events nullEvents {
        nullptr,
        [] (const clap_input_events*) { return 3u; },
        [] (const clap_input_events*, std::uint32_t) -> const clap_event_header* { return nullptr; }
    };
    // Event lists whose function pointers are all null.
    static const clap_input_events noFunctions { nullptr, nullptr, nullptr };
    static const clap_output_events noPush { nullptr, nullptr };

    // Two hundred channels of 0.25, shared by the 200-channel case and checked for finite values
    // after every case.
    std::vector<std::vector<float>> manyChannels (200, std::vector<float> (kBlockSize, 0.25f));
    std::vector<float*> manyPointers;
    for (auto& channel : manyChannels)
        manyPointers.push_back (channel.data());

    const struct
    {
        const char* what;
        std::function<void (RawBlock&)> spoil;
    } cases[] = {
        { "no audio ports at all", [] (RawBlock& b) {
             b.context.audio_inputs = nullptr;
             b.context.audio_outputs = nullptr;
             b.context.audio_inputs_count = b.context.audio_outputs_count = 0;
         } },
        { "a null input port array", [] (RawBlock& b) { b.context.audio_inputs = nullptr; } },
        { "a null output port array", [] (RawBlock& b) { b.context.audio_outputs = nullptr; } },
        { "null channel arrays", [] (RawBlock& b) { b.input.data32 = b.output.data32 = nullptr; } },
        { "null channel pointers", [] (RawBlock& b) { b.inputPointers[1] = b.outputPointers[0] = nullptr; } },
        { "fewer channels than announced", [] (RawBlock& b) { b.input.channel_count = b.output.channel_count = 1; } },
        { "no input channels", [] (RawBlock& b) { b.input.channel_count = 0; } },
        { "no output channels", [] (RawBlock& b) { b.output.channel_count = 0; } },
        { "200 channels", [&] (RawBlock& b) {
             b.input.data32 = b.output.data32 = manyPointers.data();
             b.input.channel_count = b.output.channel_count = static_cast<std::uint32_t> (manyPointers.size());
         } },
        { "no event lists", [] (RawBlock& b) {
             b.context.in_events = nullptr;
             b.context.out_events = nullptr;
         } },
        { "event lists without functions", [] (RawBlock& b) {
             b.context.in_events = &noFunctions;
             b.context.out_events = &noPush;
         } },
        { "an event list of null events", [] (RawBlock& b) { b.context.in_events = &nullEvents; } },
    };

    // One instance runs every case in turn, so each spoiled block also follows whatever state the
    // earlier ones left.
    RawInstance instance (kBlockSize);
    ASSERT_TRUE (instance.ready());
    // Every case gets the same events: a feedback value, a note-on at frame 3 and a level value at
    // frame 9.
    const std::vector<Event> events { valueEvent ("feedback", 0.5), noteEvent (CLAP_EVENT_NOTE_ON, 61, 3), valueEvent ("level", 0.5, 9) };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a fresh, well-formed block and spoils one part of it.
        RawBlock block (kBlockSize);
        block.fillInput (Input::tone, 0);
        block.lists.events = &events;
        c.spoil (block);

        // Every spoiled block must still return CONTINUE.
        EXPECT_EQ (instance.process (block.context), CLAP_PROCESS_CONTINUE);

        // Whatever the plug-in wrote, no buffer may hold a NaN or infinity.
        for (const auto* buffers : { &block.inputs, &block.outputs })
            for (const auto& channel : *buffers)
                EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); }));
        for (const auto& channel : manyChannels)
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); }));
    }

    // A good block after all that still gets through.
    RawBlock good (kBlockSize);
    good.fillInput (Input::tone, 0);
    EXPECT_EQ (instance.process (good.context), CLAP_PROCESS_CONTINUE);
    // The good block after the spoiled ones must still give tone-level output.
    EXPECT_GT (peak (good.outputs), 0.1f);
}

//==============================================================================
// Only where the test program can replace malloc: sanitizers replace it themselves.
#ifdef RAVELWICK_COUNTS_MALLOC
TEST (BundleAllocations, TheCounterSeesTheBundlesOwnAllocations)
{
    // A directly created instance, so only the bundle's own code runs while the counter is on.
    RawInstance instance (kBlockSize);
    ASSERT_TRUE (instance.ready());

    std::vector<std::uint8_t> sink;
    // Reserving a megabyte up front stops the sink's inserts from reallocating while the counter
    // runs, which would count the test's own allocations.
    sink.reserve (1 << 20);
    const auto capacity = sink.capacity();
    const clap_ostream stream { &sink, [] (const clap_ostream* s, const void* buffer, std::uint64_t size) -> std::int64_t {
                                   auto& bytes = *static_cast<std::vector<std::uint8_t>*> (s->ctx);
                                   const auto* first = static_cast<const std::uint8_t*> (buffer);
                                   bytes.insert (bytes.end(), first, first + size);
                                   return static_cast<std::int64_t> (size);
                               } };
    const auto* state = static_cast<const clap_plugin_state*> (instance.plugin->get_extension (instance.plugin, CLAP_EXT_STATE));
    ASSERT_NE (state, nullptr);

    // Counting covers only the save call.
    malloc_counter::start();
    const bool saved = state->save (instance.plugin, &stream);
    const auto counts = malloc_counter::stop();

    ASSERT_TRUE (saved);
    // If the sink grew, the test allocated during the counted save, and the counts prove nothing
    // about the bundle.
    ASSERT_EQ (sink.capacity(), capacity) << "the test's own stream allocated";
    // A save that builds a state must allocate, so zero here means the counter does not see the
    // bundle's allocations.
    EXPECT_GT (counts.allocations, 0u) << "the bundle's allocations do not reach the counter";
    EXPECT_GT (counts.releases, 0u);
}

TEST (BundleAllocations, ProcessDoesNotAllocateAfterTheFirstBlock)
{
    // Four hundred blocks of 256 frames.
    constexpr std::uint32_t frames = 256;
    constexpr std::uint32_t blockCount = 400;

    struct Scheduled
    {
        std::uint32_t block;
        Event event;
    };
    const auto on = [] (int key, std::uint32_t time = 0) { return noteEvent (CLAP_EVENT_NOTE_ON, key, time); };
    const auto off = [] (int key, std::uint32_t time = 0) { return noteEvent (CLAP_EVENT_NOTE_OFF, key, time); };

    // Each entry delivers its event in the given block, at the given frame within it, or at frame
    // 0.
    std::vector<Scheduled> schedule {
        // Record by parameter, stop by note: the loop plays.
        { 1, valueEvent ("record", 1.0) },
        { 2, valueEvent ("record", 0.0) },
        { 40, on (60, 17) },
        { 41, off (60) },
        // Overdub on and off.
        { 60, on (61) },
        { 61, off (61) },
        { 100, on (61) },
        { 101, off (61) },
        // Multiply by parameter, ended by a raw MIDI note.
        { 120, valueEvent ("multiply", 1.0) },
        { 121, valueEvent ("multiply", 0.0) },
        { 140, midiEvent (0x90, 62, 100) },
        { 141, midiEvent (0x80, 62, 0) },
        // Undo, redo, retrig.
        { 180, on (64, 200) },
        { 181, off (64) },
        { 200, on (65) },
        { 201, off (65) },
        { 220, on (63) },
        { 221, off (63) },
        // Mix modes, then a held overdub in Hold mode.
        { 240, valueEvent ("mixMode", 0.5) },
        { 250, valueEvent ("triggerMode", 1.0) },
        { 260, valueEvent ("mixMode", 1.0) },
        { 280, valueEvent ("mixMode", 0.0) },
        { 290, valueEvent ("mute", 0.5) },
        { 300, on (61, 5) },
        { 320, off (61, 250) },
        { 330, valueEvent ("mute", 0.0) },
        { 330, valueEvent ("level", 0.7, 30) },
        // Reset, then a held recording that starts and ends inside blocks.
        { 360, on (67) },
        { 361, off (67) },
        { 370, valueEvent ("record", 1.0, 100) },
        { 390, valueEvent ("record", 0.0, 10) },
    };
    // Feedback changes every third block and alternates between two values. For example, block 1
    // sets 1.0 at frame 1 and block 4 sets 0.9 at frame 4.
    for (std::uint32_t b = 1; b < blockCount; b += 3)
        schedule.push_back ({ b, valueEvent ("feedback", 0.9 + 0.1 * (b % 2), b % frames) });

    // Every block's events are in place, sorted by time, before anything is counted.
    std::vector<std::vector<Event>> eventsOfBlock (blockCount);
    // Events are grouped by block and stably sorted by time, so equal times keep their schedule
    // order.
    for (const auto& s : schedule)
        eventsOfBlock[s.block].push_back (s.event);
    for (auto& events : eventsOfBlock)
        std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.header.time < b.header.time; });

    RawInstance instance (frames);
    ASSERT_TRUE (instance.ready());
    RawBlock block (frames);

    malloc_counter::Counts total;
    float loudestLoop = 0.0f;
    // Block 0 runs outside the counter, so any allocations it makes do not count.
    for (std::uint32_t b = 0; b < blockCount; ++b)
    {
        // Tone for the first 25 blocks of every 50, then silence for the next 25.
        const auto input = b % 50 < 25 ? Input::tone : Input::silence;
        // Frames are counted across the whole session, so the tone stays continuous from block to
        // block.
        block.fillInput (input, std::uint64_t { b } * frames);
        block.lists.events = &eventsOfBlock[b];

        if (b == 0)
        {
            ASSERT_EQ (instance.process (block.context), CLAP_PROCESS_CONTINUE);
            continue;
        }

        malloc_counter::start();
        // Only the process call itself falls inside the counting window.
        const auto status = instance.process (block.context);
        const auto counts = malloc_counter::stop();

        ASSERT_EQ (status, CLAP_PROCESS_CONTINUE);
        total.allocations += counts.allocations;
        total.releases += counts.releases;
        // Peaks are taken only in silent blocks, where the output can come only from a playing
        // loop.
        if (input == Input::silence)
            loudestLoop = std::max (loudestLoop, peak (block.outputs));
    }

    // No counted block may allocate or release memory.
    EXPECT_EQ (total.allocations, 0u);
    EXPECT_EQ (total.releases, 0u);
    // The loop must reach above 0.1, so the blocks being checked did real looping work.
    EXPECT_GT (loudestLoop, 0.1f) << "the session never played a loop";
    EXPECT_TRUE (instance.host.log.empty()) << instance.host.log.front().message;
}
#endif
