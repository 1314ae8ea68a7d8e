/*
 * Tests how a looper processor lines presses and loops up with a host's bar and beat grid, and how
 * its settings are saved, loaded, checked and learned from MIDI. TestPlayHead stands in for the
 * host transport and works out its position from the frames played so far. SyncedLooper feeds the
 * processor blocks of a sawtooth input with MIDI taps placed at absolute sample numbers. After
 * each block it moves its own sample clock and the play head's frame on together, so the host
 * position always matches the sample count. Each test then checks the left engine's current
 * operation, the grid status atomics or the saved state.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace processor_testing;

namespace
{
/** A host transport that plays on by the samples processed, and can be moved. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    // Builds a fresh PositionInfo from the fields on every call. The position is beatsAt (frame)
    // unless overridePosition is set, which lets tests hand in NaN, infinite or far-off positions.
    // A bar is 4 * numerator / denominator quarter notes, with the denominator held to at least 1
    // so a zero cannot divide. The last bar start is beats rounded down to a whole bar, for
    // example 10.5 in 4/4 gives 8. When beats is not finite or the bar is zero (numerator 0), the
    // raw beats are reported instead.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        // Without hasTempo no bpm is reported at all, which the "no tempo" case relies on.
        if (hasTempo)
            info.setBpm (tempo);
        info.setTimeSignature (TimeSignature { numerator, denominator });
        const auto beats = overridePosition.value_or (beatsAt (frame));
        info.setPpqPosition (beats);
        const auto bar = 4.0 * numerator / std::max (1, denominator);
        info.setPpqPositionOfLastBarStart (std::isfinite (beats) && bar > 0.0 ? std::floor (beats / bar) * bar : beats);
        return info;
    }

    // Quarter notes at a frame: songStart + frames * tempo / 60 / rate. At 120 bpm and 48000 Hz,
    // 96000 frames give 4 quarter notes, one 4/4 bar. Tests move songStart to make the host jump
    // without touching frame.
    double beatsAt (double f) const { return songStart + f * tempo / 60.0 / rate; }

    double rate = 48000.0;
    double tempo = 120.0;
    bool hasTempo = true;
    int numerator = 4;
    int denominator = 4;
    bool playing = true;
    double frame = 0.0;     ///< frames played since songStart
    double songStart = 0.0; ///< quarter notes at frame 0
    // When set, this is reported as the position in place of beatsAt (frame).
    std::optional<double> overridePosition;
};

/** A prepared looper with a host transport, run a given number of samples at a time. */
class SyncedLooper
{
public:
    // The play head is attached before prepareToPlay. Because head is declared before processor,
    // it is destroyed after the processor that points at it.
    explicit SyncedLooper (double rate = 48000.0, double tempo = 120.0)
    {
        head.rate = rate;
        head.tempo = tempo;
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, kMaxBlock);
        buffer.setSize (2, kMaxBlock);
    }

    /** Runs samples in blocks of at most kMaxBlock, with a sawtooth for
        input; notes at absolute sample numbers.
    */
    void run (std::int64_t samples, std::vector<std::pair<std::int64_t, juce::MidiMessage>> notes = {})
    {
        // Each pass handles at most kMaxBlock samples. The buffer is resized asking to avoid
        // reallocation, and its old contents are not kept. The input is (clock + i) % 4096 / 4096,
        // a ramp from 0 up to just under 1 tied to the absolute sample, so recorded audio is never
        // silent for long.
        while (samples > 0)
        {
            const auto length = static_cast<int> (std::min<std::int64_t> (samples, kMaxBlock));
            buffer.setSize (2, length, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (c, i, static_cast<float> ((clock + i) % 4096) / 4096.0f);

            juce::MidiBuffer midi;
            // Only notes inside [clock, clock + length) reach this block, placed relative to its
            // first sample. A note earlier than the current clock is never delivered.
            for (const auto& [at, message] : notes)
                if (at >= clock && at < clock + length)
                    midi.addEvent (message, static_cast<int> (at - clock));

            processor.processBlock (buffer, midi);
            // The clock and head.frame both move on only after processBlock. So while a block is
            // processed, the play head reports the position of that block's first sample.
            clock += length;
            head.frame += length;
            samples -= length;
        }
    }

    /** Runs up to (not including) an absolute sample. */
    void runTo (std::int64_t sample, std::vector<std::pair<std::int64_t, juce::MidiMessage>> notes = {})
    {
        // When sample is at or before clock, the count is zero or negative and run does nothing.
        run (sample - clock, std::move (notes));
    }

    /** A note-on and its note-off a few samples later. */
    static std::vector<std::pair<std::int64_t, juce::MidiMessage>> tap (std::int64_t at, int note = 60, int channel = 1)
    {
        return { { at, juce::MidiMessage::noteOn (channel, note, 1.0f) }, { at + 5, juce::MidiMessage::noteOff (channel, note) } };
    }

    // True only for a Record operation whose write gain is fully On. A record that is still fading
    // in or out counts as not recording.
    bool recording() const
    {
        const auto& cur = processor.leftEngine.current();
        return cur.kind == looper::OperationKind::Record && cur.writeGain.state == looper::GainState::On;
    }

    // end is inclusive, hence the + 1.
    looper::Position loopLength() const
    {
        const auto& cur = processor.leftEngine.current();
        return cur.end - cur.start + 1;
    }

    /** The loop sample the last processed sample played. */
    looper::Position phase() const
    {
        const auto& cur = processor.leftEngine.current();
        const auto length = loopLength();
        // The double modulo keeps the result in [0, length) even when position is behind
        // loopStart. For example, with length 96000 and an offset of -10 it gives (-10 + 96000) %
        // 96000 = 95990.
        return ((cur.position - static_cast<looper::Position> (cur.loopStart)) % length + length) % length;
    }

    static constexpr int kMaxBlock = 512;

    TestPlayHead head;
    LooperAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    std::int64_t clock = 0;
};

// Quarter notes per bar times seconds per quarter note times rate. At 120 bpm and 48000 Hz this is
// 4 * 0.5 * 48000 = 96000. At 123.45 bpm and 44100 Hz it is about 85735.1.
double samplesPerBar (double rate, double tempo, int numerator = 4, int denominator = 4)
{
    return 4.0 * numerator / denominator * 60.0 / tempo * rate;
}
} // namespace

// In each mode the press comes 3000 samples before 1.3 bars, which is beat 5.2 less a little. In
// bar mode it waits for bar 2. In beat mode it waits for beat 6, which is 1.5 bars. runTo (start)
// stops just before the line, and run (1) then plays the line's own sample, so recording must
// begin exactly there.
TEST (GridTiming, PressInTheMiddleOfABarStartsAndStopsOnTheNextBarLines)
{
    // A beat is not a whole number of samples here: 21433.78 samples.
    const struct
    {
        LooperSettings::Quantise quantise;
        double spacingBars;
    } cases[] = { { LooperSettings::Quantise::bar, 1.0 }, { LooperSettings::Quantise::beat, 0.25 } };

    for (const auto& c : cases)
    {
        SyncedLooper looper (44100.0, 123.45);
        looper.processor.settings.setQuantise (c.quantise);
        // Converts a bar count to the nearest absolute sample.
        const auto line = [&] (double bars) { return std::llround (bars * samplesPerBar (44100.0, 123.45)); };

        const auto press = line (1.3) - 3000;
        const auto start = c.quantise == LooperSettings::Quantise::bar ? line (2.0) : line (1.5);
        looper.runTo (start, SyncedLooper::tap (press));
        EXPECT_FALSE (looper.recording()) << "waits for the line";
        EXPECT_EQ (looper.processor.gridStatus.waiting.load(), 1u);
        looper.run (1);
        EXPECT_TRUE (looper.recording()) << "starts on the line's sample " << start;

        // The stop tap falls 1000 samples before the stop line, about 0.05 of a beat, so it too
        // waits for that line: bar 4, or beat 15 = 3.75 bars.
        const auto stop = c.quantise == LooperSettings::Quantise::bar ? line (4.0) : line (3.75);
        looper.runTo (stop - 100, SyncedLooper::tap (stop - 1000));
        EXPECT_TRUE (looper.recording());
        looper.runTo (stop + 10);
        EXPECT_FALSE (looper.recording());
        EXPECT_EQ (looper.loopLength(), stop - start) << "a loop of whole bars or beats, to the sample";
    }
}

TEST (GridTiming, WaitingPressIsTakenBackByPressingAgainOrReleasing)
{
    // Toggle mode (0) takes the press back with a second tap at 20000. Hold mode (1) takes it back
    // by releasing at 20000. Both happen before the first line at 96000, so after 200000 samples
    // nothing is recorded and nothing still waits.
    for (const bool hold : { false, true })
    {
        SyncedLooper looper;
        setParameter (looper.processor, "triggerMode", hold ? 1.0f : 0.0f);
        looper.processor.settings.setQuantise (LooperSettings::Quantise::bar);

        // 1 bar = 96000 samples: pressed at 10000, taken back at 20000.
        std::vector<std::pair<std::int64_t, juce::MidiMessage>> notes { { 10000, juce::MidiMessage::noteOn (1, 60, 1.0f) } };
        if (hold)
        {
            notes.push_back ({ 20000, juce::MidiMessage::noteOff (1, 60) });
        }
        else
        {
            notes.push_back ({ 10005, juce::MidiMessage::noteOff (1, 60) });
            notes.push_back ({ 20000, juce::MidiMessage::noteOn (1, 60, 1.0f) });
            notes.push_back ({ 20005, juce::MidiMessage::noteOff (1, 60) });
        }
        looper.run (200000, notes);
        EXPECT_TRUE (looper.processor.leftEngine.historyEmpty) << (hold ? "hold" : "toggle");
        EXPECT_EQ (looper.processor.gridStatus.waiting.load(), 0u);
    }
}

// Records bars 1 to 2, then sends notes 64, 65, 66 and 67 mid-bar. The test's messages name these
// UNDO, REDO, MUTE and RESET, and each is expected to act in the block it lands in. Note 61, OVER,
// is expected to wait, raising the waiting count to 2. RESET is expected to clear that wait, so a
// further bar shows no new recording.
TEST (GridTiming, UndoRedoMuteAndResetActAtOnce)
{
    SyncedLooper looper;
    looper.processor.settings.setQuantise (LooperSettings::Quantise::bar);
    // The tap at 5000 waits for the line at 96000. The next tap, at 100000, waits for 192000.
    looper.run (96000, SyncedLooper::tap (5000)); // starts at 96000
    looper.run (96000 * 2 + 1000, SyncedLooper::tap (100000)); // stops at 192000
    ASSERT_FALSE (looper.processor.leftEngine.historyEmpty);

    // Mid-bar, each acts within the block it was pressed in.
    looper.run (1000, SyncedLooper::tap (looper.clock + 10, 64));
    EXPECT_TRUE (looper.processor.leftEngine.historyEmpty) << "UNDO";
    looper.run (1000, SyncedLooper::tap (looper.clock + 10, 65));
    EXPECT_FALSE (looper.processor.leftEngine.historyEmpty) << "REDO";
    looper.run (1000, SyncedLooper::tap (looper.clock + 10, 66));
    EXPECT_TRUE (looper.processor.muteToggled) << "MUTE";
    // RESET also takes back a press that waits.
    looper.run (1000, SyncedLooper::tap (looper.clock + 10, 61));
    EXPECT_EQ (looper.processor.gridStatus.waiting.load(), 2u);
    looper.run (1000, SyncedLooper::tap (looper.clock + 10, 67));
    EXPECT_NE (looper.processor.leftEngine.current().playGain.state, looper::GainState::On) << "RESET fades out";
    EXPECT_EQ (looper.processor.gridStatus.waiting.load(), 0u);
    looper.run (96000);
    EXPECT_FALSE (looper.recording()) << "the waiting OVER would have begun a new loop";
}

// At 8000 Hz and 123.45 bpm a bar is about 15552.85 samples. The loop stops itself after two bars,
// with a length of round (31105.70) = 31106. When following the host, playback is expected to stay
// within a sample of the grid. When free, the 0.30 sample excess per repeat adds up past 20
// samples.
TEST (GridTiming, LoopOfSetBarsStopsItselfAndKeepsToTheBars)
{
    // round (2 bars) = 31106 samples, 0.30 more than 2 bars: without
    // following the host it drifts by 30 samples in 100 repeats.
    const double rate = 8000.0, tempo = 123.45;
    const auto twoBars = 2.0 * samplesPerBar (rate, tempo);

    for (const bool follow : { true, false })
    {
        SyncedLooper looper (rate, tempo);
        looper.processor.settings.setQuantise (LooperSettings::Quantise::bar);
        ASSERT_TRUE (looper.processor.settings.setLoopBars (2));
        looper.processor.settings.setSyncToHost (follow);

        const auto start = std::llround (samplesPerBar (rate, tempo));
        looper.runTo (start + 10, SyncedLooper::tap (5000));
        ASSERT_TRUE (looper.recording());
        looper.runTo (start + std::llround (twoBars) + 10);
        ASSERT_FALSE (looper.recording()) << "stopped by itself";
        EXPECT_EQ (looper.loopLength(), std::llround (twoBars));

        // After 100 repeats: which sample plays the loop's first sample?
        const auto barLine = static_cast<double> (start) + 101.0 * twoBars;
        looper.runTo (static_cast<std::int64_t> (barLine) - 40);
        looper.run (1);
        const auto phase = looper.phase();
        const auto length = looper.loopLength();
        const auto lateBy = static_cast<double> (looper.clock - 1) - barLine - static_cast<double> (phase > length / 2 ? phase - length : phase);
        if (follow)
            EXPECT_LE (std::abs (lateBy), 1.0) << "the loop starts within a sample of the bar line";
        else
            EXPECT_GT (std::abs (lateBy), 20.0) << "the test would see drift";
    }
}

TEST (GridTiming, PressesOnTheLinesAreNeitherCutShortNorRepeated)
{
    // At 130 beats a minute a bar is 88615.38 samples: the loop of one bar
    // is made up a sample at a time at its seam, which falls on the lines
    // where waiting presses act.
    const double rate = 48000.0, tempo = 130.0;
    const auto bar = samplesPerBar (rate, tempo);
    const auto line = [bar] (int n) { return std::llround (n * bar); };

    SyncedLooper looper (rate, tempo);
    looper.processor.settings.setQuantise (LooperSettings::Quantise::bar);
    looper.processor.settings.setLoopBars (1);

    // REC, and a second REC in the recording's last bar: the loop stops itself
    // on the line, and the second press does not start a new recording there.
    looper.runTo (line (2) - 3000, SyncedLooper::tap (20000));
    looper.runTo (line (2) + 2000, SyncedLooper::tap (line (2) - 2000));
    EXPECT_FALSE (looper.recording());
    EXPECT_EQ (looper.loopLength(), std::llround (bar));

    // OVER on and off on every line for a while: each overdub lasts its bar.
    for (int n = 3; n < 12; ++n)
    {
        looper.runTo (line (n) + 1000, SyncedLooper::tap (line (n) - 20000, 61));
        const bool overdubbing = looper.processor.leftEngine.current().overdubGain.state == looper::GainState::On;
        EXPECT_EQ (overdubbing, n % 2 == 1) << "bar " << n;
    }
}

TEST (GridTiming, LocateWhilePlayingBringsTheLoopToTheHostsPhase)
{
    SyncedLooper looper;
    looper.processor.settings.setQuantise (LooperSettings::Quantise::bar);
    looper.processor.settings.setLoopBars (1);
    looper.run (96000 * 3, SyncedLooper::tap (1000)); // records bar 1, plays bar 2
    ASSERT_EQ (looper.loopLength(), 96000);

    // The host jumps to beat 10.5: 2.5 beats into a bar, 60000 samples into the loop.
    looper.head.songStart = 10.5 - looper.head.beatsAt (looper.head.frame) + looper.head.songStart;
    looper.run (1);
    EXPECT_NEAR (static_cast<double> (looper.phase()), 60000.0, 1.0);
    looper.run (24000);
    EXPECT_NEAR (static_cast<double> (looper.phase()), 84000.0, 1.0) << "and plays on from there";

    // TRIG, quantised to the beat, starts the loop on beat 13, in the middle
    // of a bar; the host's phase is kept from there on, not pulled back.
    looper.processor.settings.setQuantise (LooperSettings::Quantise::beat);
    // Converts a beat to an absolute clock from the current clock and beat, at 24000 samples per
    // beat.
    const auto clockAt = [&looper] (double beats) {
        return looper.clock + std::llround ((beats - looper.head.beatsAt (looper.head.frame)) * 24000.0);
    };
    // The tap at beat 12.5 waits for beat 13, and the run ends just after beat 15's sample. The
    // loop is then two beats in (48000), not at the host bar's phase of beat 15, which would be
    // 72000.
    looper.runTo (clockAt (15.0) + 1, SyncedLooper::tap (clockAt (12.5), 63));
    EXPECT_NEAR (static_cast<double> (looper.phase()), 48000.0, 1.0);
}

// With no quantise set, the taps land exactly on bar lines and give a 96000-sample loop. A
// one-beat host jump then only moves the phase on by the one played sample.
TEST (GridTiming, WithTheDefaultSettingsALoopOnTheBeatStaysFree)
{
    SyncedLooper looper;
    looper.run (96000 * 3, { { 96000, juce::MidiMessage::noteOn (1, 60, 1.0f) }, { 96005, juce::MidiMessage::noteOff (1, 60) },
                             { 192000, juce::MidiMessage::noteOn (1, 60, 1.0f) }, { 192005, juce::MidiMessage::noteOff (1, 60) } });
    ASSERT_EQ (looper.loopLength(), 96000) << "a bar, from bar line to bar line";
    const auto before = looper.phase();

    looper.head.songStart += 1.0; // the host jumps a beat ahead
    looper.run (1);
    EXPECT_EQ (looper.phase(), (before + 1) % 96000) << "the loop plays on where it was";
}

TEST (GridTiming, SavedLoopKeepsItsPlaceOnTheGrid)
{
    SyncedLooper looper;
    looper.processor.settings.setQuantise (LooperSettings::Quantise::bar);
    looper.processor.settings.setLoopBars (1);
    looper.run (96000 * 3, SyncedLooper::tap (1000));
    ASSERT_EQ (looper.loopLength(), 96000);
    // The loop was recorded from sample 96000, beat 4, which the test expects as the saved anchor
    // position.
    const auto saved = saveState (looper.processor);

    // Opened again with the host at beat 6: half a bar into the loop.
    SyncedLooper reopened;
    // The host is now at beat 6, two beats past the anchor, so the loop starts 48000 samples in.
    // After 512 samples the last played sample is 511 later.
    reopened.head.songStart = 6.0;
    loadState (reopened.processor, saved);
    reopened.run (512);
    EXPECT_NEAR (static_cast<double> (reopened.phase()), 48000.0 + 511.0, 1.0);

    // A loop saved without a place on the grid reads back without one, and a
    // section whose place is out of range is refused.
    LoopSection section;
    std::string whyNot;
    // Takes a 3-byte little-endian length from bytes 4 to 6 of the saved data. It then skips an
    // 8-byte header, that length and one more byte to reach the loop section.
    const auto document = 8 + (saved[4] | saved[5] << 8 | saved[6] << 16) + 1;
    ASSERT_TRUE (LoopSection::read (saved.data() + document, saved.size() - document, section, whyNot)) << whyNot;
    EXPECT_TRUE (section.gridAnchor.anchored);
    EXPECT_DOUBLE_EQ (section.gridAnchor.position, 4.0);

    // An anchor with a tempo of 0, 1000 or NaN is expected to make read fail.
    for (const double tempo : { 0.0, 1000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        auto hostile = section;
        hostile.gridAnchor.tempo = tempo;
        const auto bytes = hostile.write();
        LoopSection back;
        EXPECT_FALSE (LoopSection::read (bytes.data(), bytes.size(), back, whyNot)) << tempo;
    }
    auto free = section;
    // Restoring the default anchor writes a section that reads back unanchored.
    free.gridAnchor = {};
    const auto bytes = free.write();
    LoopSection back;
    ASSERT_TRUE (LoopSection::read (bytes.data(), bytes.size(), back, whyNot));
    EXPECT_FALSE (back.gridAnchor.anchored);
}

// Each case gives a transport the processor is expected to treat as having no grid. The tap at 700
// acts by sample 1000 without waiting, one bar of loop length never stops the recording within
// 300000 samples, and gridStatus.present stays false.
TEST (GridTiming, HostileTransportsCountAsNoGrid)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* what;
        double tempo;
        bool hasTempo;
        int numerator, denominator;
        std::optional<double> position;
        bool playing;
    } cases[] = {
        { "tempo 0", 0.0, true, 4, 4, {}, true },
        { "negative tempo", -120.0, true, 4, 4, {}, true },
        { "tempo NaN", nan, true, 4, 4, {}, true },
        { "tempo above 999", 1000.0, true, 4, 4, {}, true },
        { "infinite tempo", inf, true, 4, 4, {}, true },
        { "tempo far below a beat a minute", 1.0e-12, true, 4, 4, {}, true },
        { "no tempo", 120.0, false, 4, 4, {}, true },
        { "numerator 0", 120.0, true, 0, 4, {}, true },
        { "denominator 0", 120.0, true, 4, 0, {}, true },
        { "position NaN", 120.0, true, 4, 4, nan, true },
        { "position infinite", 120.0, true, 4, 4, -inf, true },
        { "position far away", 120.0, true, 4, 4, 1.0e300, true },
        { "stopped", 120.0, true, 4, 4, {}, false },
    };

    for (const auto& c : cases)
    {
        SyncedLooper looper;
        looper.processor.settings.setQuantise (LooperSettings::Quantise::bar);
        looper.processor.settings.setLoopBars (1);
        looper.head.tempo = c.tempo;
        looper.head.hasTempo = c.hasTempo;
        looper.head.numerator = c.numerator;
        looper.head.denominator = c.denominator;
        looper.head.overridePosition = c.position;
        looper.head.playing = c.playing;

        looper.runTo (1000, SyncedLooper::tap (1000 - 300));
        EXPECT_TRUE (looper.recording()) << c.what << ": acts at once";
        looper.run (300000);
        EXPECT_TRUE (looper.recording()) << c.what << ": no bars to stop it";
        EXPECT_FALSE (looper.processor.gridStatus.present.load()) << c.what;
    }
}

TEST (GridTiming, TempoChangeKeepsTheLoopsLengthAndSaysSo)
{
    SyncedLooper looper;
    looper.processor.settings.setQuantise (LooperSettings::Quantise::bar);
    looper.processor.settings.setLoopBars (1);
    looper.run (96000 * 3, SyncedLooper::tap (1000));
    EXPECT_FALSE (looper.processor.gridStatus.tempoChanged.load());

    // Moves songStart to the current beat and resets frame, so the position carries on smoothly
    // before the tempo drops to 100. The loop keeps its 96000 samples and tempoChanged is set.
    looper.head.songStart = looper.head.beatsAt (looper.head.frame);
    looper.head.frame = 0;
    looper.head.tempo = 100.0;
    looper.run (5000);
    EXPECT_TRUE (looper.processor.gridStatus.tempoChanged.load());
    EXPECT_EQ (looper.loopLength(), 96000);
}

//==============================================================================
TEST (LooperSettings, AreSavedAndLoadedAndAFreshStateIsUnchanged)
{
    // A processor left untouched saves an empty settings element.
    LooperAudioProcessor fresh;
    const auto freshText = textOf (saveState (fresh));
    EXPECT_NE (freshText.find ("<settings/>"), std::string::npos) << freshText;

    LooperAudioProcessor processor;
    auto& settings = processor.settings;
    settings.setQuantise (LooperSettings::Quantise::beat);
    // The test expects 4 bars to be accepted and 3 refused, MIDI channel 17 refused, and note 128
    // refused, as well as a note already used by another action.
    EXPECT_TRUE (settings.setLoopBars (4));
    EXPECT_FALSE (settings.setLoopBars (3));
    settings.setSyncToHost (false);
    EXPECT_TRUE (settings.setMidiChannel (3));
    EXPECT_FALSE (settings.setMidiChannel (17));
    EXPECT_TRUE (settings.setNote (LooperSettings::record, 48));
    EXPECT_FALSE (settings.setNote (LooperSettings::overdub, 48)) << "two actions may not share a note";
    EXPECT_FALSE (settings.setNote (LooperSettings::overdub, 128));

    LooperAudioProcessor copy;
    loadState (copy, saveState (processor));
    EXPECT_EQ (copy.settings.quantise(), LooperSettings::Quantise::beat);
    EXPECT_EQ (copy.settings.loopBars(), 4);
    EXPECT_FALSE (copy.settings.syncToHost());
    EXPECT_EQ (copy.settings.midiChannel(), 3);
    EXPECT_EQ (copy.settings.noteOf (LooperSettings::record), 48);
    EXPECT_EQ (copy.settings.recordMidiNote.get(), 48);

    // Back to the defaults: no property is left.
    copy.settings.setQuantise (LooperSettings::Quantise::off);
    // Setting every value back to its default must make the saved state equal the untouched one,
    // so defaults leave no properties behind.
    copy.settings.setLoopBars (0);
    copy.settings.setSyncToHost (true);
    copy.settings.setMidiChannel (0);
    copy.settings.resetNotes();
    EXPECT_EQ (saveState (copy), saveState (fresh));

    // A document without settings gives the defaults, and a setting made
    // afterwards is saved.
    LooperAudioProcessor bare;
    loadState (bare, stateFromText (R"(<parameters><settings loopBars="2"/></parameters>)"));
    EXPECT_EQ (bare.settings.loopBars(), 2);
    // Loading a document without settings resets loopBars from 2 back to its default of 0.
    loadState (bare, stateFromText ("<parameters/>"));
    EXPECT_EQ (bare.settings.loopBars(), 0);
    bare.settings.setQuantise (LooperSettings::Quantise::bar);
    EXPECT_NE (textOf (saveState (bare)).find (R"(<settings quantise="bar"/>)"), std::string::npos);
}

TEST (LooperSettings, LoadedValuesThatCannotBeUsedReadAsTheirDefaults)
{
    LooperAudioProcessor processor;
    // Every value here is one the processor cannot use except recordMidiNote 61. Each falls back
    // to its default. Overdub's default, 61, clashes with record's 61 and becomes -1, and mute's
    // -4 becomes 66.
    loadState (processor, stateFromText (R"(<parameters><settings quantise="sometimes" loopBars="3" syncToHost="x" midiChannel="40")"
                                         R"( recordMidiNote="61" overdubMidiNote="200" muteMidiNote="-4"/></parameters>)"));
    const auto& settings = processor.settings;
    EXPECT_EQ (settings.quantise(), LooperSettings::Quantise::off);
    EXPECT_EQ (settings.loopBars(), 0);
    EXPECT_TRUE (settings.syncToHost());
    EXPECT_EQ (settings.midiChannel(), 0);
    EXPECT_EQ (settings.noteOf (LooperSettings::record), 61);
    EXPECT_EQ (settings.noteOf (LooperSettings::overdub), -1) << "its default, 61, is REC's: no note";
    EXPECT_EQ (settings.noteOf (LooperSettings::mute), 66);
}

TEST (LooperSettings, NotesAsSetLearnedAndFilteredByChannelPressTheirActions)
{
    SyncedLooper looper;
    // A stopped transport gives no grid, so presses act at once.
    looper.head.playing = false;
    auto& settings = looper.processor.settings;

    settings.learnNote (LooperSettings::record);
    // While learning, note 50 on channel 5 only arms the learned note. applyLearnedNote then gives
    // it to REC.
    looper.run (100, SyncedLooper::tap (10, 50, 5));
    EXPECT_TRUE (looper.processor.leftEngine.historyEmpty) << "the learned note does nothing yet";
    EXPECT_TRUE (settings.applyLearnedNote());
    EXPECT_EQ (settings.noteOf (LooperSettings::record), 50);

    settings.learnNote (LooperSettings::overdub);
    // Note 50 now belongs to REC, so it starts a recording. Learning it for overdub fails, and
    // overdub keeps 61.
    looper.run (100, SyncedLooper::tap (looper.clock + 10, 50));
    EXPECT_FALSE (settings.applyLearnedNote()) << "REC has it";
    EXPECT_EQ (settings.noteOf (LooperSettings::overdub), 61);
    EXPECT_TRUE (looper.recording()) << "the learned note pressed REC";

    // With channel 2 set, channel 1 is ignored, note 60 no longer maps to REC, and note 50 on
    // channel 2 stops the recording.
    settings.setMidiChannel (2);
    looper.run (100, SyncedLooper::tap (looper.clock + 10, 50, 1));
    EXPECT_TRUE (looper.recording()) << "channel 1 is filtered out";
    looper.run (100, SyncedLooper::tap (looper.clock + 10, 60, 2));
    EXPECT_TRUE (looper.recording()) << "60 is no longer REC's";
    looper.run (100, SyncedLooper::tap (looper.clock + 10, 50, 2));
    EXPECT_FALSE (looper.recording());
}

TEST (LooperSettings, MuteNoteTurnsMuteOverLikeTheButton)
{
    SyncedLooper looper;
    looper.head.playing = false;
    // Taps at 10 and 1010 make a 1000-sample loop with the transport stopped.
    looper.run (1000, SyncedLooper::tap (10));
    looper.run (1000, SyncedLooper::tap (looper.clock + 10)); // a loop of 1000 samples plays

    // Runs 2000 samples and measures only the block left in the buffer, the final 464 samples, on
    // channel 0.
    const auto loudness = [&looper] {
        looper.run (2000);
        return looper.buffer.getMagnitude (0, 0, looper.buffer.getNumSamples());
    };
    setParameter (looper.processor, "mixMode", 2.0f); // the loop alone
    EXPECT_GT (loudness(), 0.1f);
    // Note 66 is expected to silence the loop, and a second press to bring it back.
    looper.run (100, SyncedLooper::tap (looper.clock + 10, 66));
    EXPECT_EQ (loudness(), 0.0f);
    looper.run (100, SyncedLooper::tap (looper.clock + 10, 66));
    EXPECT_GT (loudness(), 0.1f);
}
