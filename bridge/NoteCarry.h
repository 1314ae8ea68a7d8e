#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Moves the notes of a split block on to its next part: after the
    processor has run a part, the notes at or after the split stay in the
    buffer, their positions now counted from the split. [audio-thread, but prepare]
*/
class NoteCarry
{
public:
    /** Makes room for a block's notes, so that carrying them allocates nothing. [main-thread] */
    void prepare (int bytes);

    /** Keeps only the notes at or after `length`, moved back by it. */
    void carryPast (juce::MidiBuffer& notes, int length) noexcept;

private:
    juce::MidiBuffer spare;
};
