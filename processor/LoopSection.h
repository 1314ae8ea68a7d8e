#pragma once

#include "EdgeState.h"
#include "EngineSnapshot.h"
#include "GridTiming.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/** The loop part of a saved state, written after the document: what both
    engines hold, the sample rate it was taken at, and the processor's edge
    detectors and note gates, so that a restored processor carries on exactly
    as the one that saved.

    Layout, little-endian: the tag "RLPS", a format version, the byte count of
    what follows, the sample rate (float64), the eight edge states and the
    128 note gates (a byte each), then per engine its history field by field
    and its memory runs (first index, sample count, compressed byte count,
    compressed samples), and last, when the loop was recorded on the host's
    beat grid, its anchor there (a byte 1, position and tempo as float64).
*/
struct LoopSection
{
    static constexpr std::uint32_t kVersion = 1;

    double sampleRate = 0.0;
    std::array<EdgeState, 8> edgeStates {};
    std::array<bool, 128> noteGates {};
    std::array<looper::EngineSnapshot, 2> engines;
    GridTiming::Anchor gridAnchor;

    /** The section's bytes. */
    std::vector<std::uint8_t> write() const;

    /** Reads a section, checking all of it before anything is kept: sizes
        bounded by the loop memory, indices and positions in range, gains
        finite within 0..1, runs inside the memory and in order, every
        compressed run exactly its length. Allocates no more than the loop
        memory's size per engine. On failure, returns false and says why.
    */
    static bool read (const std::uint8_t* data, std::size_t size, LoopSection& section, std::string& whyNot);
};
