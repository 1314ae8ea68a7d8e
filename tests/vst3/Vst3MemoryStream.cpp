/*
 * Keeps one byte vector and a position shared by read, write and seek; writes grow the vector,
 * reads stop at its end, and getStreamSize and setStreamSize act on the vector alone.
 */
#include "Vst3MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace Steinberg;

Vst3MemoryStream::Vst3MemoryStream (std::vector<std::uint8_t> content)
    : data (std::move (content)) {}

tresult PLUGIN_API Vst3MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;

    // Gives what is left from the position: size 10, position 8, 5 asked gives 2; a position past
    // the end gives 0, still with kResultOk.
    const auto given = std::min (static_cast<std::size_t> (numBytes), data.size() - std::min (position, data.size()));
    if (given > 0)
        std::memcpy (buffer, data.data() + position, given);
    position += given;

    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32> (given);
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;

    const auto size = static_cast<std::size_t> (numBytes);
    // Writing past the end fills the gap with zero bytes: size 10, position 12, 3 bytes written
    // leave size 15.
    if (position + size > data.size())
        data.resize (position + size);
    if (size > 0)
        std::memcpy (data.data() + position, buffer, size);
    position += size;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = static_cast<int64> (position);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64> (data.size());
    else if (mode != kIBSeekSet)
        return kInvalidArgument;

    // Only a negative target is refused; seeking past the end is allowed, and a later write fills
    // the gap.
    if (base + pos < 0)
        return kInvalidArgument;

    position = static_cast<std::size_t> (base + pos);
    if (result != nullptr)
        *result = static_cast<int64> (position);
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = static_cast<int64> (position);
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::getStreamSize (int64& size)
{
    size = static_cast<int64> (data.size());
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::setStreamSize (int64 size)
{
    if (size < 0)
        return kInvalidArgument;

    // The position is left as it is, so after shrinking below it reads give nothing.
    data.resize (static_cast<std::size_t> (size));
    return kResultOk;
}
