/*
 * Builds note events into fixed slots and hands them back by index; addNote fills an Event and
 * goes through addEvent, so both share its capacity check.
 */
#include "Vst3EventList.h"

using namespace Steinberg;
using Steinberg::Vst::Event;

bool Vst3EventList::addNote (bool on, int pitch, int sampleOffset, float velocity) noexcept
{
    Event event {};
    event.busIndex = 0;
    event.sampleOffset = sampleOffset;
    if (on)
    {
        event.type = Event::kNoteOnEvent;
        // Channel 0, no tuning, no length, and -1 as the note id.
        event.noteOn = { 0, static_cast<int16> (pitch), 0.0f, velocity, 0, -1 };
    }
    else
    {
        event.type = Event::kNoteOffEvent;
        event.noteOff = { 0, static_cast<int16> (pitch), velocity, -1, 0.0f };
    }
    return addEvent (event) == kResultOk;
}

tresult PLUGIN_API Vst3EventList::getEvent (int32 index, Event& e)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;

    e = events[static_cast<std::size_t> (index)];
    return kResultOk;
}

tresult PLUGIN_API Vst3EventList::addEvent (Event& e)
{
    // When every slot holds an event the new one is dropped, and addNote reports false.
    if (count >= capacity)
        return kOutOfMemory;

    events[static_cast<std::size_t> (count++)] = e;
    return kResultOk;
}
