#pragma once

// Loop content for the benchmarks, made in double precision so that every
// float carries a full mantissa.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <random>
#include <vector>

namespace benchmark_signals
{
constexpr double kSampleRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMinus12Dbfs = 0.25119;
constexpr double kMinus70Dbfs = 0.00031623;

/** The signal scaled to the given peak, with white noise of the given level
    (RMS) added, in floats.
*/
inline std::vector<float> toFloats (const std::vector<double>& signal, double peak, double noiseLevel, unsigned seed)
{
    double largest = 0.0;
    for (const auto x : signal)
        largest = std::max (largest, std::abs (x));
    const auto gain = largest > 0.0 ? peak / largest : 0.0;

    std::mt19937 random (seed);
    std::normal_distribution<double> noise (0.0, noiseLevel);
    std::vector<float> samples (signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        samples[i] = static_cast<float> (signal[i] * gain + (noiseLevel > 0.0 ? noise (random) : 0.0));
    return samples;
}

/** A phrase of plucked eighth notes, each with six decaying harmonics,
    peaking at -12 dBFS, over noise at -70 dBFS. The channels differ in their
    harmonics' phases and their noise.
*/
inline std::vector<float> music (std::size_t count, std::size_t channel)
{
    constexpr double kNotes[] = { 220.0, 261.63, 329.63, 440.0, 392.0, 329.63, 293.66, 246.94 };
    constexpr std::size_t kNoteSpacing = 12'000; // eighth notes at 120 beats per minute
    constexpr std::size_t kNotesRinging = 6;

    std::vector<double> signal (count, 0.0);
    for (std::size_t start = 0, note = 0; start < count; start += kNoteSpacing, ++note)
    {
        const auto frequency = kNotes[note % std::size (kNotes)];
        const auto end = std::min (count, start + kNotesRinging * kNoteSpacing);
        for (auto i = start; i < end; ++i)
        {
            const auto t = static_cast<double> (i - start) / kSampleRate;
            double sum = 0.0;
            for (int harmonic = 1; harmonic <= 6; ++harmonic)
                sum += std::sin (2.0 * kPi * frequency * harmonic * t + static_cast<double> (harmonic * (channel + 1)))
                       / harmonic * std::exp (-t * (1.5 + harmonic));
            signal[i] += sum * std::min (1.0, t / 0.003);
        }
    }

    return toFloats (signal, kMinus12Dbfs, kMinus70Dbfs, static_cast<unsigned> (17 + channel));
}

} // namespace benchmark_signals
