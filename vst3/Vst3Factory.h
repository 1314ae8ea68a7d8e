#pragma once

#include "Vst3Object.h"

#include <pluginterfaces/base/ipluginbase.h>

/** The module's class factory: the looper's component ("Audio Module
    Class", an effect) and its edit controller, under the class ids, names
    and version that JUCE's VST3 client gave them. [main-thread]
*/
class Vst3Factory final : public Vst3Object<Steinberg::IPluginFactory3>
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;

    // IPluginFactory [main-thread]
    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString cid, Steinberg::FIDString iid, void** object) override;

    // IPluginFactory2 [main-thread]
    Steinberg::tresult PLUGIN_API getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info) override;

    // IPluginFactory3 [main-thread]
    Steinberg::tresult PLUGIN_API getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown*) override { return Steinberg::kResultOk; }

private:
    ~Vst3Factory() override = default;
};
