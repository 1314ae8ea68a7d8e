#pragma once

#include "LoopView.h"
#include "PeakOverview.h"

#include <cstdint>
#include <vector>

/** The loop as the display draws it: across a number of columns, from the
    loop's start as heard, each channel's peak over the stretch of the loop
    that a column covers. It reads the engines' peak overviews, never the
    loop memory, and allocates only when the number of columns changes.
*/
class LoopWaveform
{
public:
    /** Both channels' peaks over a column, 0..1 for audio within full scale. */
    struct Column
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    /** While the first recording runs, the columns stand for this much time
        at least, doubled whenever the take outgrows it, so that the take
        grows across instead of being squeezed at every block.
    */
    static constexpr double kRecordingWindowSeconds = 4.0;

    /** Sets the number of columns, all silent. Allocates. [message thread] */
    void setNumColumns (int count);

    /** Samples that the columns stand for together: the loop's length, or
        while the first recording runs, the window it grows across; 0 when
        the loop is empty.
    */
    static std::int64_t spanOf (const LoopView::Frame& frame) noexcept;

    /** Takes the peaks of what the loop plays now from the engines' overviews:
        the frame's layer, and the source an overdub is still copying. Columns
        beyond the loop's length, and all of an empty loop's, are silent.
        Allocates nothing. [message thread]
    */
    void update (const LoopView::Frame& frame, const looper::PeakOverview& left, const looper::PeakOverview& right) noexcept;

    /** The peaks by column, first at the loop's start. */
    std::vector<Column> columns;

    /** Samples the columns stand for, as spanOf gave for the last frame. */
    std::int64_t span = 0;

    /** Where the play position lies across the columns, 0..1; 0 for an empty loop. */
    double position = 0.0;

private:
    static Column peakOver (const LoopView::Frame& frame, const looper::PeakOverview& left, const looper::PeakOverview& right,
                            std::int64_t fromPhase, std::int64_t toPhase) noexcept;
};
