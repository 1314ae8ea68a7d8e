#pragma once

#include "Vst3HostObject.h"

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>

/** The parameter changes of one block: a queue of points (sample offset and
    normalised value) per parameter, in fixed slots so that filling and
    reading them allocates nothing. A parameter's points go in in time order.
*/
class Vst3ParameterChanges : public Vst3HostObject<Steinberg::Vst::IParameterChanges>
{
public:
    static constexpr int maxParameters = 32;
    static constexpr int maxPoints = 64;

    /** Adds a change of the parameter to a normalised value (0..1) at a
        sample of the block; false when its queue or the list is full.
    */
    bool add (Steinberg::Vst::ParamID id, int sampleOffset, double value) noexcept;

    /** Empties the list for the next block. */
    void clear() noexcept { used = 0; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;

private:
    /** One parameter's points in the block. */
    class Queue : public Vst3HostObject<Steinberg::Vst::IParamValueQueue>
    {
    public:
        void reset (Steinberg::Vst::ParamID newId) noexcept
        {
            id = newId;
            count = 0;
        }

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override;

    private:
        struct Point
        {
            Steinberg::int32 sampleOffset = 0;
            Steinberg::Vst::ParamValue value = 0.0;
        };

        Steinberg::Vst::ParamID id = 0;
        std::array<Point, maxPoints> points {};
        Steinberg::int32 count = 0;
    };

    std::array<Queue, maxParameters> queues;
    Steinberg::int32 used = 0;
};
