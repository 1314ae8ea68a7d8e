#pragma once

#include "Vst3ComponentHandler.h"
#include "Vst3ConnectionProxy.h"
#include "Vst3EventList.h"
#include "Vst3Module.h"
#include "Vst3ParameterChanges.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/** One instance of a VST3 plug-in's audio effect class, run by a small host:
    the component and its edit controller created, initialised with a
    minimal IHostApplication (which makes messages) and connected when they
    are separate, directly or through proxies of the host's own, the
    controller given a component handler that records its edits; stereo in
    and out and the event input; blocks of 32-bit float audio with the notes
    and parameter changes added for them; the state saved and loaded through
    a stream in memory.

    The thread that creates it is the main thread; process belongs to the
    audio thread, which may be another one, and neither allocates nor locks
    in the host's own code.
*/
class Vst3TestHost
{
public:
    /** How the component and the controller are connected, when they are separate. */
    enum class Connection
    {
        direct,        ///< each is given the other
        throughProxies ///< each is given a proxy that passes messages to the other
    };

    /** Creates, initialises and connects the module's first audio effect. [main thread] */
    explicit Vst3TestHost (const Vst3Module& module = builtVst3Module(), Connection connection = Connection::direct);

    /** Stops, disconnects and terminates the plug-in. [main thread] */
    ~Vst3TestHost();

    Vst3TestHost (const Vst3TestHost&) = delete;
    Vst3TestHost& operator= (const Vst3TestHost&) = delete;

    /** True when both parts were created, initialised and connected. */
    bool isReady() const noexcept { return ready; }

    /** What went wrong; empty when nothing did. */
    const std::string& error() const noexcept { return failure; }

    /** Sets stereo in and out, activates the audio buses and the event input,
        sets up processing (32-bit float, the given mode: Steinberg::Vst::kRealtime
        or kOffline), activates the component and starts processing. [main thread]
    */
    bool start (double sampleRate, int maxBlockSize, Steinberg::int32 processMode = Steinberg::Vst::kRealtime);

    /** Stops processing and deactivates the component, if started. [main thread] */
    void stop();

    /** Runs one block of stereo audio (inputs may be outputs, for in-place
        processing) with the events and parameter changes added for it, and
        empties them for the next block. Returns process's answer. [audio thread]
    */
    Steinberg::tresult process (float* const* inputs, float* const* outputs, int numSamples) noexcept;

    /** The controller's parameters, in its order. [main thread] */
    std::vector<Steinberg::Vst::ParameterInfo> parameters() const;

    /** The id of the controller's parameter with this title, or
        Steinberg::Vst::kNoParamId. [main thread]
    */
    Steinberg::Vst::ParamID parameterId (const std::string& title) const;

    /** The state saved through IComponent::getState, or nothing when it fails. [main thread] */
    std::optional<std::vector<std::uint8_t>> saveState();

    /** What the component's setState and the controller's setComponentState answered. */
    struct LoadResult
    {
        Steinberg::tresult component = Steinberg::kResultFalse;
        Steinberg::tresult controller = Steinberg::kResultFalse;
    };

    /** Loads a state as a host does: IComponent::setState, then the
        controller's setComponentState with the same stream from its start. [main thread]
    */
    LoadResult loadState (const std::vector<std::uint8_t>& bytes);

    /** The text of a VST3 string (UTF-16) as UTF-8. */
    static std::string toUtf8 (const Steinberg::Vst::TChar* text);

    /** The notes and parameter changes of the next block. [audio thread] */
    Vst3EventList events;
    Vst3ParameterChanges parameterChanges;

    /** The transport of the next blocks, or none. [audio thread] */
    const Steinberg::Vst::ProcessContext* processContext = nullptr;

    /** The parameter changes the plug-in reported in the last block. */
    Vst3ParameterChanges outputParameterChanges;

    /** What the edit controller told the host. */
    Vst3ComponentHandler componentHandler;

    /** The class that was created. */
    Steinberg::PClassInfo2 classInfo {};

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> audioProcessor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;

private:
    class HostApplication;

    bool createController (const Vst3Module& module);
    bool connect (Connection connection);

    std::unique_ptr<HostApplication> application;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection;
    std::unique_ptr<Vst3ConnectionProxy> componentProxy;
    std::unique_ptr<Vst3ConnectionProxy> controllerProxy;
    bool separateController = false;
    bool ready = false;
    bool active = false;
    bool processing = false;
    Steinberg::int32 mode = Steinberg::Vst::kRealtime;
    std::string failure;
};
