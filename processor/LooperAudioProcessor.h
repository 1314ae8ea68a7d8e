#pragma once

#include "EdgeState.h"
#include "GridTiming.h"
#include "Engine.h"
#include "LoopHandover.h"
#include "LoopSection.h"
#include "LoopView.h"
#include "LooperSettings.h"
#include "PulseMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>

/** The looper's audio processor: twelve host-automatable parameters, a
    settings node with the MIDI-note settings, the saved state, and the block
    processing that drives one loop engine per channel.
*/
class LooperAudioProcessor : public juce::AudioProcessor
{
public:
    /** Parameter indices, in the order the parameters are created. */
    enum ParameterIndex
    {
        recordIndex,
        overdubIndex,
        multiplyIndex,
        retrigIndex,
        undoIndex,
        redoIndex,
        muteIndex,
        resetIndex,
        feedbackIndex,
        levelIndex,
        triggerModeIndex,
        mixModeIndex,
        numParameters
    };

    /** Parameter ids, by index. */
    static constexpr std::array<const char*, numParameters> parameterIds {
        "record", "overdub", "multiply", "retrig", "undo", "redo",
        "mute", "reset", "feedback", "level", "triggerMode", "mixMode"
    };

    /** Indices of the pulse meters, one per status light. */
    enum MeterIndex
    {
        recordMeter,
        overdubMeter,
        multiplyMeter,
        retrigMeter,
        undoMeter,
        redoMeter,
        muteMeter,
        resetMeter,
        loopStartMeter,
        numMeters
    };

    LooperAudioProcessor();

    //==============================================================================
    const juce::String getName() const override { return "Ravelwick Looper"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Loads a saved state as setStateInformation does; false when the
        content was refused, and then nothing changed. A loop saved after the
        document replaces the engines' (at once, or when the processor is
        next prepared); one that fails its checks leaves them empty, and says
        why in takeLoadWarning().
    */
    bool loadState (const void* data, int sizeInBytes);

    /** The host sends no more blocks until it prepares the processor again,
        though it leaves it prepared (a CLAP deactivate). [message thread]
    */
    void blocksStopped();

    /** What the last load, or the preparing that installed a loop loaded
        before it, had to leave out, for the host's log; empty when nothing.
        Clears it.
    */
    std::string takeLoadWarning();

    //==============================================================================
    /** Sets the engines' fade times, fetches the parameters' raw values and
        prepares the meters. The engines keep their loops and history.
    */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Runs the block through the loop engines in place. [audio thread] */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    //==============================================================================
    /** Editor size in pixels: written by the editor, saved and restored with the state. */
    std::atomic<int> editorWidth { 480 };
    std::atomic<int> editorHeight { 480 };

    /** Status-light levels, in MeterIndex order, that the editor displays. */
    std::array<PulseMeter, numMeters> pulseMeters;

    /** Owns the parameters and the state tree. */
    juce::AudioProcessorValueTreeState apvts;

    /** The settings node: action notes, MIDI channel, quantising, loop length
        in bars and following the host's position. Rebound to the loaded
        document's node by every load.
    */
    LooperSettings settings;

    /** What the editor shows of the host's beat grid. [written by the audio thread] */
    struct GridStatus
    {
        std::atomic<bool> present { false };      ///< the host gives a tempo, a time signature and a position, and plays
        std::atomic<bool> tempoChanged { false }; ///< the tempo differs from the one the loop was recorded at
        std::atomic<std::uint32_t> waiting { 0 }; ///< a bit per action (LooperSettings::Action) waiting for the next line
    };
    GridStatus gridStatus;

    /** On (1) or off (0) per MIDI note number. [audio thread] */
    std::array<float, 128> noteGates {};

    /** What the editor's loop display shows, published after every block. */
    LoopView loopView;

    /** MUTE's note turns the mute parameter's meaning over, as the button does. [audio thread] */
    bool muteToggled = false;

    /** Samples of blocks that sat out while the message thread held the engines. [audio thread] */
    int samplesSatOut = 0;

    /** Set by a state load for the audio thread to clear muteToggled. */
    std::atomic<bool> muteToggleCleared { false };

    /** Puts actions on the host's beat grid. [audio thread] */
    GridTiming gridTiming;

    /** Note messages that waited past the last block's end. [audio thread] */
    std::array<std::array<juce::uint8, 3>, 16> carriedNotes {};
    int carriedCount = 0;

    /** The action notes and channel filter of the last block. [audio thread] */
    std::array<int, LooperSettings::numActions> lastNotes {};
    int lastChannelFilter = 0;

    /** One sample's duration in seconds, passed to the engines. */
    float sampleDuration = 1.0f;

    /** Sample rate, maximum block size and one channel, for the meters. */
    juce::dsp::ProcessSpec processSpec {};

    /** Loop engines of channel 0 and channel 1. */
    looper::Engine leftEngine;
    looper::Engine rightEngine;

    /** Edge detectors of the eight actions, by parameter index (mute's is unused). */
    std::array<EdgeState, 8> actionStates { EdgeState::Unknown, EdgeState::Unknown, EdgeState::Unknown, EdgeState::Unknown,
                                            EdgeState::Unknown, EdgeState::Unknown, EdgeState::Unknown, EdgeState::Unknown };

    /** Reads a parameter's own atomic value (a choice's as its index). The
        audio thread reads these rather than the parameter tree's raw values:
        a host's value reaches the parameter at once, and the tree only when
        the listeners hear of it, which the host interface leaves to the main
        thread because JUCE's listener lists take locks.
    */
    struct ParameterValue
    {
        juce::AudioParameterFloat* number = nullptr;
        juce::AudioParameterChoice* choice = nullptr;

        float load() const noexcept { return number != nullptr ? number->get() : static_cast<float> (choice->getIndex()); }
    };

    /** The parameters' values, by parameter index; fetched by prepareToPlay. */
    std::array<ParameterValue, numParameters> parameterValues {};
    bool prepared = false;

private:
    /** Reads the host's grid for the block and tells the timing. [audio thread] */
    void beginGridBlock (bool hold, int numSamples) noexcept;

    /** Publishes the loop display's frame after a block. [audio thread] */
    void publishLoopView (bool muted) noexcept;

    /** The host's grid at the last block's start. [audio thread] */
    BeatGrid blockGrid;

    /** The loop to save: a loaded one still waiting for the processor to be
        prepared, or the engines' as they stand; none when they hold nothing.
    */
    std::optional<LoopSection> loopToSave();

    /** Replaces the engines' loop: at once when prepared, else when next prepared. */
    void takeLoop (LoopSection section);

    /** Installs a loop brought to the rate; one that cannot be leaves the engines empty. */
    void installAtRate (LoopSection section, double rate, bool mayRun);

    /** Hands the engines between the message thread and the audio thread. */
    LoopHandover loopHandover { { leftEngine, rightEngine, actionStates, noteGates, gridTiming } };

    /** Between prepareToPlay and releaseResources, when blocks can come. [message thread] */
    bool audioMayRun = false;

    /** A loop loaded before the processor was prepared. [message thread] */
    std::optional<LoopSection> waitingLoop;

    std::string loadWarning;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LooperAudioProcessor)
};

/** Creates the plug-in's processor; the caller owns it. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
