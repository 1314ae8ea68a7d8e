#include "GridTiming.h"

#include <algorithm>
#include <cmath>

namespace
{
double positiveRemainder (double value, double modulus) noexcept
{
    const auto r = std::fmod (value, modulus);
    return r < 0.0 ? r + modulus : r;
}

bool isRecording (const looper::Operation& op) noexcept
{
    return op.kind == looper::OperationKind::Record && op.writeGain.state == looper::GainState::On;
}

/** No kept layer writes or overdubs: a jump would make such a layer sit
    samples out, and it ends an overdub.
*/
bool isSteady (const looper::Engine& engine) noexcept
{
    for (auto slot = engine.firstIndex;; slot = looper::Engine::next (slot))
    {
        const auto& op = engine.operations[slot];
        if (op.writeGain.state == looper::GainState::On
            || (op.kind != looper::OperationKind::Record && op.overdubGain.state == looper::GainState::On))
            return false;
        if (slot == engine.lastIndex)
            return true;
    }
}
} // namespace

void GridTiming::setAnchor (const Anchor& newAnchor) noexcept
{
    waiting = {};
    due = never;
    autoStopAt = never;
    recordingStart = -1;
    phaseJumpAt = never;
    anchored = newAnchor.anchored;
    anchorPosition = newAnchor.position;
    anchorTempo = newAnchor.tempo;
}

void GridTiming::beginBlock (const BeatGrid& newGrid, const Settings& newSettings, const looper::Engine& engine, int numSamples) noexcept
{
    blockStart += blockLength;
    blockLength = numSamples;
    grid = newGrid;
    settings = newSettings;

    // Presses that waited for a line: the line as the host now gives it, or
    // at once when there is no grid or quantising was turned off.
    for (std::size_t a = 0; a < waiting.size(); ++a)
        if (waiting[a].event != 0)
            waiting[a].at = quantising() ? grid.nextLine (0, spacing()) : 0;

    if (engine.historyEmpty)
        anchored = false;

    tempoDiffers = anchored && grid.valid && std::abs (grid.tempo - anchorTempo) > 1.0e-6 * anchorTempo;

    phaseJumpAt = never;
    if (anchored && settings.syncToHost && (settings.quantise != 0 || settings.loopBars > 0) && grid.valid && ! tempoDiffers)
        planPhase (engine, numSamples);

    updateDue();
}

void GridTiming::skipBlock (int numSamples) noexcept
{
    blockStart += blockLength;
    blockLength = numSamples;
    phaseJumpAt = never;
    for (auto& w : waiting)
        if (w.event != 0)
            w.at = 0;
    updateDue();
}

void GridTiming::planPhase (const looper::Engine& engine, int numSamples) noexcept
{
    const auto& cur = engine.current();
    const auto length = cur.end - cur.start + 1;
    if (length <= 1 || ! isSteady (engine))
        return;

    // The loop's length as a whole number of beats at the tempo it was
    // recorded at; one that is not (a loop played by hand off the grid) has
    // no phase to keep.
    const auto samplesPerQuarter = grid.samplesPerQuarter;
    const auto beats = std::round (static_cast<double> (length) / samplesPerQuarter / grid.beatQuarters);
    const auto loopSamples = beats * grid.beatQuarters * samplesPerQuarter;
    if (beats < 1.0 || std::abs (loopSamples - static_cast<double> (length)) > 1.0)
        return;

    // Where the next sample plays in the loop, and where the host says it should.
    const auto played = positiveRemainder (static_cast<double> (cur.position - static_cast<looper::Position> (cur.loopStart) + 1), static_cast<double> (length));
    const auto wanted = positiveRemainder ((grid.position - anchorPosition) * samplesPerQuarter, loopSamples);

    auto difference = wanted - played;
    if (difference > loopSamples / 2.0)
        difference -= loopSamples;
    else if (difference < -loopSamples / 2.0)
        difference += loopSamples;

    if (std::abs (difference) < 0.5)
        return;

    const auto offsetAt = [&] (double sample) {
        auto offset = static_cast<looper::Position> (std::llround (positiveRemainder (wanted + sample, loopSamples)));
        return offset >= length ? offset - length : offset;
    };

    if (std::abs (difference) > 2.5)
    {
        // The host moved: go where it is now.
        phaseJumpAt = 0;
        phaseJumpOffset = offsetAt (0.0);
        return;
    }

    // A sample or two of drift: made up where the loop comes round.
    const auto seam = static_cast<std::int64_t> (std::llround (positiveRemainder (static_cast<double> (length) - played, static_cast<double> (length))));
    if (seam < numSamples)
    {
        phaseJumpOffset = offsetAt (static_cast<double> (seam));
        if (phaseJumpOffset != 0)
            phaseJumpAt = seam;
    }
}

void GridTiming::updateDue() noexcept
{
    due = phaseJumpAt;
    for (const auto& w : waiting)
        if (w.event != 0)
            due = std::min (due, w.at);
    if (autoStopAt != never)
        due = std::min (due, std::max<std::int64_t> (0, autoStopAt - blockStart));
}

GridTiming::Events GridTiming::route (Events events, std::int64_t sample, const looper::Engine& engine) noexcept
{
    // RESET starts over: nothing that waited acts after it.
    if (events.edge[reset] == 1)
    {
        waiting = {};
        autoStopAt = never;
    }

    // What waited for this sample acts on it; a press made on the very line
    // then waits for the next one.
    std::array<std::int32_t, 4> due {};
    for (std::size_t a = 0; a < waiting.size(); ++a)
    {
        if (waiting[a].event != 0 && waiting[a].at <= sample)
        {
            due[a] = waiting[a].event;
            waiting[a] = {};
        }
    }

    // Presses and the releases that end a held action wait for the line;
    // another before it takes the waiting one back.
    if (quantising())
    {
        for (std::size_t a = 0; a < waiting.size(); ++a)
        {
            auto& e = events.edge[a];
            const bool heldAction = settings.hold && a != retrig;
            if (e == 0 || (e == -1 && ! heldAction))
                continue;

            auto& w = waiting[a];
            if (w.event != 0)
                w = {};
            else
                w = { e, grid.nextLine (due[a] != 0 ? sample + 1 : sample, spacing()) };
            e = 0;
        }
    }

    // A press made on its line's own sample acts at once.
    for (std::size_t a = 0; a < waiting.size(); ++a)
    {
        if (waiting[a].event != 0 && waiting[a].at <= sample)
        {
            due[a] = waiting[a].event;
            waiting[a] = {};
        }
    }

    for (std::size_t a = 0; a < due.size(); ++a)
        if (due[a] != 0 && events.edge[a] == 0)
            events.edge[a] = due[a];

    // A recording of a set number of bars stops itself, if it still runs; a
    // press that waited to stop it then has nothing left to do.
    if (autoStopAt != never && blockStart + sample >= autoStopAt)
    {
        autoStopAt = never;
        if (isRecording (engine.current()) && events.edge[record] == 0)
        {
            events.edge[record] = settings.hold ? -1 : 1;
            waiting[record] = {};
        }
    }

    // A correction of the loop's phase gives way to anything the musician does.
    if (events.any())
        phaseJumpAt = never;

    if (phaseJumpAt != never && sample >= phaseJumpAt)
    {
        phaseJumpAt = never;
        if (isSteady (engine))
        {
            events.edge[retrig] = 1;
            events.retrigOffset = phaseJumpOffset;
            events.phaseJump = true;
        }
    }

    updateDue();
    return events;
}

void GridTiming::afterStep (const Events& applied, std::int64_t sample, const looper::Engine& engine) noexcept
{
    const auto& cur = engine.current();

    if (isRecording (cur) && cur.start != recordingStart)
    {
        // A new recording: its length in bars, and whether it began on a beat line.
        recordingStart = cur.start;
        autoStopAt = never;
        anchored = false;

        // Only a loop asked to keep to the grid follows the host: with the
        // settings at their defaults, a loop played by hand stays free.
        if (grid.valid && (settings.quantise != 0 || settings.loopBars > 0))
        {
            if (settings.loopBars > 0)
                autoStopAt = blockStart + sample + std::llround (settings.loopBars * grid.barQuarters * grid.samplesPerQuarter);

            // On a beat line to within half a sample: the loop's phase is the host's.
            const auto here = grid.positionAt (static_cast<double> (sample));
            const auto line = grid.barStart + std::round ((here - grid.barStart) / grid.beatQuarters) * grid.beatQuarters;
            if (std::abs (here - line) * grid.samplesPerQuarter <= 0.5)
            {
                anchored = true;
                anchorPosition = line;
                anchorTempo = grid.tempo;
            }
        }
    }
    else if (! isRecording (cur))
    {
        recordingStart = -1;
        autoStopAt = never;
    }

    // TRIG starts the loop here: the loop's phase follows from this sample.
    if (applied.edge[retrig] == 1 && ! applied.phaseJump && anchored && grid.valid)
        anchorPosition = grid.positionAt (static_cast<double> (sample));

    updateDue();
}

std::uint32_t GridTiming::waitingMask() const noexcept
{
    std::uint32_t mask = 0;
    for (std::size_t a = 0; a < waiting.size(); ++a)
        if (waiting[a].event != 0)
            mask |= 1u << a;
    return mask;
}
