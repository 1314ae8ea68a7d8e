#pragma once

#include "Vst3HostObject.h"

#include <pluginterfaces/vst/ivstevents.h>

#include <array>

/** The events of one block, in a fixed number of slots, so that filling and
    reading it allocates nothing. Events go in in time order.
*/
class Vst3EventList : public Vst3HostObject<Steinberg::Vst::IEventList>
{
public:
    static constexpr int capacity = 256;

    /** Adds a note-on or note-off of this pitch on channel 0 at a sample of
        the block; false when the list is full.
    */
    bool addNote (bool on, int pitch, int sampleOffset, float velocity = 1.0f) noexcept;

    /** Empties the list for the next block. */
    void clear() noexcept { count = 0; }

    Steinberg::int32 PLUGIN_API getEventCount() override { return count; }
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override;

private:
    std::array<Steinberg::Vst::Event, capacity> events {};
    Steinberg::int32 count = 0;
};
