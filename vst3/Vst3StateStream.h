#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ibstream.h>

#include <cstddef>

/** The plug-in's saved state through a host's stream: the processor's own
    bytes, as the CLAP bundle saves them. [main-thread]
*/
namespace Vst3StateStream
{
/** Reads the stream from where it stands to its end; false when nothing
    could be read or it holds more than a processor can load (2 GiB).
*/
bool readAll (Steinberg::IBStream& stream, juce::MemoryBlock& destination);

/** Writes the bytes whole; false when the stream fails or stops taking them. */
bool writeAll (Steinberg::IBStream& stream, const juce::MemoryBlock& source);

/** How many of the bytes are the processor's state. JUCE's VST3 client,
    which earlier versions of the plug-in were built with, appended data of
    its own: 8 zero bytes, a value tree (the bypass), that tree's size in 8
    bytes (little-endian) and "JUCEPrivateData". Such a tail is left out;
    anything else, a tail whose size does not fit the bytes included, is all
    the processor's.
*/
std::size_t processorStateSize (const void* data, std::size_t size) noexcept;
} // namespace Vst3StateStream
