#pragma once

#include "Vst3PluginInstance.h"

#include <pluginterfaces/base/funknown.h>

#include <memory>

/** The component's side of the plug-in instance, as the edit controller
    finds it through the connection the host makes between the two: both
    parts live in this library, so they share the processor itself.

    A host that connects them through proxies hides the component behind its
    own object: the component then names its instance in a message
    (messageId, with the instance's key as the integer attribute of that name).
*/
class Vst3InstanceLink : public Steinberg::FUnknown
{
public:
    virtual std::shared_ptr<Vst3PluginInstance> getInstance() = 0;

    static constexpr const char* messageId = "RavelwickLooperInstance";

    static const Steinberg::FUID iid;
};

DECLARE_CLASS_IID (Vst3InstanceLink, 0xC9940690, 0x7B2848E3, 0x9355E49D, 0xB873BCAD)
