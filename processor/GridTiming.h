#pragma once

#include "BeatGrid.h"
#include "Engine.h"

#include <array>
#include <cstdint>
#include <limits>

/** Puts the looper's actions on the host's beat grid.

    With quantising on and a grid, a press of REC, OVER, MULT or TRIG (and a
    release that ends a held REC, OVER or MULT) waits for the next beat or
    bar line and takes effect on its sample; pressing again (or, held,
    releasing) before the line takes it back. A recording begun with a loop
    length in bars stops itself after exactly that many bars. A loop whose
    recording began on a beat line, with quantising or a loop length in bars
    on (and while one of them stays on), and that lasts a whole number of
    beats keeps
    the phase that the host's position gives it: after a locate it jumps
    there, and the fraction of a sample by which its length misses the
    bars' is made up at the loop's seam, a sample at a time, so that it
    never drifts from the song.

    Works per block and per event, never per sample: the caller steps it
    only on samples with events and at nextDue(). Plain state; no lock, no
    allocation. [audio thread]
*/
class GridTiming
{
public:
    /** The engine actions, in the order of their events. */
    enum Action
    {
        record,
        overdub,
        multiply,
        retrig,
        undo,
        redo,
        reset,
        numActions
    };

    /** One sample's events for the engines. */
    struct Events
    {
        std::array<std::int32_t, numActions> edge {};
        looper::Position retrigOffset = 0;
        bool phaseJump = false; ///< the retrigger follows the host, no press

        bool any() const noexcept
        {
            for (const auto e : edge)
                if (e != 0)
                    return true;
            return false;
        }
    };

    struct Settings
    {
        int quantise = 0; ///< 0 off, 1 beat, 2 bar
        int loopBars = 0;
        bool syncToHost = true;
        bool hold = false;
    };

    static constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

    /** At a block's first sample, with the grid there. */
    void beginBlock (const BeatGrid& grid, const Settings& settings, const looper::Engine& engine, int numSamples) noexcept;

    /** A block the engines sat out: time still passes. What waited acts at
        the next block's start.
    */
    void skipBlock (int numSamples) noexcept;

    /** The first sample of the block, at or after the last one routed, at
        which something waits; never when nothing does.
    */
    std::int64_t nextDue() const noexcept { return due; }

    /** This sample's events as the engines must see them. */
    Events route (Events events, std::int64_t sample, const looper::Engine& engine) noexcept;

    /** After the engines stepped a sample with events. */
    void afterStep (const Events& applied, std::int64_t sample, const looper::Engine& engine) noexcept;

    /** A bit per action (Action order) whose press waits for a line. */
    std::uint32_t waitingMask() const noexcept;

    /** The tempo is not the one the loop was recorded at: it keeps its length. */
    bool tempoChanged() const noexcept { return tempoDiffers; }

    /** Where the loop's first sample lies on the host's grid, when it was
        recorded on a beat line; saved with the loop.
    */
    struct Anchor
    {
        bool anchored = false;
        double position = 0.0; ///< quarter notes
        double tempo = 0.0;
    };

    Anchor anchor() const noexcept { return { anchored, anchorPosition, anchorTempo }; }

    /** Takes a loop's anchor; what waited for a line is forgotten. */
    void setAnchor (const Anchor& newAnchor) noexcept;

private:
    struct Waiting
    {
        std::int32_t event = 0;
        std::int64_t at = never; ///< sample of the block
    };

    double spacing() const noexcept { return settings.quantise == 2 ? grid.barQuarters : grid.beatQuarters; }
    bool quantising() const noexcept { return settings.quantise != 0 && grid.valid; }
    void updateDue() noexcept;
    void planPhase (const looper::Engine& engine, int numSamples) noexcept;

    BeatGrid grid;
    Settings settings;
    std::int64_t blockStart = 0;   ///< samples since the first block
    std::int64_t blockLength = 0;
    std::array<Waiting, 4> waiting {};
    std::int64_t due = never;

    std::int64_t autoStopAt = never; ///< in samples since the first block
    looper::Position recordingStart = -1;

    bool anchored = false;
    double anchorPosition = 0.0; ///< quarter notes at the loop's first sample
    double anchorTempo = 0.0;
    bool tempoDiffers = false;

    std::int64_t phaseJumpAt = never; ///< sample of the block
    looper::Position phaseJumpOffset = 0;
};
