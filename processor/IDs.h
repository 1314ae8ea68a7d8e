/*
 * Names the settings node and its keys in the JUCE state tree. The quoted strings, not the C++
 * names, are the keys, so record1MidiNote reads and writes "recordMidiNote". Changing a string
 * changes which stored value is found.
 */
#pragma once

#include <juce_core/juce_core.h>

/** Identifiers of the settings node and its keys in the state tree. */
namespace IDs
{
inline const juce::Identifier settings { "settings" };
inline const juce::Identifier record1MidiNote { "recordMidiNote" };
inline const juce::Identifier overdubMidiNote { "overdubMidiNote" };
inline const juce::Identifier multiplyMidiNote { "multiplyMidiNote" };
inline const juce::Identifier retrigMidiNote { "retrigMidiNote" };
inline const juce::Identifier undoMidiNote { "undoMidiNote" };
inline const juce::Identifier redoMidiNote { "redoMidiNote" };
inline const juce::Identifier muteMidiNote { "muteMidiNote" };
inline const juce::Identifier resetMidiNote { "resetMidiNote" };
inline const juce::Identifier midiChannel { "midiChannel" };
inline const juce::Identifier quantise { "quantise" };
inline const juce::Identifier loopBars { "loopBars" };
inline const juce::Identifier syncToHost { "syncToHost" };
} // namespace IDs
