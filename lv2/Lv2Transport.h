#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>

/** The host's transport as LV2 hosts tell it: time:Position objects in the
    control input, each describing the frame it arrives at. Between them the
    transport moves on by itself, at its speed. [audio-thread]

    time:bar and time:barBeat count beats of the signature's note value
    (eighths in 6/8), while hosts give time:beatsPerMinute in quarter notes,
    as Ardour's default tempo and JUCE's play head do.
*/
class Lv2Transport
{
public:
    /** Maps the URIDs of the time vocabulary. [instantiation] */
    Lv2Transport (const LV2_URID_Map& map, double sampleRate);

    /** True when the object is a time:Position. */
    bool isPosition (const LV2_Atom_Object& object) const noexcept;

    /** Takes in what a position object says; it holds from `frame` of the current run on. */
    void read (const LV2_Atom_Object& object, std::int64_t frame) noexcept;

    /** The transport at a frame of the current run, empty before any position came. */
    juce::Optional<juce::AudioPlayHead::PositionInfo> positionAt (std::int64_t frame) const noexcept;

    /** The run of this many frames is over: what was said holds from further back. */
    void endRun (std::uint32_t frames) noexcept;

private:
    bool readNumber (const LV2_Atom* atom, double& value) const noexcept;

    /** Beats of the signature's note value that pass from one frame to another. */
    double beatsBetween (std::int64_t from, std::int64_t to) const noexcept;

    LV2_URID position, frameKey, speedKey, barKey, barBeatKey, beatUnitKey, beatsPerBarKey, beatsPerMinuteKey;
    LV2_URID atomDouble, atomFloat, atomInt, atomLong;
    double sampleRate;

    // As of heldFrom, a frame of the current run (earlier runs count negative).
    std::int64_t heldFrom = 0;
    double frame = 0.0, speed = 0.0, beats = 0.0; ///< beats since the song's start, in the signature's note value
    double beatUnit = 4.0, beatsPerBar = 4.0, beatsPerMinute = 120.0;
    bool known = false, hasFrame = false, hasSpeed = false, hasBeats = false, hasMeter = false, hasTempo = false;
};
