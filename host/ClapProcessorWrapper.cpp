/*
 * Adapts a juce::AudioProcessor to the CLAP plugin interface. Construction gives each processor
 * parameter a clap_id and wires the wrapper in as play head and parameter listener. Activation
 * prepares the processor. Each process call gathers the host's channel pointers and converts note,
 * MIDI, transport and parameter events, splitting the block at parameter and transport events so
 * each takes effect at its frame. Host values are set on the processor and announced on the main
 * thread through HostValueAnnouncer; processor-side changes travel through a FIFO into the next
 * process or flush output. State, ports, note names, latency, tail and editor embedding are
 * answered from the processor, and partial host extensions are logged and ignored.
 */
#include "ClapProcessorWrapper.h"

#include "EditorHostContext.h"
#include "LooperAudioProcessor.h"
#include "SavedStateReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const char* const kFeatures[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr };

constexpr clap_id kNoteInputPortId = 32;
constexpr clap_id kNoteOutputPortId = 4;
constexpr clap_id kFirstInputPortId = 32768;
constexpr clap_id kFirstOutputPortId = 1;
// The number of bytes asked for on each read while loading state.
constexpr int kStateReadSize = 4096;

// The wrapper whose process call this thread is inside: per thread, so that
// other threads never see the host's transport. In the static TLS block,
// which every thread has from its start: the bundle is dlopened, and its
// thread-locals would otherwise be allocated at each audio thread's first block.
[[gnu::tls_model ("initial-exec")]] thread_local const void* processingFor = nullptr;

/** Copies text into a fixed field, cut so that the terminating zero fits and
    no UTF-8 character is split.
*/
void copyText (char* destination, std::size_t capacity, const char* text)
{
    // With no room even for the terminator, the destination is left untouched.
    if (capacity == 0)
        return;

    auto length = std::min (std::strlen (text), capacity - 1);
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls on a character start.
    // E.g. capacity 5 and text "abcé", with é as two bytes: length is min(5, 4) = 4, text[4] is
    // é's second byte, so length drops to 3 and "abc" is copied.
    while (length > 0 && (static_cast<unsigned char> (text[length]) & 0xc0) == 0x80)
        --length;
    std::memcpy (destination, text, length);
    destination[length] = '\0';
}

void* nativeHandleOf (const clap_window& window)
{
#if JUCE_MAC
    return window.cocoa;
#elif JUCE_WINDOWS
    return window.win32;
#else
    // X11 windows are integer ids, carried through the same void pointer the other platforms'
    // handles use.
    return reinterpret_cast<void*> (static_cast<std::uintptr_t> (window.x11));
#endif
}

bool hostHasCompleteParams (const clap_host_params* params)
{
    // All three callbacks are used by the wrapper, so an extension missing any of them is treated
    // as unusable.
    return params->rescan != nullptr && params->clear != nullptr && params->request_flush != nullptr;
}
} // namespace

const clap_plugin_descriptor ClapProcessorWrapper::desc {
    CLAP_VERSION_INIT,
    "com.ravelwick.looper",
    "Ravelwick Looper",
    "Ravelwick",
    "",
    "",
    "",
    "0.0.1",
    "Ravelwick Looper",
    kFeatures,
};

ClapProcessorWrapper::ClapProcessorWrapper (const clap_host* host, std::unique_ptr<juce::AudioProcessor> processorToWrap)
    : Plugin (&desc, host),
      processor (std::move (processorToWrap))
{
    // Rate and block size stay zero until activate supplies real ones.
    processor->setRateAndBufferSizeDetails (0, 0);
    processor->setPlayHead (this);
    processor->addListener (this);
    buildParameterTables();
    announcer = std::make_unique<HostValueAnnouncer> (*processor);
}

ClapProcessorWrapper::~ClapProcessorWrapper()
{
    // The editor and the host loop are destroyed first, while the processor and its listener links
    // still exist.
    editorWrapper.reset();
    hostLoop.reset();
    processor->removeListener (this);
    processor->setPlayHead (nullptr);
}

//==============================================================================
clap_id ClapProcessorWrapper::parameterIdFor (const juce::String& parameterId) noexcept
{
    // A string hash with multiplier 31 over the characters, wrapping modulo 2^32, so a parameter
    // ID always maps to the same clap_id. E.g. "ab": 31 × 97 + 98 = 3105.
    std::uint32_t hash = 0;
    for (auto c = parameterId.getCharPointer(); ! c.isEmpty();)
        hash = 31u * hash + static_cast<std::uint32_t> (c.getAndAdvance());
    return hash;
}

void ClapProcessorWrapper::buildParameterTables()
{
    // The processor's parameter order fixes the index order that paramsInfo reports.
    parameterList = processor->getParameters();
    // A processor with no parameter objects switches on legacy mode, where value-to-text uses the
    // current value.
    legacyParameterMode = parameterList.isEmpty();

    for (int index = 0; index < parameterList.size(); ++index)
    {
        auto* parameter = parameterList[index];
        // idsByParam is filled only after this call, so this id comes from the parameter's string
        // ID or, when it has none, from its index.
        const auto id = idOfIndex (index);
        knownIds.insert (id);
        paramsById[id] = { parameter, dynamic_cast<juce::RangedAudioParameter*> (parameter) };
        idsByParam[parameter] = id;
    }
}

clap_id ClapProcessorWrapper::idOfIndex (int index) const
{
    auto* parameter = parameterList[index];
    if (parameter == nullptr)
        return parameterIdFor (juce::String (index));

    // Once the tables are built, every listed parameter is found here, so later calls return the
    // table's id instead of hashing again.
    if (const auto found = idsByParam.find (parameter); found != idsByParam.end())
        return found->second;

    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        return parameterIdFor (withId->getParameterID());

    return parameterIdFor (juce::String (index));
}

//==============================================================================
bool ClapProcessorWrapper::init()
{
    defineAudioPorts();
    // Made here rather than in the constructor, so the driver is attached only after the host has
    // called init.
    hostLoop = std::make_unique<ClapHostLoop> (hostProxy);
    return true;
}

void ClapProcessorWrapper::defineAudioPorts()
{
    auto layout = processor->getBusesLayout();

    // Each bus in both directions is set to its default layout, the same one audioPortsInfo
    // reports. That keeps the ports the host sees and the layout the processor runs in agreement.
    for (const bool isInput : { true, false })
    {
        auto& sets = isInput ? layout.inputBuses : layout.outputBuses;
        for (int i = 0; i < sets.size(); ++i)
            if (auto* bus = processor->getBus (isInput, i))
                sets.getReference (i) = bus->getDefaultLayout();
    }

    processor->setBusesLayout (layout);
}

bool ClapProcessorWrapper::activate (double sampleRate, std::uint32_t, std::uint32_t maxFrameCount)
{
    // A latency change noted earlier is reported here, when the host reactivates. If the host has
    // no changed callback, the change stays pending and is logged at each activation.
    if (latencyChangePending && hostProxy.hostLatency != nullptr)
    {
        if (hostProxy.hostLatency->changed != nullptr)
        {
            hostProxy.ensureMainThread ("latency.changed");
            hostProxy.hostLatency->changed (hostProxy.host);
            latencyChangePending = false;
        }
        else
        {
            hostProxy.log (CLAP_LOG_HOST_MISBEHAVING, "clap_host_latency is partially implemented");
        }
    }

    // The rate and block size are recorded before prepareToPlay, so the processor sees them while
    // it prepares.
    processor->setRateAndBufferSizeDetails (sampleRate, static_cast<int> (maxFrameCount));
    processor->prepareToPlay (sampleRate, static_cast<int> (maxFrameCount));
    logLoadWarning();
    // Room for the block's MIDI, the carried notes and the output channels is reserved here,
    // before any process call.
    midiBuffer.ensureSize (2048);
    midiBuffer.clear();
    noteCarry.prepare (2048);
    blockChannels.prepare (processor->getTotalNumOutputChannels(), maxFrameCount);
    return true;
}

void ClapProcessorWrapper::reset()
{
    processor->reset();
}

//==============================================================================
clap_process_status ClapProcessorWrapper::process (const clap_process* context)
{
    // A null context is treated as nothing to do, not as an error.
    if (context == nullptr)
        return CLAP_PROCESS_CONTINUE;

    // Flush denormals to zero over the whole call, the event conversions too.
    const juce::ScopedNoDenormals noDenormals;

    // Both are cleared at the end of the call. getPosition answers only on this thread, and only
    // while they are set.
    currentTransport = context->transport;
    processingFor = this;
    // Changes the processor or editor queued since the last call go to the host first, at time 0.
    pushQueuedChanges (context->out_events);

    const auto* in = context->in_events;
    const bool eventsUsable = in != nullptr && in->size != nullptr && in->get != nullptr;
    // A host event list that lacks size or get counts as empty.
    const auto eventCount = eventsUsable ? in->size (in) : 0u;
    const auto frames = context->frames_count;

    const auto eventAt = [in] (std::uint32_t index) { return in->get (in, index); };

    // Both start at 0: the call-level transport describes frame 0, and the first sub-block begins
    // there.
    currentTransportFrame = 0;
    subBlockStart = 0;

    if (frames > 0)
    {
        constexpr auto maxChannels = BlockChannels::maxChannels;
        blockChannels.startBlock (frames);

        // Outputs are gathered before inputs. Within a port, a null channel pointer ends that
        // port, and gathering stops once maxChannels is reached.
        for (std::uint32_t port = 0; context->audio_outputs != nullptr && port < context->audio_outputs_count && blockChannels.getNumOutputs() < maxChannels; ++port)
        {
            const auto& buffer = context->audio_outputs[port];
            for (std::uint32_t c = 0; buffer.data32 != nullptr && c < buffer.channel_count && blockChannels.getNumOutputs() < maxChannels; ++c)
            {
                if (buffer.data32[c] == nullptr)
                    break;
                blockChannels.addOutput (buffer.data32[c]);
            }
        }

        for (std::uint32_t port = 0; context->audio_inputs != nullptr && port < context->audio_inputs_count && blockChannels.getNumInputs() < maxChannels; ++port)
        {
            const auto& buffer = context->audio_inputs[port];
            for (std::uint32_t c = 0; buffer.data32 != nullptr && c < buffer.channel_count && blockChannels.getNumInputs() < maxChannels; ++c)
            {
                if (buffer.data32[c] == nullptr)
                    break;
                blockChannels.addInput (buffer.data32[c]);
            }
        }

        blockChannels.finishBlock();
        auto* const* channels = blockChannels.getChannels();
        const int numChannels = blockChannels.getNumChannels();

        // Runs the processor from the last split up to this frame.
        const auto runUpTo = [&] (std::uint32_t frame) {
            // A split at or before the current start, such as a second event at the same frame,
            // runs nothing.
            if (frame <= subBlockStart)
                return;

            // Refers to the host's channel pointers, offset to the sub-block, without copying
            // audio.
            juce::AudioBuffer<float> buffer (channels, numChannels, static_cast<int> (subBlockStart), static_cast<int> (frame - subBlockStart));

            // A suspended processor outputs silence for the sub-block.
            if (processor->isSuspended())
                buffer.clear();
            else
                processor->processBlock (buffer, midiBuffer);

            if (processor->producesMidi() && context->out_events != nullptr && context->out_events->try_push != nullptr)
            {
                for (const auto metadata : midiBuffer)
                {
                    // Notes at or after the split are the next part's.
                    if (metadata.numBytes != 3 || metadata.samplePosition >= static_cast<int> (frame - subBlockStart))
                        continue;

                    clap_event_midi midi {};
                    midi.header.size = sizeof (clap_event_midi);
                    // Positions are relative to the sub-block, so its start is added back to give
                    // the host a frame within the whole call.
                    midi.header.time = subBlockStart + static_cast<std::uint32_t> (std::max (0, metadata.samplePosition));
                    midi.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
                    midi.header.type = CLAP_EVENT_MIDI;
                    midi.port_index = 0;
                    std::memcpy (midi.data, metadata.data, 3);
                    context->out_events->try_push (context->out_events, &midi.header);
                }
            }

            // A note listed before a split at its own frame belongs to the next block.
            const auto length = static_cast<int> (frame - subBlockStart);
            noteCarry.carryPast (midiBuffer, length);
            // The next sub-block starts where this one ended.
            subBlockStart = frame;
        };

        // A parameter value or a transport change takes effect at its own
        // frame: the block is split there, since the processor reads both once
        // per block it is given. Notes keep their frames in the MIDI buffer.
        // Events at or after the block's end apply after it.
        std::uint32_t nextEvent = 0;
        for (; nextEvent < eventCount; ++nextEvent)
        {
            const auto* event = eventAt (nextEvent);
            if (event == nullptr)
                continue;

            // Events are expected in time order. The first one at or past the block's end stops
            // this loop, and it and all later events are handled after the final run.
            if (event->time >= frames)
                break;

            // An event out of order acts where the block has got to.
            const auto frame = std::max (event->time, subBlockStart);
            if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && (event->type == CLAP_EVENT_PARAM_VALUE || event->type == CLAP_EVENT_TRANSPORT))
                runUpTo (frame);

            // The offset is the position after any split. E.g. a note at frame 200 that follows a
            // split at 100 sits at position 100 of the sub-block that starts at 100.
            processEvent (*event, static_cast<int> (subBlockStart));
        }

        // Runs whatever remains; with no splitting events, this is the whole block in one call.
        runUpTo (frames);

        for (; nextEvent < eventCount; ++nextEvent)
            if (const auto* event = eventAt (nextEvent))
                processEvent (*event, static_cast<int> (frames));
    }
    else
    {
        // With no frames no audio is processed, but parameter values and notes still reach the
        // processor and the MIDI buffer at position 0.
        for (std::uint32_t i = 0; i < eventCount; ++i)
            if (const auto* event = eventAt (i))
                processEvent (*event, 0);
    }

    // The host's transport is valid only during this call.
    currentTransport = nullptr;
    processingFor = nullptr;

    // Announcements held back during processing are requested on the main thread, where
    // onMainThread delivers them.
    if (announcer->takeWaiting())
        hostProxy.requestCallback();

    return CLAP_PROCESS_CONTINUE;
}

void ClapProcessorWrapper::processEvent (const clap_event_header& event, int sampleOffset)
{
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;

    // The event time is capped at INT32_MAX before the signed subtraction. A time earlier than the
    // offset clamps to 0.
    const int position = std::max (0, static_cast<int> (std::min<std::uint32_t> (event.time, INT32_MAX)) - sampleOffset);

    switch (event.type)
    {
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
        {
            if (event.size < sizeof (clap_event_note))
                return;

            const auto& note = reinterpret_cast<const clap_event_note&> (event);
            // CLAP channels count from 0 and may be -1. Adding 1 and clamping to 1..16 gives
            // JUCE's 1-based channel, so -1 becomes 1. The key keeps its low seven bits.
            const int channel = juce::jlimit (1, 16, note.channel + 1);
            const int key = note.key & 127;
            // Clamped here as JUCE would clamp them, without its debug assertions on host data.
            const auto velocity = static_cast<float> (std::isfinite (note.velocity) ? juce::jlimit (0.0, 1.0, note.velocity) : 0.0);

            // A CLAP note-on is a note-on at any velocity, while MIDI reads velocity 0 as a
            // note-off: a quiet note-on keeps a velocity byte of at least 1.
            const auto onVelocity = static_cast<juce::uint8> (std::max (1, juce::roundToInt (velocity * 127.0f)));
            // Note-offs keep the float velocity; only note-ons are floored at byte value 1.
            midiBuffer.addEvent (event.type == CLAP_EVENT_NOTE_ON ? juce::MidiMessage::noteOn (channel, key, onVelocity)
                                                                  : juce::MidiMessage::noteOff (channel, key, velocity),
                                 position);
            break;
        }

        case CLAP_EVENT_PARAM_VALUE:
            // An event smaller than its struct is ignored rather than read past its size.
            if (event.size >= sizeof (clap_event_param_value))
                handleParameterChangeEvent (reinterpret_cast<const clap_event_param_value&> (event));
            break;

        case CLAP_EVENT_MIDI:
        {
            if (event.size < sizeof (clap_event_midi))
                return;

            // The buffer keeps as many of the three bytes as the status byte calls for.
            const auto& midi = reinterpret_cast<const clap_event_midi&> (event);
            midiBuffer.addEvent (midi.data, 3, position);
            break;
        }

        case CLAP_EVENT_TRANSPORT:
            // Describes the transport from the event's frame on.
            if (event.size >= sizeof (clap_event_transport))
            {
                // Points into the host's event list, which is valid only for this call.
                // getPosition reads it until the call ends.
                currentTransport = &reinterpret_cast<const clap_event_transport&> (event);
                // The event applies from the current split, since process has already run up to
                // its frame.
                currentTransportFrame = subBlockStart;
            }
            break;

        case CLAP_EVENT_MIDI_SYSEX:
        {
            if (event.size < sizeof (clap_event_midi_sysex))
                return;

            const auto& sysex = reinterpret_cast<const clap_event_midi_sysex&> (event);
            // A sysex of zero size, or too large for an int, is dropped.
            if (sysex.buffer != nullptr && sysex.size > 0 && sysex.size <= static_cast<std::uint32_t> (INT32_MAX))
                midiBuffer.addEvent (sysex.buffer, static_cast<int> (sysex.size), position);
            break;
        }

        default:
            break;
    }
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapProcessorWrapper::getPosition() const
{
    // Other threads, other instances on this thread, and calls outside process all get no
    // position.
    if (processingFor != this || currentTransport == nullptr)
        return {};

    const auto& transport = *currentTransport;
    const auto flags = transport.flags;
    PositionInfo info;

    if ((flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
        info.setBpm (transport.tempo);

    if ((flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0)
        info.setTimeSignature (TimeSignature { transport.tsig_num, transport.tsig_denom });

    // The transport describes its first frame; the processor's block may
    // start later in the process call, and a playing transport has moved on.
    const bool playing = (flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    // E.g. a transport given at frame 0, a sub-block starting at 256, 48 kHz and 120 BPM: 256
    // frames is 0.00533 s, which adds 0.01067 beats to the song position. A stopped transport adds
    // nothing.
    const auto framesOn = playing && subBlockStart > currentTransportFrame ? static_cast<double> (subBlockStart - currentTransportFrame) : 0.0;
    const auto secondsOn = activeSampleRate > 0.0 ? framesOn / activeSampleRate : 0.0;

    if ((flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        const auto beats = [] (clap_beattime value) { return static_cast<double> (value) / static_cast<double> (CLAP_BEATTIME_FACTOR); };
        const auto beatsOn = (flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 ? secondsOn * transport.tempo / 60.0 : 0.0;
        info.setPpqPosition (beats (transport.song_pos_beats) + beatsOn);
        // Bar start, bar number and loop points are passed on as given, with no offset.
        info.setPpqPositionOfLastBarStart (beats (transport.bar_start));
        info.setBarCount (transport.bar_number);
        info.setLoopPoints (LoopPoints { beats (transport.loop_start_beats), beats (transport.loop_end_beats) });
    }

    if ((flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        const auto seconds = static_cast<double> (transport.song_pos_seconds) / static_cast<double> (CLAP_SECTIME_FACTOR) + secondsOn;
        info.setTimeInSeconds (seconds);
        // A sample position is set only when the host sends a seconds timeline; it is derived from
        // the offset seconds at the active rate.
        info.setTimeInSamples (static_cast<std::int64_t> (seconds * activeSampleRate));
    }

    info.setIsPlaying (playing);
    info.setIsRecording ((flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);
    return info;
}

//==============================================================================
// Parameters

std::uint32_t ClapProcessorWrapper::paramsCount()
{
    // paramsInfo reads indexes below this count as positions in parameterList.
    return static_cast<std::uint32_t> (knownIds.size());
}

bool ClapProcessorWrapper::paramsInfo (std::uint32_t index, clap_param_info* info)
{
    // juce::Array's operator[] gives null for an index past the list, which makes this call return
    // false.
    auto* parameter = parameterList[static_cast<int> (index)];
    if (parameter == nullptr)
        return false;

    const auto id = idOfIndex (static_cast<int> (index));
    std::memset (info, 0, sizeof (*info));
    info->id = id;
    // Boolean parameters are reported as stepped. Every parameter's range is the normalised 0 to
    // 1.
    info->flags = (parameter->isAutomatable() ? static_cast<std::uint32_t> (CLAP_PARAM_IS_AUTOMATABLE) : 0u) | (parameter->isBoolean() ? static_cast<std::uint32_t> (CLAP_PARAM_IS_STEPPED) : 0u);
    // The cookie is the address of this map entry. findParameter accepts it later only if it still
    // matches an entry.
    info->cookie = &paramsById[id];
    copyText (info->name, sizeof (info->name), parameter->getName (CLAP_NAME_SIZE).toRawUTF8());
    copyText (info->module, sizeof (info->module), "");
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = parameter->getDefaultValue();
    return true;
}

bool ClapProcessorWrapper::paramsValue (clap_id id, double* value)
{
    *value = paramsById.at (id).processorParam->getValue();
    return true;
}

bool ClapProcessorWrapper::paramsValueToText (clap_id id, double value, char* display, std::uint32_t size)
{
    auto* parameter = paramsById.at (id).processorParam;
    // Non-finite input reads as 0, and everything else is clamped to 0..1 before formatting. In
    // legacy mode the value argument is unused and the current value is formatted instead.
    const auto normalised = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, static_cast<float> (value)) : 0.0f;
    const auto text = legacyParameterMode ? parameter->getCurrentValueAsText()
                                          : parameter->getText (normalised, static_cast<int> (size));
    copyText (display, size, text.toRawUTF8());
    return true;
}

bool ClapProcessorWrapper::paramsTextToValue (clap_id id, const char* display, double* value)
{
    // Without a length JUCE sizes its copy of the text by decoding it and then
    // copies the bytes, so malformed UTF-8 overruns the copy, and it decodes
    // overlong forms, which would hide an exponent from the check: text that
    // is not UTF-8 is refused, and the rest is copied with its length.
    const auto length = std::min<std::size_t> (std::strlen (display), static_cast<std::size_t> (INT32_MAX));
    if (! SavedStateReader::isValidUtf8 (display, length) || SavedStateReader::hasOverlongExponent (display, length))
        return false;

    // Text such as "nan" reads as not-a-number, which is no value to give a host.
    const auto parsed = paramsById.at (id).processorParam->getValueForText (juce::String::fromUTF8 (display, static_cast<int> (length)));
    if (! std::isfinite (parsed))
        return false;

    *value = parsed;
    return true;
}

void ClapProcessorWrapper::paramsFlush (const clap_input_events* in, const clap_output_events* out)
{
    // The host's path while no process call runs: queued outgoing changes are sent, and incoming
    // events are applied at offset 0.
    pushQueuedChanges (out);

    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;

    const auto count = in->size (in);
    for (std::uint32_t i = 0; i < count; ++i)
        if (const auto* event = in->get (in, i))
            processEvent (*event, 0);

    if (announcer->takeWaiting())
        hostProxy.requestCallback();
}

bool ClapProcessorWrapper::isValidParamId (clap_id id)
{
    return knownIds.count (id) != 0;
}

ClapProcessorWrapper::JUCEParameterVariant* ClapProcessorWrapper::findParameter (const clap_event_param_value& event)
{
    // A cookie is only trusted when it is one of our own entries: a stale or
    // foreign pointer from the host falls back to the id.
    if (event.cookie != nullptr)
        for (auto& entry : paramsById)
            if (&entry.second == event.cookie)
                return &entry.second;

    // Without a matching cookie the id decides. An unknown id gives null, and the event is
    // dropped.
    if (const auto found = paramsById.find (event.param_id); found != paramsById.end())
        return &found->second;

    return nullptr;
}

void ClapProcessorWrapper::handleParameterChangeEvent (const clap_event_param_value& event)
{
    auto* entry = findParameter (event);
    if (entry == nullptr || entry->processorParam == nullptr || ! std::isfinite (event.value))
        return;

    auto* parameter = entry->processorParam;
    // Values outside 0..1 are clamped. A value equal to the current one changes nothing and
    // announces nothing.
    const auto value = juce::jlimit (0.0f, 1.0f, static_cast<float> (event.value));

    if (value == parameter->getValue())
        return;

    parameter->setValue (value);

    // While active, values arrive on the audio thread (process, or a flush).
    const auto index = parameter->getParameterIndex();
    // Off the audio thread and while inactive, listeners are told at once. Otherwise the index is
    // queued for the main thread, reached through requestCallback or the timer.
    if (processingFor != this && ! active)
        announcer->announce (index);
    else
        announcer->queue (index);
}

void ClapProcessorWrapper::onMainThread()
{
    announcer->announceQueued();
}

void ClapProcessorWrapper::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    // While the announcer relays a host value, the listener call this causes is not sent back to
    // the host.
    if (announcer->isAnnouncing())
        return;

    queueChange (CLAP_EVENT_PARAM_VALUE, index, newValue);
}

void ClapProcessorWrapper::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    // Gesture events carry the current value. An index with no parameter sends nothing.
    if (auto* parameter = parameterList[index])
        queueChange (CLAP_EVENT_PARAM_GESTURE_BEGIN, index, parameter->getValue());
}

void ClapProcessorWrapper::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (auto* parameter = parameterList[index])
        queueChange (CLAP_EVENT_PARAM_GESTURE_END, index, parameter->getValue());
}

void ClapProcessorWrapper::queueChange (std::int32_t kind, int index, float value)
{
    // With the FIFO full, no block is granted and the change is not stored, though a flush is
    // still requested.
    const auto write = hostChangeFifo.write (1);
    if (write.blockSize1 > 0)
        hostChangeQueue[static_cast<std::size_t> (write.startIndex1)] = { kind, 0, idOfIndex (index), value };

    // Asks the host for a flush, so the change goes out even when no process call is running.
    if (const auto* params = hostProxy.hostParams)
    {
        if (hostHasCompleteParams (params))
            params->request_flush (hostProxy.host);
        else
            hostProxy.log (CLAP_LOG_HOST_MISBEHAVING, "clap_host_params is partially implemented");
    }
}

void ClapProcessorWrapper::pushQueuedChanges (const clap_output_events* out)
{
    // Each entry is read out of the FIFO whether or not it can be sent, so with no output list the
    // queued changes are discarded.
    while (hostChangeFifo.getNumReady() > 0)
    {
        ParamChangeEntry entry;
        {
            const auto read = hostChangeFifo.read (1);
            entry = hostChangeQueue[static_cast<std::size_t> (read.startIndex1)];
        }

        if (out == nullptr || out->try_push == nullptr)
            continue;

        if (entry.kind == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value event {};
            // Time 0: queued changes go out at the start of the block or flush.
            event.header = { sizeof (clap_event_param_value), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, entry.flags };
            event.param_id = entry.paramId;
            event.cookie = nullptr;
            // The -1 fields mark the value as global, tied to no note, port, channel or key.
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = entry.value;
            out->try_push (out, &event.header);
        }
        else if (entry.kind == CLAP_EVENT_PARAM_GESTURE_BEGIN || entry.kind == CLAP_EVENT_PARAM_GESTURE_END)
        {
            clap_event_param_gesture event {};
            event.header = { sizeof (clap_event_param_gesture), 0, CLAP_CORE_EVENT_SPACE_ID, static_cast<std::uint16_t> (entry.kind), entry.flags };
            event.param_id = entry.paramId;
            out->try_push (out, &event.header);
        }
    }
}

void ClapProcessorWrapper::requestParamsRescan (clap_param_rescan_flags flags)
{
    // Skipped once destroying is set, which also covers the main-thread tasks queued by
    // audioProcessorChanged.
    if (destroying || hostProxy.hostParams == nullptr)
        return;
    if (! hostHasCompleteParams (hostProxy.hostParams))
    {
        hostProxy.log (CLAP_LOG_HOST_MISBEHAVING, "clap_host_params is partially implemented");
        return;
    }
    hostProxy.ensureMainThread ("params.rescan");
    hostProxy.hostParams->rescan (hostProxy.host, flags);
}

void ClapProcessorWrapper::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged)
    {
        // Host calls for these changes are deferred to the main thread, because processor change
        // notifications may arrive on any thread.
        runOnMainThread ([this] {
            if (destroying || hostProxy.hostLatency == nullptr)
                return;
            if (hostProxy.hostLatency->changed == nullptr)
            {
                hostProxy.log (CLAP_LOG_HOST_MISBEHAVING, "clap_host_latency is partially implemented");
                return;
            }
            // The new latency is reported at the next activate, so only a restart is requested
            // here.
            latencyChangePending = true;
            if (hostProxy.host->request_restart != nullptr)
                hostProxy.host->request_restart (hostProxy.host);
        });
    }

    if (details.programChanged)
        runOnMainThread ([this] { requestParamsRescan (CLAP_PARAM_RESCAN_VALUES); });

    if (details.nonParameterStateChanged)
    {
        runOnMainThread ([this] {
            if (destroying || hostProxy.hostState == nullptr)
                return;
            if (hostProxy.hostState->mark_dirty == nullptr)
            {
                hostProxy.log (CLAP_LOG_HOST_MISBEHAVING, "clap_host_state is partially implemented");
                return;
            }
            hostProxy.ensureMainThread ("state.mark_dirty");
            hostProxy.hostState->mark_dirty (hostProxy.host);
        });
    }

    if (details.parameterInfoChanged)
        runOnMainThread ([this] { requestParamsRescan (CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_INFO); });
}

//==============================================================================
// State

bool ClapProcessorWrapper::stateSave (const clap_ostream* stream)
{
    if (processor == nullptr || stream->write == nullptr)
        return false;

    // The parameter tree saves what its listeners last heard.
    announcer->announceQueued();

    // stateLock serialises saves and loads, which share stateBuffer.
    const juce::ScopedLock lock (stateLock);
    stateBuffer.reset();

    // Nothing may escape into the host's call.
    try
    {
        processor->getStateInformation (stateBuffer);
    }
    catch (...)
    {
        stateBuffer.reset();
        return false;
    }

    const auto* data = static_cast<const std::uint8_t*> (stateBuffer.getData());
    const auto size = static_cast<std::uint64_t> (stateBuffer.getSize());
    std::uint64_t written = 0;

    while (written < size)
    {
        const auto result = stream->write (stream, data + written, size - written);

        // A stream that fails, or that makes no progress, ends the save.
        if (result <= 0 || static_cast<std::uint64_t> (result) > size - written)
        {
            stateBuffer.reset();
            return false;
        }

        written += static_cast<std::uint64_t> (result);
    }

    stateBuffer.reset();
    return written == size;
}

bool ClapProcessorWrapper::stateLoad (const clap_istream* stream)
{
    if (processor == nullptr || stream->read == nullptr)
        return false;

    // Values that a load changes outside the host's own events must be
    // reread by the host, or its lanes and generic editors show stale ones.
    std::vector<float> valuesBefore;
    // Values are captured before the load so they can be compared afterwards.
    for (const auto* parameter : processor->getParameters())
        valuesBefore.push_back (parameter->getValue());

    // A load skips a value equal to what the parameter tree last heard, so it must have heard the host's.
    announcer->announceQueued();

    if (! readAndLoadState (stream))
        return false;

    const auto& parameters = processor->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        if (parameters[i]->getValue() != valuesBefore[static_cast<std::size_t> (i)])
        {
            // One differing value is enough, because a single values rescan covers every
            // parameter.
            requestParamsRescan (CLAP_PARAM_RESCAN_VALUES);
            break;
        }
    }
    return true;
}

void ClapProcessorWrapper::deactivate()
{
    // The processor stays prepared; the looper only learns that no block
    // comes until the next activation, so that a save or load meanwhile
    // does not wait for one.
    if (auto* looper = dynamic_cast<LooperAudioProcessor*> (processor.get()))
        looper->blocksStopped();
}

void ClapProcessorWrapper::logLoadWarning()
{
    // A saved loop left out, at the load or at the activation that installs it.
    if (auto* looper = dynamic_cast<LooperAudioProcessor*> (processor.get()))
        if (const auto warning = looper->takeLoadWarning(); ! warning.empty())
            hostProxy.log (CLAP_LOG_WARNING, warning.c_str());
}

bool ClapProcessorWrapper::readAndLoadState (const clap_istream* stream)
{
    const juce::ScopedLock lock (stateLock);
    stateBuffer.reset();

    std::array<std::uint8_t, kStateReadSize> chunk;

    for (;;)
    {
        // Reads up to 4096 bytes per call until the stream returns 0 at its end. A negative result
        // fails the load.
        const auto result = stream->read (stream, chunk.data(), chunk.size());

        if (result < 0)
        {
            stateBuffer.reset();
            return false;
        }

        if (result == 0)
            break;

        try
        {
            // The count is clamped to the chunk size in case the stream reports more than it was
            // asked for.
            stateBuffer.append (chunk.data(), static_cast<std::size_t> (std::min<std::int64_t> (result, kStateReadSize)));
        }
        catch (const std::bad_alloc&)
        {
            stateBuffer.reset();
            return false;
        }
    }

    // An empty state, or one too large for the int size that loading takes, is refused.
    if (stateBuffer.getSize() == 0 || stateBuffer.getSize() > static_cast<std::size_t> (INT32_MAX))
    {
        stateBuffer.reset();
        return false;
    }

    // The looper's processor says whether it accepted the content; a refused
    // state is a failed load, so the host does not believe the project restored.
    bool accepted = true;
    try
    {
        if (auto* looper = dynamic_cast<LooperAudioProcessor*> (processor.get()))
        {
            accepted = looper->loadState (stateBuffer.getData(), static_cast<int> (stateBuffer.getSize()));
            logLoadWarning();
        }
        else
            processor->setStateInformation (stateBuffer.getData(), static_cast<int> (stateBuffer.getSize()));
    }
    catch (...)
    {
        accepted = false;
    }

    stateBuffer.reset();
    return accepted;
}

//==============================================================================
// Ports, notes and host information

std::uint32_t ClapProcessorWrapper::audioPortsCount (bool isInput)
{
    return static_cast<std::uint32_t> (processor->getBusCount (isInput));
}

bool ClapProcessorWrapper::audioPortsInfo (std::uint32_t index, bool isInput, clap_audio_port_info* info)
{
    auto* bus = processor->getBus (isInput, static_cast<int> (index));
    if (bus == nullptr)
        return false;

    // Input and output ids start from different bases, each offset by the bus index.
    const auto idOf = [] (bool input, std::uint32_t i) { return input ? kFirstInputPortId + i : kFirstOutputPortId + i; };
    const auto layout = bus->getDefaultLayout();

    std::memset (info, 0, sizeof (*info));
    info->id = idOf (isInput, index);
    copyText (info->name, sizeof (info->name), bus->getName().toRawUTF8());
    // Bus 0 in each direction is the main port.
    info->flags = index == 0 ? static_cast<std::uint32_t> (CLAP_AUDIO_PORT_IS_MAIN) : 0u;
    if (processor->supportsDoublePrecisionProcessing())
        info->flags |= CLAP_AUDIO_PORT_SUPPORTS_64BITS | CLAP_AUDIO_PORT_PREFERS_64BITS | CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE;
    info->channel_count = static_cast<std::uint32_t> (layout.size());
    // Only mono and stereo get a named port type; any other layout reports null.
    info->port_type = layout == juce::AudioChannelSet::mono()     ? CLAP_PORT_MONO
                      : layout == juce::AudioChannelSet::stereo() ? CLAP_PORT_STEREO
                                                                  : nullptr;
    // Each bus pairs in place with the bus of the same index in the other direction, when there is
    // one.
    info->in_place_pair = static_cast<int> (index) < processor->getBusCount (! isInput) ? idOf (! isInput, index) : CLAP_INVALID_ID;
    return true;
}

std::uint32_t ClapProcessorWrapper::notePortsCount (bool isInput)
{
    // There is at most one note port per direction, present when the processor takes or makes
    // MIDI.
    return (isInput ? processor->acceptsMidi() : processor->producesMidi()) ? 1u : 0u;
}

bool ClapProcessorWrapper::notePortsInfo (std::uint32_t, bool isInput, clap_note_port_info* info)
{
    std::memset (info, 0, sizeof (*info));
    info->id = isInput ? kNoteInputPortId : kNoteOutputPortId;
    info->supported_dialects = CLAP_NOTE_DIALECT_MIDI | (processor->supportsMPE() ? static_cast<std::uint32_t> (CLAP_NOTE_DIALECT_MIDI_MPE) : 0u);
    info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
    copyText (info->name, sizeof (info->name), isInput ? "JUCE Note Input" : "JUCE Note Output");
    return true;
}

std::uint32_t ClapProcessorWrapper::noteNameCount()
{
    noteNames.clear();

#if JUCE_MAJOR_VERSION >= 8
    // Walks 128 notes across 16 channels and keeps every named pair with a 0-based channel. The
    // list is rebuilt on each count call, and noteNameGet reads from it.
    for (int note = 0; note < 128; ++note)
        for (int channel = 1; channel <= 16; ++channel)
            if (const auto name = processor->getNameForMidiNoteNumber (note, channel))
                noteNames.push_back ({ *name, static_cast<std::int16_t> (note), static_cast<std::int16_t> (channel - 1) });
#endif
    // JUCE 7 processors cannot name notes.

    return static_cast<std::uint32_t> (noteNames.size());
}

bool ClapProcessorWrapper::noteNameGet (std::uint32_t index, clap_note_name* name)
{
    if (index >= noteNames.size())
        return false;

    const auto& entry = noteNames[index];
    copyText (name->name, sizeof (name->name), entry.name.toRawUTF8());
    name->port = -1;
    name->key = entry.key;
    name->channel = entry.channel;
    return true;
}

std::uint32_t ClapProcessorWrapper::latencyGet()
{
    // A negative latency is reported as 0.
    return static_cast<std::uint32_t> (std::max (0, processor->getLatencySamples()));
}

std::uint32_t ClapProcessorWrapper::tailGet()
{
    // The tail needs the active sample rate, so it is 0 before activation.
    if (! active)
        return 0;

    const auto samples = processor->getTailLengthSeconds() * activeSampleRate + 1.5e-8;
    // An infinite tail reports INT32_MAX, and NaN or negative infinity reports 0. Finite values
    // are rounded and clamped to 0..INT32_MAX, e.g. 0.5 s at 48000 Hz gives 24000.
    if (! std::isfinite (samples))
        return std::isinf (samples) && samples > 0 ? static_cast<std::uint32_t> (INT32_MAX) : 0u;

    return static_cast<std::uint32_t> (juce::jlimit (0.0, static_cast<double> (INT32_MAX), std::round (samples)));
}

bool ClapProcessorWrapper::renderSetMode (clap_plugin_render_mode mode)
{
    // Both offline render modes mark the processor as non-realtime.
    processor->setNonRealtime (mode != CLAP_RENDER_REALTIME);
    return true;
}

void ClapProcessorWrapper::trackInfoChanged()
{
    clap_track_info info {};
    hostProxy.ensureMainThread ("track_info.get");
    if (! hostProxy.hostTrackInfo->get (hostProxy.host, &info))
        return;

    juce::AudioProcessor::TrackProperties properties;
    // The name is read only up to the field's size, even if the host left no terminator.
    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_NAME) != 0)
        properties.name = juce::String::fromUTF8 (info.name, static_cast<int> (strnlen (info.name, sizeof (info.name))));
    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_COLOR) != 0)
        properties.colour = juce::Colour (info.color.red, info.color.green, info.color.blue, info.color.alpha);

    processor->updateTrackProperties (properties);
}

//==============================================================================
void ClapProcessorWrapper::onTimer (clap_id timerId)
{
    // Also here, in case the host is slow to answer request_callback.
    announcer->announceQueued();
    // The host loop checks whether the timer id is its own.
    if (hostLoop != nullptr)
        hostLoop->timerFired (timerId);
}

void ClapProcessorWrapper::onPosixFd (int fd, clap_posix_fd_flags_t)
{
    if (hostLoop != nullptr)
        hostLoop->descriptorReady (fd);
}

//==============================================================================
bool ClapProcessorWrapper::implementsGui() const
{
    return processor->hasEditor();
}

bool ClapProcessorWrapper::guiIsApiSupported (const char* api, bool floating)
{
    // Only embedded editors on the three native window APIs are offered; floating windows are
    // refused.
    if (floating || api == nullptr)
        return false;

    return std::strcmp (api, CLAP_WINDOW_API_WIN32) == 0 || std::strcmp (api, CLAP_WINDOW_API_COCOA) == 0
           || std::strcmp (api, CLAP_WINDOW_API_X11) == 0;
}

bool ClapProcessorWrapper::guiCreate (const char*, bool floating)
{
    if (floating)
        return false;

    // Editor work runs under the JUCE message manager lock, taken here for host calls from any
    // thread.
    const juce::MessageManagerLock lock;

    // The wrapper is kept across editor creations. Its resize callback passes editor size changes
    // on to the host.
    if (editorWrapper == nullptr)
        editorWrapper = std::make_unique<EditorWrapperComponent> ([this] (int width, int height) { askHostToResize (width, height); });

    // The host context gets idsByParam, the same parameter-to-clap_id table the wrapper uses.
    editorWrapper->createEditor (*processor, std::make_unique<EditorHostContext> (hostProxy, idsByParam));

    // The editor still opens. Without timer or descriptor support, the log warns that repaints
    // depend on the host.
    if (! MessageLoopDriver::isServiced())
        hostProxy.log (CLAP_LOG_WARNING, "The host offers neither clap.timer-support nor clap.posix-fd-support: "
                                         "the editor repaints only if the host runs the plug-in's message loop");

    return editorWrapper->getEditor() != nullptr;
}

void ClapProcessorWrapper::guiDestroy()
{
    if (editorWrapper != nullptr)
    {
        // An open menu may point into the editor.
        juce::PopupMenu::dismissAllActiveMenus();
        editorWrapper.reset();
    }

    // Reset so that guiShow fails until a new parent is attached.
    parentAttached = false;
}

void ClapProcessorWrapper::askHostToResize (int width, int height)
{
    const auto* gui = hostProxy.hostGui;
    if (gui == nullptr)
        return;

    if (gui->request_resize == nullptr)
    {
        hostProxy.log (CLAP_LOG_HOST_MISBEHAVING, "clap_host_gui is partially implemented");
        return;
    }

    hostProxy.ensureMainThread ("gui.request_resize");
    gui->request_resize (hostProxy.host, static_cast<std::uint32_t> (width), static_cast<std::uint32_t> (height));
}

bool ClapProcessorWrapper::guiSetScale (double scale)
{
    // Values above 50 are read as percentages: 150 becomes 1.5, while 2.0 stays 2.0.
    const auto factor = static_cast<float> (scale > 50.0 ? scale * 0.01 : scale);

    // A zero, negative or non-finite scale would make the editor's transform singular.
    if (! std::isfinite (factor) || factor <= 0.0f)
        return false;

    // Kept so that editors made later, and size adjustment, use the same scale.
    guiScale = factor;

    if (editorWrapper != nullptr)
        editorWrapper->setEditorScaleFactor (guiScale);

    return true;
}

bool ClapProcessorWrapper::guiGetSize (std::uint32_t* width, std::uint32_t* height)
{
    const juce::MessageManagerLock lock;

    if (editorWrapper != nullptr && editorWrapper->getEditor() != nullptr)
    {
        *width = static_cast<std::uint32_t> (std::max (0, editorWrapper->getWidth()));
        *height = static_cast<std::uint32_t> (std::max (0, editorWrapper->getHeight()));
        return true;
    }

    *width = 1000;
    *height = 800;
    // With no editor these sizes are only a fallback, and false tells the host so.
    return false;
}

bool ClapProcessorWrapper::guiCanResize()
{
    if (editorWrapper != nullptr)
        if (auto* editor = editorWrapper->getEditor())
            return editor->isResizable();

    // Before any editor exists, resizing is reported as possible.
    return true;
}

bool ClapProcessorWrapper::guiAdjustSize (std::uint32_t* width, std::uint32_t* height)
{
    // The wrapper adjusts the host's proposed sizes in place, using the current scale; with no
    // wrapper, nothing is adjusted.
    return editorWrapper != nullptr && editorWrapper->constrainSize (*width, *height, guiScale);
}

bool ClapProcessorWrapper::guiSetSize (std::uint32_t width, std::uint32_t height)
{
    auto* editor = editorWrapper != nullptr ? editorWrapper->getEditor() : nullptr;
    if (editor == nullptr || ! editor->isResizable())
        return false;

    editorWrapper->setSizeFromHost (width, height);
    return true;
}

bool ClapProcessorWrapper::guiSetParent (const clap_window* window)
{
    // guiCreate must have made the editor wrapper first, since it is dereferenced here.
    parentAttached = true;

    editorWrapper->attachToHostWindow (nativeHandleOf (*window));
    return true;
}

bool ClapProcessorWrapper::guiShow()
{
    // Showing succeeds only once an editor exists and a parent window has been set.
    return editorWrapper != nullptr && editorWrapper->getEditor() != nullptr && parentAttached;
}
