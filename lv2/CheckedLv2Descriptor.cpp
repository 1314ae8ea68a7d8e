/*
 * Stands in front of JUCE's LV2 descriptor so that restore checks the state text first.
 * instantiate records, for each instance handle, the URIDs the host's map gives for the state key
 * and for atom:String, and cleanup drops that record. restore looks the record up, retrieves the
 * state value and refuses a string that isDecodableStateText rejects, before passing on to JUCE's
 * restore. extensionData hands out a state interface made of JUCE's save and this restore. Every
 * other callback is JUCE's own.
 */
#include "CheckedLv2Descriptor.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

// JUCE's client is compiled with its entry point renamed to this, so that the
// plug-in's own can stand in front of it.
extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);

namespace
{
// The property key that restore asks the host for, built from the plug-in URI.
const std::string kStateKey = std::string (JucePlugin_LV2URI) + ":StateString";

/** What restore needs of an instance's host: the URIDs its map gave. */
struct HostUrids
{
    LV2_URID stateKey = 0;
    LV2_URID string = 0;
};

// Instances come and go on the host's instantiation thread and restore runs
// on its main thread, never on the audio thread: a lock is fine here.
std::mutex instancesLock;
// An instance whose host gave no urid:map has no entry here, so restore then asks with key 0 and
// type 0.
std::map<LV2_Handle, HostUrids> instances;

const LV2_Descriptor* juceDescriptor()
{
    static const auto* const descriptor = juce_lv2_descriptor (0);
    return descriptor;
}

const LV2_State_Interface* juceState()
{
    // This may be null; extensionData then falls back to JUCE's own answer.
    static const auto* const state = static_cast<const LV2_State_Interface*> (juceDescriptor()->extension_data (LV2_STATE__interface));
    return state;
}

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    auto* instance = juceDescriptor()->instantiate (descriptor, sampleRate, bundlePath, features);
    // Without features there is no map to read, and the instance goes unrecorded.
    if (instance == nullptr || features == nullptr)
        return instance;

    for (auto* const* feature = features; *feature != nullptr; ++feature)
    {
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0 && (*feature)->data != nullptr)
        {
            const auto* map = static_cast<const LV2_URID_Map*> ((*feature)->data);
            const std::lock_guard<std::mutex> lock (instancesLock);
            // If the features list urid:map more than once, the last one read wins.
            instances[instance] = { map->map (map->handle, kStateKey.c_str()), map->map (map->handle, LV2_ATOM__String) };
        }
    }
    return instance;
}

void cleanup (LV2_Handle instance)
{
    {
        const std::lock_guard<std::mutex> lock (instancesLock);
        instances.erase (instance);
    }
    juceDescriptor()->cleanup (instance);
}

LV2_State_Status restore (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t flags,
                          const LV2_Feature* const* features)
{
    HostUrids urids;
    {
        const std::lock_guard<std::mutex> lock (instancesLock);
        if (const auto found = instances.find (instance); found != instances.end())
            urids = found->second;
    }

    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t valueFlags = 0;
    const auto* value = retrieve (handle, urids.stateKey, &size, &type, &valueFlags);
    // Only a string value is checked; no value, or one of another type, goes to JUCE untouched. A
    // refusal returns before JUCE sees anything, so the instance keeps its current state.
    if (value != nullptr && type == urids.string
        && ! CheckedLv2Descriptor::isDecodableStateText (static_cast<const char*> (value), size))
        return LV2_STATE_ERR_UNKNOWN;

    return juceState()->restore (instance, retrieve, handle, flags, features);
}

const void* extensionData (const char* uri)
{
    if (std::strcmp (uri, LV2_STATE__interface) != 0 || juceState() == nullptr)
        return juceDescriptor()->extension_data (uri);

    // This is built on the first call only, from the first juceState.
    static const LV2_State_Interface checkedState { juceState()->save, restore };
    return &checkedState;
}
} // namespace

namespace CheckedLv2Descriptor
{
const LV2_Descriptor* get (uint32_t index)
{
    // JUCE's client describes one plug-in.
    if (index != 0 || juceDescriptor() == nullptr)
        return nullptr;

    // Only instantiate, cleanup and extension_data are replaced; the other callbacks are JUCE's.
    static const LV2_Descriptor checked { juceDescriptor()->URI,        instantiate,
                                          juceDescriptor()->connect_port, juceDescriptor()->activate,
                                          juceDescriptor()->run,          juceDescriptor()->deactivate,
                                          cleanup,                      extensionData };
    return &checked;
}

bool isDecodableStateText (const char* text, std::size_t length)
{
    // The length is cut at the first NUL within it.
    length = ::strnlen (text, length);
    const auto* dot = static_cast<const char*> (std::memchr (text, '.', length));
    // At least one and at most ten characters must come before the dot, so the number always fits
    // in 64 bits.
    if (dot == nullptr || dot == text || dot - text > 10)
        return false;

    std::int64_t declared = 0;
    for (const auto* digit = text; digit < dot; ++digit)
    {
        if (*digit < '0' || *digit > '9')
            return false;
        declared = declared * 10 + (*digit - '0');
    }

    // Each character brings six bits.
    const auto characters = static_cast<std::int64_t> (length) - (dot - text) - 1;
    // For example, "3.AAAA" declares 3 bytes against 4 characters: 24 bits needed, 24 held, so it
    // passes. "4.AAAA" needs 32 bits and is refused.
    return declared <= INT_MAX && declared * 8 <= characters * 6;
}
} // namespace CheckedLv2Descriptor

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return CheckedLv2Descriptor::get (index);
}
