// Lossless compressors for the loop audio in the saved state, side by side:
// WavPack's float mode, zstd on the raw floats, zstd on byte planes with and
// without a delta of the bit patterns, and LoopAudioCodec (zstd on byte planes
// of the residuals of a prediction in value order). Each iteration compresses
// or decompresses a stereo pair of mono runs, as the saved state holds them;
// "ratio" is the compressed size over the raw float size.

#include "Engine.h"
#include "LoopAudioCodec.h"
#include "MusicSignal.h"

#include <benchmark/benchmark.h>
#include <wavpack/wavpack.h>
#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

using benchmark_signals::kPi;
using benchmark_signals::kSampleRate;
using benchmark_signals::music;
using benchmark_signals::toFloats;
// The linear gain of -6 dBFS, about 10^(-6/20), which drums() hands to toFloats as the level its
// signal peaks at.
constexpr double kMinus6Dbfs = 0.50119;
// Every content is made and measured as a stereo pair: stereo() builds this many channels, and
// each maker gets the channel index so that left and right can differ.
constexpr std::size_t kChannels = 2;

/** Kick, snare and hi-hat in sixteenths at 120 beats per minute, driven into
    a soft clipper, peaking at -6 dBFS.
*/
std::vector<float> drums (std::size_t count, std::size_t channel)
{
    // One sixteenth in samples: at 120 beats per minute a sixteenth lasts 0.125 s, which is 6,000
    // samples when the rate is 48 kHz.
    constexpr std::size_t kStep = 6'000;
    // One bar of sixteen steps: the kick falls on steps 0, 8 and 10 and the snare on 4 and 12.
    constexpr bool kKick[16] = { 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0 };
    constexpr bool kSnare[16] = { 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 };

    // A fixed seed per channel keeps the drums the same from run to run while the two channels'
    // noise differs.
    std::mt19937 random (static_cast<unsigned> (29 + channel));
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<double> signal (count);
    double previousNoise = 0.0;

    for (std::size_t i = 0; i < count; ++i)
    {
        // For example, i = 50,000 gives step 50,000 / 6,000 = 8, a kick, and t = 2,000 samples
        // into that step; t starts again at 0 on every step, so each hit's envelope restarts
        // there.
        const auto step = (i / kStep) % 16;
        const auto t = static_cast<double> (i % kStep) / kSampleRate;
        const auto white = noise (random);
        // The difference of successive white samples tilts the noise towards high frequencies, for
        // a brighter hi-hat; previousNoise carries the last white sample from one step to the
        // next.
        const auto bright = white - previousNoise;
        previousNoise = white;

        double x = 0.25 * bright * std::exp (-t / 0.02); // hi-hat on every sixteenth
        // The phase 50t + 3(1 - e^(-t/0.03)) has the frequency 50 + 100 e^(-t/0.03) Hz, so each
        // kick sweeps down from 150 Hz to 50 Hz while it fades over about 0.25 s.
        if (kKick[step])
            x += std::sin (2.0 * kPi * (50.0 * t + 3.0 * (1.0 - std::exp (-t / 0.03)))) * std::exp (-t / 0.25);
        // A snare is noise mixed with a 180 Hz tone, fading over about 80 ms.
        if (kSnare[step])
            x += (0.6 * white + 0.4 * std::sin (2.0 * kPi * 180.0 * t)) * std::exp (-t / 0.08);
        // tanh drives the sum into a soft clip, so loud overlaps are rounded off and the signal
        // stays within -1..1.
        signal[i] = std::tanh (2.0 * x);
    }

    return toFloats (signal, kMinus6Dbfs, 0.0, 0);
}

std::vector<float> whiteNoise (std::size_t count, std::size_t channel)
{
    // Uniform noise in -0.5..0.5 has no structure to exploit, which makes it the hardest content
    // to compress; seeds 41 and 42 keep it apart from the drums' noise.
    std::mt19937 random (static_cast<unsigned> (41 + channel));
    std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
    std::vector<float> samples (count);
    for (auto& x : samples)
        x = distribution (random);
    return samples;
}

// The channel is ignored: both channels are the same run of zeros.
std::vector<float> silence (std::size_t count, std::size_t)
{
    return std::vector<float> (count, 0.0f);
}

// A kind of test signal: its name goes into the benchmark's name and into stereo()'s cache key,
// and make builds one channel of a given length.
struct Content
{
    const char* name;
    std::vector<float> (*make) (std::size_t count, std::size_t channel);
};

const Content kContents[] = {
    { "music", music },
    { "drums", drums },
    { "noise", whiteNoise },
    { "silence", silence },
};

// The 5 s run is 240,000 samples, five seconds at 48 kHz; the 30s run takes its count from
// looper::Engine::kLoopMemorySamples, so it follows the engine's loop memory.
const struct
{
    const char* name;
    std::size_t count;
} kLengths[] = {
    { "5s", 240'000 },
    { "30s", looper::Engine::kLoopMemorySamples },
};

/** Each content and length made once, on first use. */
const std::vector<std::vector<float>>& stereo (const Content& content, std::size_t count)
{
    // Static, so the slow synthesis runs outside every timed loop; references into a std::map stay
    // valid as later entries are added.
    static std::map<std::pair<std::string, std::size_t>, std::vector<std::vector<float>>> made;
    auto& channels = made[{ content.name, count }];
    // Starting from the number already made means a second call for the same name and count makes
    // nothing, while the first makes channels 0 and 1.
    for (auto channel = channels.size(); channel < kChannels; ++channel)
        channels.push_back (content.make (count, channel));
    return channels;
}

//==============================================================================
// zstd, on the raw floats or on a reversible rearrangement of them.

Bytes zstdCompress (const void* data, std::size_t size, int level)
{
    // ZSTD_compressBound is the worst-case output size, so the buffer is large enough for any
    // input; it is then cut to the size zstd reports.
    Bytes compressed (ZSTD_compressBound (size));
    compressed.resize (ZSTD_compress (compressed.data(), compressed.size(), data, size, level));
    return compressed;
}

bool zstdDecompress (const Bytes& compressed, void* out, std::size_t size)
{
    // A short or failed decode counts as failure: success needs exactly size bytes.
    return ZSTD_decompress (out, size, compressed.data(), compressed.size()) == size;
}

template <int level>
Bytes zstdRawCompress (const float* samples, std::size_t count)
{
    return zstdCompress (samples, count * sizeof (float), level);
}

bool zstdRawDecompress (const Bytes& compressed, float* out, std::size_t count)
{
    return zstdDecompress (compressed, out, count * sizeof (float));
}

/** The samples' bit patterns, each replaced by its difference from the one before when delta is set. */
template <bool delta>
Bytes toPlanes (const float* samples, std::size_t count)
{
    // Plane p holds byte p, the most significant first, of every sample at planes[p * count + i];
    // for three samples, bytes 0 to 2 hold their top bytes, so like bytes such as sign and
    // exponent lie together for zstd.
    Bytes planes (count * 4);
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, 4);
        // The subtraction wraps modulo 2^32, and fromPlanes adds back with the same wrap, so the
        // round trip is exact; for example 0x3F800001 after 0x3F800000 is stored as 1.
        const auto value = delta ? bits - previous : bits;
        previous = bits;
        for (std::size_t plane = 0; plane < 4; ++plane)
            planes[plane * count + i] = static_cast<std::uint8_t> (value >> (24 - 8 * plane));
    }
    return planes;
}

template <bool delta>
void fromPlanes (const Bytes& planes, float* out, std::size_t count)
{
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint32_t value = 0;
        for (std::size_t plane = 0; plane < 4; ++plane)
            value = (value << 8) | planes[plane * count + i];
        // previous must track the restored bit pattern, as toPlanes tracked its input, or every
        // later sample would drift.
        const auto bits = delta ? value + previous : value;
        previous = bits;
        std::memcpy (out + i, &bits, 4);
    }
}

template <int level, bool delta>
Bytes zstdPlanesCompress (const float* samples, std::size_t count)
{
    const auto planes = toPlanes<delta> (samples, count);
    return zstdCompress (planes.data(), planes.size(), level);
}

template <bool delta>
bool zstdPlanesDecompress (const Bytes& compressed, float* out, std::size_t count)
{
    // The plane buffer's size comes from count alone, count * 4 bytes, since the compressed data
    // carries no sample count that is read here.
    Bytes planes (count * 4);
    if (! zstdDecompress (compressed, planes.data(), planes.size()))
        return false;
    fromPlanes<delta> (planes, out, count);
    return true;
}

//==============================================================================
// WavPack's lossless float mode, to and from memory.

int appendBlock (void* id, void* data, std::int32_t size)
{
    // id is the Bytes given to WavpackOpenFileOutput; each block WavPack writes is appended, and
    // the 1 returned reports success.
    auto& bytes = *static_cast<Bytes*> (id);
    const auto* block = static_cast<const std::uint8_t*> (data);
    bytes.insert (bytes.end(), block, block + size);
    return 1;
}

template <int flags>
Bytes wavPackCompress (const float* samples, std::size_t count)
{
    Bytes compressed;
    auto* context = WavpackOpenFileOutput (appendBlock, &compressed, nullptr);

    WavpackConfig config {};
    config.bytes_per_sample = 4;
    config.bits_per_sample = 32;
    config.float_norm_exp = 127; // floats in -1..1
    config.num_channels = 1;
    config.channel_mask = 4; // front centre
    config.sample_rate = static_cast<std::int32_t> (kSampleRate);
    // The template's flags choose the encoder mode: CONFIG_FAST_FLAG, 0 for the default, or
    // CONFIG_HIGH_FLAG.
    config.flags = flags;

    // WavPack takes float bit patterns in 32-bit integers.
    std::vector<std::int32_t> buffer (count);
    std::memcpy (buffer.data(), samples, count * 4);

    // The && chain stops at the first step that fails; the file is closed whichever way it went,
    // and a failure returns an empty result.
    const bool packed = WavpackSetConfiguration64 (context, &config, static_cast<std::int64_t> (count), nullptr)
                        && WavpackPackInit (context)
                        && WavpackPackSamples (context, buffer.data(), static_cast<std::uint32_t> (count))
                        && WavpackFlushSamples (context);
    WavpackCloseFile (context);

    if (! packed)
        compressed.clear();
    return compressed;
}

/** A seekable stream over a block of memory, with WavPack's one byte of push-back. */
struct MemoryStream
{
    // A reference only: the Bytes must outlive the stream, as compressed does in
    // wavPackDecompress.
    const Bytes& bytes;
    std::int64_t position = 0;
    // EOF here means that no byte is held back.
    int pushedBack = EOF;

    static MemoryStream& of (void* id) { return *static_cast<MemoryStream*> (id); }

    static std::int32_t read (void* id, void* data, std::int32_t size)
    {
        auto& stream = of (id);
        auto* out = static_cast<std::uint8_t*> (data);
        std::int32_t done = 0;
        // A pushed-back byte is delivered first, then the rest comes from position; position never
        // moves back on a push-back, so getPosition allows for the held byte.
        if (stream.pushedBack != EOF && size > 0)
        {
            out[done++] = static_cast<std::uint8_t> (stream.pushedBack);
            stream.pushedBack = EOF;
        }
        const auto available = static_cast<std::int64_t> (stream.bytes.size()) - stream.position;
        const auto taken = static_cast<std::int32_t> (std::min<std::int64_t> (available, size - done));
        std::memcpy (out + done, stream.bytes.data() + stream.position, static_cast<std::size_t> (taken));
        stream.position += taken;
        return done + taken;
    }

    static std::int64_t getPosition (void* id)
    {
        auto& stream = of (id);
        // For example, after ten bytes are read and one is pushed back, position is 10 but the
        // position reported is 9.
        return stream.position - (stream.pushedBack != EOF ? 1 : 0);
    }

    static int setPosition (void* id, std::int64_t position)
    {
        auto& stream = of (id);
        // Positions from 0 to the length, the end included, are accepted; a seek drops any
        // pushed-back byte.
        if (position < 0 || position > static_cast<std::int64_t> (stream.bytes.size()))
            return -1;
        stream.pushedBack = EOF;
        stream.position = position;
        return 0;
    }

    static int movePosition (void* id, std::int64_t delta, int mode)
    {
        // SEEK_CUR counts from the reported position, which takes a held byte into account.
        const auto origin = mode == SEEK_SET ? 0 : mode == SEEK_CUR ? getPosition (id)
                                                                    : getLength (id);
        return setPosition (id, origin + delta);
    }

    static int pushBack (void* id, int byte) { return of (id).pushedBack = byte; }
    static std::int64_t getLength (void* id) { return static_cast<std::int64_t> (of (id).bytes.size()); }
    static int canSeek (void*) { return 1; }
    static int close (void*) { return 0; }
};

bool wavPackDecompress (const Bytes& compressed, float* out, std::size_t count)
{
    WavpackStreamReader64 reader {};
    reader.read_bytes = MemoryStream::read;
    reader.get_pos = MemoryStream::getPosition;
    reader.set_pos_abs = MemoryStream::setPosition;
    reader.set_pos_rel = MemoryStream::movePosition;
    reader.push_back_byte = MemoryStream::pushBack;
    reader.get_length = MemoryStream::getLength;
    reader.can_seek = MemoryStream::canSeek;
    reader.close = MemoryStream::close;

    MemoryStream stream { compressed };
    char error[80] {};
    auto* context = WavpackOpenFileInputEx64 (&reader, &stream, nullptr, error, 0, 0);
    if (context == nullptr)
        return false;

    const auto samples = static_cast<std::uint32_t> (count);
    // The header's sample count must match count, every sample must unpack straight into out as a
    // 32-bit bit pattern, and WavPack must report no errors.
    const bool decoded = WavpackGetNumSamples64 (context) == static_cast<std::int64_t> (count)
                         && WavpackUnpackSamples (context, reinterpret_cast<std::int32_t*> (out), samples) == samples
                         && WavpackGetNumErrors (context) == 0;
    WavpackCloseFile (context);
    return decoded;
}

//==============================================================================

Bytes codecCompress (const float* samples, std::size_t count)
{
    return LoopAudioCodec::compress (samples, count);
}

bool codecDecompress (const Bytes& compressed, float* out, std::size_t count)
{
    return LoopAudioCodec::decompress (compressed.data(), compressed.size(), out, count);
}

// A compressor paired with a decompressor that must restore every bit; decompressStereo checks
// this after timing.
struct Method
{
    const char* name;
    Bytes (*compress) (const float* samples, std::size_t count);
    bool (*decompress) (const Bytes& compressed, float* out, std::size_t count);
};

// The three WavPack entries share one decoder, since their flags only change the encoder.
const Method kMethods[] = {
    { "wavpack_fast", wavPackCompress<CONFIG_FAST_FLAG>, wavPackDecompress },
    { "wavpack_default", wavPackCompress<0>, wavPackDecompress },
    { "wavpack_high", wavPackCompress<CONFIG_HIGH_FLAG>, wavPackDecompress },
    { "zstd1_raw", zstdRawCompress<1>, zstdRawDecompress },
    { "zstd3_raw", zstdRawCompress<3>, zstdRawDecompress },
    { "zstd1_planes", zstdPlanesCompress<1, false>, zstdPlanesDecompress<false> },
    { "zstd1_delta_planes", zstdPlanesCompress<1, true>, zstdPlanesDecompress<true> },
    { "LoopAudioCodec", codecCompress, codecDecompress },
};

void reportSizes (benchmark::State& state, const std::vector<std::vector<float>>& channels, std::size_t compressedSize)
{
    // For example, 5 s stereo is 2 × 240,000 × 4 = 1,920,000 raw bytes, so 960,000 compressed
    // bytes gives a ratio of 0.5; throughput is counted in raw bytes.
    const auto rawSize = static_cast<double> (channels.size() * channels.front().size() * sizeof (float));
    state.counters["ratio"] = static_cast<double> (compressedSize) / rawSize;
    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (rawSize));
}

void compressStereo (benchmark::State& state, const Method& method, const Content& content, std::size_t count)
{
    const auto& channels = stereo (content, count);
    std::size_t compressedSize = 0;

    for (auto _ : state)
    {
        // Reset on each pass, so the ratio is one stereo pair's size and not a sum over
        // iterations.
        compressedSize = 0;
        for (const auto& channel : channels)
        {
            const auto compressed = method.compress (channel.data(), channel.size());
            compressedSize += compressed.size();
            benchmark::DoNotOptimize (compressed.data());
        }
    }

    reportSizes (state, channels, compressedSize);
}

void decompressStereo (benchmark::State& state, const Method& method, const Content& content, std::size_t count)
{
    const auto& channels = stereo (content, count);
    std::vector<Bytes> compressed;
    std::size_t compressedSize = 0;
    // Compression runs once, before and outside the timed loop.
    for (const auto& channel : channels)
    {
        compressed.push_back (method.compress (channel.data(), channel.size()));
        compressedSize += compressed.back().size();
    }

    // Sized beforehand, so decompression writes into memory that is already there and no
    // allocation is timed.
    std::vector<std::vector<float>> decoded (channels.size(), std::vector<float> (count));
    bool allDecoded = true;

    for (auto _ : state)
    {
        for (std::size_t c = 0; c < channels.size(); ++c)
            allDecoded = method.decompress (compressed[c], decoded[c].data(), count) && allDecoded;
        // Keeps the writes to decoded from being optimised away.
        benchmark::ClobberMemory();
    }

    // memcmp compares bit patterns, so a -0.0 given back as 0.0 counts as a difference; only the
    // last pass's output is checked.
    for (std::size_t c = 0; c < channels.size(); ++c)
        allDecoded = allDecoded && std::memcmp (decoded[c].data(), channels[c].data(), count * sizeof (float)) == 0;

    if (! allDecoded)
        state.SkipWithError ("the decoded samples differ from the original");

    reportSizes (state, channels, compressedSize);
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    // 8 methods × 4 contents × 2 lengths, each compressed and decompressed: 128 benchmarks, named
    // like compress/zstd1_raw/drums/5s.
    for (const auto& method : kMethods)
        for (const auto& content : kContents)
            for (const auto& length : kLengths)
            {
                const auto suffix = std::string (method.name) + "/" + content.name + "/" + length.name;
                benchmark::RegisterBenchmark (("compress/" + suffix).c_str(), compressStereo, method, content, length.count)
                    ->Unit (benchmark::kMillisecond);
                benchmark::RegisterBenchmark (("decompress/" + suffix).c_str(), decompressStereo, method, content, length.count)
                    ->Unit (benchmark::kMillisecond);
            }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
