/*
 * Keeps a split block's later notes for its next part, shifting them into a pre-sized spare buffer
 * that is then swapped in.
 */
#include "NoteCarry.h"

void NoteCarry::prepare (int bytes)
{
    spare.ensureSize (static_cast<std::size_t> (bytes));
    spare.clear();
}

void NoteCarry::carryPast (juce::MidiBuffer& notes, int length) noexcept
{
    spare.clear();
    for (const auto metadata : notes)
        if (metadata.samplePosition >= length)
            spare.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition - length);
    // The swap hands the buffer's old storage to spare, so later calls reuse it.
    notes.swapWith (spare);
}
