#include "LoopAudioCodec.h"

#include "PopulatePages.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

/*  The format: one byte naming it, then one zstd frame that records its
    content's size and checksum. The content is the samples' prediction
    residuals as four byte planes (all the most significant bytes, then the
    next, ...), which zstd's entropy coder packs far better than interleaved
    floats: the top planes are nearly constant, the bottom ones noise. After
    the planes comes one byte per block of samples naming its predictor.

    Each sample's bit pattern is first mapped to an unsigned integer that
    grows with the sample's value, so that neighbouring values have
    neighbouring integers, and then predicted from the samples before it:
    by a straight line through the two before, which suits tonal material,
    or by the one before, which suits noisy material such as cymbals; each
    block takes the one whose residuals are shorter. The mapping and the
    wrapping arithmetic are bijections on 32-bit patterns, so any pattern
    round-trips.
*/

namespace
{
// Leads the data so that a later layout can be told apart from this one.
constexpr std::uint8_t kFormat = 1;

// The residuals' low planes are noise that no level compresses; level 1 is
// as small as the higher ones on music and several times as fast.
constexpr int kCompressionLevel = 1;

constexpr std::size_t kPlanes = sizeof (float);
static_assert (sizeof (float) == sizeof (std::uint32_t));

constexpr std::size_t kBlockSamples = 4096;

// The predictors, as stored: the number of samples before that they use.
constexpr std::uint8_t kPreviousSample = 1;
constexpr std::uint8_t kLineThroughTwo = 2;

constexpr std::uint32_t kSignBit = 0x80000000u;

// +0.0 mapped: the history before the first sample, since loops start near silence.
constexpr std::uint32_t kOrderedZero = kSignBit;

std::uint32_t toOrdered (float sample) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    return (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
}

float fromOrdered (std::uint32_t ordered) noexcept
{
    const auto bits = (ordered & kSignBit) != 0 ? ordered & ~kSignBit : ~ordered;
    float sample;
    std::memcpy (&sample, &bits, sizeof (sample));
    return sample;
}

/** Small residuals of either sign become small unsigned numbers. */
std::uint32_t toZigZag (std::uint32_t residual) noexcept
{
    return (residual << 1) ^ (0u - (residual >> 31));
}

std::uint32_t fromZigZag (std::uint32_t zigZag) noexcept
{
    return (zigZag >> 1) ^ (0u - (zigZag & 1u));
}

std::uint32_t predict (std::uint8_t predictor, std::uint32_t previous, std::uint32_t beforePrevious) noexcept
{
    return predictor == kPreviousSample ? previous : 2 * previous - beforePrevious;
}

/** Bits in a residual, up to its highest one: what it will roughly cost. */
int bitLength (std::uint32_t zigZag) noexcept
{
    return 32 - __builtin_clz (zigZag | 1u);
}

std::size_t blocksFor (std::size_t count) noexcept
{
    return (count + kBlockSamples - 1) / kBlockSamples;
}

/** The predictor whose residuals are shorter over the given samples, from the given history. */
std::uint8_t choosePredictor (const float* samples, std::size_t count, std::uint32_t previous, std::uint32_t beforePrevious) noexcept
{
    std::uint64_t previousSampleCost = 0, lineThroughTwoCost = 0;

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto ordered = toOrdered (samples[i]);
        previousSampleCost += static_cast<std::uint64_t> (bitLength (toZigZag (ordered - predict (kPreviousSample, previous, beforePrevious))));
        lineThroughTwoCost += static_cast<std::uint64_t> (bitLength (toZigZag (ordered - predict (kLineThroughTwo, previous, beforePrevious))));
        beforePrevious = previous;
        previous = ordered;
    }

    return previousSampleCost < lineThroughTwoCost ? kPreviousSample : kLineThroughTwo;
}

struct CompressionContextDeleter
{
    void operator() (ZSTD_CCtx* context) const noexcept { ZSTD_freeCCtx (context); }
};

struct DecompressionContextDeleter
{
    void operator() (ZSTD_DCtx* context) const noexcept { ZSTD_freeDCtx (context); }
};

bool startsWithZstdFrame (const std::uint8_t* frame, std::size_t size) noexcept
{
    if (size < sizeof (std::uint32_t))
        return false;

    const auto magic = static_cast<std::uint32_t> (frame[0]) | static_cast<std::uint32_t> (frame[1]) << 8
                       | static_cast<std::uint32_t> (frame[2]) << 16 | static_cast<std::uint32_t> (frame[3]) << 24;
    return magic == ZSTD_MAGICNUMBER;
}
} // namespace

std::vector<std::uint8_t> LoopAudioCodec::compress (const float* samples, std::size_t count)
{
    // Every byte of the content is written before it is read: left unzeroed.
    const auto contentSize = count * kPlanes + blocksFor (count);
    const std::unique_ptr<std::uint8_t[]> content (new std::uint8_t[std::max<std::size_t> (contentSize, 1)]);
    populatePages (content.get(), contentSize);
    auto* predictors = content.get() + count * kPlanes;
    auto previous = kOrderedZero, beforePrevious = kOrderedZero;

    for (std::size_t start = 0; start < count; start += kBlockSamples)
    {
        const auto end = std::min (count, start + kBlockSamples);
        const auto predictor = choosePredictor (samples + start, end - start, previous, beforePrevious);
        predictors[start / kBlockSamples] = predictor;

        for (auto i = start; i < end; ++i)
        {
            const auto ordered = toOrdered (samples[i]);
            const auto residual = toZigZag (ordered - predict (predictor, previous, beforePrevious));
            beforePrevious = previous;
            previous = ordered;

            for (std::size_t plane = 0; plane < kPlanes; ++plane)
                content[plane * count + i] = static_cast<std::uint8_t> (residual >> (8 * (kPlanes - 1 - plane)));
        }
    }

    const std::unique_ptr<ZSTD_CCtx, CompressionContextDeleter> context (ZSTD_createCCtx());

    if (context == nullptr)
        throw std::bad_alloc();

    ZSTD_CCtx_setParameter (context.get(), ZSTD_c_compressionLevel, kCompressionLevel);
    ZSTD_CCtx_setParameter (context.get(), ZSTD_c_checksumFlag, 1);

    std::vector<std::uint8_t> compressed;
    compressed.reserve (1 + ZSTD_compressBound (contentSize));
    populatePages (compressed.data(), compressed.capacity());
    compressed.resize (compressed.capacity());
    compressed[0] = kFormat;
    const auto frameSize = ZSTD_compress2 (context.get(), compressed.data() + 1, compressed.size() - 1, content.get(), contentSize);

    // With room for the worst case, only a failed allocation inside zstd gets here.
    if (ZSTD_isError (frameSize))
        throw std::runtime_error (ZSTD_getErrorName (frameSize));

    compressed.resize (1 + frameSize);
    return compressed;
}

bool LoopAudioCodec::decompress (const std::uint8_t* data, std::size_t size, float* out, std::size_t count)
{
    if (size < 1 || data[0] != kFormat)
        return false;

    const auto* frame = data + 1;
    const auto frameSize = size - 1;
    const auto contentSize = count * kPlanes + blocksFor (count);

    // The frame's header must promise exactly the expected size, and the frame
    // must end where the data does, before anything is allocated or written.
    // A skippable frame is no frame of ours, even where it would stand for no samples.
    if (! startsWithZstdFrame (frame, frameSize)
        || ZSTD_getFrameContentSize (frame, frameSize) != contentSize
        || ZSTD_findFrameCompressedSize (frame, frameSize) != frameSize)
        return false;

    const std::unique_ptr<ZSTD_DCtx, DecompressionContextDeleter> context (ZSTD_createDCtx());

    if (context == nullptr)
        throw std::bad_alloc();

    // Decoding into a buffer of the frame's whole size needs no window buffer,
    // and the frame's checksum catches corruption the structure does not.
    std::vector<std::uint8_t> content (contentSize);
    const auto decoded = ZSTD_decompressDCtx (context.get(), content.data(), content.size(), frame, frameSize);

    if (ZSTD_isError (decoded) || decoded != contentSize)
        return false;

    const auto* predictors = content.data() + count * kPlanes;
    auto previous = kOrderedZero, beforePrevious = kOrderedZero;

    for (std::size_t start = 0; start < count; start += kBlockSamples)
    {
        const auto predictor = predictors[start / kBlockSamples];

        if (predictor != kPreviousSample && predictor != kLineThroughTwo)
            return false;

        for (auto i = start; i < std::min (count, start + kBlockSamples); ++i)
        {
            std::uint32_t residual = 0;
            for (std::size_t plane = 0; plane < kPlanes; ++plane)
                residual = (residual << 8) | content[plane * count + i];

            const auto ordered = fromZigZag (residual) + predict (predictor, previous, beforePrevious);
            beforePrevious = previous;
            previous = ordered;
            out[i] = fromOrdered (ordered);
        }
    }

    return true;
}
