#include "LooperAudioProcessor.h"

#include "BeatGrid.h"
#include "IDs.h"
#include "LoopResampler.h"
#include "LooperAudioProcessorEditor.h"
#include "PopulatePages.h"
#include "SavedStateReader.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace
{
constexpr float kFadeTimeSeconds = 0.0025f;
constexpr float kMeterAttackMs = 0.0f;
constexpr float kMeterReleaseMs = 250.0f;

/** The seven engine actions: their parameter, and the engine's event member. */
struct EngineAction
{
    LooperAudioProcessor::ParameterIndex parameter;
    std::int32_t looper::Engine::*event;
};

/** In GridTiming's order of actions. */
constexpr std::array<EngineAction, GridTiming::numActions> kEngineActions { {
    { LooperAudioProcessor::recordIndex, &looper::Engine::recordEvent },
    { LooperAudioProcessor::overdubIndex, &looper::Engine::overdubEvent },
    { LooperAudioProcessor::multiplyIndex, &looper::Engine::multiplyEvent },
    { LooperAudioProcessor::retrigIndex, &looper::Engine::retrigEvent },
    { LooperAudioProcessor::undoIndex, &looper::Engine::undoEvent },
    { LooperAudioProcessor::redoIndex, &looper::Engine::redoEvent },
    { LooperAudioProcessor::resetIndex, &looper::Engine::resetEvent },
} };

float pulse (std::int32_t event) noexcept
{
    return event == 1 ? 1.0f : 0.0f;
}

/** A parameter value that is not a number (from a broken host or a corrupt
    state) counts as 0 rather than poisoning the loop.
*/
float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

/** Tells the handover that the block has ended, however it ends. */
struct EndOfBlock
{
    LoopHandover& handover;
    ~EndOfBlock() { handover.endBlock(); }
};

} // namespace

LooperAudioProcessor::LooperAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "parameters", createParameterLayout())
{
    // A fresh looper's document holds an empty settings node, as it always has.
    if (! apvts.state.getChildWithName (IDs::settings).isValid())
        apvts.state.appendChild (juce::ValueTree (IDs::settings), nullptr);
    settings.bind (apvts.state);
}

juce::AudioProcessorValueTreeState::ParameterLayout LooperAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto addFloat = [&layout] (const char* id, const char* name, float defaultValue) {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), defaultValue));
    };
    const auto addChoice = [&layout] (const char* id, const char* name, const juce::StringArray& choices) {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, 0));
    };

    addFloat ("record", "Record", 0.0f);
    addFloat ("overdub", "Overdub", 0.0f);
    addFloat ("multiply", "Multiply", 0.0f);
    addFloat ("retrig", "Trigger", 0.0f);
    addFloat ("undo", "Undo", 0.0f);
    addFloat ("redo", "Redo", 0.0f);
    addFloat ("mute", "Mute", 0.0f);
    addFloat ("reset", "Reset", 0.0f);
    addFloat ("feedback", "Feedback", 1.0f);
    addFloat ("level", "Level", 1.0f);
    addChoice ("triggerMode", "Push Mode", { "Toggle", "Hold" });
    addChoice ("mixMode", "Mix Mode", { "Mix", "Insert", "Gate" });

    return layout;
}

juce::AudioProcessorEditor* LooperAudioProcessor::createEditor()
{
    return new LooperAudioProcessorEditor (*this);
}

bool LooperAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void LooperAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = apvts.copyState();

    if (! state.isValid())
        return;

    // The document holds every parameter's own value. A host's value reaches
    // the parameter on the audio thread, and the tree hears of it only later,
    // on the main thread, if at all (an LV2 host with the editor closed); a
    // loaded document may give a parameter's child no value.
    for (auto child : state)
    {
        if (auto* parameter = apvts.getParameter (child.getProperty ("id").toString()))
        {
            const auto value = parameter->convertFrom0to1 (parameter->getValue());
            if (! child.hasProperty ("value") || static_cast<float> (child.getProperty ("value")) != value)
                child.setProperty ("value", value, nullptr);
        }
    }

    state.setProperty ("editorWidth", editorWidth.load(), nullptr);
    state.setProperty ("editorHeight", editorHeight.load(), nullptr);

    const auto xml = state.createXml();
    if (xml == nullptr)
        return;
    copyXmlToBinary (*xml, destination);

    // The loop follows the document, which earlier versions read alone.
    if (const auto loop = loopToSave())
    {
        const auto bytes = loop->write();
        const auto documentSize = destination.getSize();
        destination.ensureSize (documentSize + bytes.size());
        populatePages (static_cast<char*> (destination.getData()) + documentSize, bytes.size());
        destination.copyFrom (bytes.data(), static_cast<int> (documentSize), bytes.size());
    }
}

std::optional<LoopSection> LooperAudioProcessor::loopToSave()
{
    const auto holdsAnything = [] (const LoopSection& loop) {
        return loop.engines[0].history.holdsAnything() || loop.engines[1].history.holdsAnything();
    };

    if (waitingLoop.has_value())
        return holdsAnything (*waitingLoop) ? waitingLoop : std::nullopt;

    if (! loopHandover.loopHeld())
        return std::nullopt;

    auto section = loopHandover.capture (audioMayRun);
    section.sampleRate = processSpec.sampleRate;
    if (! holdsAnything (section))
        return std::nullopt;
    return section;
}

void LooperAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    loadState (data, sizeInBytes);
}

bool LooperAudioProcessor::loadState (const void* data, int sizeInBytes)
{
    const auto xml = SavedStateReader::read (data, sizeInBytes);

    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return false;

    // A "value" that reads as not-a-number would pass through the parameter's
    // clamping and leave it NaN, and one that overflows JUCE's number reader
    // must not reach it; such a value counts as missing instead.
    for (auto child : tree)
    {
        if (auto* parameter = apvts.getParameter (child.getProperty ("id").toString()); parameter != nullptr && child.hasProperty ("value"))
        {
            const auto text = child.getProperty ("value").toString();
            if (SavedStateReader::hasOverlongExponent (text.toRawUTF8(), text.getNumBytesAsUTF8())
                || std::isnan (static_cast<double> (child.getProperty ("value"))))
                child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        }
    }

    // A parameter without a child in the document keeps its current value:
    // its child is appended here with that value, in the order the value tree
    // state would append it (by id), which would otherwise reset it to its default.
    auto ids = juce::StringArray (parameterIds.data(), static_cast<int> (parameterIds.size()));
    ids.sort (false);

    for (const auto& id : ids)
    {
        if (! tree.getChildWithProperty ("id", id).isValid())
            tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", apvts.getRawParameterValue (id)->load() } }), nullptr);
    }

    if (tree.hasProperty ("editorWidth"))
        editorWidth = static_cast<int> (tree.getProperty ("editorWidth"));

    if (tree.hasProperty ("editorHeight"))
        editorHeight = static_cast<int> (tree.getProperty ("editorHeight"));

    apvts.replaceState (tree);

    // The loaded document's mute is what is heard, whatever the note turned
    // over before: the audio thread, which owns the toggle, clears it.
    muteToggleCleared.store (true, std::memory_order_release);

    // The settings are the loaded document's: its node, or the defaults when it has none.
    settings.bind (apvts.state);

    // A loop after the document: its text, of the length given, and a zero byte.
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    const auto documentLength = static_cast<std::uint32_t> (bytes[4]) | static_cast<std::uint32_t> (bytes[5]) << 8
                                | static_cast<std::uint32_t> (bytes[6]) << 16 | static_cast<std::uint32_t> (bytes[7]) << 24;
    const auto loopStart = 8 + static_cast<std::size_t> (documentLength) + 1;
    if (loopStart < static_cast<std::size_t> (sizeInBytes))
    {
        LoopSection section;
        std::string whyNot;
        if (LoopSection::read (bytes + loopStart, static_cast<std::size_t> (sizeInBytes) - loopStart, section, whyNot))
        {
            takeLoop (std::move (section));
        }
        else
        {
            loadWarning = "the saved loop was left out: " + whyNot;
            takeLoop ({});
        }
    }
    return true;
}

std::string LooperAudioProcessor::takeLoadWarning()
{
    return std::exchange (loadWarning, {});
}

void LooperAudioProcessor::takeLoop (LoopSection section)
{
    if (! audioMayRun)
    {
        waitingLoop = std::move (section);
        return;
    }

    waitingLoop.reset();
    installAtRate (std::move (section), processSpec.sampleRate, true);
}

void LooperAudioProcessor::installAtRate (LoopSection section, double rate, bool mayRun)
{
    try
    {
        if (std::string whyNot; ! LoopResampler::convert (section, rate, whyNot))
        {
            loadWarning = "the saved loop was left out: " + whyNot;
            section = {};
        }
    }
    catch (const std::bad_alloc&)
    {
        loadWarning = "the saved loop was left out: there is not enough memory to resample it";
        section = {};
    }
    loopHandover.install (section, mayRun);
}

void LooperAudioProcessor::blocksStopped()
{
    audioMayRun = false;
}

//==============================================================================
void LooperAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleDuration = static_cast<float> (1.0 / sampleRate);

    for (auto* engine : { &leftEngine, &rightEngine })
    {
        engine->writeFadeInTime = engine->writeFadeOutTime = kFadeTimeSeconds;
        engine->playFadeInTime = engine->playFadeOutTime = kFadeTimeSeconds;
        engine->jumpFadeInTime = engine->jumpFadeOutTime = kFadeTimeSeconds;
    }

    for (std::size_t i = 0; i < parameterValues.size(); ++i)
    {
        auto* parameter = apvts.getParameter (parameterIds[i]);
        parameterValues[i] = { dynamic_cast<juce::AudioParameterFloat*> (parameter), dynamic_cast<juce::AudioParameterChoice*> (parameter) };
        jassert (parameterValues[i].number != nullptr || parameterValues[i].choice != nullptr);
    }
    prepared = true;

    processSpec = { sampleRate, static_cast<juce::uint32> (juce::jmax (0, maximumExpectedSamplesPerBlock)), 1 };

    for (auto& meter : pulseMeters)
        meter.prepare (processSpec, kMeterAttackMs, kMeterReleaseMs);

    // No block runs during preparation: a loop loaded before it goes in here.
    if (waitingLoop.has_value())
    {
        installAtRate (std::move (*waitingLoop), sampleRate, false);
        waitingLoop.reset();
    }

    for (int a = 0; a < LooperSettings::numActions; ++a)
        lastNotes[static_cast<std::size_t> (a)] = settings.noteOf (static_cast<LooperSettings::Action> (a));
    lastChannelFilter = settings.midiChannel();

    // An action whose level is off as processing begins is up, so that the
    // first block's event that turns it on is a press; one that is on
    // already (restored, or a note held) stays unknown and presses nothing.
    for (const auto& action : kEngineActions)
    {
        auto& state = actionStates[static_cast<std::size_t> (action.parameter)];
        const auto note = settings.noteOf (static_cast<LooperSettings::Action> (action.parameter));
        const float gate = note >= 0 ? noteGates[static_cast<std::size_t> (note)] : 0.0f;
        if (state == EdgeState::Unknown && parameterValues[action.parameter].load() + gate <= 0.0f)
            state = EdgeState::Up;
    }
    audioMayRun = true;
}

void LooperAudioProcessor::releaseResources()
{
    audioMayRun = false;
}

void LooperAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    // Not prepared yet: there is no sample rate and no meter to feed, so the
    // audio passes through untouched.
    if (! prepared)
        return;

    // While the message thread holds the engines (a save or load when no
    // block seemed to come), the audio passes through untouched.
    // (The grid's timing goes with the engines: it only counts the samples.)
    if (! loopHandover.beginBlock (buffer.getNumSamples()))
    {
        samplesSatOut += buffer.getNumSamples();
        return;
    }
    const EndOfBlock endOfBlock { loopHandover };

    const auto raw = [this] (ParameterIndex index) { return parameterValues[index].load(); };

    const bool hold = static_cast<int> (raw (triggerModeIndex)) != 0;
    for (auto* engine : { &leftEngine, &rightEngine })
        engine->recordHold = engine->overdubHold = engine->multiplyHold = hold;

    const auto mixMode = static_cast<int> (raw (mixModeIndex));
    const float muteValue = finiteOrZero (raw (muteIndex));
    leftEngine.feedback = rightEngine.feedback = finiteOrZero (raw (feedbackIndex));
    const float level = finiteOrZero (raw (levelIndex));

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int numInputs = getTotalNumInputChannels();

    for (int channel = numInputs; channel < juce::jmin (getTotalNumOutputChannels(), numChannels); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (numChannels == 0)
    {
        gridTiming.skipBlock (numSamples);
        return;
    }

    beginGridBlock (hold, numSamples);

    // The action notes as set; a note that is no action's reads gate 0.
    std::array<int, LooperSettings::numActions> notes {};
    for (int a = 0; a < LooperSettings::numActions; ++a)
        notes[static_cast<std::size_t> (a)] = settings.noteOf (static_cast<LooperSettings::Action> (a));
    const auto gateOf = [this, &notes] (ParameterIndex action) {
        const auto note = notes[static_cast<std::size_t> (action)];
        return note >= 0 ? noteGates[static_cast<std::size_t> (note)] : 0.0f;
    };
    const int channelFilter = settings.midiChannel();

    // A note held while its action's note or the channel changes would never
    // see its note-off: every gate starts over.
    if (notes != lastNotes || channelFilter != lastChannelFilter)
    {
        noteGates.fill (0.0f);
        lastNotes = notes;
        lastChannelFilter = channelFilter;
    }

    float* left = buffer.getWritePointer (0);
    float* right = numInputs >= 2 && numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    for (auto& meter : pulseMeters)
        meter.startBlock();

    auto message = midi.cbegin();
    const auto messagesEnd = midi.cend();
    auto nextMessage = message != messagesEnd ? (*message).samplePosition : numSamples;

    // A note message, from raw bytes so that no message object (which may
    // allocate for long messages) is made.
    const auto takeNote = [&] (const juce::uint8* data, int numBytes) {
        if (numBytes < 3 || (data[1] & 0x80) != 0 || (channelFilter != 0 && (data[0] & 0x0f) + 1 != channelFilter))
            return;

        const auto status = data[0] & 0xf0;
        const int note = data[1];
        const bool on = status == 0x90 && data[2] != 0;
        if (status != 0x90 && status != 0x80)
            return;

        noteGates[static_cast<std::size_t> (note)] = on ? 1.0f : 0.0f;
        if (on)
        {
            settings.noteArrived (note);
            if (note == notes[LooperSettings::mute])
                muteToggled = ! muteToggled;
        }
    };

    if (muteToggleCleared.exchange (false, std::memory_order_acquire))
        muteToggled = false;

    // Notes that came again at the last block's last sample act now.
    for (int c = 0; c < carriedCount; ++c)
        takeNote (carriedNotes[static_cast<std::size_t> (c)].data(), 3);
    carriedCount = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        // Notes act at their own sample. A note that comes again at the same
        // sample (one note ending as the next begins) waits a sample, so that
        // its press is not lost.
        std::array<std::uint64_t, 2> changedHere {};
        while (nextMessage <= i)
        {
            const auto metadata = *message;
            if (metadata.numBytes >= 2 && (metadata.data[1] & 0x80) == 0)
            {
                const auto note = static_cast<std::size_t> (metadata.data[1]);
                auto& changed = changedHere[note / 64];
                const auto bit = std::uint64_t { 1 } << (note % 64);
                if ((changed & bit) != 0)
                    break;
                changed |= bit;
            }

            takeNote (metadata.data, metadata.numBytes);
            nextMessage = ++message != messagesEnd ? (*message).samplePosition : numSamples;
        }

        GridTiming::Events events;
        for (std::size_t a = 0; a < kEngineActions.size(); ++a)
        {
            const auto parameter = kEngineActions[a].parameter;
            events.edge[a] = detectEdge (actionStates[static_cast<std::size_t> (parameter)], raw (parameter) + gateOf (parameter));
        }

        const bool stepTiming = events.any() || i >= gridTiming.nextDue();
        if (stepTiming)
            events = gridTiming.route (events, i, leftEngine);

        for (std::size_t a = 0; a < kEngineActions.size(); ++a)
            leftEngine.*kEngineActions[a].event = rightEngine.*kEngineActions[a].event = events.edge[a];
        leftEngine.retrigOffset = rightEngine.retrigOffset = events.retrigOffset;

        const float mute = muteToggled ? 1.0f - muteValue : muteValue;
        const float wetGain = 1.0f - mute;

        pulseMeters[retrigMeter].processSample (events.phaseJump ? 0.0f : pulse (events.edge[GridTiming::retrig]));
        pulseMeters[undoMeter].processSample (pulse (leftEngine.undoEvent));
        pulseMeters[redoMeter].processSample (pulse (leftEngine.redoEvent));
        pulseMeters[muteMeter].processSample (mute);
        pulseMeters[resetMeter].processSample (pulse (leftEngine.resetEvent));

        // Insert lets the input through while the engine records or overdubs,
        // as it stood after the sample before, whatever the block's size.
        const float dryGain = mixMode == 0 ? 1.0f : (mixMode == 1 ? leftEngine.monitorGain : 0.0f);
        const float x = left[i];
        left[i] = x * dryGain + (leftEngine.process (sampleDuration, x) * level) * wetGain;

        if (right != nullptr)
        {
            const float xr = right[i];
            right[i] = xr * dryGain + (rightEngine.process (sampleDuration, xr) * level) * wetGain;
        }

        if (stepTiming)
            gridTiming.afterStep (events, i, leftEngine);

        const auto& cur = leftEngine.current();
        const bool writing = cur.writeGain.state == looper::GainState::On;
        pulseMeters[recordMeter].processSample (cur.kind == looper::OperationKind::Record && writing ? 1.0f : 0.0f);
        pulseMeters[overdubMeter].processSample (cur.overdubGain.state == looper::GainState::On ? 1.0f : 0.0f);
        pulseMeters[multiplyMeter].processSample (cur.kind == looper::OperationKind::Multiply && writing ? 1.0f : 0.0f);
        pulseMeters[loopStartMeter].processSample (! leftEngine.historyEmpty && cur.loopStart == static_cast<std::uint64_t> (cur.position) ? 1.0f : 0.0f);
    }

    for (; message != messagesEnd && carriedCount < static_cast<int> (carriedNotes.size()); ++message)
    {
        // Only those held back by a note that came again; later ones are the host's to give again.
        const auto metadata = *message;
        if (metadata.samplePosition >= numSamples)
            break;
        if (metadata.numBytes == 3)
            std::copy (metadata.data, metadata.data + 3, carriedNotes[static_cast<std::size_t> (carriedCount++)].begin());
    }

    gridStatus.waiting.store (gridTiming.waitingMask(), std::memory_order_relaxed);
    publishLoopView ((muteToggled ? 1.0f - muteValue : muteValue) >= 0.5f);

    for (auto& meter : pulseMeters)
        meter.endBlock();
}

void LooperAudioProcessor::beginGridBlock (bool hold, int numSamples) noexcept
{
    BeatGrid grid;
    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            const auto bpm = position->getBpm();
            const auto signature = position->getTimeSignature();
            const auto ppq = position->getPpqPosition();
            const auto barStart = position->getPpqPositionOfLastBarStart();
            const int numerator = signature ? signature->numerator : 0;
            const int denominator = signature ? signature->denominator : 0;
            grid = BeatGrid::from (processSpec.sampleRate, position->getIsPlaying(), bpm ? &*bpm : nullptr,
                                   signature ? &numerator : nullptr, signature ? &denominator : nullptr,
                                   ppq ? &*ppq : nullptr, barStart ? &*barStart : nullptr);
        }
    }

    GridTiming::Settings timing;
    timing.quantise = static_cast<int> (settings.quantise());
    timing.loopBars = settings.loopBars();
    timing.syncToHost = settings.syncToHost();
    timing.hold = hold;
    if (samplesSatOut > 0)
    {
        gridTiming.skipBlock (samplesSatOut);
        samplesSatOut = 0;
    }
    gridTiming.beginBlock (grid, timing, leftEngine, numSamples);
    blockGrid = grid;

    gridStatus.present.store (grid.valid, std::memory_order_relaxed);
    gridStatus.tempoChanged.store (gridTiming.tempoChanged(), std::memory_order_relaxed);
}

void LooperAudioProcessor::publishLoopView (bool muted) noexcept
{
    using looper::GainState;
    using looper::OperationKind;

    const auto& engine = leftEngine;
    const auto& cur = engine.current();
    LoopView::Frame frame;
    frame.sampleRate = processSpec.sampleRate;
    if (blockGrid.valid)
    {
        frame.tempo = blockGrid.tempo;
        frame.beatQuarters = blockGrid.beatQuarters;
        frame.beatsPerBar = std::llround (blockGrid.barQuarters / blockGrid.beatQuarters);
    }

    if (! engine.historyEmpty && cur.end >= cur.start)
    {
        const bool writing = cur.writeGain.state == GainState::On;
        const bool overdubbing = cur.overdubGain.state == GainState::On && cur.kind != OperationKind::Record;
        if (cur.kind == OperationKind::Record && writing)
            frame.state = LoopView::State::recording;
        else if (cur.kind == OperationKind::Multiply && writing)
            frame.state = LoopView::State::multiplying;
        else if (overdubbing)
            frame.state = LoopView::State::overdubbing;
        else
            frame.state = muted ? LoopView::State::muted : LoopView::State::playing;

        const auto length = cur.end - cur.start + 1;
        const auto intoLoop = static_cast<looper::Position> (cur.loopStart) - cur.start;
        frame.length = length;
        frame.regionStart = cur.start;
        frame.loopStartOffset = ((intoLoop % length) + length) % length;
        frame.phase = (((cur.position - static_cast<looper::Position> (cur.loopStart)) % length) + length) % length;
        frame.written = length;

        // An overdub's copy pass has written its layer from the first sample
        // up to where it plays; the rest still reads as its source.
        if (cur.kind == OperationKind::Overdub && writing && cur.sourceEnd >= cur.sourceStart)
        {
            frame.written = std::clamp<std::int64_t> (cur.position - cur.start + 1, 0, length);
            frame.sourceStart = static_cast<std::int64_t> (cur.sourceStart);
            frame.sourceLength = static_cast<std::int64_t> (cur.sourceEnd - cur.sourceStart + 1);
            frame.sourceOffset = static_cast<std::int64_t> (cur.copyStop - cur.sourceStart) % frame.sourceLength;
        }

        frame.layers = static_cast<std::int64_t> ((engine.lastIndex + looper::Engine::kSlotCount - engine.firstIndex) % looper::Engine::kSlotCount) + 1;
        frame.layer = static_cast<std::int64_t> ((engine.currentIndex + looper::Engine::kSlotCount - engine.firstIndex) % looper::Engine::kSlotCount) + 1;
    }

    loopView.publish (frame);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LooperAudioProcessor();
}
