#pragma once

#include <cmath>
#include <cstdint>

/** The host's beat grid as it stands at a block's first sample: where its
    beat and bar lines fall, in samples from that sample. Positions are in
    quarter notes, as hosts give them.
*/
struct BeatGrid
{
    bool valid = false;
    double tempo = 0.0;             ///< quarter notes per minute
    double samplesPerQuarter = 0.0;
    double beatQuarters = 1.0;      ///< one beat: a note of the time signature's denominator
    double barQuarters = 4.0;
    double position = 0.0;          ///< at the block's first sample
    double barStart = 0.0;          ///< a bar line

    /** A grid from the host's values; none unless all are usable and the
        host plays: a tempo of at least 1 and at most 999 (a slower one would
        put lines beyond any count of samples), a time signature without a 0,
        and finite positions of a sane size.
    */
    static BeatGrid from (double sampleRate, bool playing, const double* bpm, const int* numerator, const int* denominator,
                          const double* ppqPosition, const double* ppqBarStart) noexcept
    {
        BeatGrid grid;
        if (! playing || bpm == nullptr || numerator == nullptr || denominator == nullptr || ppqPosition == nullptr)
            return grid;

        const auto barStart = ppqBarStart != nullptr ? *ppqBarStart : 0.0;
        if (! (*bpm >= 1.0 && *bpm <= 999.0) || *numerator <= 0 || *denominator <= 0 || *numerator > 1000 || *denominator > 1000
            || ! std::isfinite (*ppqPosition) || ! std::isfinite (barStart) || std::abs (*ppqPosition) > 1.0e9
            || std::abs (barStart - *ppqPosition) > 1.0e6 || ! (sampleRate > 0.0 && sampleRate <= 1.0e7))
            return grid;

        grid.valid = true;
        grid.tempo = *bpm;
        grid.samplesPerQuarter = sampleRate * 60.0 / *bpm;
        grid.beatQuarters = 4.0 / *denominator;
        grid.barQuarters = grid.beatQuarters * *numerator;
        grid.position = *ppqPosition;
        grid.barStart = barStart;
        return grid;
    }

    /** The sample of the first line at or after sample s, for lines every
        `spacing` quarter notes from a bar line. A line falls on the sample
        nearest to it.
    */
    std::int64_t nextLine (std::int64_t s, double spacing) const noexcept
    {
        const auto step = spacing * samplesPerQuarter;
        const auto first = (barStart - position) * samplesPerQuarter;
        const auto k = std::ceil ((static_cast<double> (s) - 0.5 - first) / step);
        auto line = static_cast<std::int64_t> (std::floor (first + k * step + 0.5));
        // Rounding at the edge of a half sample: never a line before s.
        if (line < s)
            line = static_cast<std::int64_t> (std::floor (first + (k + 1.0) * step + 0.5));
        return line;
    }

    /** Quarter notes at sample s of the block. */
    double positionAt (double s) const noexcept { return position + s / samplesPerQuarter; }
};
