#pragma once

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <cstdint>
#include <vector>

/** The parameter changes of one block as points in time order: every
    queue's points, merged across the parameters and sorted by sample offset,
    points at one offset in the order the host gave them. Reading a block
    allocates nothing.
*/
class Vst3ParameterPoints
{
public:
    struct Point
    {
        Steinberg::int32 offset = 0; ///< sample of the block, from 0
        int index = 0;               ///< the parameter's index in the processor
        double value = 0.0;          ///< normalised
        std::uint32_t order = 0;     ///< place in the host's lists, for ties
    };

    /** Most points a block keeps: from a queue that does not fit, only its
        last point is kept, so that the parameter ends where the host left it.
    */
    static constexpr std::size_t capacity = 8192;

    /** Room beyond the capacity for the last points of queues that do not fit. */
    static constexpr std::size_t lastPointRoom = 256;

    Vst3ParameterPoints() { points.reserve (capacity + lastPointRoom); }

    /** Reads the block's queues; indexOf (ParamID) gives a parameter's index,
        or -1 for a parameter to leave out. Points that are not numbers are
        left out too. [audio-thread]
    */
    template <typename IndexOf>
    void read (Steinberg::Vst::IParameterChanges* changes, IndexOf&& indexOf) noexcept
    {
        points.clear();
        const auto queues = changes != nullptr ? changes->getParameterCount() : 0;
        for (Steinberg::int32 q = 0; q < queues; ++q)
        {
            auto* queue = changes->getParameterData (q);
            const int index = queue != nullptr ? indexOf (queue->getParameterId()) : -1;
            if (index < 0)
                continue;

            const auto count = queue->getPointCount();
            if (count <= 0)
                continue;

            if (points.size() + static_cast<std::size_t> (count) <= capacity)
            {
                for (Steinberg::int32 p = 0; p < count; ++p)
                    add (*queue, p, index);
            }
            else if (points.size() < capacity + lastPointRoom)
            {
                add (*queue, count - 1, index);
            }
        }
        sortByOffset();
    }

    const Point* begin() const noexcept { return points.data(); }
    const Point* end() const noexcept { return points.data() + points.size(); }
    std::size_t size() const noexcept { return points.size(); }

private:
    void add (Steinberg::Vst::IParamValueQueue& queue, Steinberg::int32 pointIndex, int parameterIndex) noexcept;
    void sortByOffset() noexcept;

    std::vector<Point> points;
};
