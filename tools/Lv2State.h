#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

/** A plug-in's state as LV2's state:interface hands it over: values under
    keys, each with its type and flags. Keys and types are kept as URIs, not
    as one host's numbers, so that a state can go to a file and come back
    into another instance in another process.

    The file is text lines with the values' bytes between them:

        ravelwick-lv2-state 1
        <key URI>
        <type URI>
        <flags> <size in bytes>
        <the bytes>            followed by a newline
        ...                    the next value, from its key
*/
class Lv2State
{
public:
    struct Value
    {
        std::string type;
        std::uint32_t flags = 0; ///< LV2_State_Flags
        std::vector<std::uint8_t> bytes;

        bool operator== (const Value& other) const { return type == other.type && flags == other.flags && bytes == other.bytes; }
    };

    /** The values by key URI. */
    std::map<std::string, Value> values;

    /** The state in the file's format. */
    std::vector<std::uint8_t> toBytes() const;

    /** A state from the file's format; nullopt when the bytes are not one. */
    static std::optional<Lv2State> fromBytes (const std::vector<std::uint8_t>& bytes);

    bool operator== (const Lv2State& other) const { return values == other.values; }
};
