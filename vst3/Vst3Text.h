#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ftypes.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <optional>
#include <string>

/** Text between JUCE and VST3, whose strings are zero-terminated UTF-16. */
namespace Vst3Text
{
/** Copies text into a fixed field of UTF-16 code units, cut so that the
    terminating zero fits and no surrogate pair is split.
*/
void copy (const juce::String& text, Steinberg::char16* destination, int capacity) noexcept;

template <int capacity>
void copy (const juce::String& text, Steinberg::char16 (&destination)[capacity]) noexcept
{
    copy (text, destination, capacity);
}

/** Copies text into a fixed field of bytes, cut so that the terminating
    zero fits and no UTF-8 character is split.
*/
void copy (const char* text, char* destination, int capacity) noexcept;

template <int capacity>
void copy (const char* text, char (&destination)[capacity]) noexcept
{
    copy (text, destination, capacity);
}

/** The host's text as UTF-8, read up to its zero or maxUnits code units;
    nothing when it is not well-formed UTF-16 (a surrogate without its
    partner) or has no zero within maxUnits.
*/
std::optional<std::string> toUtf8 (const Steinberg::char16* text, int maxUnits);
} // namespace Vst3Text
