/*
 * Serializes an Lv2State as a header line followed by, for each value, a key line, a type line, a
 * "flags size" line, then the raw bytes and a newline. It also parses that format back. Parsing is
 * strict: any malformed line, bad number, size overrun, missing terminator, duplicate key or
 * trailing data rejects the whole input. The map iterates keys in sorted order, so equal states
 * always produce identical bytes.
 */
#include "Lv2State.h"

#include <algorithm>
#include <cctype>

namespace
{
const std::string kHeader = "ravelwick-lv2-state 1";

/** Reads the bytes up to the next newline, and past it; false at the end. */
bool readLine (const std::vector<std::uint8_t>& bytes, std::size_t& position, std::string& line)
{
    // A last line with no newline is not read. The final position check in fromBytes then rejects
    // it.
    const auto end = std::find (bytes.begin() + static_cast<std::ptrdiff_t> (position), bytes.end(), '\n');
    if (end == bytes.end())
        return false;
    line.assign (bytes.begin() + static_cast<std::ptrdiff_t> (position), end);
    position = static_cast<std::size_t> (end - bytes.begin()) + 1;
    return true;
}

/** A whole number written in decimal digits alone, up to the limit. */
std::optional<std::uint64_t> readNumber (const std::string& text, std::uint64_t limit)
{
    // The 19-digit cap keeps std::stoull within std::uint64_t, which needs 20 digits only above
    // 10^19. The digits-only test rules out signs, spaces and exponents that stoull would
    // otherwise accept.
    if (text.empty() || text.size() > 19 || ! std::all_of (text.begin(), text.end(), [] (unsigned char c) { return std::isdigit (c); }))
        return std::nullopt;
    const auto value = std::stoull (text);
    return value <= limit ? std::optional<std::uint64_t> (value) : std::nullopt;
}
} // namespace

std::vector<std::uint8_t> Lv2State::toBytes() const
{
    std::string text = kHeader + "\n";
    for (const auto& [key, value] : values)
    {
        text += key + "\n" + value.type + "\n" + std::to_string (value.flags) + " " + std::to_string (value.bytes.size()) + "\n";
        text.append (value.bytes.begin(), value.bytes.end());
        text += "\n";
    }
    return { text.begin(), text.end() };
}

std::optional<Lv2State> Lv2State::fromBytes (const std::vector<std::uint8_t>& bytes)
{
    std::size_t position = 0;
    std::string line;
    if (! readLine (bytes, position, line) || line != kHeader)
        return std::nullopt;

    Lv2State state;
    std::string key;
    while (readLine (bytes, position, key))
    {
        Value value;
        std::string sizes;
        if (key.empty() || ! readLine (bytes, position, value.type) || value.type.empty() || ! readLine (bytes, position, sizes))
            return std::nullopt;

        const auto space = sizes.find (' ');
        const auto flags = readNumber (sizes.substr (0, space), UINT32_MAX);
        // A missing space means no size was given. The size is limited to the bytes that remain
        // after the "flags size" line.
        const auto size = space == std::string::npos ? std::nullopt : readNumber (sizes.substr (space + 1), bytes.size() - position);
        // The value's bytes and the newline after them.
        if (! flags || ! size || *size >= bytes.size() - position || bytes[position + *size] != '\n')
            return std::nullopt;

        value.flags = static_cast<std::uint32_t> (*flags);
        value.bytes.assign (bytes.begin() + static_cast<std::ptrdiff_t> (position), bytes.begin() + static_cast<std::ptrdiff_t> (position + *size));
        position += *size + 1;
        // A key that appears twice makes the whole input invalid, rather than one value
        // overwriting the other.
        if (! state.values.emplace (key, std::move (value)).second)
            return std::nullopt;
    }

    return position == bytes.size() ? std::optional<Lv2State> (std::move (state)) : std::nullopt;
}
