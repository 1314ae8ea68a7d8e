#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>

/** Finds properties of an LV2 atom object whose sizes come from a host: a
    property counts only when its header and its value lie inside the object,
    unlike lv2_atom_object_get, which takes every property's size on trust.
*/
namespace Lv2AtomProperties
{
/** The value of the object's property with this key, or null. */
inline const LV2_Atom* find (const LV2_Atom_Object& object, LV2_URID key) noexcept
{
    const auto* body = reinterpret_cast<const std::uint8_t*> (&object.body);
    const auto size = static_cast<std::size_t> (object.atom.size);
    std::size_t offset = sizeof (LV2_Atom_Object_Body);

    while (offset + sizeof (LV2_Atom_Property_Body) <= size)
    {
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*> (body + offset);
        const auto valueSize = static_cast<std::size_t> (property->value.size);
        if (valueSize > size - offset - sizeof (LV2_Atom_Property_Body))
            return nullptr;

        if (property->key == key)
            return &property->value;

        offset += lv2_atom_pad_size (static_cast<std::uint32_t> (sizeof (LV2_Atom_Property_Body) + valueSize));
    }
    return nullptr;
}
} // namespace Lv2AtomProperties
