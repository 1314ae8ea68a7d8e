/*
 * Presents the shared processor to a VST3 host as its audio component: buses and speaker
 * arrangements, activation, saved state, and the audio callback. setupProcessing must succeed
 * before setActive can prepare the processor, and process does audio work only while active is
 * set. In each process call, parameter points are read, notes are converted into blockNotes, and
 * processParts cuts the host's block at each point. runPart then hands every slice, with the notes
 * that fall in it, to processBlock. The instance is shared with the controller, which learns of it
 * from the key that connect sends.
 */
#include "Vst3Component.h"

#include "Vst3Controller.h"
#include "Vst3StateStream.h"
#include "Vst3Text.h"

#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Steinberg;
using namespace Steinberg::Vst;

DEF_CLASS_IID (Vst3InstanceLink)

// JUCE's client derived it from the manufacturer code 'Rvwk' and the plug-in code 'Rlpr'.
const FUID Vst3Component::classId (0xABCDEF01, 0x9182FAEB, 0x5276776B, 0x526C7072);

namespace
{
// Room for about 450 notes a block.
constexpr int kNoteBufferBytes = 4096;

/** What a note takes in a juce::MidiBuffer: its sample, its size, its three bytes. */
constexpr int kNoteBytes = static_cast<int> (sizeof (std::int32_t) + sizeof (std::uint16_t) + 3);

std::optional<juce::AudioChannelSet> channelSetOf (SpeakerArrangement arrangement)
{
    if (arrangement == SpeakerArr::kMono)
        return juce::AudioChannelSet::mono();
    if (arrangement == SpeakerArr::kStereo)
        return juce::AudioChannelSet::stereo();
    if (arrangement == SpeakerArr::kEmpty)
        return juce::AudioChannelSet::disabled();
    return std::nullopt;
}

std::optional<SpeakerArrangement> arrangementOf (const juce::AudioChannelSet& set)
{
    if (set == juce::AudioChannelSet::mono())
        return SpeakerArr::kMono;
    if (set == juce::AudioChannelSet::stereo())
        return SpeakerArr::kStereo;
    if (set.isDisabled())
        return SpeakerArr::kEmpty;
    return std::nullopt;
}

juce::uint8 velocityByte (float velocity, int lowest)
{
    const auto clamped = std::isfinite (velocity) ? juce::jlimit (0.0f, 1.0f, velocity) : 0.0f;
    return static_cast<juce::uint8> (std::max (lowest, juce::roundToInt (clamped * 127.0f)));
}
} // namespace

// The instance owns the processor and the reference is taken from it, so instance must be
// initialised first, as its declaration order ensures.
Vst3Component::Vst3Component (std::unique_ptr<juce::AudioProcessor> processorToShare)
    : instance (Vst3PluginInstance::create (std::move (processorToShare))),
      processor (instance->getProcessor())
{
    // Rate and size stay zero until setActive supplies the host's setup.
    processor.setRateAndBufferSizeDetails (0, 0);
    // The destructor detaches the play head again before this member is destroyed.
    processor.setPlayHead (&playHead);
}

Vst3Component::~Vst3Component()
{
    // Calling terminate deactivates, and so releases, the processor before the instance reference
    // goes.
    terminate();
    processor.setPlayHead (nullptr);
}

tresult PLUGIN_API Vst3Component::initialize (FUnknown* context)
{
    // This is null when the context lacks IHostApplication, and connect then sends no message.
    hostApplication = FUnknownPtr<IHostApplication> (context);

    // A host whose context has a run loop runs JUCE's messages with no editor open too.
    if (auto loop = Vst3RunLoop::of (context); loop != nullptr)
        runLoop = std::make_unique<Vst3RunLoop> (std::move (loop));
    return kResultOk;
}

tresult PLUGIN_API Vst3Component::terminate()
{
    // The processor is released, the run loop is dropped, and the host is forgotten, so a later
    // connect sends nothing.
    setActive (false);
    runLoop.reset();
    hostApplication = nullptr;
    return kResultOk;
}

tresult PLUGIN_API Vst3Component::getControllerClassId (TUID id)
{
    Vst3Controller::classId.toTUID (id);
    return kResultOk;
}

int32 PLUGIN_API Vst3Component::getBusCount (MediaType type, BusDirection direction)
{
    // Inputs are counted when direction is kInput, and outputs otherwise.
    if (type == kAudio)
        return processor.getBusCount (direction == kInput);

    // The looper hears notes and sends none.
    return type == kEvent && direction == kInput && processor.acceptsMidi() ? 1 : 0;
}

tresult PLUGIN_API Vst3Component::getBusInfo (MediaType type, BusDirection direction, int32 index, BusInfo& bus)
{
    // Going through getBusCount also refuses event buses the processor would not have, such as an
    // event output.
    if (index < 0 || index >= getBusCount (type, direction))
        return kInvalidArgument;

    bus.mediaType = type;
    bus.direction = direction;
    // Only the first bus of each kind is the main one.
    bus.busType = index == 0 ? kMain : kAux;

    if (type == kEvent)
    {
        // The single event bus offers all 16 MIDI channels; readNotes clamps each note's channel
        // into that range.
        bus.channelCount = 16;
        bus.flags = BusInfo::kDefaultActive;
        Vst3Text::copy ("MIDI Input", bus.name);
        return kResultOk;
    }

    const auto* audioBus = processor.getBus (direction == kInput, index);
    bus.channelCount = audioBus->getNumberOfChannels();
    bus.flags = audioBus->isEnabledByDefault() ? static_cast<uint32> (BusInfo::kDefaultActive) : 0u;
    Vst3Text::copy (audioBus->getName(), bus.name);
    return kResultOk;
}

tresult PLUGIN_API Vst3Component::activateBus (MediaType type, BusDirection direction, int32 index, TBool)
{
    // The buffers of each block say which channels there are.
    return index >= 0 && index < getBusCount (type, direction) ? kResultOk : kInvalidArgument;
}

// The state is zero to deactivate and any other value to activate.
tresult PLUGIN_API Vst3Component::setActive (TBool state)
{
    if (state == 0)
    {
        // A host still processing meanwhile meets an inactive plug-in, not a released processor.
        const bool wasActive = active;
        // The flag is cleared before releasing, and releaseResources runs only once per activation
        // even if deactivation repeats.
        active = false;
        if (wasActive)
            processor.releaseResources();
        instance->hostPlaying = false;
        return kResultOk;
    }

    // Activation before a successful setupProcessing is refused.
    if (! hasSetup)
        return kResultFalse;

    // The rate and size are set before prepareToPlay, so the processor sees them while it
    // prepares.
    processor.setRateAndBufferSizeDetails (setup.sampleRate, setup.maxSamplesPerBlock);
    processor.prepareToPlay (setup.sampleRate, setup.maxSamplesPerBlock);
    instance->logLoadWarning();
    // Room is reserved here on the main thread, so the audio thread's addEvent calls find it
    // already in place.
    blockNotes.ensureSize (kNoteBufferBytes);
    partNotes.ensureSize (kNoteBufferBytes);
    blockChannels.prepare (processor.getTotalNumOutputChannels(), static_cast<std::uint32_t> (setup.maxSamplesPerBlock));
    // The flag is set last, so process, reading it with acquire, finds everything above already
    // prepared.
    active = true;
    return kResultOk;
}

tresult PLUGIN_API Vst3Component::setState (IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;

    // Nothing may escape into the host's call: a stream that runs on for
    // gigabytes can exhaust the memory its bytes are gathered in.
    juce::MemoryBlock bytes;
    try
    {
        // A failed or short read leaves the processor's state untouched.
        if (! Vst3StateStream::readAll (*state, bytes))
            return kResultFalse;
    }
    catch (...)
    {
        return kResultFalse;
    }

    // A zero size means no usable processor state in the bytes, and the load is refused.
    const auto size = static_cast<int> (Vst3StateStream::processorStateSize (bytes.getData(), bytes.getSize()));
    if (size == 0)
        return kResultFalse;

    return instance->loadState (bytes.getData(), size) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Vst3Component::getState (IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;

    // The parameter tree saves what its listeners last heard.
    instance->announceProcessValues();

    juce::MemoryBlock bytes;
    try
    {
        processor.getStateInformation (bytes);
    }
    catch (...)
    {
        return kResultFalse;
    }
    return Vst3StateStream::writeAll (*state, bytes) ? kResultOk : kResultFalse;
}

//==============================================================================
tresult PLUGIN_API Vst3Component::setBusArrangements (SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs, int32 numOuts)
{
    // Arrangements are refused while active, and each count must equal the processor's own bus
    // count for that direction.
    if (active || numIns != processor.getBusCount (true) || numOuts != processor.getBusCount (false)
        || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return kResultFalse;

    auto layout = processor.getBusesLayout();
    // One index walks both lists; for example, with numIns 1 and numOuts 2, i = 0 reads inputs[0],
    // and i = 1 and i = 2 read outputs[0] and outputs[1].
    for (int32 i = 0; i < numIns + numOuts; ++i)
    {
        const bool isInput = i < numIns;
        const auto set = channelSetOf (isInput ? inputs[i] : outputs[i - numIns]);
        // Only mono, stereo or empty arrangements map; anything else fails before the layout
        // changes.
        if (! set.has_value())
            return kResultFalse;
        (isInput ? layout.inputBuses : layout.outputBuses).getReference (isInput ? i : i - numIns) = *set;
    }

    // The && evaluates left to right, so setBusesLayout runs only after checkBusesLayoutSupported
    // accepts.
    return processor.checkBusesLayoutSupported (layout) && processor.setBusesLayout (layout) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3Component::getBusArrangement (BusDirection direction, int32 index, SpeakerArrangement& arrangement)
{
    const auto* bus = processor.getBus (direction == kInput, index);
    // An index outside the buses gives a null bus and so kResultFalse.
    const auto found = bus != nullptr ? arrangementOf (bus->getCurrentLayout()) : std::nullopt;
    if (! found.has_value())
        return kResultFalse;

    arrangement = *found;
    return kResultOk;
}

tresult PLUGIN_API Vst3Component::canProcessSampleSize (int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API Vst3Component::getLatencySamples()
{
    // A negative latency from the processor reports as zero.
    return static_cast<uint32> (std::max (0, processor.getLatencySamples()));
}

uint32 PLUGIN_API Vst3Component::getTailSamples()
{
    const auto seconds = processor.getTailLengthSeconds();
    // Zero, negative and NaN tails all report no tail, as does any tail before a setup gives a
    // rate.
    if (! (seconds > 0.0) || ! hasSetup)
        return kNoTail;

    if (std::isinf (seconds))
        return kInfiniteTail;

    // For example, 0.5 s at 48000 Hz gives 24000 samples; the clamp keeps a finite tail below
    // kInfiniteTail.
    return static_cast<uint32> (juce::jlimit (0.0, static_cast<double> (kInfiniteTail - 1), std::round (seconds * setup.sampleRate)));
}

tresult PLUGIN_API Vst3Component::setupProcessing (ProcessSetup& newSetup)
{
    // A setup that is refused leaves the previous one, and hasSetup, as they were.
    if (newSetup.symbolicSampleSize != kSample32 || ! std::isfinite (newSetup.sampleRate) || newSetup.sampleRate <= 0.0
        || newSetup.maxSamplesPerBlock <= 0)
        return kResultFalse;

    setup = newSetup;
    hasSetup = true;
    processor.setNonRealtime (newSetup.processMode == kOffline);
    return kResultOk;
}

tresult PLUGIN_API Vst3Component::setProcessing (TBool state)
{
    // Only stopping clears hostPlaying; starting waits for process to read the transport state.
    if (state == 0)
        instance->hostPlaying = false;
    return kResultOk;
}

tresult PLUGIN_API Vst3Component::connect (IConnectionPoint* other)
{
    if (other == nullptr)
        return kInvalidArgument;

    // A controller behind a host's proxy cannot find the component: it
    // hears of the instance instead.
    TUID messageClass;
    IMessage::iid.toTUID (messageClass);
    IMessage* message = nullptr;
    // The message interface id serves as both class and interface id in the host's createInstance.
    if (hostApplication != nullptr && hostApplication->createInstance (messageClass, messageClass, reinterpret_cast<void**> (&message)) == kResultOk
        && message != nullptr)
    {
        // The IPtr adopts the reference createInstance returned without adding one, releasing it
        // when this scope ends.
        const IPtr<IMessage> owned (message, false);
        message->setMessageID (Vst3InstanceLink::messageId);
        if (auto* attributes = message->getAttributes())
            if (attributes->setInt (Vst3InstanceLink::messageId, instance->getKey()) == kResultOk)
                other->notify (message);
    }
    // OK is returned even when no message could be sent.
    return kResultOk;
}

//==============================================================================
tresult PLUGIN_API Vst3Component::process (ProcessData& data)
{
    if (data.symbolicSampleSize != kSample32)
        return kResultFalse;

    // A host that processes before activating gets silence: nothing is prepared yet.
    if (! active.load (std::memory_order_acquire))
    {
        // Every level is null-checked, so a host passing no buffers or a zero sample count still
        // gets kResultOk.
        for (int32 bus = 0; data.outputs != nullptr && bus < data.numOutputs; ++bus)
            for (int32 c = 0; data.outputs[bus].channelBuffers32 != nullptr && c < data.outputs[bus].numChannels; ++c)
                if (auto* channel = data.outputs[bus].channelBuffers32[c]; channel != nullptr && data.numSamples > 0)
                    std::fill (channel, channel + data.numSamples, 0.0f);
        return kResultOk;
    }

    // Flush denormals to zero over the whole call, the event conversions too.
    const juce::ScopedNoDenormals noDenormals;

    const auto* context = data.processContext;
    // The flag is false when the host sends no context, so controller values then apply at once.
    instance->hostPlaying.store (context != nullptr && (context->state & ProcessContext::kPlaying) != 0, std::memory_order_relaxed);
    playHead.startBlock (context);

    // Each parameter id is turned into the instance's index while the points are read.
    points.read (data.inputParameterChanges, [this] (ParamID id) { return instance->indexOf (id); });
    // A negative sample count is treated as a call with no audio.
    const auto numSamples = std::max (data.numSamples, int32 { 0 });
    readNotes (data.inputEvents, numSamples);

    if (numSamples > 0)
    {
        processParts (data);
    }
    else
    {
        // A call without audio only brings values; its notes wait for the next block.
        for (const auto& point : points)
            instance->setFromProcess (point.index, point.value);
    }

    playHead.endBlock();
    return kResultOk;
}

void Vst3Component::readNotes (IEventList* events, int32 numSamples) noexcept
{
    // A null event list counts as no events.
    const auto count = events != nullptr ? events->getEventCount() : 0;
    for (int32 i = 0; i < count; ++i)
    {
        Event event {};
        // Only the one event input bus, index 0, is read.
        if (events->getEvent (i, event) != kResultOk || event.busIndex != 0)
            continue;

        // A note beyond the block acts at its last sample.
        const auto offset = numSamples > 0 ? juce::jlimit (0, numSamples - 1, event.sampleOffset) : 0;
        const bool on = event.type == Event::kNoteOnEvent;
        if (! on && event.type != Event::kNoteOffEvent)
            continue;

        // The buffer keeps the room it was given: notes beyond it are dropped, never allocated for.
        if (blockNotes.data.size() + kNoteBytes > kNoteBufferBytes)
            continue;

        const auto channel = on ? event.noteOn.channel : event.noteOff.channel;
        const auto pitch = on ? event.noteOn.pitch : event.noteOff.pitch;
        if (pitch < 0 || pitch > 127)
            continue;

        // A VST3 note-on is a note-on at any velocity, while MIDI reads
        // velocity 0 as a note-off: a quiet note-on keeps a velocity of 1.
        const juce::uint8 message[] = { static_cast<juce::uint8> ((on ? 0x90 : 0x80) | juce::jlimit (0, 15, static_cast<int> (channel))),
                                        static_cast<juce::uint8> (pitch),
                                        on ? velocityByte (event.noteOn.velocity, 1) : velocityByte (event.noteOff.velocity, 0) };
        // The status byte joins the kind with the clamped channel; for example, a note-on on
        // channel 2 gives 0x92.
        blockNotes.addEvent (message, 3, offset);
    }
}

void Vst3Component::processParts (ProcessData& data) noexcept
{
    const auto frames = static_cast<std::uint32_t> (data.numSamples);
    constexpr auto maxChannels = BlockChannels::maxChannels;
    // The channel list is rebuilt every block from the host's pointers.
    blockChannels.startBlock (frames);

    for (int32 bus = 0; data.outputs != nullptr && bus < data.numOutputs && blockChannels.getNumOutputs() < maxChannels; ++bus)
    {
        auto& buffers = data.outputs[bus];
        // Every output channel is written below, so no channel is reported silent.
        buffers.silenceFlags = 0;
        for (int32 c = 0; buffers.channelBuffers32 != nullptr && c < buffers.numChannels && blockChannels.getNumOutputs() < maxChannels; ++c)
        {
            // A null channel pointer ends that bus's channels.
            if (buffers.channelBuffers32[c] == nullptr)
                break;
            blockChannels.addOutput (buffers.channelBuffers32[c]);
        }
    }

    // Inputs are added after all outputs, up to the same channel limit.
    for (int32 bus = 0; data.inputs != nullptr && bus < data.numInputs && blockChannels.getNumInputs() < maxChannels; ++bus)
    {
        const auto& buffers = data.inputs[bus];
        for (int32 c = 0; buffers.channelBuffers32 != nullptr && c < buffers.numChannels && blockChannels.getNumInputs() < maxChannels; ++c)
        {
            if (buffers.channelBuffers32[c] == nullptr)
                break;
            blockChannels.addInput (buffers.channelBuffers32[c]);
        }
    }

    blockChannels.finishBlock();

    // A parameter point takes effect at its own sample: the block is split
    // there, since the processor reads its parameters once per block it is
    // given. Points at or after the block's end apply after it.
    partStart = 0;
    // Note reading restarts at the block's first note; runPart then advances nextNote through the
    // parts in order.
    nextNote = blockNotes.cbegin();
    const auto* point = points.begin();
    // For example, with 512 frames and points at offsets 100, 100 and 600, this runs part 0..100
    // and applies the first point. Part 100..100 is then empty, and the second point is applied.
    // The loop stops at 600.
    for (; point != points.end() && static_cast<std::uint32_t> (point->offset) < frames; ++point)
    {
        // Taking the maximum with partStart keeps a point earlier than the current part from
        // making an end before its start.
        runPart (partStart, std::max (static_cast<std::uint32_t> (point->offset), partStart));
        instance->setFromProcess (point->index, point->value);
    }

    // This runs the remainder, 100..512 in that example; the point at 600 is applied after it.
    runPart (partStart, frames);

    for (; point != points.end(); ++point)
        instance->setFromProcess (point->index, point->value);

    // Notes are cleared only after a block with audio, which is why a call without audio leaves
    // its notes for the next one.
    blockNotes.clear();
}

void Vst3Component::runPart (std::uint32_t start, std::uint32_t end) noexcept
{
    // An empty part takes no notes and leaves nextNote and partStart unchanged.
    if (end <= start)
        return;

    partNotes.clear();
    // The notes before end move into this part with their sample made relative to start; for
    // example, with start 100, a note at 130 lands at 30.
    for (; nextNote != blockNotes.cend() && (*nextNote).samplePosition < static_cast<int> (end); ++nextNote)
        partNotes.addEvent ((*nextNote).data, (*nextNote).numBytes, (*nextNote).samplePosition - static_cast<int> (start));

    // The play head is moved to the part's first sample, so the processor's position matches the
    // slice.
    playHead.moveTo (start);
    // The buffer refers to the host's channels from start for end - start samples, so processBlock
    // works in place.
    juce::AudioBuffer<float> buffer (blockChannels.getChannels(), blockChannels.getNumChannels(), static_cast<int> (start), static_cast<int> (end - start));

    // A suspended processor outputs silence, and its part's notes are still used up.
    if (processor.isSuspended())
        buffer.clear();
    else
        processor.processBlock (buffer, partNotes);

    partStart = end;
}
