/*
 * Runs one VST3 audio effect the way a host does. The constructor creates the component, finds or
 * creates its edit controller, initialises both with one HostApplication, connects them when they
 * are separate and shows the controller the component's state. It sets ready only when every step
 * passed; otherwise failure holds the first reason. start needs a ready host and must come before
 * process, and stop undoes it. The destructor stops, disconnects the same way connect joined the
 * parts, and terminates the controller before the component. process passes the events and
 * parameter changes queued in the public lists to the plug-in, then empties them, so each block
 * sees only what was added for it.
 */
#include "Vst3TestHost.h"

#include "Vst3HostObject.h"
#include "Vst3MemoryStream.h"
#include "Vst3Message.h"

#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

/** The host's context for initialize: a name, and messages for the
    plug-in's parts to send each other, kept until the host goes.
*/
class Vst3TestHost::HostApplication : public Vst3HostObject<IHostApplication>
{
public:
    // Copies the whole literal, its terminating zero included, widening each char into the UTF-16
    // buffer; the 24 characters and the zero fit well within the 128 of String128.
    tresult PLUGIN_API getName (String128 name) override
    {
        constexpr char hostName[] = "Ravelwick VST3 test host";
        std::copy (std::begin (hostName), std::end (hostName), name);
        return kResultOk;
    }

    // Makes only IMessage, and only when both cid and iid ask for it; any other request leaves
    // *object null and answers kResultFalse.
    tresult PLUGIN_API createInstance (TUID cid, TUID iid, void** object) override
    {
        *object = nullptr;
        if (! FUnknownPrivate::iidEqual (cid, IMessage::iid) || ! FUnknownPrivate::iidEqual (iid, IMessage::iid))
            return kResultFalse;

        // The host keeps every message it makes, and the caller receives the interface through
        // queryInterface.
        messages.push_back (std::make_unique<Vst3Message>());
        return messages.back()->queryInterface (iid, object);
    }

private:
    // Freed only with the host application, which the test host owns for its whole life.
    std::vector<std::unique_ptr<Vst3Message>> messages;
};

Vst3TestHost::Vst3TestHost (const Vst3Module& module, Connection connection)
    : application (std::make_unique<HostApplication>())
{
    const auto found = module.findClass (kVstAudioEffectClass);
    if (! module.isLoaded() || ! found.has_value())
    {
        // A loaded module that lacks the class and a module that failed to load give different
        // reasons; only the latter uses the module's own error.
        failure = module.isLoaded() ? "the factory offers no audio effect" : module.error();
        return;
    }
    classInfo = *found;

    IComponent* created = nullptr;
    if (module.factory->createInstance (classInfo.cid, IComponent::iid, reinterpret_cast<void**> (&created)) != kResultOk || created == nullptr)
    {
        failure = "the factory made no component";
        return;
    }
    // false adopts the reference createInstance already gave instead of adding one, so the IPtr's
    // release is the only release.
    component = IPtr<IComponent> (created, false);
    // Asks the component through queryInterface, and is null when the component does not process
    // audio.
    audioProcessor = FUnknownPtr<IAudioProcessor> (component);

    if (audioProcessor == nullptr || component->initialize (application.get()) != kResultOk)
    {
        failure = "the component is no audio processor or did not initialise";
        return;
    }

    // Both helpers write failure themselves, so nothing more is needed here.
    if (! createController (module) || ! connect (connection))
        return;

    if (controller->setComponentHandler (&componentHandler) != kResultOk)
    {
        failure = "the edit controller refused the component handler";
        return;
    }

    // A host shows the controller the component's state before anything else
    // (which the controller may take without saying so).
    Vst3MemoryStream state;
    // The stream is rewound after getState has written it, so setComponentState reads from the
    // first byte; a failed getState or seek counts as a refusal.
    const auto shown = component->getState (&state) == kResultOk && state.seek (0, IBStream::kIBSeekSet, nullptr) == kResultOk
                           ? controller->setComponentState (&state)
                           : kResultFalse;
    // kNotImplemented passes as well, so a controller that ignores the component's state still
    // lets the host become ready.
    if (shown != kResultOk && shown != kNotImplemented)
    {
        failure = "the controller did not take the component's state";
        return;
    }
    ready = true;
}

// When the component itself implements IEditController, it serves as its own controller and is
// neither created nor initialised a second time. Otherwise the class the component names is
// created and initialised with the same host application.
bool Vst3TestHost::createController (const Vst3Module& module)
{
    controller = FUnknownPtr<IEditController> (component);
    if (controller != nullptr)
        return true;

    TUID controllerId {};
    IEditController* created = nullptr;
    if (component->getControllerClassId (controllerId) != kResultOk
        || module.factory->createInstance (controllerId, IEditController::iid, reinterpret_cast<void**> (&created)) != kResultOk
        || created == nullptr)
    {
        failure = "the factory made no edit controller";
        return false;
    }
    controller = IPtr<IEditController> (created, false);
    // Decides whether connect does anything and whether the destructor terminates the controller.
    separateController = true;

    if (controller->initialize (application.get()) != kResultOk)
    {
        failure = "the edit controller did not initialise";
        return false;
    }
    return true;
}

// Only a separate controller is connected. Both parts must be connection points. With proxies,
// connect is called on a proxy built around each part instead of on the part itself. Either way,
// both directions must succeed.
bool Vst3TestHost::connect (Connection connection)
{
    if (! separateController)
        return true;

    componentConnection = FUnknownPtr<IConnectionPoint> (component);
    controllerConnection = FUnknownPtr<IConnectionPoint> (controller);
    if (componentConnection == nullptr || controllerConnection == nullptr)
    {
        failure = "the component or the edit controller is no connection point";
        return false;
    }

    bool connected = false;
    if (connection == Connection::throughProxies)
    {
        componentProxy = std::make_unique<Vst3ConnectionProxy> (*componentConnection);
        controllerProxy = std::make_unique<Vst3ConnectionProxy> (*controllerConnection);
        connected = componentProxy->connect (controllerConnection) == kResultOk && controllerProxy->connect (componentConnection) == kResultOk;
    }
    else
    {
        connected = componentConnection->connect (controllerConnection) == kResultOk && controllerConnection->connect (componentConnection) == kResultOk;
    }

    if (! connected)
        failure = "the component and the edit controller did not connect";
    return connected;
}

// Undoes the constructor in reverse order. It stops processing, then disconnects through the
// proxies when both exist, or directly otherwise. It terminates a separate controller, then the
// component; a component that is its own controller is terminated once.
Vst3TestHost::~Vst3TestHost()
{
    stop();

    if (componentProxy != nullptr && controllerProxy != nullptr)
    {
        componentProxy->disconnect (controllerConnection);
        controllerProxy->disconnect (componentConnection);
    }
    else if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }
    // These references are dropped before either part is terminated.
    componentConnection = nullptr;
    controllerConnection = nullptr;

    if (separateController && controller != nullptr)
        controller->terminate();
    controller = nullptr;

    if (component != nullptr)
        component->terminate();
    audioProcessor = nullptr;
    component = nullptr;
}

// Refuses when construction failed or when the host has already started. The setup steps run in
// order, and the first refusal ends the chain with active still false, so stop will not deactivate
// a component that never activated.
bool Vst3TestHost::start (double sampleRate, int maxBlockSize, int32 processMode)
{
    if (! ready || active)
        return false;

    SpeakerArrangement in = SpeakerArr::kStereo;
    SpeakerArrangement out = SpeakerArr::kStereo;
    ProcessSetup setup { processMode, kSample32, maxBlockSize, sampleRate };

    if (audioProcessor->setBusArrangements (&in, 1, &out, 1) != kResultOk
        || component->activateBus (kAudio, kInput, 0, true) != kResultOk
        || component->activateBus (kAudio, kOutput, 0, true) != kResultOk
        || component->activateBus (kEvent, kInput, 0, true) != kResultOk
        || audioProcessor->canProcessSampleSize (kSample32) != kResultOk
        || audioProcessor->setupProcessing (setup) != kResultOk)
    {
        failure = "the plug-in refused stereo, its event input or the processing setup";
        return false;
    }

    if (component->setActive (true) != kResultOk)
    {
        failure = "the component did not activate";
        return false;
    }
    // Remembered because process puts it into every ProcessData.
    active = true;
    mode = processMode;

    // setProcessing may be left unimplemented.
    const auto started = audioProcessor->setProcessing (true);
    // Counted as processing when the plug-in leaves setProcessing unimplemented.
    processing = started == kResultOk || started == kNotImplemented;
    if (! processing)
        failure = "the plug-in did not start processing";
    return processing;
}

// A second call does nothing, since both flags are cleared; the destructor relies on this after an
// explicit stop.
void Vst3TestHost::stop()
{
    if (processing)
        audioProcessor->setProcessing (false);
    if (active)
        component->setActive (false);
    processing = active = false;
}

// Everything the plug-in reads is built on the stack. The const_casts only fit the SDK's non-const
// channel pointers. Passing the same array as inputs and outputs makes the processing in place.
tresult Vst3TestHost::process (float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    AudioBusBuffers in {};
    in.numChannels = 2;
    in.channelBuffers32 = const_cast<float**> (inputs);
    AudioBusBuffers out {};
    out.numChannels = 2;
    out.channelBuffers32 = const_cast<float**> (outputs);

    ProcessData data;
    data.processMode = mode;
    data.symbolicSampleSize = kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputParameterChanges = &parameterChanges;
    data.outputParameterChanges = &outputParameterChanges;
    data.inputEvents = &events;
    // Null when the test gave no transport, so the block carries no context.
    data.processContext = const_cast<ProcessContext*> (processContext);

    // Cleared before process, so afterwards it holds only what this block reported. The input
    // lists are cleared after process, because the plug-in reads them during it.
    outputParameterChanges.clear();
    const auto result = audioProcessor->process (data);
    events.clear();
    parameterChanges.clear();
    return result;
}

// Empty when there is no controller. An index whose info cannot be read is skipped, and then a
// position in the result is no longer the parameter's index.
std::vector<ParameterInfo> Vst3TestHost::parameters() const
{
    std::vector<ParameterInfo> infos;
    for (int32 i = 0; controller != nullptr && i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk)
            infos.push_back (info);
    }
    return infos;
}

// Compares titles as UTF-8 and returns the first match, so of two parameters with one title the
// first wins.
ParamID Vst3TestHost::parameterId (const std::string& title) const
{
    for (const auto& info : parameters())
        if (toUtf8 (info.title) == title)
            return info.id;
    return kNoParamId;
}

// Nothing when there is no component or getState does not answer kResultOk.
std::optional<std::vector<std::uint8_t>> Vst3TestHost::saveState()
{
    Vst3MemoryStream stream;
    if (component == nullptr || component->getState (&stream) != kResultOk)
        return std::nullopt;
    return stream.bytes();
}

// The component reads first. The stream is then rewound so the controller reads the same bytes
// from their start. Both answers are returned as they are, for the test to judge.
Vst3TestHost::LoadResult Vst3TestHost::loadState (const std::vector<std::uint8_t>& bytes)
{
    Vst3MemoryStream stream (bytes);
    LoadResult result;
    result.component = component->setState (&stream);
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    result.controller = controller->setComponentState (&stream);
    return result;
}

// Encodes each UTF-16 unit on its own into one, two or three bytes, by its value, stopping at the
// first zero. For example, 0xE9 is below 0x800 and becomes 0xC3 0xA9, while 0x20AC becomes 0xE2
// 0x82 0xAC.
std::string Vst3TestHost::toUtf8 (const TChar* text)
{
    std::string utf8;
    for (; *text != 0; ++text)
    {
        const auto c = static_cast<std::uint32_t> (*text);
        if (c < 0x80)
        {
            utf8 += static_cast<char> (c);
        }
        else if (c < 0x800)
        {
            utf8 += static_cast<char> (0xc0 | (c >> 6));
            utf8 += static_cast<char> (0x80 | (c & 0x3f));
        }
        else
        {
            utf8 += static_cast<char> (0xe0 | (c >> 12));
            utf8 += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            utf8 += static_cast<char> (0x80 | (c & 0x3f));
        }
    }
    return utf8;
}
