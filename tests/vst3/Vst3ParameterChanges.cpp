/*
 * Keeps a fixed pool of per-parameter queues; add finds or claims a queue through
 * addParameterData, then appends a point to it.
 */
#include "Vst3ParameterChanges.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

bool Vst3ParameterChanges::add (ParamID id, int sampleOffset, double value) noexcept
{
    int32 index = 0;
    // index is only an output slot here, reused by addPoint.
    auto* queue = addParameterData (id, index);
    return queue != nullptr && queue->addPoint (sampleOffset, value, index) == kResultOk;
}

IParamValueQueue* PLUGIN_API Vst3ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < used ? &queues[static_cast<std::size_t> (index)] : nullptr;
}

IParamValueQueue* PLUGIN_API Vst3ParameterChanges::addParameterData (const ParamID& id, int32& index)
{
    // A parameter already in the block gets its existing queue and index back.
    for (index = 0; index < used; ++index)
        if (queues[static_cast<std::size_t> (index)].getParameterId() == id)
            return &queues[static_cast<std::size_t> (index)];

    if (used >= maxParameters)
        return nullptr;

    // Slots beyond used still hold old points after clear, so reset empties a claimed slot.
    index = used++;
    auto& queue = queues[static_cast<std::size_t> (index)];
    queue.reset (id);
    return &queue;
}

tresult PLUGIN_API Vst3ParameterChanges::Queue::getPoint (int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;

    const auto& point = points[static_cast<std::size_t> (index)];
    sampleOffset = point.sampleOffset;
    value = point.value;
    return kResultOk;
}

tresult PLUGIN_API Vst3ParameterChanges::Queue::addPoint (int32 sampleOffset, ParamValue value, int32& index)
{
    // A full queue refuses the point, and add then returns false.
    if (count >= maxPoints)
        return kOutOfMemory;

    index = count++;
    points[static_cast<std::size_t> (index)] = { sampleOffset, value };
    return kResultOk;
}
