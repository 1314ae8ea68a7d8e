#include "Vst3StateStream.h"

#include <array>
#include <climits>
#include <cstring>
#include <string_view>

namespace Vst3StateStream
{
namespace
{
    constexpr std::size_t kMaximumSize = INT32_MAX;
    constexpr Steinberg::int32 kChunkSize = 4096;
    constexpr std::string_view kJuceTailMarker = "JUCEPrivateData";

    std::uint64_t readLittleEndian64 (const unsigned char* bytes) noexcept
    {
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | bytes[i];
        return value;
    }
} // namespace

bool readAll (Steinberg::IBStream& stream, juce::MemoryBlock& destination)
{
    destination.reset();
    std::array<char, kChunkSize> chunk;

    for (;;)
    {
        Steinberg::int32 read = 0;
        const auto result = stream.read (chunk.data(), kChunkSize, &read);

        // A stream that fails part of the way, or says it gave more than it
        // was asked for, gives no state at all, rather than a cut one.
        if ((result != Steinberg::kResultOk && result != Steinberg::kResultFalse) || read > kChunkSize)
            return false;

        if (read <= 0)
            break;

        if (destination.getSize() + static_cast<std::size_t> (read) > kMaximumSize)
            return false;

        destination.append (chunk.data(), static_cast<std::size_t> (read));

        // Some streams say so when they give the last bytes.
        if (result != Steinberg::kResultOk)
            break;
    }

    return destination.getSize() > 0;
}

bool writeAll (Steinberg::IBStream& stream, const juce::MemoryBlock& source)
{
    const auto* data = static_cast<const char*> (source.getData());
    std::size_t written = 0;

    while (written < source.getSize())
    {
        const auto size = static_cast<Steinberg::int32> (std::min<std::size_t> (source.getSize() - written, INT32_MAX));
        Steinberg::int32 done = 0;

        // A stream that fails, or that makes no progress, ends the save.
        if (stream.write (const_cast<char*> (data + written), size, &done) != Steinberg::kResultOk || done <= 0 || done > size)
            return false;

        written += static_cast<std::size_t> (done);
    }
    return true;
}

std::size_t processorStateSize (const void* data, std::size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    constexpr auto fixedPart = kJuceTailMarker.size() + 2 * sizeof (std::uint64_t);

    if (size < fixedPart || std::memcmp (bytes + size - kJuceTailMarker.size(), kJuceTailMarker.data(), kJuceTailMarker.size()) != 0)
        return size;

    const auto privateSize = readLittleEndian64 (bytes + size - kJuceTailMarker.size() - sizeof (std::uint64_t));
    if (privateSize > size - fixedPart)
        return size;

    const auto processorEnd = size - fixedPart - static_cast<std::size_t> (privateSize);
    return readLittleEndian64 (bytes + processorEnd) == 0 ? processorEnd : size;
}
} // namespace Vst3StateStream
