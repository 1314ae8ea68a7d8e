/*
 * Turns the text of --tempo and --time-signature into checked settings, then answers the transport
 * for any frame. The constructor folds the script's transport actions into a list of changes. Each
 * change holds the song position and the playing flag from its frame on, and the list starts with
 * a playing change at frame 0 and beat 0. at() finds the change in force, moves its beats on by
 * the frames since at the fixed tempo, and fills a CLAP transport event from the result. changeAt
 * searches with upper_bound, so the script's transport actions must come in frame order.
 */
#include "HostTransport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace
{
constexpr std::uint32_t kTimelineFlags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                                         | CLAP_TRANSPORT_HAS_TIME_SIGNATURE;

bool isDigits (const std::string& text)
{
    return ! text.empty() && std::all_of (text.begin(), text.end(), [] (unsigned char c) { return std::isdigit (c); });
}

/** A whole number of at most 65535 from its digits. */
std::optional<std::uint16_t> readSmallNumber (const std::string& text)
{
    // The length check comes first so that stoul never sees a string of digits too long for it;
    // "99999" passes here and is turned away below.
    if (! isDigits (text) || text.size() > 5)
        return std::nullopt;

    const auto value = std::stoul (text);
    if (value > std::numeric_limits<std::uint16_t>::max())
        return std::nullopt;
    return static_cast<std::uint16_t> (value);
}

bool isPowerOfTwo (std::uint16_t value)
{
    // A power of two has a single bit set: 8 & 7 is 0, but 6 & 5 is 4.
    return value != 0 && (value & (value - 1)) == 0;
}
} // namespace

std::optional<HostTransport::Settings> HostTransport::readSettings (const std::string& tempo, const std::string& timeSignature, std::string& error)
{
    Settings settings;

    // Digits with at most one point: stod alone would also take "nan", "1e3" or "12abc".
    const bool readable = tempo.find_first_not_of ("0123456789.") == std::string::npos && std::count (tempo.begin(), tempo.end(), '.') <= 1
                          && tempo.find_first_of ("0123456789") != std::string::npos;
    if (readable)
        settings.tempo = std::stod (tempo);
    // A readable text can still be out of range: "0.0" and "1000" both fail here.
    if (! readable || settings.tempo <= 0.0 || settings.tempo > kFastestTempo)
    {
        error = "--tempo: '" + tempo + "' is not a tempo; give beats a minute above 0 and at most 999, such as 120 or 123.45";
        return std::nullopt;
    }

    const auto slash = timeSignature.find ('/');
    const auto numerator = readSmallNumber (timeSignature.substr (0, slash));
    // With no slash the numerator reads the whole text and the denominator stays empty, so "4"
    // fails; "4/" fails because the empty text has no digits.
    const auto denominator = slash == std::string::npos ? std::nullopt : readSmallNumber (timeSignature.substr (slash + 1));
    if (! numerator || ! denominator || *numerator == 0 || ! isPowerOfTwo (*denominator))
    {
        error = "--time-signature: '" + timeSignature + "' is not a time signature; give beats/note value, such as 4/4 or 7/8,"
                                                        " with a note value that is a power of two";
        return std::nullopt;
    }

    settings.numerator = *numerator;
    settings.denominator = *denominator;
    return settings;
}

HostTransport::HostTransport (Settings chosen, double rate, const RenderScript& script)
    : settings (chosen), sampleRate (rate), changes { Change {} }
{
    using Kind = RenderScript::Action::Kind;

    for (const auto& action : script.actions)
    {
        if (! action.isTransport())
            continue;

        const auto& previous = changes.back();
        // A change starts where the one before it has reached by that frame and keeps its playing
        // flag. A locate then replaces the beats, and a start or stop sets the flag. For example,
        // at 120 and 48 kHz, a stop at frame 96000 holds beat 4.
        Change change { action.frame, beatsAt (previous, action.frame), previous.playing };
        if (action.kind == Kind::transportLocate)
            change.beats = action.value;
        else
            change.playing = action.kind == Kind::transportStart;

        changes.push_back (change);
    }
}

const HostTransport::Change& HostTransport::changeAt (std::uint64_t frame) const
{
    // The last change at or before the frame: of several at one frame, the last made.
    const auto after = std::upper_bound (changes.begin(), changes.end(), frame, [] (std::uint64_t f, const Change& c) { return f < c.frame; });
    // The first change is at frame 0, so upper_bound never returns begin and after - 1 is always
    // valid.
    return *(after - 1);
}

double HostTransport::beatsAt (const Change& change, std::uint64_t frame) const
{
    if (! change.playing)
        return change.beats;
    // changeAt ensures the frame is at or after the change's frame. At 120 beats a minute and
    // 48000 Hz, 48000 frames add 2 beats.
    return change.beats + static_cast<double> (frame - change.frame) * settings.tempo / 60.0 / sampleRate;
}

clap_event_transport HostTransport::at (std::uint64_t frame) const
{
    const auto& change = changeAt (frame);
    const double beats = beatsAt (change, frame);

    clap_event_transport transport {};
    transport.header.size = sizeof (clap_event_transport);
    transport.header.time = 0;
    transport.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    transport.header.type = CLAP_EVENT_TRANSPORT;
    transport.header.flags = 0;

    transport.flags = kTimelineFlags | (change.playing ? std::uint32_t { CLAP_TRANSPORT_IS_PLAYING } : 0u);
    transport.tempo = settings.tempo;
    transport.song_pos_beats = std::llround (beats * static_cast<double> (CLAP_BEATTIME_FACTOR));
    // At the fixed tempo, 4 beats at 120 become 2 seconds.
    transport.song_pos_seconds = std::llround (beats * 60.0 / settings.tempo * static_cast<double> (CLAP_SECTIME_FACTOR));

    // A bar in fixed point is a whole number, as the note value is a power of
    // two, so the bar is found without rounding.
    const std::int64_t barLength = settings.numerator * 4 * CLAP_BEATTIME_FACTOR / settings.denominator;
    // In 4/4 a bar is 4 beats in fixed point. A position of 10 beats gives bar 2, counted from 0,
    // which starts at 8 beats.
    const auto bar = transport.song_pos_beats / barLength;
    transport.bar_start = bar * barLength;
    transport.bar_number = static_cast<std::int32_t> (bar);
    transport.tsig_num = settings.numerator;
    transport.tsig_denom = settings.denominator;
    return transport;
}
