#include "Lv2Plugin.h"

#include "LooperAudioProcessor.h"
#include "Lv2AtomProperties.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
/** The longest run the processor is prepared for when the host does not say. */
constexpr std::uint32_t kDefaultMaxFrames = 4096;

/** The longest block handed to the processor; longer runs go in parts. */
constexpr std::uint32_t kLongestBlock = 1u << 16;

/** Room for a run's notes: far more than a control input of the
    description's minimum size can carry.
*/
constexpr int kMidiBytes = 1 << 16;

/** The bytes of a patch:Set event in a sequence: the event's header, the
    object's body, and two properties (a URID and a float, each padded to 8).
*/
constexpr std::size_t kPatchSetBytes = sizeof (LV2_Atom_Event) + sizeof (LV2_Atom_Object_Body) + 2 * (sizeof (LV2_Atom_Property_Body) + 8);

/** The bytes of an event of an object without properties, such as state:StateChanged. */
constexpr std::size_t kStateChangedBytes = sizeof (LV2_Atom_Event) + sizeof (LV2_Atom_Object_Body);

/** The bytes a note takes in a juce::MidiBuffer: its frame, its size, its data. */
constexpr int midiBufferBytesFor (std::uint32_t size)
{
    return static_cast<int> (sizeof (std::int32_t) + sizeof (std::uint16_t) + size);
}

const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

/** The host's longest run from its options, or the default when it gives none. */
std::uint32_t maxFramesFrom (const LV2_Options_Option* options, const LV2_URID_Map& map)
{
    const auto maxKey = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto nominalKey = map.map (map.handle, LV2_BUF_SIZE__nominalBlockLength);
    const auto intType = map.map (map.handle, LV2_ATOM__Int);
    const auto longType = map.map (map.handle, LV2_ATOM__Long);

    std::int64_t maxFrames = 0, nominalFrames = 0;
    for (const auto* option = options; option != nullptr && option->key != 0; ++option)
    {
        if (option->value == nullptr || (option->key != maxKey && option->key != nominalKey))
            continue;

        std::int64_t value = 0;
        if (option->type == intType && option->size == sizeof (std::int32_t))
            value = *static_cast<const std::int32_t*> (option->value);
        else if (option->type == longType && option->size == sizeof (std::int64_t))
            value = *static_cast<const std::int64_t*> (option->value);
        (option->key == maxKey ? maxFrames : nominalFrames) = value;
    }

    const auto frames = maxFrames > 0 ? maxFrames : nominalFrames;
    return frames > 0 ? static_cast<std::uint32_t> (std::min<std::int64_t> (frames, kLongestBlock)) : kDefaultMaxFrames;
}

/** Whether JUCE's base64 decoder can take the text: a size of at most ten
    digits, no more than its characters hold, then a '.'. Its decoder
    allocates as many bytes as the size says, unchecked, so a project's
    garbage must not reach it. The text runs to its first NUL or its length.
*/
bool isDecodableStateText (const char* text, std::size_t length)
{
    length = ::strnlen (text, length);
    if (length > INT_MAX)
        return false;
    const auto* dot = static_cast<const char*> (std::memchr (text, '.', length));
    if (dot == nullptr || dot == text || dot - text > 10)
        return false;

    std::int64_t declared = 0;
    for (const auto* digit = text; digit < dot; ++digit)
    {
        if (*digit < '0' || *digit > '9')
            return false;
        declared = declared * 10 + (*digit - '0');
    }

    // Each character brings six bits.
    const auto characters = static_cast<std::int64_t> (length) - (dot - text) - 1;
    return declared <= INT_MAX && declared * 8 <= characters * 6;
}
} // namespace

const char* Lv2Plugin::stateKey()
{
    // The key JUCE's LV2 client stored under, so that projects saved with it load.
    return RAVELWICK_LV2_URI ":StateString";
}

Lv2Plugin* Lv2Plugin::create (double sampleRate, const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
    if (map == nullptr || map->map == nullptr || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return nullptr;

    const auto* options = static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));
    const auto* log = static_cast<const LV2_Log_Log*> (featureData (features, LV2_LOG__log));
    return new Lv2Plugin (sampleRate, maxFramesFrom (options, *map), *map, log);
}

Lv2Plugin::Lv2Plugin (double rate, std::uint32_t longestRun, const LV2_URID_Map& hostMap, const LV2_Log_Log* log)
    : processor (createPluginFilter()),
      uridMap (hostMap),
      sampleRate (rate),
      maxFrames (longestRun),
      transport (hostMap, rate),
      announcer (*processor)
{
    lv2_log_logger_init (&logger, &uridMap, const_cast<LV2_Log_Log*> (log));

    urids = { map (LV2_ATOM__Float),      map (LV2_ATOM__Double),        map (LV2_ATOM__Int),        map (LV2_ATOM__Long),
              map (LV2_ATOM__Bool),       map (LV2_ATOM__String),        map (LV2_ATOM__URID),       map (LV2_ATOM__Object),
              map (LV2_ATOM__Blank),      map (LV2_ATOM__Sequence),      map (LV2_MIDI__MidiEvent),  map (LV2_PATCH__Get),         map (LV2_PATCH__Set),
              map (LV2_PATCH__property),  map (LV2_PATCH__value),        map (LV2_STATE__StateChanged), map (stateKey()),
              map (LV2_TIME__frame) };
    lv2_atom_forge_init (&forge, &uridMap);

    for (auto* parameter : processor->getParameters())
    {
        Parameter entry;
        entry.parameter = parameter;
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            entry.property = map ((juce::String (RAVELWICK_LV2_URI ":") + withId->paramID).toRawUTF8());
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            entry.range = ranged->getNormalisableRange();
        parameters.push_back (entry);
    }
    editorValuePending = std::make_unique<std::atomic<bool>[]> (parameters.size());

    midi.ensureSize (kMidiBytes);
    noteCarry.prepare (kMidiBytes);

    processor->setPlayHead (this);
    processor->addListener (this);
    processor->setRateAndBufferSizeDetails (sampleRate, static_cast<int> (maxFrames));
    processor->prepareToPlay (sampleRate, static_cast<int> (maxFrames));

    // No run comes before activation: a save or a restore meanwhile must not wait for one.
    if (auto* looper = dynamic_cast<LooperAudioProcessor*> (processor.get()))
        looper->blocksStopped();
}

Lv2Plugin::~Lv2Plugin()
{
    processor->removeListener (this);
    processor->setPlayHead (nullptr);
    processor->releaseResources();
}

LV2_URID Lv2Plugin::map (const char* uri) const
{
    return uridMap.map (uridMap.handle, uri);
}

void Lv2Plugin::connectPort (std::uint32_t port, void* data) noexcept
{
    switch (port)
    {
        case audioInLeft:    inputs[0] = static_cast<const float*> (data); break;
        case audioInRight:   inputs[1] = static_cast<const float*> (data); break;
        case audioOutLeft:   outputs[0] = static_cast<float*> (data); break;
        case audioOutRight:  outputs[1] = static_cast<float*> (data); break;
        case controlIn:      controlInput = static_cast<const LV2_Atom_Sequence*> (data); break;
        case controlOut:     controlOutput = static_cast<LV2_Atom_Sequence*> (data); break;
        case latencyOut:     latency = static_cast<float*> (data); break;
        case freeWheelingIn: freeWheeling = static_cast<const float*> (data); break;
        case enabledIn:      enabled = static_cast<const float*> (data); break;
        default:             break;
    }
}

void Lv2Plugin::activate()
{
    processor->prepareToPlay (sampleRate, static_cast<int> (maxFrames));
    logLoadWarning();
    active = true;
}

void Lv2Plugin::deactivate()
{
    // The processor stays prepared; the looper only learns that no run comes
    // until the next activation.
    if (auto* looper = dynamic_cast<LooperAudioProcessor*> (processor.get()))
        looper->blocksStopped();
    active = false;
}

//==============================================================================
void Lv2Plugin::run (std::uint32_t frames) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    if (outputs[0] == nullptr || outputs[1] == nullptr)
        return;

    // The processor works in place, in the output buffers; a host may hand
    // the same buffer for an input and its output.
    for (std::size_t c = 0; c < outputs.size(); ++c)
    {
        if (inputs[c] == nullptr)
            std::fill (outputs[c], outputs[c] + frames, 0.0f);
        else if (inputs[c] != outputs[c])
            std::memmove (outputs[c], inputs[c], sizeof (float) * frames);
    }

    if (freeWheeling != nullptr && (*freeWheeling > 0.5f) != processor->isNonRealtime())
        processor->setNonRealtime (*freeWheeling > 0.5f);

    // Notes that found no frame left in the last run play at this run's start.
    partStart = 0;
    readControlInput (frames);
    runUpTo (frames);
    transport.endRun (frames);

    writeControlOutput();

    if (latency != nullptr)
        *latency = static_cast<float> (processor->getLatencySamples());
}

void Lv2Plugin::readControlInput (std::uint32_t frames) noexcept
{
    if (controlInput == nullptr || controlInput->atom.type != urids.atomSequence || controlInput->atom.size < sizeof (LV2_Atom_Sequence_Body))
        return;

    // Events timed in beats (which no host sends to a plug-in that asks for
    // frames) act at the run's start.
    const bool timedInFrames = controlInput->body.unit == 0 || controlInput->body.unit == urids.timeFrame;

    // Every size in the sequence is the host's word: each event must lie
    // inside the sequence's own size before it is read.
    const auto* body = reinterpret_cast<const std::uint8_t*> (&controlInput->body);
    const auto bodySize = static_cast<std::size_t> (controlInput->atom.size);
    std::size_t offset = sizeof (LV2_Atom_Sequence_Body);

    while (offset + sizeof (LV2_Atom_Event) <= bodySize)
    {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*> (body + offset);
        const auto size = static_cast<std::size_t> (event->body.size);
        if (size > bodySize - offset - sizeof (LV2_Atom_Event))
            break;
        offset += lv2_atom_pad_size (static_cast<std::uint32_t> (sizeof (LV2_Atom_Event) + size));

        // An event out of order acts where the run has got to; one past its end, at its end.
        const auto time = timedInFrames ? event->time.frames : 0;
        const auto frame = static_cast<std::uint32_t> (std::clamp<std::int64_t> (time, partStart, frames));

        if (event->body.type == urids.midiEvent)
        {
            // A note at the run's end plays at its last sample.
            const auto noteFrame = std::max (partStart, std::min (frame, frames - 1));
            if (size > 0 && midi.data.size() + midiBufferBytesFor (static_cast<std::uint32_t> (size)) <= kMidiBytes)
                midi.addEvent (event + 1, static_cast<int> (size), static_cast<int> (noteFrame - partStart));
            continue;
        }

        if ((event->body.type != urids.atomObject && event->body.type != urids.atomBlank) || size < sizeof (LV2_Atom_Object_Body))
            continue;

        const auto& object = *reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object.body.otype == urids.patchSet)
        {
            // A value takes effect at its own frame: the run is split there.
            runUpTo (frame);
            applyParameter (object);
        }
        else if (transport.isPosition (object))
        {
            runUpTo (frame);
            transport.read (object, frame);
        }
        else if (object.body.otype == urids.patchGet)
        {
            answerValueRequest (object);
        }
    }
}

void Lv2Plugin::applyParameter (const LV2_Atom_Object& object) noexcept
{
    const auto* property = Lv2AtomProperties::find (object, urids.patchProperty);
    const auto* value = Lv2AtomProperties::find (object, urids.patchValue);
    if (property == nullptr || value == nullptr || property->type != urids.atomUrid || property->size < sizeof (LV2_URID))
        return;

    const auto propertyUrid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
    const auto found = std::find_if (parameters.begin(), parameters.end(), [propertyUrid] (const Parameter& p) { return p.property == propertyUrid; });
    if (found == parameters.end())
        return;

    double plain = 0.0;
    if (value->type == urids.atomFloat && value->size >= sizeof (float))
        plain = static_cast<double> (reinterpret_cast<const LV2_Atom_Float*> (value)->body);
    else if (value->type == urids.atomDouble && value->size >= sizeof (double))
        plain = reinterpret_cast<const LV2_Atom_Double*> (value)->body;
    else if ((value->type == urids.atomInt || value->type == urids.atomBool) && value->size >= sizeof (std::int32_t))
        plain = reinterpret_cast<const LV2_Atom_Int*> (value)->body;
    else if (value->type == urids.atomLong && value->size >= sizeof (std::int64_t))
        plain = static_cast<double> (reinterpret_cast<const LV2_Atom_Long*> (value)->body);
    else
        return;

    if (! std::isfinite (plain))
        return;

    const auto& range = found->range;
    const auto normalised = range.convertTo0to1 (juce::jlimit (range.start, range.end, static_cast<float> (plain)));
    auto* parameter = found->parameter;
    if (normalised == parameter->getValue())
        return;

    parameter->setValue (normalised);
    announcer.queue (static_cast<int> (found - parameters.begin()));
}

void Lv2Plugin::answerValueRequest (const LV2_Atom_Object& object) noexcept
{
    // A patch:Get asks for one parameter's value, or without a property for
    // all of them (as a host asks when it shows its own controls): the
    // answers go out as patch:Set messages, as the editor's values do.
    const auto* property = Lv2AtomProperties::find (object, urids.patchProperty);
    const bool named = property != nullptr && property->type == urids.atomUrid && property->size >= sizeof (LV2_URID);
    const auto propertyUrid = named ? reinterpret_cast<const LV2_Atom_URID*> (property)->body : LV2_URID {};

    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        if (! named || parameters[i].property == propertyUrid)
        {
            editorValuePending[i] = true;
            editorValuesWaiting = true;
        }
    }
}

void Lv2Plugin::runUpTo (std::uint32_t frame) noexcept
{
    while (partStart < frame)
    {
        const auto end = std::min (frame, partStart + maxFrames);
        const auto length = static_cast<int> (end - partStart);
        float* channels[] = { outputs[0] + partStart, outputs[1] + partStart };
        juce::AudioBuffer<float> buffer (channels, 2, length);

        if (processor->isSuspended())
            buffer.clear();
        else if (enabled != nullptr && *enabled < 0.5f)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);

        // A note at or after the split belongs to the next part.
        noteCarry.carryPast (midi, length);
        partStart = end;
    }
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Lv2Plugin::getPosition() const
{
    return transport.positionAt (partStart);
}

void Lv2Plugin::writeControlOutput() noexcept
{
    if (controlOutput == nullptr)
        return;

    // The host gives the buffer's room in its atom's size. Each message is
    // written only when it fits whole, so that the sequence never ends in
    // half a message.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (controlOutput), controlOutput->atom.size);
    LV2_Atom_Forge_Frame sequence;
    if (lv2_atom_forge_sequence_head (&forge, &sequence, 0) == 0)
        return;
    const auto fits = [this] (std::size_t bytes) { return forge.offset + bytes <= forge.size; };

    if (editorValuesWaiting.exchange (false))
    {
        for (std::size_t i = 0; i < parameters.size(); ++i)
        {
            if (! editorValuePending[i].exchange (false))
                continue;

            if (! fits (kPatchSetBytes))
            {
                // No room left: the rest go out with the next run.
                editorValuePending[i] = true;
                editorValuesWaiting = true;
                break;
            }

            const auto& entry = parameters[i];
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urids.patchSet);
            lv2_atom_forge_key (&forge, urids.patchProperty);
            lv2_atom_forge_urid (&forge, entry.property);
            lv2_atom_forge_key (&forge, urids.patchValue);
            lv2_atom_forge_float (&forge, entry.range.convertFrom0to1 (entry.parameter->getValue()));
            lv2_atom_forge_pop (&forge, &object);
        }
    }

    if (stateChangedWaiting.exchange (false))
    {
        if (fits (kStateChangedBytes))
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urids.stateChanged);
            lv2_atom_forge_pop (&forge, &object);
        }
        else
        {
            stateChangedWaiting = true;
        }
    }

    lv2_atom_forge_pop (&forge, &sequence);
}

//==============================================================================
void Lv2Plugin::announceHostValues()
{
    if (announcer.takeWaiting())
        announcer.announceQueued();
}

void Lv2Plugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    // A value the host set comes back here as it is announced: the host knows it.
    if (announcer.isAnnouncing() || index < 0 || static_cast<std::size_t> (index) >= parameters.size())
        return;

    editorValuePending[static_cast<std::size_t> (index)] = true;
    editorValuesWaiting = true;
}

void Lv2Plugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.nonParameterStateChanged)
        stateChangedWaiting = true;
}

//==============================================================================
LV2_State_Status Lv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto text = block.toBase64Encoding();
    return store (handle, urids.stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, urids.atomString,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    // A load skips a value equal to what the parameter tree last heard, so it must have heard the host's.
    announcer.announceQueued();

    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const auto* value = static_cast<const char*> (retrieve (handle, urids.stateKey, &size, &type, &flags));
    if (value == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != urids.atomString)
        return LV2_STATE_ERR_BAD_TYPE;
    if (! isDecodableStateText (value, size))
        return LV2_STATE_ERR_UNKNOWN;

    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (juce::String::fromUTF8 (value, static_cast<int> (::strnlen (value, size)))))
        return LV2_STATE_ERR_UNKNOWN;

    // No run comes during a restore, so the load need not wait for one; the
    // processor is prepared again afterwards, as at an activation.
    auto* looper = dynamic_cast<LooperAudioProcessor*> (processor.get());
    if (looper != nullptr)
        looper->blocksStopped();

    const bool loaded = looper != nullptr ? looper->loadState (block.getData(), static_cast<int> (block.getSize()))
                                          : (processor->setStateInformation (block.getData(), static_cast<int> (block.getSize())), true);

    if (active)
        activate();
    else
        logLoadWarning();

    return loaded ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
}

void Lv2Plugin::logLoadWarning()
{
    // A saved loop left out, at the load or at the activation that installs it.
    if (auto* looper = dynamic_cast<LooperAudioProcessor*> (processor.get()))
        if (const auto warning = looper->takeLoadWarning(); ! warning.empty())
            lv2_log_warning (&logger, "%s\n", warning.c_str());
}
