#pragma once

#include "RenderScript.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** The transport the host sends with each block, as a DAW does: a fixed
    tempo and time signature, and a song position that plays from 0 at the
    first frame and follows a script's transport actions. It answers for a
    frame from the frame count alone, never by adding up blocks, so that long
    renders do not drift.
*/
class HostTransport
{
public:
    /** The biggest tempo the host takes, in beats a minute. */
    static constexpr double kFastestTempo = 999.0;

    struct Settings
    {
        /** Quarter notes a minute, above 0 and at most kFastestTempo. */
        double tempo = 120.0;
        /** Beats in a bar, at least 1. */
        std::uint16_t numerator = 4;
        /** The beat's note value, a power of two: 4 for quarter notes, 8 for eighths. */
        std::uint16_t denominator = 4;
    };

    /** The settings from the text of --tempo ("123.45") and --time-signature
        ("7/8"); nullopt, with error set, when either is not one.
    */
    static std::optional<Settings> readSettings (const std::string& tempo, const std::string& timeSignature, std::string& error);

    /** Takes the transport actions of the script; its frames count at this sample rate. */
    HostTransport (Settings settings, double sampleRate, const RenderScript& script);

    /** The transport at a frame, once every transport action at or before it
        has been made; its header is that of a transport event at time 0.
    */
    clap_event_transport at (std::uint64_t frame) const;

    const Settings settings;
    const double sampleRate;

private:
    /** Where the transport is from a frame on, until the next change. */
    struct Change
    {
        std::uint64_t frame = 0;
        double beats = 0.0;
        bool playing = true;
    };

    const Change& changeAt (std::uint64_t frame) const;
    double beatsAt (const Change& change, std::uint64_t frame) const;

    std::vector<Change> changes;
};
