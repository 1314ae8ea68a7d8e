#pragma once

#include <lv2/core/lv2.h>

#include <cstddef>

/** The LV2 plug-in's descriptor: JUCE's client's, with the state interface's
    restore checking the state text before JUCE's client decodes it.

    JUCE keeps the processor's state as its own base64 text, "<size>.<chars>",
    and its decoder allocates and zeroes as many bytes as the size says,
    unchecked: a negative size throws std::bad_alloc out of restore, which
    ends a host written in C, and a huge one takes that much memory. A project
    may hold anything, so a text whose size is not a plain number that its
    characters can fill is refused here, with nothing changed, as a damaged
    state is refused in the other formats.
*/
namespace CheckedLv2Descriptor
{
/** The descriptor that lv2_descriptor hands out for the index, or null. */
const LV2_Descriptor* get (uint32_t index);

/** Whether JUCE's decoder can take the text: a size of at most ten digits,
    no more than its characters hold, then a '.'. The text runs to its first
    NUL or to its length, whichever comes first.
*/
bool isDecodableStateText (const char* text, std::size_t length);
} // namespace CheckedLv2Descriptor
