/*
 * Turns the LV2 time:Position objects a host sends into JUCE play-head positions. The constructor
 * maps the time and atom URIDs once; read() first carries the held state forward to the object's
 * frame, then overwrites whatever the object validly gives. positionAt() extrapolates that state
 * from heldFrom to any frame of the run, and endRun() moves heldFrom back by the run's length.
 * Within a run, calls go read() and positionAt() at frames of that run, then endRun() once it
 * ends, so frames always count from the current run's start.
 */
#include "Lv2Transport.h"

#include "Lv2AtomProperties.h"

#include <lv2/time/time.h>

#include <cmath>

namespace
{
LV2_URID mapped (const LV2_URID_Map& map, const char* uri)
{
    return map.map (map.handle, uri);
}

/** More bars or beats than any song has. */
constexpr double kLongestSong = 1.0e9;
} // namespace

Lv2Transport::Lv2Transport (const LV2_URID_Map& map, double rate)
    : position (mapped (map, LV2_TIME__Position)),
      frameKey (mapped (map, LV2_TIME__frame)),
      speedKey (mapped (map, LV2_TIME__speed)),
      barKey (mapped (map, LV2_TIME__bar)),
      barBeatKey (mapped (map, LV2_TIME__barBeat)),
      beatUnitKey (mapped (map, LV2_TIME__beatUnit)),
      beatsPerBarKey (mapped (map, LV2_TIME__beatsPerBar)),
      beatsPerMinuteKey (mapped (map, LV2_TIME__beatsPerMinute)),
      atomDouble (mapped (map, LV2_ATOM__Double)),
      atomFloat (mapped (map, LV2_ATOM__Float)),
      atomInt (mapped (map, LV2_ATOM__Int)),
      atomLong (mapped (map, LV2_ATOM__Long)),
      sampleRate (rate)
{
}

bool Lv2Transport::isPosition (const LV2_Atom_Object& object) const noexcept
{
    return object.body.otype == position;
}

bool Lv2Transport::readNumber (const LV2_Atom* atom, double& value) const noexcept
{
    if (atom == nullptr)
        return false;

    double read = 0.0;
    // Each branch first checks that the atom's size covers its body, so a short atom is refused
    // rather than read past its end.
    if (atom->type == atomDouble && atom->size >= sizeof (double))
        read = reinterpret_cast<const LV2_Atom_Double*> (atom)->body;
    else if (atom->type == atomFloat && atom->size >= sizeof (float))
        read = static_cast<double> (reinterpret_cast<const LV2_Atom_Float*> (atom)->body);
    else if (atom->type == atomInt && atom->size >= sizeof (std::int32_t))
        read = reinterpret_cast<const LV2_Atom_Int*> (atom)->body;
    else if (atom->type == atomLong && atom->size >= sizeof (std::int64_t))
        read = static_cast<double> (reinterpret_cast<const LV2_Atom_Long*> (atom)->body);
    else
        return false;

    // A host's garbage must not reach the beat grid.
    if (! std::isfinite (read))
        return false;

    value = read;
    return true;
}

double Lv2Transport::beatsBetween (std::int64_t from, std::int64_t to) const noexcept
{
    // Without a tempo, beats do not advance, so bar and beat stay where the host last put them.
    // Example: 48000 Hz, speed 1, 120 bpm, beatUnit 8; 48000 frames are one second, giving 1 × 120
    // / 60 × 8 / 4 = 4 eighths.
    if (! hasTempo || sampleRate <= 0.0)
        return 0.0;

    const auto seconds = static_cast<double> (to - from) / sampleRate * speed;
    return seconds * beatsPerMinute / 60.0 * beatUnit / 4.0;
}

void Lv2Transport::read (const LV2_Atom_Object& object, std::int64_t at) noexcept
{
    // What the object leaves out goes on from what was said before, moved on to its frame.
    if (known)
    {
        // Advances with the old speed and tempo, which held up to this frame, before the object's
        // new values replace them.
        beats += beatsBetween (heldFrom, at);
        frame += static_cast<double> (at - heldFrom) * speed;
    }
    heldFrom = at;
    known = true;

    const auto* frameAtom = Lv2AtomProperties::find (object, frameKey);
    const auto* speedAtom = Lv2AtomProperties::find (object, speedKey);
    const auto* barAtom = Lv2AtomProperties::find (object, barKey);
    const auto* barBeatAtom = Lv2AtomProperties::find (object, barBeatKey);
    const auto* beatUnitAtom = Lv2AtomProperties::find (object, beatUnitKey);
    const auto* beatsPerBarAtom = Lv2AtomProperties::find (object, beatsPerBarKey);
    const auto* beatsPerMinuteAtom = Lv2AtomProperties::find (object, beatsPerMinuteKey);

    double givenFrame = 0.0, givenSpeed = 0.0;
    // A frame bound of 1e15, far beyond kLongestSong's beat bound, keeps the frame arithmetic
    // finite.
    if (readNumber (frameAtom, givenFrame) && std::abs (givenFrame) < kLongestSong * 1.0e6)
    {
        frame = givenFrame;
        hasFrame = true;
    }
    if (readNumber (speedAtom, givenSpeed) && std::abs (givenSpeed) <= 1000.0)
    {
        speed = givenSpeed;
        hasSpeed = true;
    }

    double unit = beatUnit, perBar = beatsPerBar, tempo = beatsPerMinute;
    // Bounds beyond any real meter or song keep the arithmetic below in range.
    if (readNumber (beatUnitAtom, unit) && unit >= 1.0 && unit <= 256.0)
        beatUnit = unit;
    if (readNumber (beatsPerBarAtom, perBar) && perBar >= 1.0 && perBar <= 1024.0)
        beatsPerBar = perBar;
    hasMeter = hasMeter || beatUnitAtom != nullptr || beatsPerBarAtom != nullptr;
    if (readNumber (beatsPerMinuteAtom, tempo) && tempo > 0.0 && tempo < 100000.0)
    {
        beatsPerMinute = tempo;
        hasTempo = true;
    }

    // A bar or a beat alone keeps the other as the transport had got to.
    const auto barNow = std::floor (beats / beatsPerBar);
    double bar = barNow, barBeat = beats - barNow * beatsPerBar;
    // Whichever of bar and barBeat is missing keeps its default from the carried position.
    // Example: beats 10 in 4/4 gives bar 2, barBeat 2; an object with only barBeat 1 then sets
    // beats to 2 × 4 + 1 = 9.
    const bool barGiven = readNumber (barAtom, bar);
    const bool beatGiven = readNumber (barBeatAtom, barBeat);
    if ((barGiven || beatGiven) && std::abs (bar) < kLongestSong && std::abs (barBeat) < kLongestSong)
    {
        beats = bar * beatsPerBar + barBeat;
        hasBeats = true;
    }
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Lv2Transport::positionAt (std::int64_t at) const noexcept
{
    if (! known)
        return {};

    juce::AudioPlayHead::PositionInfo info;
    if (hasTempo)
        info.setBpm (beatsPerMinute);

    if (hasMeter)
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { juce::jmax (1, juce::roundToInt (beatsPerBar)), juce::roundToInt (beatUnit) });

    if (hasBeats)
    {
        const auto beatsNow = beats + beatsBetween (heldFrom, at);
        // ppq counts quarter notes; in 6/8 one beat is 4 / 8 = 0.5 quarters.
        const auto quartersPerBeat = 4.0 / beatUnit;
        const auto bar = std::floor (beatsNow / beatsPerBar);
        info.setPpqPosition (beatsNow * quartersPerBeat);
        info.setPpqPositionOfLastBarStart (bar * beatsPerBar * quartersPerBeat);
        info.setBarCount (static_cast<std::int64_t> (bar));
    }

    if (hasFrame)
    {
        // Extrapolates by speed alone, so at speed 0 the frame stays put and at speed 2 it moves
        // twice as fast.
        const auto frameNow = frame + static_cast<double> (at - heldFrom) * speed;
        info.setTimeInSamples (static_cast<std::int64_t> (frameNow));
        if (sampleRate > 0.0)
            info.setTimeInSeconds (frameNow / sampleRate);
    }

    // Playing needs a speed the host actually gave; the zero default alone never reads as playing.
    info.setIsPlaying (hasSpeed && speed != 0.0);
    return info;
}

void Lv2Transport::endRun (std::uint32_t frames) noexcept
{
    // Example: state held from frame 100 of a 256-frame run becomes held from −156, so the next
    // run's frame 0 lies 156 frames after it.
    heldFrom -= static_cast<std::int64_t> (frames);
}
