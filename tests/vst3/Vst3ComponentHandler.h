#pragma once

#include "Vst3HostObject.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <vector>

/** The host's side of the edit controller: it records the edits the plug-in
    reports and the restarts it asks for, in order. [main thread]
*/
class Vst3ComponentHandler : public Vst3HostObject<Steinberg::Vst::IComponentHandler>
{
public:
    enum class Kind
    {
        begin,
        perform,
        end
    };

    struct Edit
    {
        Kind kind = Kind::perform;
        Steinberg::Vst::ParamID id = 0;
        double value = 0.0; ///< for perform
    };

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    std::vector<Edit> edits;
    std::vector<Steinberg::int32> restarts;
};
