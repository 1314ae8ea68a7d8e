#pragma once

#include "HostValueAnnouncer.h"
#include "Lv2Transport.h"
#include "NoteCarry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/** The plug-in object an LV2 host holds: it owns one JUCE audio processor and
    maps the LV2 ports, the control input's notes, parameter messages and
    transport, and the state interface onto it.

    Parameters are patch:writable properties of the control input, in their
    plain ranges. A value takes effect at its own frame: the run is split
    there, as at a transport change. The editor works on the processor
    directly (through instance access); its changes go out of the control
    output as patch:Set messages on the next run.
*/
class Lv2Plugin final : private juce::AudioProcessorListener,
                        private juce::AudioPlayHead
{
public:
    /** Port indices, fixed by the bundle's description. */
    enum Port : std::uint32_t
    {
        audioInLeft,
        audioInRight,
        audioOutLeft,
        audioOutRight,
        controlIn,
        controlOut,
        latencyOut,
        freeWheelingIn,
        enabledIn,
        numPorts
    };

    /** The state key the processor's saved state is stored under, as base64 text. */
    static const char* stateKey();

    /** Builds the processor and prepares it for the host's rate and longest run;
        null when the host lacks urid:map. [instantiation]
    */
    static Lv2Plugin* create (double sampleRate, const LV2_Feature* const* features);
    ~Lv2Plugin() override;

    void connectPort (std::uint32_t port, void* data) noexcept; ///< [audio-thread]
    void activate();                                            ///< [instantiation]
    void deactivate();                                          ///< [instantiation]
    void run (std::uint32_t frames) noexcept;                   ///< [audio-thread]

    /** Stores the processor's state. [any thread but the instantiation one's] */
    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);

    /** Loads a stored state; refuses a missing, malformed or unreadable one. [instantiation] */
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    juce::AudioProcessor& getProcessor() const noexcept { return *processor; }

    /** Tells the processor's listeners of values the host set during runs. [editor's thread] */
    void announceHostValues();

private:
    Lv2Plugin (double sampleRate, std::uint32_t maxFrames, const LV2_URID_Map& map, const LV2_Log_Log* log);

    LV2_URID map (const char* uri) const;
    void readControlInput (std::uint32_t frames) noexcept;
    void runUpTo (std::uint32_t frame) noexcept;
    void applyParameter (const LV2_Atom_Object& object) noexcept;
    void answerValueRequest (const LV2_Atom_Object& object) noexcept;
    void writeControlOutput() noexcept;
    void logLoadWarning();

    juce::Optional<PositionInfo> getPosition() const override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    juce::ScopedJuceInitialiser_GUI guiInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor;
    LV2_URID_Map uridMap;
    LV2_Log_Logger logger {};
    double sampleRate;
    std::uint32_t maxFrames;

    struct Urids
    {
        LV2_URID atomFloat, atomDouble, atomInt, atomLong, atomBool, atomString, atomUrid, atomObject, atomBlank, atomSequence;
        LV2_URID midiEvent, patchGet, patchSet, patchProperty, patchValue, stateChanged, stateKey, timeFrame;
    } urids {};

    /** A parameter as the host addresses it: its property URID and its range. */
    struct Parameter
    {
        LV2_URID property = 0;
        juce::AudioProcessorParameter* parameter = nullptr;
        juce::NormalisableRange<float> range { 0.0f, 1.0f };
    };
    std::vector<Parameter> parameters;

    std::array<const float*, 2> inputs {};
    std::array<float*, 2> outputs {};
    const LV2_Atom_Sequence* controlInput = nullptr;
    LV2_Atom_Sequence* controlOutput = nullptr;
    float* latency = nullptr;
    const float* freeWheeling = nullptr;
    const float* enabled = nullptr;

    Lv2Transport transport;
    LV2_Atom_Forge forge {};
    juce::MidiBuffer midi;
    NoteCarry noteCarry; ///< notes that move on to the next part of a split run
    int midiBytes = 0;          ///< what the run's notes take of the buffer's room
    std::uint32_t partStart = 0; ///< frame of the run at which the processor's current block starts
    const float* runInputs[2] {};
    float* runOutputs[2] {};
    bool active = false;

    // Values the host set during runs, told to the processor's listeners later
    // on the editor's thread.
    HostValueAnnouncer announcer;

    // Values the editor set, sent to the host by the next run.
    std::unique_ptr<std::atomic<bool>[]> editorValuePending;
    std::atomic<bool> editorValuesWaiting { false };
    std::atomic<bool> stateChangedWaiting { false };
};
