#pragma once

#include "Vst3Object.h"
#include "Vst3PluginInstance.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <memory>

/** The edit controller a VST3 host holds beside the component: the
    processor's parameters and its editor. It holds nothing of its own until
    the host connects it to the component, whose processor it then shares;
    the processor's state is the component's, so the controller keeps none.

    A value the host sets here reaches the processor at once unless the
    host's transport plays: then the host brings its values with the blocks,
    and one set here would arrive late. [main-thread]
*/
class Vst3Controller final : public Vst3Object<Steinberg::Vst::IEditController, Steinberg::Vst::IConnectionPoint>
{
public:
    /** The class id that JUCE's VST3 client gave the edit controller. */
    static const Steinberg::FUID classId;

    // IPluginBase [main-thread]
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API terminate() override;

    // IEditController [main-thread]
    Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo (Steinberg::int32 index, Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value,
                                                         Steinberg::Vst::String128 text) override;
    Steinberg::tresult PLUGIN_API getParamValueByString (Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* text,
                                                         Steinberg::Vst::ParamValue& value) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue value) override { return value; }
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue value) override { return value; }
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString name) override;

    // IConnectionPoint [main-thread]
    Steinberg::tresult PLUGIN_API connect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect (Steinberg::Vst::IConnectionPoint*) override;
    Steinberg::tresult PLUGIN_API notify (Steinberg::Vst::IMessage* message) override;

private:
    ~Vst3Controller() override = default;

    void link (std::shared_ptr<Vst3PluginInstance> componentsInstance);

    /** The parameter with this id, or null when there is none (or no processor yet). */
    juce::AudioProcessorParameter* find (Steinberg::Vst::ParamID id) const noexcept;

    std::shared_ptr<Vst3PluginInstance> instance;
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> componentHandler;
};
