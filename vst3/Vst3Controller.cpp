/*
 * Serves a VST3 host's edit-controller calls for parameters and the editor from the processor that
 * it shares with the component. The instance comes either from connect, when the component itself
 * is reachable, or from notify, when the key message arrives through a host proxy. link moves the
 * host's component handler from any previous instance to the new one, and setComponentHandler
 * keeps it for links made later. Until a link exists, parameter calls see no parameters. Values
 * are exchanged in the processor's normalised 0 to 1 range, which is why plain and normalised
 * conversions are identity.
 */
#include "Vst3Controller.h"

#include "SavedStateReader.h"
#include "Vst3EditorView.h"
#include "Vst3InstanceLink.h"
#include "Vst3Text.h"

#include <pluginterfaces/vst/ivstunits.h>

#include <cmath>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

const FUID Vst3Controller::classId (0xABCDEF01, 0x1234ABCD, 0x5276776B, 0x526C7072);

namespace
{
// Longer than any text a parameter reads; a host's text without its zero
// within it is refused rather than read on.
constexpr int kLongestText = 1024;
} // namespace

tresult PLUGIN_API Vst3Controller::terminate()
{
    // Disconnecting detaches the handler from the linked instance and drops the instance before
    // the handler is released.
    disconnect (nullptr);
    componentHandler = nullptr;
    return kResultOk;
}

tresult PLUGIN_API Vst3Controller::connect (IConnectionPoint* other)
{
    if (other == nullptr)
        return kInvalidArgument;

    // Through a host's proxy the component is not found here: its message
    // names the instance.
    Vst3InstanceLink* component = nullptr;
    // A successful queryInterface adds a reference, which is released once the shared instance has
    // been copied out.
    if (other->queryInterface (Vst3InstanceLink::iid, reinterpret_cast<void**> (&component)) == kResultOk && component != nullptr)
    {
        link (component->getInstance());
        component->release();
    }
    return kResultOk;
}

tresult PLUGIN_API Vst3Controller::notify (IMessage* message)
{
    // Messages other than the instance link are refused.
    if (message == nullptr || message->getMessageID() == nullptr || std::strcmp (message->getMessageID(), Vst3InstanceLink::messageId) != 0)
        return kResultFalse;

    int64 key = 0;
    auto* attributes = message->getAttributes();
    // The key is stored under an attribute named by the same id the component sets.
    if (attributes == nullptr || attributes->getInt (Vst3InstanceLink::messageId, key) != kResultOk)
        return kResultFalse;

    // A key names only an instance that lives in this process.
    if (auto found = Vst3PluginInstance::find (key); found != nullptr)
        link (std::move (found));
    return kResultOk;
}

void Vst3Controller::link (std::shared_ptr<Vst3PluginInstance> componentsInstance)
{
    // The previous instance stops reporting to this host's handler before the new one takes it
    // over.
    if (instance != nullptr)
        instance->setComponentHandler (nullptr);

    instance = std::move (componentsInstance);
    instance->setComponentHandler (componentHandler);
}

tresult PLUGIN_API Vst3Controller::disconnect (IConnectionPoint*)
{
    if (instance != nullptr)
        instance->setComponentHandler (nullptr);
    instance = nullptr;
    return kResultOk;
}

tresult PLUGIN_API Vst3Controller::setComponentState (IBStream* state)
{
    // The component loaded it into the processor both share.
    return state != nullptr ? kResultOk : kInvalidArgument;
}

int32 PLUGIN_API Vst3Controller::getParameterCount()
{
    return instance != nullptr ? static_cast<int32> (instance->getParameters().size()) : 0;
}

tresult PLUGIN_API Vst3Controller::getParameterInfo (int32 index, ParameterInfo& info)
{
    if (index < 0 || index >= getParameterCount())
        return kInvalidArgument;

    // Position in the instance's list is the index, and the id paired with each parameter is what
    // the host uses afterwards.
    const auto& [parameter, id] = instance->getParameters()[static_cast<std::size_t> (index)];
    info = {};
    info.id = id;
    Vst3Text::copy (parameter->getName (128), info.title);
    Vst3Text::copy (parameter->getName (8), info.shortTitle);
    Vst3Text::copy (parameter->getLabel(), info.units);
    const auto steps = parameter->getNumSteps();
    // For example, a discrete parameter with 3 steps reports a stepCount of 2; continuous or
    // stepless parameters report 0, as does the INT32_MAX step count JUCE gives by default.
    info.stepCount = parameter->isDiscrete() && steps > 0 && steps < INT32_MAX ? steps - 1 : 0;
    info.defaultNormalizedValue = parameter->getDefaultValue();
    info.unitId = kRootUnitId;
    info.flags = parameter->isAutomatable() ? static_cast<int32> (ParameterInfo::kCanAutomate) : 0;
    return kResultOk;
}

juce::AudioProcessorParameter* Vst3Controller::find (ParamID id) const noexcept
{
    const auto index = instance != nullptr ? instance->indexOf (id) : -1;
    return index >= 0 ? instance->getParameters()[static_cast<std::size_t> (index)].parameter : nullptr;
}

tresult PLUGIN_API Vst3Controller::getParamStringByValue (ParamID id, ParamValue value, String128 text)
{
    auto* parameter = find (id);
    if (parameter == nullptr || text == nullptr)
        return kInvalidArgument;

    // Out-of-range values are clamped and NaN reads as 0 before the parameter formats its text.
    const auto normalised = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, static_cast<float> (value)) : 0.0f;
    Vst3Text::copy (parameter->getText (normalised, 128), text, 128);
    return kResultOk;
}

tresult PLUGIN_API Vst3Controller::getParamValueByString (ParamID id, TChar* text, ParamValue& value)
{
    auto* parameter = find (id);
    if (parameter == nullptr || text == nullptr)
        return kInvalidArgument;

    // JUCE's number reader adds a long exponent up in an int until it overflows.
    const auto utf8 = Vst3Text::toUtf8 (text, kLongestText);
    if (! utf8.has_value() || SavedStateReader::hasOverlongExponent (utf8->data(), utf8->size()))
        return kResultFalse;

    // Text such as "nan" reads as not-a-number, which is no value to give a host.
    const auto parsed = parameter->getValueForText (juce::String::fromUTF8 (utf8->data(), static_cast<int> (utf8->size())));
    // Anything non-finite is refused before it can reach the host.
    if (! std::isfinite (parsed))
        return kResultFalse;

    value = parsed;
    return kResultOk;
}

ParamValue PLUGIN_API Vst3Controller::getParamNormalized (ParamID id)
{
    auto* parameter = find (id);
    return parameter != nullptr ? parameter->getValue() : 0.0;
}

tresult PLUGIN_API Vst3Controller::setParamNormalized (ParamID id, ParamValue value)
{
    const auto index = instance != nullptr ? instance->indexOf (id) : -1;
    // Unknown ids and non-finite values are refused.
    if (index < 0 || ! std::isfinite (value))
        return kInvalidArgument;

    // While the host plays, the value is dropped but still reported as accepted, since the blocks
    // carry the host's values.
    if (! instance->hostPlaying)
        instance->setFromController (index, value);
    return kResultOk;
}

tresult PLUGIN_API Vst3Controller::setComponentHandler (IComponentHandler* handler)
{
    // The handler is kept even with no instance, so a later link can pass it on.
    componentHandler = handler;
    if (instance != nullptr)
        instance->setComponentHandler (handler);
    return kResultOk;
}

IPlugView* PLUGIN_API Vst3Controller::createView (FIDString name)
{
    // The processor has one editor: a second view while one is open gets none.
    if (instance == nullptr || name == nullptr || std::strcmp (name, ViewType::kEditor) != 0 || ! instance->getProcessor().hasEditor()
        || instance->getProcessor().getActiveEditor() != nullptr)
        return nullptr;

    // The caller receives the new view; the view keeps the instance alive while it exists.
    return new Vst3EditorView (instance);
}
