/*
 * Tests the looper's loop display at two levels. First, LoopWaveform and LoopDisplay are fed
 * hand-built LoopView frames and synthetic PeakOverview pairs in which every bucket has a known
 * peak. These cases check which memory each column reads, the span of a take's window and the
 * texts built for each state, and they confirm that cached text drawing matches text laid out
 * anew. Second, against a processor driven by AudioDriver, pixel helpers classify lane columns as
 * tall, flat or holding the play marker. These checks cover the drawn waveform, the marker's sweep
 * and the effects of overdub, undo, redo and reset. RecordedSession builds the shared loop of half
 * square wave, half silence.
 */
#include "EditorTestHelpers.h"
#include "Engine.h"
#include "Palette.h"

#include <cmath>
#include <memory>

using namespace editor_testing;

namespace
{
using State = LoopView::State;

// A quarter second at 48 kHz, so a loop of kLoop samples lasts half a second.
constexpr int kHalfLoop = 12000;
constexpr int kLoop = 2 * kHalfLoop;

/** The peak a test gives a bucket: different from its neighbours', not monotonic. */
float bucketPeak (std::size_t bucket)
{
    // Peaks run from 1/256 to 251/256 and are never 0, so any column that reads a bucket is
    // nonzero; bucket 10 gives (370 % 251 + 1) / 256 = 120/256.
    return static_cast<float> ((bucket * 37) % 251 + 1) / 256.0f;
}

/** Both engines' overviews with every bucket at bucketPeak, the right channel's halved. */
struct Overviews
{
    Overviews()
    {
        for (std::size_t b = 0; b < looper::PeakOverview::kBucketCount; ++b)
        {
            // One value written at each bucket's first sample position sets that bucket's peak.
            left->write (0, b * looper::PeakOverview::kBucketSamples, bucketPeak (b));
            right->write (0, b * looper::PeakOverview::kBucketSamples, bucketPeak (b) / 2.0f);
        }
    }

    std::unique_ptr<looper::PeakOverview> left = std::make_unique<looper::PeakOverview>();
    std::unique_ptr<looper::PeakOverview> right = std::make_unique<looper::PeakOverview>();
};

/** The display's waveform lane in the editor's pixels (at the editor's design size). */
juce::Rectangle<int> laneOf (LoopDisplay& display)
{
    // laneBounds is in the display's coordinates; adding the display's position gives editor
    // pixels, which match the snapshot only at the 480 design size.
    return display.laneBounds + display.getPosition();
}

/** Whether the waveform reaches most of the way up and down at a lane column. */
bool tallAt (const juce::Image& image, juce::Rectangle<int> lane, int column)
{
    // reach is two fifths of the lane's height on each side of the centre, and a tall column must
    // be drawn at both points.
    const int reach = lane.getHeight() * 2 / 5;
    const int x = lane.getX() + column;
    return pixelIs (image, x, lane.getCentreY() - reach, Palette::gray19) && pixelIs (image, x, lane.getCentreY() + reach, Palette::gray19);
}

/** Whether the lane shows nothing at a column but its centre line. */
bool flatAt (const juce::Image& image, juce::Rectangle<int> lane, int column)
{
    const int x = lane.getX() + column;
    // Three rows at the top and bottom, and the centre line, which is drawn even in silence, are
    // not checked.
    for (int y = lane.getY() + 3; y < lane.getBottom() - 3; ++y)
        if (y != lane.getCentreY() && ! pixelIs (image, x, y, Palette::gray3))
            return false;
    return true;
}

/** The play position marker's left edge in lane columns, or -1 without one. */
int markerColumn (const juce::Image& image, juce::Rectangle<int> lane)
{
    // The marker is the first column, starting 2 in, whose top row is at least as bright in green
    // as gray27.
    for (int x = lane.getX() + 2; x < lane.getRight(); ++x)
        if (image.getPixelAt (x, lane.getY() + 1).getGreen() >= Palette::gray27.getGreen())
            return x - lane.getX();
    return -1;
}

/** An editor on a processor at 48 kHz that has recorded half a loop of
    square wave, then half of silence: 24000 samples, playing from its start.
*/
struct RecordedSession
{
    RecordedSession()
    {
        // 12000 samples of square wave, then 12000 of silence, make a 24000-sample loop; the block
        // after the second press lets the press take effect.
        audio.press ("record");
        audio.run (kHalfLoop, squareWave);
        audio.run (kHalfLoop);
        audio.press ("record");
        audio.run (AudioDriver::kBlockSize);
        session.editor->refresh();
    }

    LoopDisplay& display() { return session.editor->mainPanel.loopDisplay; }
    juce::Image image() { return snapshot (*session.editor); }

    /** Whether the columns over the first half are tall and those over the second flat, or the other way round. */
    ::testing::AssertionResult halves (bool tallFirst, bool tallSecond)
    {
        const auto picture = image();
        const auto lane = laneOf (display());
        const int half = lane.getWidth() / 2;
        // The marker column is found first so that the check below can step around it.
        const int marker = markerColumn (picture, lane);

        // Clear of the loop's ends and middle, where recording fades, and of the position marker.
        for (int column = 4; column < lane.getWidth() - 4; ++column)
        {
            if (std::abs (column - half) < 4 || std::abs (column - marker) < 3)
                continue;
            const bool tall = column < half ? tallFirst : tallSecond;
            if (tall ? ! tallAt (picture, lane, column) : ! flatAt (picture, lane, column))
                return ::testing::AssertionFailure() << "column " << column << " is not " << (tall ? "tall" : "flat");
        }
        return ::testing::AssertionSuccess();
    }

    EditorSession session;
    AudioDriver audio { session.processor };
};
} // namespace

TEST (LoopWaveform, ColumnsFollowTheLoopThroughTheMemory)
{
    constexpr auto kBucket = static_cast<std::int64_t> (looper::PeakOverview::kBucketSamples);
    constexpr auto kBuckets = static_cast<std::int64_t> (looper::PeakOverview::kBucketCount);
    // A loop of eight buckets, placed from bucket 10 of loop memory.
    constexpr std::int64_t kLength = 8 * kBucket;

    LoopView::Frame plain;
    plain.state = State::playing;
    plain.length = kLength;
    plain.written = kLength;
    plain.regionStart = 10 * kBucket;

    auto turned = plain;
    // Starting two buckets in, the first column shows bucket 12, and the last two columns wrap to
    // 10 and 11.
    turned.loopStartOffset = 2 * kBucket;

    auto wrapping = plain;
    // Placed three buckets before the memory's end, the fourth column wraps to bucket 0.
    wrapping.regionStart = static_cast<std::int64_t> (looper::Engine::kLoopMemorySamples) - 3 * kBucket;

    auto copying = plain;
    copying.state = State::overdubbing;
    // Four buckets have been copied so far. Later columns read the source at sourceStart +
    // (sourceOffset + column) % sourceLength, so column 4 reads 100 + 5 = 105 and column 7 reads
    // 100 + 0.
    copying.written = 4 * kBucket;
    copying.sourceStart = 100 * kBucket;
    copying.sourceOffset = kBucket;
    copying.sourceLength = kLength;

    const struct
    {
        const char* name;
        LoopView::Frame frame;
        int columns;
        std::vector<std::vector<std::int64_t>> buckets; ///< read by each column
    } cases[] = {
        { "a column a bucket", plain, 8, { { 10 }, { 11 }, { 12 }, { 13 }, { 14 }, { 15 }, { 16 }, { 17 } } },
        { "from the loop's start as heard", turned, 8, { { 12 }, { 13 }, { 14 }, { 15 }, { 16 }, { 17 }, { 10 }, { 11 } } },
        { "over the memory's end", wrapping, 8, { { kBuckets - 3 }, { kBuckets - 2 }, { kBuckets - 1 }, { 0 }, { 1 }, { 2 }, { 3 }, { 4 } } },
        { "the source where an overdub has not copied yet", copying, 8, { { 10 }, { 11 }, { 12 }, { 13 }, { 105 }, { 106 }, { 107 }, { 100 } } },
        { "the loudest of the buckets a column covers", plain, 3, { { 10, 11, 12 }, { 13, 14, 15 }, { 15, 16, 17 } } },
    };

    // In the last case, three columns over eight buckets each take the loudest bucket they cover,
    // and bucket 15 is read by two columns.
    const Overviews overviews;
    for (const auto& c : cases)
    {
        LoopWaveform waveform;
        waveform.setNumColumns (c.columns);
        waveform.update (c.frame, *overviews.left, *overviews.right);
        ASSERT_EQ (waveform.columns.size(), c.buckets.size()) << c.name;

        for (std::size_t i = 0; i < c.buckets.size(); ++i)
        {
            float expected = 0.0f;
            for (const auto bucket : c.buckets[i])
                expected = std::max (expected, bucketPeak (static_cast<std::size_t> (bucket)));
            EXPECT_EQ (waveform.columns[i].left, expected) << c.name << ", column " << i;
            // The right overview holds half of each left peak, so each right column is exactly
            // half of its left.
            EXPECT_EQ (waveform.columns[i].right, expected / 2.0f) << c.name << ", column " << i;
        }
    }
}

TEST (LoopWaveform, ATakeGrowsAcrossAWindowThatDoublesAndAnEmptyLoopIsSilent)
{
    const struct
    {
        State state;
        std::int64_t length;
        std::int64_t span;
    } cases[] = {
        { State::empty, 0, 0 },
        { State::empty, 1000, 0 },
        { State::playing, 1000, 1000 },
        { State::muted, 500000, 500000 },
        { State::recording, 1, 192000 },
        { State::recording, 96000, 192000 },
        { State::recording, 192001, 384000 },
    };
    // Empty spans 0 whatever its length, and playing and muted span their length. A take spans a
    // window of 192000 samples, four seconds at 48 kHz, which doubles to 384000 once the take
    // grows past it.
    for (const auto& c : cases)
    {
        LoopView::Frame frame;
        frame.state = c.state;
        frame.length = c.length;
        frame.sampleRate = 48000.0;
        EXPECT_EQ (LoopWaveform::spanOf (frame), c.span) << static_cast<int> (c.state) << " " << c.length;
    }

    // Half of the window recorded: the first half of the columns show it, the rest are silent.
    LoopView::Frame take;
    take.state = State::recording;
    // 96000 samples of a 192000 window: the first 50 of 100 columns carry signal, and position is
    // 96000 / 192000 = 0.5.
    take.length = take.written = take.phase = 96000;
    take.sampleRate = 48000.0;

    const Overviews overviews;
    LoopWaveform waveform;
    waveform.setNumColumns (100);
    waveform.update (take, *overviews.left, *overviews.right);
    for (std::size_t i = 0; i < 100; ++i)
        EXPECT_EQ (waveform.columns[i].left > 0.0f, i < 50) << i;
    EXPECT_DOUBLE_EQ (waveform.position, 0.5);

    // A default frame clears every column and the position.
    waveform.update (LoopView::Frame {}, *overviews.left, *overviews.right);
    for (const auto& column : waveform.columns)
        EXPECT_EQ (column.left + column.right, 0.0f);
    EXPECT_EQ (waveform.position, 0.0);
}

TEST (LoopDisplay, SaysTheStateLayersTimeAndBarsAndBeats)
{
    const struct
    {
        const char* name;
        State state;
        std::int64_t length, phase, layer, layers;
        double tempo, beatQuarters;
        std::int64_t beatsPerBar;
        const char *stateText, *layerText, *timeText, *gridText;
    } cases[] = {
        { "empty", State::empty, 0, 0, 0, 0, 120.0, 1.0, 4, "EMPTY", "", "", "" },
        { "no host grid", State::playing, 192000, 72960, 3, 5, 0.0, 1.0, 4, "PLAYING", "LAYER 3 OF 5", "1.52 / 4.00 s", "" },
        { "two bars of 4/4", State::overdubbing, 192000, 150000, 2, 2, 120.0, 1.0, 4, "OVERDUBBING", "LAYER 2 OF 2", "3.12 / 4.00 s", "bar 2 beat 3 \xc2\xb7 2 bars" },
        { "one bar", State::muted, 96000, 0, 1, 1, 120.0, 1.0, 4, "MUTED", "LAYER 1 OF 1", "0.00 / 2.00 s", "bar 1 beat 1 \xc2\xb7 1 bar" },
        { "not whole bars", State::multiplying, 190000, 150000, 1, 1, 120.0, 1.0, 4, "MULTIPLYING", "LAYER 1 OF 1", "3.12 / 3.96 s", "bar 2 beat 3" },
        { "6/8 in eighths", State::playing, 144000, 84000, 1, 1, 120.0, 0.5, 6, "PLAYING", "LAYER 1 OF 1", "1.75 / 3.00 s", "bar 2 beat 2 \xc2\xb7 2 bars" },
        { "a take counts up", State::recording, 72000, 71999, 1, 1, 0.0, 1.0, 4, "RECORDING", "LAYER 1 OF 1", "1.50 s", "" },
    };

    // The time text is phase and length in seconds: 72960 / 48000 = 1.52 of 192000 / 48000 = 4.00.
    // At 120 bpm a quarter is 24000 samples and a 4/4 bar is 96000. So phase 150000 is 54000 into
    // bar 2, at beat 54000 / 24000 = 2.25, shown as beat 3, and 192000 is 2 bars. 190000 is not a
    // whole number of bars, so the count is left off. In 6/8 with eighth-note beats of 12000
    // samples, 84000 is bar 2 beat 2. Tempo 0 leaves the grid text empty, and a take shows only
    // its length, 72000 / 48000 = 1.50 s.
    const Overviews overviews;
    for (const auto& c : cases)
    {
        LoopView::Frame frame;
        frame.state = c.state;
        frame.length = frame.written = c.length;
        frame.phase = c.phase;
        frame.layer = c.layer;
        frame.layers = c.layers;
        frame.sampleRate = 48000.0;
        frame.tempo = c.tempo;
        frame.beatQuarters = c.beatQuarters;
        frame.beatsPerBar = c.beatsPerBar;

        // Shown after another frame, so that every text must be built again.
        LoopDisplay display;
        LoopView::Frame other;
        other.state = State::playing;
        other.length = 1;
        other.sampleRate = 44100.0;
        display.show (other, *overviews.left, *overviews.right);
        display.show (frame, *overviews.left, *overviews.right);

        EXPECT_EQ (display.stateText, c.stateText) << c.name;
        EXPECT_EQ (display.layerText, c.layerText) << c.name;
        EXPECT_EQ (display.timeText, c.timeText) << c.name;
        EXPECT_EQ (display.gridText, juce::String (juce::CharPointer_UTF8 (c.gridText))) << c.name;
    }
}

TEST (LoopDisplay, DrawsTheTimeAndTheBarsAsTheyAreLaidOutAfreshAfterEveryChange)
{
    // The time is drawn from glyphs shaped once, and the bars and beats from
    // a layout kept until they change: both must look as the text laid out anew.
    RavelwickLookAndFeel lookAndFeel;
    LoopDisplay display;
    display.setLookAndFeel (&lookAndFeel);
    display.setBounds (0, 0, 440, 86);
    // The bottom 12 pixels hold the time on the left and the bars and beats on the right.
    const juce::Rectangle<int> textRow (0, display.getHeight() - 12, display.getWidth(), 12);

    LoopView::Frame frame;
    frame.state = State::playing;
    frame.length = frame.written = 192000;
    frame.layer = frame.layers = 1;
    frame.sampleRate = 48000.0;
    frame.tempo = 120.0;
    frame.beatQuarters = 1.0;
    frame.beatsPerBar = 4;

    const Overviews overviews;
    // Each phase changes both texts, and 0 sends them back to the start.
    for (const std::int64_t phase : { 72960, 150000, 191999, 0 })
    {
        frame.phase = phase;
        display.show (frame, *overviews.left, *overviews.right);
        for (const float scale : { 1.0f, 2.0f })
        {
            // The display is drawn at scale 1 and 2 and compared with the same texts drawn by
            // drawFittedText, in the same font and colour, into a transparent image.
            const auto drawn = display.createComponentSnapshot (display.getLocalBounds(), true, scale);
            juce::Image expected (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), true);
            {
                juce::Graphics g (expected);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.setColour (Palette::gray17);
                g.setFont (lookAndFeel.makeFont (12.0f));
                g.drawFittedText (display.timeText, textRow, juce::Justification::centredLeft, 1);
                g.drawFittedText (display.gridText, textRow, juce::Justification::centredRight, 1);
            }

            int differing = 0;
            // Only the text row, scaled to image pixels, is compared, and every pixel must match
            // within one step.
            const auto row = (textRow.toFloat() * scale).getSmallestIntegerContainer();
            for (int y = row.getY(); y < row.getBottom(); ++y)
                for (int x = row.getX(); x < row.getRight(); ++x)
                    differing += pixelIs (drawn, x, y, expected.getPixelAt (x, y)) ? 0 : 1;
            EXPECT_EQ (differing, 0) << display.timeText << ", " << display.gridText << " at scale " << scale;
        }
    }
    // Detaches lookAndFeel from the display before either goes out of scope.
    display.setLookAndFeel (nullptr);
}

TEST (LoopDisplay, SitsUnderTheStatusLineAndShowsNoWaveformForAnEmptyLoop)
{
    EditorSession session;
    AudioDriver audio { session.processor };
    // One block with no press leaves the loop empty.
    audio.run (AudioDriver::kBlockSize);
    session.editor->refresh();

    auto& display = session.editor->mainPanel.loopDisplay;
    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (20, 28, 440, 86));
    EXPECT_GT (display.getY(), session.editor->mainPanel.statusLine.getBottom());
    EXPECT_LT (display.getBottom(), session.button (MainPanelComponent::rec).getY());
    EXPECT_EQ (display.stateText, "EMPTY");
    EXPECT_EQ (display.layerText, "");
    EXPECT_EQ (display.timeText, "");

    const auto image = snapshot (*session.editor);
    const auto lane = display.laneBounds + display.getPosition();
    // Inside a 4-pixel margin, every lane pixel is the gray3 background except the centre line,
    // which is gray6.
    for (int x = lane.getX() + 4; x < lane.getRight() - 4; ++x)
        for (int y = lane.getY() + 4; y < lane.getBottom() - 4; ++y)
            ASSERT_TRUE (pixelIs (image, x, y, y == lane.getCentreY() ? Palette::gray6 : Palette::gray3));
}

TEST (LoopDisplay, ShowsATakeGrowingAcrossWithItsLength)
{
    EditorSession session;
    AudioDriver audio { session.processor };
    auto& display = session.editor->mainPanel.loopDisplay;
    const auto lane = laneOf (display);

    // Recording starts on the next block, and each run adds 12000 samples, or 0.25 s.
    audio.press ("record");
    for (const auto* length : { "0.25 s", "0.50 s" })
    {
        audio.run (kHalfLoop, squareWave);
        session.editor->refresh();
        EXPECT_EQ (display.stateText, "RECORDING");
        EXPECT_EQ (display.timeText, length);
    }

    // Half a second of a four second window: 55 of the 440 columns.
    const auto image = snapshot (*session.editor);
    // Columns 52 to 59, around the take's end at column 55, are not checked.
    for (int column = 2; column < 52; ++column)
        EXPECT_TRUE (tallAt (image, lane, column)) << column;
    for (int column = 60; column < lane.getWidth() - 4; ++column)
        EXPECT_TRUE (flatAt (image, lane, column)) << column;
}

TEST (LoopDisplay, ShowsTheRecordedLoopTallWhereItWasLoudAndFlatWhereSilent)
{
    RecordedSession recorded;
    // The take is 50 whole blocks, so the loop is exactly kLoop samples long.
    const auto frame = recorded.session.processor.loopView.read();
    EXPECT_EQ (frame.length, kLoop);
    EXPECT_EQ (recorded.display().stateText, "PLAYING");
    EXPECT_EQ (recorded.display().layerText, "LAYER 1 OF 1");
    EXPECT_TRUE (recorded.halves (true, false));
}

TEST (LoopDisplay, PositionMarkerSweepsWithThePlayedSamplesAndWrapsAtTheLength)
{
    RecordedSession recorded;
    const auto lane = laneOf (recorded.display());
    // A phase maps to lane columns in proportion: phase * width / kLoop.
    const auto columnOf = [&] (std::int64_t phase) { return static_cast<int> (phase * lane.getWidth() / kLoop); };

    const auto first = recorded.session.processor.loopView.read().phase;
    const int start = markerColumn (recorded.image(), lane);
    EXPECT_NEAR (start, columnOf (first), 1);

    // A tenth of a second on: 88 columns further.
    recorded.audio.run (4800);
    recorded.session.editor->refresh();
    // 4800 / 24000 × 440 = 88 columns.
    EXPECT_NEAR (markerColumn (recorded.image(), lane), start + 88, 1);

    // The rest of the loop on: back where it was.
    recorded.audio.run (kLoop - 4800);
    recorded.session.editor->refresh();
    // The two runs together play exactly kLoop samples, so the phase is back at its first value.
    EXPECT_EQ (recorded.session.processor.loopView.read().phase, first);
    EXPECT_NEAR (markerColumn (recorded.image(), lane), start, 1);
}

TEST (LoopDisplay, UndoRedoAndResetChangeTheWaveformAndTheLayers)
{
    RecordedSession recorded;
    auto& display = recorded.display();
    const auto runAndRefresh = [&] (int samples, const AudioDriver::Input& input = silence) {
        recorded.audio.run (samples, input);
        recorded.session.editor->refresh();
    };

    // Square wave over the whole loop, once round from where it plays.
    recorded.audio.press ("overdub");
    // A whole loop of overdubbed square wave fills the silent half; the loop after the second
    // press plays without overdubbing.
    runAndRefresh (kLoop, squareWave);
    EXPECT_EQ (display.stateText, "OVERDUBBING");
    recorded.audio.press ("overdub");
    runAndRefresh (kLoop);
    EXPECT_EQ (display.stateText, "PLAYING");
    EXPECT_EQ (display.layerText, "LAYER 2 OF 2");
    EXPECT_TRUE (recorded.halves (true, true));

    // Each action needs one processed block before refresh shows it.
    recorded.audio.press ("undo");
    runAndRefresh (AudioDriver::kBlockSize);
    EXPECT_EQ (display.layerText, "LAYER 1 OF 2");
    EXPECT_TRUE (recorded.halves (true, false));

    recorded.audio.press ("redo");
    runAndRefresh (AudioDriver::kBlockSize);
    EXPECT_EQ (display.layerText, "LAYER 2 OF 2");
    EXPECT_TRUE (recorded.halves (true, true));

    // Reset empties the loop: the lane is flat throughout, and markerColumn finds no marker.
    recorded.audio.press ("reset");
    runAndRefresh (AudioDriver::kBlockSize);
    EXPECT_EQ (display.stateText, "EMPTY");
    EXPECT_EQ (display.layerText, "");
    EXPECT_TRUE (recorded.halves (false, false));
    EXPECT_EQ (markerColumn (recorded.image(), laneOf (display)), -1);
}
