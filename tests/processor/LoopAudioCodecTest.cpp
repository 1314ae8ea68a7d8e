/*
 * Checks that LoopAudioCodec::compress and decompress round-trip float samples bit for bit, keep
 * typical content within stated size ratios, and refuse input that is truncated, extended, of
 * another format, hand-made with a bad predictor, asked for at the wrong count, bit-flipped or
 * random. Fixed-seed generators build repeatable content. Every decode goes through
 * decompressGuarded, which pads the output with a NaN guard pattern past the requested count, so
 * any write beyond that count fails the test even when the decode is refused. Compressed data is
 * handled as a leading format byte followed by a frame, which several tests splice or alter
 * directly.
 */
#include "LoopAudioCodec.h"
#include "Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Extra floats placed after the requested count and checked after each decode; 16 of them catch
// overruns of up to that many samples.
constexpr std::size_t kGuardSamples = 16;
constexpr std::uint32_t kGuardPattern = 0x7fbadbadu; // a NaN that no content here holds

// Goes through memcpy rather than a cast so the exact bit pattern lands in the float, NaN payloads
// and signed zeros included.
float fromBits (std::uint32_t bits)
{
    float sample;
    std::memcpy (&sample, &bits, sizeof (sample));
    return sample;
}

// Samples are compared as bit patterns because float equality would hide differences: NaN never
// equals itself, and -0.0 equals +0.0.
std::vector<std::uint32_t> bitsOf (const float* samples, std::size_t count)
{
    std::vector<std::uint32_t> bits (count);
    // An empty vector's data() may be null, and memcpy with a null pointer is undefined even for
    // zero bytes, so the copy is skipped.
    if (count > 0)
        std::memcpy (bits.data(), samples, count * sizeof (float));
    return bits;
}

/** Plucked notes with decaying harmonics and a little noise, peaking near -12 dBFS;
    each note rings for four note spacings.
*/
std::vector<float> music (std::size_t count)
{
    constexpr double kSampleRate = 48000.0;
    constexpr double kNotes[] = { 220.0, 261.63, 329.63, 440.0, 392.0, 329.63 };
    constexpr std::size_t kNoteSpacing = 12'000;
    constexpr std::size_t kNotesRinging = 4;
    constexpr double kPi = 3.14159265358979323846;

    // A fixed seed makes every call with the same count return the same samples, so failures
    // repeat and the same phrase can be compressed in separate places.
    std::mt19937 random (7);
    std::normal_distribution<double> noise (0.0, 0.0003);
    std::vector<float> samples (count);

    for (std::size_t i = 0; i < count; ++i)
    {
        double sum = 0.0;
        // Index of the newest note to have started; for example, i = 30000 gives 30000 / 12000 =
        // 2.
        const auto latest = i / kNoteSpacing;
        // Sums the newest note and up to three before it; with latest = 5 the loop runs over notes
        // 2 to 5, while the first four notes start from note 0.
        for (auto note = latest < kNotesRinging ? 0 : latest - kNotesRinging + 1; note <= latest; ++note)
        {
            // Time since this note's onset, which is never negative because note never exceeds
            // latest.
            const auto t = static_cast<double> (i - note * kNoteSpacing) / kSampleRate;
            const auto frequency = kNotes[note % std::size (kNotes)];
            // Harmonic h has amplitude 1/h and decays as exp(-t(2 + h)), so higher harmonics fade
            // faster.
            for (int harmonic = 1; harmonic <= 5; ++harmonic)
                sum += std::sin (2.0 * kPi * frequency * harmonic * t) / harmonic * std::exp (-t * (2.0 + harmonic));
        }
        // Scales the sum and adds Gaussian noise with a standard deviation of 0.0003.
        samples[i] = static_cast<float> (0.08 * sum + noise (random));
    }

    return samples;
}

std::vector<float> whiteNoise (std::size_t count)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
    std::vector<float> samples (count);
    for (auto& sample : samples)
        sample = distribution (random);
    return samples;
}

/** Zeros of both signs, denormals, infinities, NaNs with payloads and the
    extremes, each next to ordinary audio and next to one another.
*/
std::vector<float> extremeValues()
{
    const std::uint32_t patterns[] = {
        0x00000000u, 0x80000000u,                                                                  // +0, -0
        0x00000001u, 0x80000001u, 0x007fffffu, 0x807fffffu, 0x00400000u,                           // denormals
        0x00800000u, 0x7f7fffffu, 0xff7fffffu, 0x3f800000u, 0xbf800000u,                           // smallest normal, largest, ±1
        0x7f800000u, 0xff800000u,                                                                  // ±infinity
        0x7fc00000u, 0xffc00000u, 0x7f800001u, 0x7fa12345u, 0xff812345u, 0x7fffffffu, 0xffffffffu, // NaNs
    };

    // There are 21 patterns, so 4 × 441 = 1764 samples. Each ordered pair takes positions at and
    // at + 1, and two music samples follow before the next pair.
    auto samples = music (4 * std::size (patterns) * std::size (patterns));
    std::size_t at = 0;
    for (const auto first : patterns)
        for (const auto second : patterns)
        {
            samples[at] = fromBits (first);
            samples[at + 1] = fromBits (second);
            at += 4;
        }
    return samples;
}

/** Music, white noise and music again, in pieces of odd lengths, so that a run changes predictor mid-way. */
std::vector<float> musicAndNoise()
{
    // The noise starts at sample 30001 and the music resumes at sample 50012.
    auto samples = music (30'001);
    const auto noise = whiteNoise (20'011);
    const auto more = music (9'999);
    samples.insert (samples.end(), noise.begin(), noise.end());
    samples.insert (samples.end(), more.begin(), more.end());
    return samples;
}

std::vector<float> randomBitPatterns (std::size_t count)
{
    // Raw 32-bit outputs reinterpreted as floats cover arbitrary NaNs, infinities and denormals,
    // with no structure for a predictor to use.
    std::mt19937 random (11);
    std::vector<float> samples (count);
    for (auto& sample : samples)
        sample = fromBits (static_cast<std::uint32_t> (random()));
    return samples;
}

/** Decodes into a buffer with guard samples after count, and checks that they stay as they were. */
bool decompressGuarded (const Bytes& data, std::vector<float>& out, std::size_t count)
{
    // The whole buffer starts as guard values, including the first count samples, which a
    // successful decode must overwrite.
    out.assign (count + kGuardSamples, fromBits (kGuardPattern));
    // The guards are checked whatever this returns, so even a refused decode must leave everything
    // past count untouched.
    const auto decoded = LoopAudioCodec::decompress (data.data(), data.size(), out.data(), count);

    for (std::size_t i = count; i < out.size(); ++i)
        EXPECT_EQ (bitsOf (&out[i], 1)[0], kGuardPattern) << "written beyond the count at " << i;

    return decoded;
}

bool decodesExactly (const Bytes& data, const std::vector<float>& original)
{
    std::vector<float> out;
    // Because of the short-circuit, the bits are compared only when the decode succeeded.
    return decompressGuarded (data, out, original.size()) && bitsOf (out.data(), original.size()) == bitsOf (original.data(), original.size());
}
} // namespace

TEST (LoopAudioCodec, RoundTripsEveryBitPatternExactly)
{
    const struct
    {
        const char* name;
        std::vector<float> samples;
    } cases[] = {
        { "no samples", {} },
        { "one sample", { 0.25f } },
        { "one negative zero", { -0.0f } },
        { "one NaN with a payload", { fromBits (0xffa5a5a5u) } },
        { "music of odd length", music (48'001) },
        { "white noise of odd length", whiteNoise (10'001) },
        { "silence", std::vector<float> (4'097, 0.0f) },
        { "music, noise and music again", musicAndNoise() },
        { "extreme values among music", extremeValues() },
        { "random bit patterns", randomBitPatterns (65'537) },
        { "a whole loop memory of music", music (looper::Engine::kLoopMemorySamples) },
    };

    for (const auto& c : cases)
    {
        // For the empty case, data() may be null with a size of zero.
        const auto compressed = LoopAudioCodec::compress (c.samples.data(), c.samples.size());
        EXPECT_TRUE (decodesExactly (compressed, c.samples)) << c.name;
    }
}

TEST (LoopAudioCodec, CompressesMusicToUnderSeventyPercentNoiseSomewhatAndSilenceToAlmostNothing)
{
    const struct
    {
        const char* name;
        std::vector<float> samples;
        double largestRatio;
    } cases[] = {
        { "five seconds of music", music (240'000), 0.70 },
        { "five seconds of white noise", whiteNoise (240'000), 0.88 },
        { "a whole loop memory of silence", std::vector<float> (looper::Engine::kLoopMemorySamples, 0.0f), 0.001 },
    };

    for (const auto& c : cases)
    {
        const auto compressed = LoopAudioCodec::compress (c.samples.data(), c.samples.size());
        // Compressed bytes over raw bytes; 240000 samples are 960000 bytes, so 0.70 allows at most
        // 672000 compressed bytes.
        const auto ratio = static_cast<double> (compressed.size()) / static_cast<double> (c.samples.size() * sizeof (float));
        EXPECT_LE (ratio, c.largestRatio) << c.name;
    }
}

TEST (LoopAudioCodec, RefusesEveryTruncation)
{
    const auto samples = music (1'001);
    const auto compressed = LoopAudioCodec::compress (samples.data(), samples.size());

    // Empty input is refused even when no samples are asked for.
    EXPECT_FALSE (LoopAudioCodec::decompress (nullptr, 0, nullptr, 0));

    // Tries every proper prefix, from zero bytes up to one byte short of the whole.
    for (std::size_t length = 0; length < compressed.size(); ++length)
    {
        std::vector<float> out;
        EXPECT_FALSE (decompressGuarded (Bytes (compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t> (length)), out, samples.size()))
            << "kept " << length << " of " << compressed.size() << " bytes";
    }
}

TEST (LoopAudioCodec, RefusesTrailingData)
{
    const auto samples = music (1'001);
    const auto compressed = LoopAudioCodec::compress (samples.data(), samples.size());
    // The compressed data without its leading format byte, so appending it places a second frame
    // after the first.
    const Bytes frame (compressed.begin() + 1, compressed.end());

    const struct
    {
        const char* name;
        Bytes trailer;
    } cases[] = {
        { "a zero byte", { 0 } },
        { "a byte of ones", { 0xff } },
        { "the frame again", frame },
        { "an empty skippable frame", { 0x50, 0x2a, 0x4d, 0x18, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        auto data = compressed;
        data.insert (data.end(), c.trailer.begin(), c.trailer.end());
        std::vector<float> out;
        // The first frame alone decodes, so the refusal can only come from the appended bytes.
        EXPECT_FALSE (decompressGuarded (data, out, samples.size())) << c.name;
    }
}

TEST (LoopAudioCodec, RefusesDataOfAnotherFormat)
{
    const float one = 0.5f;
    auto compressed = LoopAudioCodec::compress (&one, 1);
    auto otherFormatByte = compressed;
    // XOR with 0x03 flips the two lowest bits, so the result always differs from the valid format
    // byte.
    otherFormatByte[0] ^= 0x03;
    // Keeps the valid format byte and follows it only with the bytes the case names as an empty
    // skippable frame.
    const Bytes skippableFrame = { compressed[0], 0x50, 0x2a, 0x4d, 0x18, 0, 0, 0, 0 };
    // A zstd frame of one raw block holding one sample, that leaves its size unrecorded.
    const Bytes frameOfUnknownSize = { compressed[0], 0x28, 0xb5, 0x2f, 0xfd, 0x00, 0x00, 0x29, 0x00, 0x00, 0, 0, 0, 0, 1 };

    const struct
    {
        const char* name;
        Bytes data;
        std::size_t count;
    } cases[] = {
        { "another format byte", otherFormatByte, 1 },
        { "a skippable frame for no samples", skippableFrame, 0 },
        { "a frame that leaves its size unrecorded", frameOfUnknownSize, 1 },
    };

    for (const auto& c : cases)
    {
        std::vector<float> out;
        EXPECT_FALSE (decompressGuarded (c.data, out, c.count)) << c.name;
    }
}

// A frame made by hand, without a checksum, holding one sample whose residual
// is zero (+0.0 after the silence before the first sample) and its predictor.
TEST (LoopAudioCodec, RefusesAnUnknownPredictor)
{
    const float one = 0.5f;
    // Only the format byte comes from a real compression, so the hand-made frame carries the
    // codec's current format.
    const auto format = LoopAudioCodec::compress (&one, 1)[0];

    const struct
    {
        std::uint8_t predictor;
        bool valid;
    } cases[] = {
        { 0, false },
        { 1, true },
        { 2, true },
        { 3, false },
        { 0xff, false },
    };

    for (const auto& c : cases)
    {
        // Only the last byte changes between cases; by the comment above the test, it selects the
        // predictor.
        const Bytes data = { format, 0x28, 0xb5, 0x2f, 0xfd, 0x20, 0x05, 0x29, 0x00, 0x00, 0, 0, 0, 0, c.predictor };
        std::vector<float> out;
        // Among these cases, only predictors 1 and 2 are accepted.
        EXPECT_EQ (decompressGuarded (data, out, 1), c.valid) << "predictor " << static_cast<int> (c.predictor);
        if (c.valid)
        {
            // The accepted sample must be exactly +0.0 by its bits, not -0.0.
            EXPECT_EQ (bitsOf (out.data(), 1)[0], 0u);
        }
    }
}

TEST (LoopAudioCodec, RefusesAnyOtherCountWithoutWritingBeyondIt)
{
    const struct
    {
        std::size_t encoded;
        std::vector<std::size_t> asked;
    } cases[] = {
        { 1'000, { 0, 1, 999, 1'001, 2'000, 4'000 } },
        { 0, { 1, 4 } },
        { 1, { 0, 2 } },
    };

    for (const auto& c : cases)
    {
        // music (0) yields an empty vector, so the second case checks that an empty encoding
        // refuses any nonzero count.
        const auto samples = music (c.encoded);
        const auto compressed = LoopAudioCodec::compress (samples.data(), samples.size());

        for (const auto count : c.asked)
        {
            std::vector<float> out;
            // For example, 1000 encoded samples asked for as 999 must be refused, and the guards
            // from sample 999 onwards must stay untouched.
            EXPECT_FALSE (decompressGuarded (compressed, out, count)) << c.encoded << " samples decoded as " << count;
        }
    }
}

// The frame's checksum refuses a changed byte, except where the change
// leaves the decoded content as it was (a larger window, say).
TEST (LoopAudioCodec, FlippedBytesAreRefusedOrDecodeExactly)
{
    const struct
    {
        const char* name;
        std::vector<float> samples;
        std::size_t positionStep;
    } cases[] = {
        { "a short phrase", music (1'001), 1 },
        { "a phrase of several frame blocks", music (100'003), 997 },
        { "silence", std::vector<float> (100'000, 0.0f), 1 },
    };
    // Flips the lowest bit, a middle bit, the highest bit, and then all bits of the chosen byte.
    const std::uint8_t masks[] = { 0x01, 0x10, 0x80, 0xff };

    for (const auto& c : cases)
    {
        const auto compressed = LoopAudioCodec::compress (c.samples.data(), c.samples.size());

        // Covers every one of the first 32 bytes, then strides; for the long phrase the positions
        // are 31, 32, 1029, 2026 and so on.
        for (std::size_t position = 0; position < compressed.size(); position += position < 32 ? 1 : c.positionStep)
            for (const auto mask : masks)
            {
                auto data = compressed;
                data[position] ^= mask;
                std::vector<float> out;

                // Refusing the changed data is always acceptable; accepting it passes only when
                // every sample comes back unchanged.
                if (decompressGuarded (data, out, c.samples.size()))
                {
                    EXPECT_EQ (bitsOf (out.data(), c.samples.size()), bitsOf (c.samples.data(), c.samples.size()))
                        << c.name << ": byte " << position << " ^ " << static_cast<int> (mask) << " accepted with other samples";
                }
            }
    }
}

TEST (LoopAudioCodec, RefusesRandomBytes)
{
    const auto samples = music (1'001);
    const auto compressed = LoopAudioCodec::compress (samples.data(), samples.size());
    std::mt19937 random (5);

    for (int trial = 0; trial < 3'000; ++trial)
    {
        // A third fully random, a third after a valid format byte and zstd
        // magic number, a third after the valid frame header and the start
        // of its first block.
        const std::size_t validPrefix[] = { 0, 5, 16 };
        // Cycles through prefix lengths of 0, 5 and 16 bytes taken from a real compression, which
        // must therefore be at least 16 bytes long.
        const auto prefix = validPrefix[trial % 3];
        Bytes data (compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t> (prefix));
        // Appends 0 to 3999 random bytes, so some trials hold the valid prefix and nothing else.
        data.resize (prefix + random() % 4'000);
        for (auto i = prefix; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t> (random());

        std::vector<float> out;
        EXPECT_FALSE (decompressGuarded (data, out, samples.size())) << "trial " << trial;
    }
}
