#pragma once

#include <lv2/urid/urid.h>

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

/** The host's urid:map and urid:unmap: a URI gets the next number the first
    time it is mapped and keeps it. [thread-safe: a lock guards the table, so
    neither may be called from an audio thread; plug-ins map while they are
    created, and hosts before they run]
*/
class UridMap
{
public:
    UridMap();

    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    /** The URI's number, from 1. */
    LV2_URID map (const char* uri);

    /** The URI of a number that map gave, or null. */
    const char* unmap (LV2_URID urid) const;

    /** The features' data; they point at this object. */
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};

private:
    mutable std::mutex lock;
    std::unordered_map<std::string, LV2_URID> numbers;
    // A deque keeps each URI where it is as more are added, for unmap's pointers.
    std::deque<std::string> uris;
};
