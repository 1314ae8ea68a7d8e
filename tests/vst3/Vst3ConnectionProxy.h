#pragma once

#include "Vst3HostObject.h"

#include <pluginterfaces/vst/ivstmessage.h>

/** What a host that connects a plug-in's component and controller through
    objects of its own (as the VST3 SDK's hosting code does) hands each part
    in place of the other: it passes the messages on, and nothing else.
    [main thread]
*/
class Vst3ConnectionProxy : public Vst3HostObject<Steinberg::Vst::IConnectionPoint>
{
public:
    /** A proxy that connects this part to another. */
    explicit Vst3ConnectionProxy (Steinberg::Vst::IConnectionPoint& part)
        : source (part) {}

    /** Connects the part to the proxy, which then passes its messages to other. */
    Steinberg::tresult PLUGIN_API connect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify (Steinberg::Vst::IMessage* message) override;

private:
    Steinberg::Vst::IConnectionPoint& source;
    Steinberg::Vst::IConnectionPoint* destination = nullptr;
};
