#include "Vst3ParameterPoints.h"

#include <algorithm>
#include <cmath>

void Vst3ParameterPoints::add (Steinberg::Vst::IParamValueQueue& queue, Steinberg::int32 pointIndex, int parameterIndex) noexcept
{
    Steinberg::int32 offset = 0;
    Steinberg::Vst::ParamValue value = 0.0;
    if (queue.getPoint (pointIndex, offset, value) != Steinberg::kResultOk || ! std::isfinite (value))
        return;

    points.push_back ({ std::max (offset, Steinberg::int32 { 0 }), parameterIndex, value, static_cast<std::uint32_t> (points.size()) });
}

void Vst3ParameterPoints::sortByOffset() noexcept
{
    // Queues come one parameter after another, each in time order; a sort in
    // place keeps the audio thread free of the buffer a stable sort allocates.
    std::sort (points.begin(), points.end(), [] (const Point& a, const Point& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.order < b.order;
    });
}
