#pragma once

#include "Lv2State.h"
#include "UridMap.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** One LV2 plug-in instance run by a minimal host on lilv: it finds the
    plug-in by URI (in one bundle, or wherever lilv looks), offers urid:map
    and urid:unmap, options (the sample rate and the block and sequence
    sizes), buf-size's boundedBlockLength and log, feeds blocks of float
    audio with an atom sequence of parameter (patch:Set), MIDI and transport
    (time:Position) events on the control input, and saves and restores
    state through the plug-in's state:interface. The instance is created
    and activated with the host and deactivated and freed with it.
*/
class Lv2HostedPlugin
{
public:
    /** A parameter the plug-in declares as patch:writable. */
    struct Parameter
    {
        std::string uri;
        /** The URI without the plug-in's URI and ':' in front, else the whole URI. */
        std::string id;
        /** Its rdfs:label. */
        std::string name;
        float minimum = 0.0f;
        float maximum = 1.0f;
        float defaultValue = 0.0f;
        LV2_URID urid = 0;
    };

    /** One of the plug-in's ports. */
    struct Port
    {
        enum class Type
        {
            audio,
            control,
            atom,
            other
        };

        std::uint32_t index = 0;
        Type type = Type::other;
        bool isInput = false;
        std::string symbol;
        std::string name;
        /** What an atom port says it supports (atom:supports), as URIs. */
        std::vector<std::string> supports;
    };

    /** Where the host's transport stands, as time:Position says it. */
    struct Position
    {
        double beatsPerMinute = 120.0;
        bool playing = true;
        std::int64_t frame = 0;    ///< the song position in frames
        std::int64_t bar = 0;      ///< counted from 0
        double barBeat = 0.0;      ///< beats into the bar
        double beat = 0.0;         ///< beats from the song's start
        std::int32_t beatUnit = 4; ///< the beat's note value
        float beatsPerBar = 4.0f;
    };

    /** An event for the next run, at a frame of the block. */
    struct Event
    {
        enum class Kind
        {
            parameter,
            midi,
            position
        };

        Kind kind = Kind::parameter;
        std::uint32_t frame = 0;
        LV2_URID parameter = 0; ///< Parameter::urid
        float value = 0.0f;     ///< the parameter's plain value
        std::array<std::uint8_t, 3> midi {};
        Position position;
    };

    /** Loads the plug-in with this URI from the bundle folder, or from
        lilv's usual places (LV2_PATH) when the path is empty, and creates and
        activates it. [main thread]
    */
    Lv2HostedPlugin (const std::string& uri, double sampleRate, std::uint32_t maxBlockLength, const std::string& bundlePath = {});
    ~Lv2HostedPlugin();

    Lv2HostedPlugin (const Lv2HostedPlugin&) = delete;
    Lv2HostedPlugin& operator= (const Lv2HostedPlugin&) = delete;

    /** True when the plug-in was found, created and activated. */
    bool isReady() const noexcept { return instance != nullptr; }

    /** Why it is not ready; empty when it is. */
    const std::string& error() const noexcept { return failure; }

    /** The plug-in's name (doap:name). */
    const std::string& name() const noexcept { return pluginName; }

    const std::vector<Port>& ports() const noexcept { return allPorts; }
    const std::vector<Parameter>& parameters() const noexcept { return allParameters; }

    /** The parameter with this id, URI or name (any case), or null. */
    const Parameter* findParameter (const std::string& name) const;

    /** How many audio input or output ports the plug-in has. */
    std::uint32_t audioChannelCount (bool isInput) const;

    /** Runs one block of at most the maximum block length, with one pointer
        per audio input and output port and the events in frame order.
        False, without running, when the block is too long or the events do
        not fit the control input's sequence. Allocates nothing and takes no
        lock. [audio thread]
    */
    bool run (const float* const* inputs, float* const* outputs, std::uint32_t frames, const std::vector<Event>& events);

    /** The state the plug-in saves through its state:interface; nullopt
        when it has none or the save fails. [main thread, between runs]
    */
    std::optional<Lv2State> saveState();

    /** Hands the state to the plug-in's state:interface restore and returns
        its answer (LV2_STATE_ERR_NO_FEATURE when it has no state:interface).
        [main thread, between runs]
    */
    LV2_State_Status restoreState (const Lv2State& state);

    /** The maps the host offers; a URI mapped here means the same to the plug-in. */
    UridMap urids;

    const double sampleRate;
    const std::uint32_t maxBlockLength;

    /** The size of each atom port's buffer, in bytes. */
    static constexpr std::uint32_t kSequenceBytes = 65536;

private:
    bool findPlugin (const std::string& uri, const std::string& bundlePath);
    bool offersEveryRequiredFeature();
    void readPorts();
    void readParameters();
    bool writeEvent (const Event& event);

    static int logPrintf (LV2_Log_Handle handle, LV2_URID type, const char* format, ...);
    static int logVprintf (LV2_Log_Handle handle, LV2_URID type, const char* format, va_list arguments);

    std::string failure;
    std::string pluginName;
    std::vector<Port> allPorts;
    std::vector<Parameter> allParameters;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    // The options' values, which the option list points at.
    float optionSampleRate = 0.0f;
    std::int32_t minBlockLength = 1;
    std::int32_t maxBlockLengthOption = 0;
    std::int32_t sequenceSize = kSequenceBytes;
    std::vector<LV2_Options_Option> options;

    LV2_Log_Log logData {};
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;

    // Port storage: a float per control port, an 8-byte aligned sequence buffer per atom port.
    std::vector<float> controlValues;
    std::vector<std::vector<std::uint64_t>> atomBuffers;
    std::vector<std::uint32_t> audioInputPorts, audioOutputPorts, atomInputPorts, atomOutputPorts;
    int controlInputSlot = -1; ///< which of the atom input ports takes the events

    LV2_Atom_Forge forge {};

    struct Urids
    {
        LV2_URID atomChunk, patchSet, patchProperty, patchValue, midiEvent, timePosition, timeFrame, timeSpeed, timeBar,
            timeBarBeat, timeBeat, timeBeatUnit, timeBeatsPerBar, timeBeatsPerMinute, logError, logWarning, logNote, logTrace;
    } known {};
};
