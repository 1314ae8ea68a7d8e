/*
 * Converts text between JUCE strings and the zero-terminated UTF-16 and UTF-8 fields that VST3
 * uses. Both copy overloads write at most capacity - 1 units plus a terminating zero, and they cut
 * only at whole characters. toUtf8 decodes surrogate pairs and encodes each code point in one to
 * four bytes.
 */
#include "Vst3Text.h"

#include <algorithm>
#include <cstring>

namespace Vst3Text
{
void copy (const juce::String& text, Steinberg::char16* destination, int capacity) noexcept
{
    if (capacity <= 0)
        return;

    int length = 0;
    for (auto c = text.getCharPointer(); ! c.isEmpty();)
    {
        const auto codePoint = static_cast<std::uint32_t> (c.getAndAdvance());
        const int units = codePoint >= 0x10000 ? 2 : 1;
        // One unit is kept for the zero, so with capacity 3, "a" followed by U+1F600 (two units)
        // stops after "a", since 1 + 2 > 2.
        if (length + units > capacity - 1)
            break;

        if (units == 2)
        {
            // For U+1F600: 0x1F600 - 0x10000 = 0xF600; its top ten bits 0x3D give 0xD83D and its
            // low ten bits 0x200 give 0xDE00.
            destination[length++] = static_cast<Steinberg::char16> (0xd800 + ((codePoint - 0x10000) >> 10));
            destination[length++] = static_cast<Steinberg::char16> (0xdc00 + ((codePoint - 0x10000) & 0x3ff));
        }
        else
        {
            destination[length++] = static_cast<Steinberg::char16> (codePoint);
        }
    }
    destination[length] = 0;
}

void copy (const char* text, char* destination, int capacity) noexcept
{
    if (capacity <= 0)
        return;

    auto length = std::min (std::strlen (text), static_cast<std::size_t> (capacity - 1));
    // Backs up while the byte at the cut is a continuation byte (10xxxxxx). For "aé" (61 C3 A9)
    // with capacity 3, the cut at 2 falls on A9, so only "a" is copied.
    while (length > 0 && (static_cast<unsigned char> (text[length]) & 0xc0) == 0x80)
        --length;
    std::memcpy (destination, text, length);
    destination[length] = '\0';
}

std::optional<std::string> toUtf8 (const Steinberg::char16* text, int maxUnits)
{
    std::string utf8;
    for (int i = 0; i < maxUnits; ++i)
    {
        auto codePoint = static_cast<std::uint32_t> (text[i]);
        if (codePoint == 0)
            return utf8;

        // A low surrogate without a preceding high one is malformed.
        if (codePoint >= 0xdc00 && codePoint < 0xe000)
            return std::nullopt;

        if (codePoint >= 0xd800 && codePoint < 0xdc00)
        {
            // A high surrogate in the last allowed unit counts as having no partner, since 0 is
            // not a low surrogate.
            const auto low = i + 1 < maxUnits ? static_cast<std::uint32_t> (text[i + 1]) : 0u;
            if (low < 0xdc00 || low >= 0xe000)
                return std::nullopt;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            codePoint = 0x10000 + ((codePoint - 0xd800) << 10) + (low - 0xdc00);
            ++i;
        }

        if (codePoint < 0x80)
        {
            utf8 += static_cast<char> (codePoint);
        }
        else if (codePoint < 0x800)
        {
            utf8 += static_cast<char> (0xc0 | (codePoint >> 6));
            utf8 += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
        else if (codePoint < 0x10000)
        {
            utf8 += static_cast<char> (0xe0 | (codePoint >> 12));
            utf8 += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
            utf8 += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
        else
        {
            utf8 += static_cast<char> (0xf0 | (codePoint >> 18));
            utf8 += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3f));
            utf8 += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
            utf8 += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
    }
    // Reached when no zero appears within maxUnits, including when maxUnits is zero or less.
    return std::nullopt;
}
} // namespace Vst3Text
