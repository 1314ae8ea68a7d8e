#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** Lossless, bit-exact compression of loop audio for the saved state.

    Every 32-bit pattern comes back as it went in: -0.0, denormals, infinities
    and NaNs with their payloads included. Music takes about two thirds of
    its size as floats, noise about seven eighths, silence next to nothing.
    Both functions allocate, so they belong with saving and loading the
    state, never on the audio thread.
*/
class LoopAudioCodec
{
public:
    /** The samples, compressed. */
    static std::vector<std::uint8_t> compress (const float* samples, std::size_t count);

    /** Decodes exactly count samples into out; false (out may then hold
        anything) when the data is not exactly that: truncated, corrupt, too
        long or too short. Never reads beyond data+size, never writes beyond
        out+count, never allocates more than a small bounded amount beyond
        count samples.
    */
    static bool decompress (const std::uint8_t* data, std::size_t size, float* out, std::size_t count);
};
