/*
 * Drives LooperAudioProcessor one block at a time in this process and checks how it turns
 * parameter levels and MIDI notes into presses and releases. It also checks what the dry signal,
 * the loop, the meters and the engines do as a result. The Looper helper prepares a processor at
 * 48 kHz with 480-frame blocks, fills its buffer with one input on every channel, adds note events
 * at their frames and processes in place. Tests then read the returned buffer or the left engine's
 * current operation. Parameters set between blocks are seen by the next block processed.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace processor_testing;

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 480; // 10 ms
// Frames at the start of a played block that the playback check leaves out.
constexpr int kFadeSamples = 120;

// A MIDI note for Looper::block, with sample as the frame within the block; with on false a
// note-off is sent and velocity is unused, and a note-on with velocity 0 acts as a release.
struct NoteEvent
{
    int sample;
    int note;
    bool on;
    int velocity = 100;
};

/** A prepared processor and the blocks run through it. */
class Looper
{
public:
    // A count of 1 switches both buses to mono before prepareToPlay; any other count keeps the
    // default layout and only sizes the buffer.
    explicit Looper (int channels = 2)
    {
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            processor.setBusesLayout (mono);
        }
        processor.prepareToPlay (kSampleRate, kBlockSize);
        buffer.setSize (channels, kBlockSize);
    }

    /** Runs one block whose input on every channel is input (i); returns the block. */
    const juce::AudioBuffer<float>& block (const std::function<float (int)>& input, std::vector<NoteEvent> notes = {})
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < kBlockSize; ++i)
                buffer.setSample (c, i, input (i));

        juce::MidiBuffer midi;
        for (const auto& n : notes)
            midi.addEvent (n.on ? juce::MidiMessage::noteOn (1, n.note, static_cast<juce::uint8> (n.velocity))
                                : juce::MidiMessage::noteOff (1, n.note),
                           n.sample);

        // Processing is in place, so the returned reference is the member buffer and the next call
        // overwrites it; a caller that needs a block afterwards must copy it.
        processor.processBlock (buffer, midi);
        return buffer;
    }

    const juce::AudioBuffer<float>& silentBlock (std::vector<NoteEvent> notes = {})
    {
        return block ([] (int) { return 0.0f; }, std::move (notes));
    }

    const juce::AudioBuffer<float>& constantBlock (float value)
    {
        return block ([value] (int) { return value; });
    }

    /** One block with the parameter at value, then back to 0 for the next. */
    void press (const char* id, float input = 0.0f)
    {
        // The release reaches the processor only in the following block, so each press spans one
        // whole block with the parameter at 1.
        setParameter (processor, id, 1.0f);
        constantBlock (input);
        setParameter (processor, id, 0.0f);
    }

    bool recording() const
    {
        // Only the left engine is looked at: recording means its current operation is a Record
        // whose write gain is fully on.
        const auto& cur = processor.leftEngine.current();
        return cur.kind == looper::OperationKind::Record && cur.writeGain.state == looper::GainState::On;
    }

    LooperAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
};
} // namespace

TEST (EdgeDetection, TurnsLevelsIntoPressesAndReleases)
{
    const struct
    {
        EdgeState state;
        float v;
        EdgeState next;
        std::int32_t event;
    } cases[] = {
        { EdgeState::Up, 1.0f, EdgeState::Down, 1 },
        { EdgeState::Up, 2.0f, EdgeState::Down, 1 },
        { EdgeState::Up, 0.0f, EdgeState::Up, 0 },
        { EdgeState::Up, 0.99f, EdgeState::Up, 0 },
        { EdgeState::Down, 1.0f, EdgeState::Down, 0 },
        { EdgeState::Down, 0.0f, EdgeState::Up, -1 },
        { EdgeState::Down, 0.01f, EdgeState::Down, 0 },
        { EdgeState::Unknown, 1.0f, EdgeState::Down, 0 },
        { EdgeState::Unknown, 0.0f, EdgeState::Up, 0 },
        { EdgeState::Unknown, 0.5f, EdgeState::Unknown, 0 },
        { EdgeState::Up, std::nanf (""), EdgeState::Up, 0 },
    };

    // From Up a level of 1 or more presses, and from Down a level of 0 releases; levels in between
    // keep the state. Unknown settles to Up or Down without an event, and NaN changes nothing. For
    // example, Up with 0.99 stays Up with event 0.
    for (const auto& c : cases)
    {
        auto state = c.state;
        EXPECT_EQ (detectEdge (state, c.v), c.event) << static_cast<int> (c.state) << " with " << c.v;
        EXPECT_EQ (state, c.next);
    }
}

TEST (BlockProcessing, NoteAndParameterTogetherPressOnceAndReleaseWhenBothAreOff)
{
    Looper looper;
    setParameter (looper.processor, "triggerMode", 1.0f); // hold
    looper.silentBlock();

    setParameter (looper.processor, "record", 1.0f);
    // Both sources go on at the block's start; in hold mode the action lasts until both are off,
    // and the unchanged start frame shows the second source made no new press.
    looper.silentBlock ({ { 0, 60, true } });
    EXPECT_TRUE (looper.recording());
    const auto start = looper.processor.leftEngine.current().start;

    setParameter (looper.processor, "record", 0.0f);
    looper.silentBlock();
    EXPECT_TRUE (looper.recording()) << "the note still holds the action";
    EXPECT_EQ (looper.processor.leftEngine.current().start, start) << "no second press";

    looper.silentBlock ({ { 100, 60, false } });
    EXPECT_FALSE (looper.recording());
}

TEST (BlockProcessing, ParameterRampPressesAtOneAndReleasesAtZero)
{
    Looper looper;
    // In hold mode recording follows the detected level: it starts only when record reaches 1 and
    // carries on through 0.5 and 0.01 until the level falls to 0.
    setParameter (looper.processor, "triggerMode", 1.0f);
    looper.silentBlock();

    const struct
    {
        float value;
        bool recording;
    } steps[] = { { 0.5f, false }, { 0.99f, false }, { 1.0f, true }, { 0.5f, true }, { 0.01f, true }, { 0.0f, false } };

    for (const auto& s : steps)
    {
        setParameter (looper.processor, "record", s.value);
        looper.silentBlock();
        EXPECT_EQ (looper.recording(), s.recording) << "record at " << s.value;
    }
}

TEST (BlockProcessing, OnlyAnActionAlreadyOnWhenProcessingBeginsIsNoPress)
{
    {
        // Set before the first block, as a host's first event would: a press.
        Looper looper;
        setParameter (looper.processor, "record", 1.0f);
        looper.silentBlock();
        EXPECT_TRUE (looper.recording());
    }
    {
        // On before processing begins (restored with the state): no press.
        LooperAudioProcessor processor;
        setParameter (processor, "record", 1.0f);
        processor.prepareToPlay (kSampleRate, kBlockSize);
        juce::AudioBuffer<float> buffer (2, kBlockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        EXPECT_TRUE (processor.leftEngine.historyEmpty);

        // Going to 0 and back to 1 over two blocks gives a release and then a press, so recording
        // starts after all.
        setParameter (processor, "record", 0.0f);
        processor.processBlock (buffer, midi);
        setParameter (processor, "record", 1.0f);
        processor.processBlock (buffer, midi);
        const auto& cur = processor.leftEngine.current();
        EXPECT_TRUE (cur.kind == looper::OperationKind::Record && cur.writeGain.state == looper::GainState::On);
    }
}

TEST (BlockProcessing, NotesActAtTheirOwnSample)
{
    Looper looper;
    looper.silentBlock();
    // In the default trigger mode, the note-on at frame 10 starts recording and the note-off at 20
    // does not stop it, so 480 - 10 = 470 frames are recorded by the block's end.
    looper.silentBlock ({ { 10, 60, true }, { 20, 60, false } });
    EXPECT_TRUE (looper.recording()) << "a note-on and note-off inside one block are a press and a release";
    EXPECT_EQ (looper.processor.leftEngine.current().end - looper.processor.leftEngine.current().start + 1, kBlockSize - 10);

    // The note-on at 100 is a second press and closes the loop at 470 + 100 = 570 frames; the
    // velocity-0 note-on at 110 counts only as a release.
    looper.silentBlock ({ { 100, 60, true }, { 110, 60, true, 0 } }); // velocity 0 is a note-off
    EXPECT_FALSE (looper.recording());
    const auto& loop = looper.processor.leftEngine.current();
    EXPECT_EQ (loop.end - loop.start + 1, kBlockSize - 10 + 100) << "the loop runs from press to press";

    // One note ending as the next begins, on the same sample: still a press.
    looper.silentBlock ({ { 200, 60, true } });
    EXPECT_TRUE (looper.recording());
    // The off and on at frame 300 make a release and then a press, which stops the recording begun
    // at 200; the off at 400 adds nothing.
    looper.silentBlock ({ { 300, 60, false }, { 300, 60, true }, { 400, 60, false } });
    EXPECT_FALSE (looper.recording()) << "the second note pressed REC again";
    looper.silentBlock ({ { 0, 60, true }, { kBlockSize - 1, 60, false }, { kBlockSize - 1, 60, true } });
    looper.silentBlock ({ { 10, 60, false } });
    EXPECT_FALSE (looper.recording()) << "a press at a block's last sample carries into the next block";

    looper.silentBlock ({ { 10, 68, true }, { 10, 59, true } }); // no action's notes
    EXPECT_FALSE (looper.recording());
}

TEST (BlockProcessing, RecordStopAndPlaybackIsHeard)
{
    Looper looper;
    looper.silentBlock();

    const auto tone = [] (int i) { return 0.5f * std::sin (0.05f * static_cast<float> (i)); };
    // The press block's input is zero and the next block carries the tone, so the loop closed by
    // the second press holds two blocks: zeros, then the tone.
    looper.press ("record");
    auto recorded = looper.block (tone);
    EXPECT_EQ (recorded.getSample (0, 100), tone (100)) << "the dry input is heard while recording";
    looper.press ("record");

    // Three loop cycles later, with silence going in, the loop plays the tone.
    for (int b = 0; b < 6; ++b)
        looper.silentBlock();
    // With a two-block loop, every second block replays the tone block's positions, and this
    // seventh block after the closing one is such a block.
    const auto& played = looper.silentBlock();
    for (int i = kFadeSamples + 1; i < kBlockSize; ++i)
    {
        ASSERT_FLOAT_EQ (played.getSample (0, i), tone (i)) << i;
        ASSERT_FLOAT_EQ (played.getSample (1, i), tone (i)) << i;
    }
}

TEST (BlockProcessing, MixModesSetTheDryGain)
{
    const struct
    {
        float mixMode;
        float dryBeforeRecording;
        float dryInRecordingBlock;
        float dryWhileRecording;
    } cases[] = {
        { 0.0f, 1.0f, 1.0f, 1.0f }, // Mix: always heard
        { 1.0f, 0.0f, 1.0f, 1.0f }, // Insert: heard from the sample after recording starts
        { 2.0f, 0.0f, 0.0f, 0.0f }, // Gate: never heard
    };

    for (const auto& c : cases)
    {
        Looper looper;
        setParameter (looper.processor, "mixMode", c.mixMode);
        // Before any recording only the dry path sounds, so the output is the 0.5 input times the
        // mode's dry gain.
        EXPECT_EQ (looper.constantBlock (0.5f).getSample (0, 10), 0.5f * c.dryBeforeRecording);

        setParameter (looper.processor, "record", 1.0f);
        // Channel 1 is read here so that the right side is checked too; frame 10 already lies
        // after recording began in this block.
        EXPECT_EQ (looper.constantBlock (0.5f).getSample (1, 10), 0.5f * c.dryInRecordingBlock);
        setParameter (looper.processor, "record", 0.0f);
        EXPECT_EQ (looper.constantBlock (0.5f).getSample (0, 10), 0.5f * c.dryWhileRecording) << "mix mode " << c.mixMode;
    }
}

TEST (BlockProcessing, MuteAndLevelScaleOnlyTheLoop)
{
    Looper looper;
    looper.silentBlock();
    // The loop is recorded from a constant 0.5, so at frame 300, away from the seam, it plays back
    // 0.5.
    looper.press ("record", 0.5f);
    looper.constantBlock (0.5f);
    looper.press ("record", 0.5f);
    looper.silentBlock();

    const struct
    {
        float mute;
        float level;
        float expected;
    } cases[] = { { 0.0f, 1.0f, 0.5f }, { 1.0f, 1.0f, 0.0f }, { 0.5f, 1.0f, 0.25f }, { 0.0f, 0.5f, 0.25f }, { 0.5f, 0.5f, 0.125f } };

    for (const auto& c : cases)
    {
        setParameter (looper.processor, "mute", c.mute);
        setParameter (looper.processor, "level", c.level);
        const auto& out = looper.constantBlock (0.25f);
        // The output is the 0.25 dry input plus the loop's 0.5 scaled by level and by one minus
        // mute; for example, mute 0.5 with level 0.5 gives 0.25 + 0.5 × 0.5 × 0.5 = 0.375.
        EXPECT_FLOAT_EQ (out.getSample (0, 300), 0.25f + c.expected) << "mute " << c.mute << ", level " << c.level;
    }
}

TEST (BlockProcessing, MonoLayoutRunsOnlyTheLeftEngine)
{
    Looper looper (1);
    looper.silentBlock();
    looper.press ("record", 0.5f);
    looper.constantBlock (0.5f);
    EXPECT_TRUE (looper.recording());
    // The right engine keeps no history, and its first operation slot still has kind None.
    EXPECT_TRUE (looper.processor.rightEngine.historyEmpty);
    EXPECT_EQ (looper.processor.rightEngine.operations[0].kind, looper::OperationKind::None);
}

TEST (BlockProcessing, MetersShowActionsAndDecay)
{
    Looper looper;
    auto& meters = looper.processor.pulseMeters;
    looper.silentBlock();
    // Each meter is read once first, so the readings below come only from the blocks that follow.
    for (auto& meter : meters)
        meter.takeLevel();

    looper.press ("record", 0.5f);
    EXPECT_EQ (meters[LooperAudioProcessor::recordMeter].takeLevel(), 1.0f);
    EXPECT_EQ (meters[LooperAudioProcessor::loopStartMeter].takeLevel(), 1.0f) << "a recording begins at its loop start";
    looper.constantBlock (0.5f);
    EXPECT_LT (meters[LooperAudioProcessor::loopStartMeter].takeLevel(), 1.0f) << "and does not pass it again while it records";
    looper.press ("record", 0.5f);
    EXPECT_EQ (meters[LooperAudioProcessor::loopStartMeter].takeLevel(), 1.0f) << "the loop passes its start";

    // Mute is left on while RESET is pressed, so its meter reads full alongside reset's; undo was
    // never pressed and reads 0.
    setParameter (looper.processor, "mute", 1.0f);
    looper.press ("reset");
    EXPECT_EQ (meters[LooperAudioProcessor::resetMeter].takeLevel(), 1.0f);
    EXPECT_EQ (meters[LooperAudioProcessor::muteMeter].takeLevel(), 1.0f);
    EXPECT_EQ (meters[LooperAudioProcessor::undoMeter].takeLevel(), 0.0f);

    // The reset flash decays to about 0.2 % over 250 ms.
    for (int b = 0; b < 24; ++b)
        looper.silentBlock();
    // The flash was read at full in the press block, and 24 more blocks of 10 ms make 250 ms with
    // it; the level must fall between 0.1 % and 0.4 %.
    const float tail = meters[LooperAudioProcessor::resetMeter].takeLevel();
    EXPECT_GT (tail, 0.001f);
    EXPECT_LT (tail, 0.004f);
}

TEST (BlockProcessing, UnpreparedProcessorPassesAudioThrough)
{
    // No prepareToPlay: although the record parameter and a note-on are both given, the buffer
    // comes back unchanged and no operation is recorded.
    LooperAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.25f);
    buffer.clear (1, 0, 64);
    setParameter (processor, "record", 1.0f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 63), 0.25f);
    EXPECT_EQ (buffer.getSample (1, 63), 0.0f);
    EXPECT_TRUE (processor.leftEngine.historyEmpty);
}

TEST (BlockProcessing, BufferWithoutChannelsIsLeftAlone)
{
    Looper looper;
    juce::AudioBuffer<float> empty (0, 64);
    juce::MidiBuffer midi;
    // A buffer with 64 frames but no channels goes through processBlock, and the ordinary block
    // after it must still run with the history left empty.
    looper.processor.processBlock (empty, midi);
    looper.silentBlock();
    EXPECT_TRUE (looper.processor.leftEngine.historyEmpty);
}

TEST (BlockProcessing, ParametersThatAreNotNumbersDoNotPoisonTheLoop)
{
    Looper looper;
    looper.silentBlock();
    looper.press ("record", 0.5f);
    looper.constantBlock (0.5f);
    looper.press ("record", 0.5f);

    for (const char* id : { "feedback", "level", "mute" })
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (looper.processor.apvts.getParameter (id));
        // setValue is called through the base class pointer to store NaN directly, and get
        // confirms that the parameter really holds NaN.
        static_cast<juce::AudioProcessorParameter*> (parameter)->setValue (std::nanf (""));
        ASSERT_TRUE (std::isnan (parameter->get())) << id;
    }
    // Five blocks of overdub with NaN feedback, level and mute must keep every output sample
    // finite.
    looper.press ("overdub", 0.5f);
    for (int b = 0; b < 5; ++b)
    {
        const auto& out = looper.constantBlock (0.5f);
        for (int i = 0; i < kBlockSize; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (0, i)));
    }
    // The first 4000 samples of loop memory, more than the two-block loop spans, must hold no NaN
    // or infinity.
    for (std::size_t i = 0; i < 4000; ++i)
        ASSERT_TRUE (std::isfinite (looper.processor.leftEngine.loopMemory[i]));
}
