#pragma once

#include "Vst3HostObject.h"

#include <pluginterfaces/base/ibstream.h>

#include <cstdint>
#include <vector>

/** A stream over a buffer in memory, as hosts hand to getState and setState:
    reads give what is left, writes grow the buffer, and its size is known.
*/
class Vst3MemoryStream : public Vst3HostObject<Steinberg::IBStream, Steinberg::ISizeableStream>
{
public:
    Vst3MemoryStream() = default;

    /** A stream to read these bytes from, from the start. */
    explicit Vst3MemoryStream (std::vector<std::uint8_t> content);

    /** Everything written or given, whatever the position. */
    const std::vector<std::uint8_t>& bytes() const noexcept { return data; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

private:
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
};
