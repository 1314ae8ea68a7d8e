/*
 * update derives the span and play position, splits the span evenly across the columns, and asks
 * peakOver for each column's phase range. peakOver follows the loop as heard: it shifts by
 * loopStartOffset, reads written offsets from the layer region and the rest from the source being
 * copied, and maps each position into loop memory. Each step is cut at the loop's end, at the
 * written/source boundary and at a bucket edge, so each step reads one bucket peak from each
 * overview and keeps the largest.
 */
#include "LoopWaveform.h"

#include "Engine.h"

#include <algorithm>

namespace
{
constexpr auto kBucketSamples = static_cast<std::int64_t> (looper::PeakOverview::kBucketSamples);

// A bucket then never runs over the memory's end, where positions wrap.
static_assert (looper::Engine::kLoopMemorySamples % looper::PeakOverview::kBucketSamples == 0);
} // namespace

void LoopWaveform::setNumColumns (int count)
{
    // A negative count gives no columns.
    columns.assign (static_cast<std::size_t> (std::max (0, count)), Column {});
}

std::int64_t LoopWaveform::spanOf (const LoopView::Frame& frame) noexcept
{
    if (frame.state == LoopView::State::empty || frame.length <= 0)
        return 0;

    if (frame.state != LoopView::State::recording)
        return frame.length;

    // At 48000 Hz the window starts at 192000 samples; a take of 200000 doubles it to 384000.
    auto window = std::max<std::int64_t> (1, static_cast<std::int64_t> (kRecordingWindowSeconds * frame.sampleRate));
    while (window < frame.length)
        window *= 2;
    return window;
}

void LoopWaveform::update (const LoopView::Frame& frame, const looper::PeakOverview& left, const looper::PeakOverview& right) noexcept
{
    span = spanOf (frame);
    position = span > 0 ? static_cast<double> (frame.phase) / static_cast<double> (span) : 0.0;

    const auto count = static_cast<std::int64_t> (columns.size());
    for (std::int64_t c = 0; c < count; ++c)
    {
        // A span of 1000 over 3 columns gives 0..333, 333..666 and 666..1000. to is at least
        // from+1 when there are more columns than samples, and it is capped at the length, so
        // columns beyond a growing take stay silent.
        const auto from = c * span / count;
        const auto to = std::min (frame.length, std::max ((c + 1) * span / count, from + 1));
        columns[static_cast<std::size_t> (c)] = span > 0 && from < to ? peakOver (frame, left, right, from, to) : Column {};
    }
}

LoopWaveform::Column LoopWaveform::peakOver (const LoopView::Frame& frame, const looper::PeakOverview& left, const looper::PeakOverview& right,
                                             std::int64_t fromPhase, std::int64_t toPhase) noexcept
{
    Column column;
    for (auto phase = fromPhase; phase < toPhase;)
    {
        // Each step stays within one layer offset run, one source run and one bucket.
        const auto offset = (frame.loopStartOffset + phase) % frame.length;
        auto run = std::min (toPhase - phase, frame.length - offset);

        looper::Position position = 0;
        // Offsets already written come from the layer's region; the others come from the source,
        // wrapped by its length, when one exists.
        if (offset < frame.written || frame.sourceLength <= 0)
        {
            position = frame.regionStart + offset;
            if (offset < frame.written)
                run = std::min (run, frame.written - offset);
        }
        else
        {
            const auto sourceOffset = (frame.sourceOffset + offset) % frame.sourceLength;
            position = frame.sourceStart + sourceOffset;
            run = std::min (run, frame.sourceLength - sourceOffset);
        }

        const auto index = looper::Engine::memoryIndex (position);
        const auto bucket = index / looper::PeakOverview::kBucketSamples;
        // If a bucket held 256 samples, index 1000 would leave 24 before the next bucket.
        run = std::min (run, kBucketSamples - static_cast<std::int64_t> (index) % kBucketSamples);

        column.left = std::max (column.left, left.peak (bucket));
        column.right = std::max (column.right, right.peak (bucket));
        phase += run;
    }
    return column;
}
