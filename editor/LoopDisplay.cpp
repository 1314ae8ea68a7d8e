/*
 * show compares the new waveform columns, mute state and text inputs with what was last shown,
 * rebuilds texts only when the inputs differ, and repaints only the changed regions. textInputs
 * reduces a frame to whole numbers (hundredths of seconds, bar, beat, whole bars), so equality
 * catches only visible changes. paint draws the lane, the per-pixel peaks, the centre line and the
 * markers, and lays out text only for rows inside the clip. resized splits the bounds into rows,
 * resizes the waveform's columns and drops the cached grid layout.
 */
#include "LoopDisplay.h"

#include "Palette.h"
#include "RavelwickLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
constexpr int kStateRowHeight = 24;
constexpr int kTextRowHeight = 12;
constexpr int kRowGap = 3;
constexpr float kStateTextHeight = 24.0f;
constexpr float kLayerTextHeight = 13.0f;
constexpr float kSmallTextHeight = 12.0f;
constexpr float kLaneCorner = 4.0f;
constexpr float kPeakInset = 2.0f; // keeps a full-scale peak off the lane's rounded edge
constexpr float kMarkerWidth = 2.0f;

// Long state names are squeezed this far before they are cut short.
constexpr float kMinimumHorizontalScale = 0.8f;

juce::Font fontOf (juce::Component& component, juce::Graphics& g, float height)
{
    // Uses the plug-in look and feel's font when it is active, otherwise the current font at this
    // height.
    if (auto* lookAndFeel = dynamic_cast<RavelwickLookAndFeel*> (&component.getLookAndFeel()))
        return lookAndFeel->makeFont (height);
    return g.getCurrentFont().withHeight (height);
}

juce::Colour stateColour (LoopView::State state)
{
    // The three writing states share the brightest colour; empty and anything unmatched fall
    // through to gray10.
    switch (state)
    {
        case LoopView::State::recording:
        case LoopView::State::overdubbing:
        case LoopView::State::multiplying:
            return Palette::gray27;
        case LoopView::State::playing:
            return Palette::gray23;
        case LoopView::State::muted:
            return Palette::gray15;
        case LoopView::State::empty:
            break;
    }
    return Palette::gray10;
}

juce::String secondsText (std::int64_t hundredths)
{
    // For example, 152 gives "1.52" and 5 gives "0.05".
    return juce::String (hundredths / 100) + "." + juce::String (hundredths % 100).paddedLeft ('0', 2);
}
} // namespace

LoopDisplay::LoopDisplay()
{
    // Neither the display nor its children take clicks, so clicks reach whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

juce::String LoopDisplay::stateName (LoopView::State state)
{
    switch (state)
    {
        case LoopView::State::recording:
            return "RECORDING";
        case LoopView::State::overdubbing:
            return "OVERDUBBING";
        case LoopView::State::multiplying:
            return "MULTIPLYING";
        case LoopView::State::playing:
            return "PLAYING";
        case LoopView::State::muted:
            return "MUTED";
        case LoopView::State::empty:
            break;
    }
    return "EMPTY";
}

void LoopDisplay::show (const LoopView::Frame& frame, const looper::PeakOverview& left, const looper::PeakOverview& right)
{
    // Taken before update moves the position, so the old line is erased along with the new one
    // being drawn.
    const auto oldMarker = markerBounds();
    const auto wasMuted = muted;
    // Copied before update overwrites the columns; resized reserved the capacity, so this does not
    // allocate.
    shownColumns.assign (waveform.columns.begin(), waveform.columns.end());

    waveform.update (frame, left, right);
    muted = frame.state == LoopView::State::muted;

    // Only what changed is painted again: while a loop plays on, that is the
    // position line and the time, a small part of the display.
    const bool columnsChanged = ! std::equal (shownColumns.begin(), shownColumns.end(), waveform.columns.begin(), waveform.columns.end(),
                                              [] (const LoopWaveform::Column& a, const LoopWaveform::Column& b) { return a.left == b.left && a.right == b.right; });
    // Muting changes the waveform's colour, so it repaints the whole lane.
    if (columnsChanged || muted != wasMuted)
    {
        repaint (laneBounds);
    }
    else
    {
        repaint (oldMarker);
        repaint (markerBounds());
    }

    const auto inputs = textInputs (frame);
    if (! (inputs == shownTexts))
    {
        // Only state and layer live in the state row, so a change in time alone repaints just the
        // text row.
        const bool stateRowChanged = inputs.state != shownTexts.state || inputs.layer != shownTexts.layer || inputs.layers != shownTexts.layers;
        shownTexts = inputs;
        buildTexts (inputs);
        repaint (textBounds);
        if (stateRowChanged)
            repaint (stateBounds);
    }
}

juce::Rectangle<int> LoopDisplay::markerBounds() const
{
    const auto lane = laneBounds.toFloat();
    // With the lane at x 10, width 200 and position 0.5, x is 110.
    const float x = lane.getX() + static_cast<float> (waveform.position) * lane.getWidth();
    // Keeps a position of 1 inside the lane: with the right edge at 210, the line starts at 208.
    const auto left = std::min (x, lane.getRight() - kMarkerWidth);
    return juce::Rectangle<float> (left, lane.getY(), kMarkerWidth, lane.getHeight()).getSmallestIntegerContainer().expanded (1, 0);
}

void LoopDisplay::paint (juce::Graphics& g)
{
    const auto lane = laneBounds.toFloat();
    g.setColour (Palette::gray3);
    g.fillRoundedRectangle (lane, kLaneCorner);

    const float centre = lane.getCentreY();
    const float halfHeight = lane.getHeight() / 2.0f - kPeakInset;
    g.setColour (muted ? Palette::gray11 : Palette::gray19);
    // Column i is drawn at lane x plus i, one pixel each, matching resized's one column per pixel.
    for (std::size_t i = 0; i < waveform.columns.size(); ++i)
    {
        const auto& column = waveform.columns[i];
        const float x = lane.getX() + static_cast<float> (i);
        // Peaks above full scale are clamped to 1 so bars stay inside the lane.
        const float up = std::min (column.left, 1.0f) * halfHeight;
        const float down = std::min (column.right, 1.0f) * halfHeight;
        if (up > 0.0f)
            g.fillRect (x, centre - up, 1.0f, up);
        if (down > 0.0f)
            g.fillRect (x, centre, 1.0f, down);
    }

    g.setColour (Palette::gray6);
    g.fillRect (lane.getX(), centre, lane.getWidth(), 1.0f);

    // The start line and the play line are drawn only for a non-empty loop.
    if (waveform.span > 0)
    {
        g.setColour (Palette::gray15);
        g.fillRect (lane.getX(), lane.getY(), kMarkerWidth, lane.getHeight());

        const float x = lane.getX() + static_cast<float> (waveform.position) * lane.getWidth();
        g.setColour (Palette::gray28);
        g.fillRect (std::min (x, lane.getRight() - kMarkerWidth), lane.getY(), kMarkerWidth, lane.getHeight());
    }

    // Laying text out costs more than the rest: only rows being painted are.
    if (g.clipRegionIntersects (stateBounds))
    {
        g.setColour (stateColour (shownTexts.state));
        g.setFont (fontOf (*this, g, kStateTextHeight));
        g.drawFittedText (stateText, stateBounds, juce::Justification::centredLeft, 1, kMinimumHorizontalScale);

        g.setColour (Palette::gray18);
        g.setFont (fontOf (*this, g, kLayerTextHeight));
        g.drawFittedText (layerText, stateBounds, juce::Justification::centredRight, 1);
    }

    if (g.clipRegionIntersects (textBounds))
    {
        g.setColour (Palette::gray17);
        const auto font = fontOf (*this, g, kSmallTextHeight);
        g.setFont (font);
        // Glyphs are shaped again only when the font changes; the prepared characters cover
        // everything timeText uses.
        if (! timeGlyphs.isPreparedFor (font))
            timeGlyphs.prepare (font, "0123456789./ s");
        timeGlyphs.drawLeftAligned (g, timeText, textBounds);

        // buildTexts and resized reset gridLineFont whenever the text or bounds change, forcing
        // this layout to be rebuilt.
        if (! gridLineFont.has_value() || ! (*gridLineFont == font))
        {
            gridLineFont = font;
            gridLine.clear();
            gridLine.addFittedText (font, gridText, static_cast<float> (textBounds.getX()), static_cast<float> (textBounds.getY()),
                                    static_cast<float> (textBounds.getWidth()), static_cast<float> (textBounds.getHeight()),
                                    juce::Justification::centredRight, 1);
        }
        gridLine.draw (g);
    }
}

void LoopDisplay::resized()
{
    auto bounds = getLocalBounds();
    // For a height of 100, the state row is 0..24, the lane is 27..85 and the text row is 88..100.
    stateBounds = bounds.removeFromTop (kStateRowHeight);
    bounds.removeFromTop (kRowGap);
    textBounds = bounds.removeFromBottom (kTextRowHeight);
    bounds.removeFromBottom (kRowGap);
    laneBounds = bounds;
    // New bounds move the grid text, so its cached layout must be built again.
    gridLineFont.reset();
    waveform.setNumColumns (laneBounds.getWidth());
    // Reserved here so the copy in show never allocates.
    shownColumns.reserve (waveform.columns.size());
}

bool LoopDisplay::TextInputs::operator== (const TextInputs& other) const noexcept
{
    const auto tied = [] (const TextInputs& t) {
        // Compares all eight fields; a change in any one of them rebuilds the texts.
        return std::tie (t.state, t.layer, t.layers, t.positionHundredths, t.lengthHundredths, t.bar, t.beat, t.wholeBars);
    };
    return tied (*this) == tied (other);
}

LoopDisplay::TextInputs LoopDisplay::textInputs (const LoopView::Frame& frame)
{
    TextInputs inputs;
    inputs.state = frame.state;
    // An empty loop, zero length or missing sample rate keeps the defaults, which buildTexts shows
    // as no layer, time or grid text.
    if (frame.state == LoopView::State::empty || frame.length <= 0 || frame.sampleRate <= 0.0)
        return inputs;

    inputs.layer = frame.layer;
    inputs.layers = frame.layers;
    const auto length = static_cast<double> (frame.length);
    const auto phase = static_cast<double> (frame.phase);
    // 96000 samples at 48000 Hz give 200, shown as "2.00". The length is rounded, while the
    // position below is floored so it never reads ahead.
    inputs.lengthHundredths = std::llround (length * 100.0 / frame.sampleRate);

    // Recording shows only the take's growing length; the position is its end.
    if (frame.state != LoopView::State::recording)
        inputs.positionHundredths = static_cast<std::int64_t> (std::floor (phase * 100.0 / frame.sampleRate));

    if (frame.tempo > 0.0 && frame.beatQuarters > 0.0 && frame.beatsPerBar > 0)
    {
        const double samplesPerBeat = frame.sampleRate * 60.0 / frame.tempo * frame.beatQuarters;
        const double samplesPerBar = samplesPerBeat * static_cast<double> (frame.beatsPerBar);
        // At 120 bpm, beatQuarters 1 and 48000 Hz, a beat is 24000 samples; phase 60000 gives
        // beats 2, which is bar 1, beat 3 in 4/4.
        const auto beats = static_cast<std::int64_t> (std::floor (phase / samplesPerBeat));
        inputs.bar = beats / frame.beatsPerBar + 1;
        inputs.beat = beats % frame.beatsPerBar + 1;

        // Within a sample of whole bars, as a loop cut to the grid is.
        const auto bars = std::llround (length / samplesPerBar);
        // With 96000-sample bars, a length of 192000 gives 2 whole bars, while 190000 rounds to 2
        // but is 2000 samples off, so it is not whole.
        if (bars >= 1 && std::abs (length - static_cast<double> (bars) * samplesPerBar) < 1.0)
            inputs.wholeBars = bars;
    }
    return inputs;
}

void LoopDisplay::buildTexts (const TextInputs& inputs)
{
    stateText = stateName (inputs.state);
    layerText = inputs.layers > 0 ? "LAYER " + juce::String (inputs.layer) + " OF " + juce::String (inputs.layers) : juce::String();

    // A length of -1 shows nothing; a position of -1 (while recording) shows only the length.
    if (inputs.lengthHundredths < 0)
        timeText = {};
    else if (inputs.positionHundredths < 0)
        timeText = secondsText (inputs.lengthHundredths) + " s";
    else
        timeText = secondsText (inputs.positionHundredths) + " / " + secondsText (inputs.lengthHundredths) + " s";

    const auto oldGridText = gridText;
    gridText = {};
    if (inputs.bar > 0)
    {
        gridText = "bar " + juce::String (inputs.bar) + " beat " + juce::String (inputs.beat);
        if (inputs.wholeBars > 0)
            gridText += juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + juce::String (inputs.wholeBars) + (inputs.wholeBars == 1 ? " bar" : " bars");
    }
    // Forces paint to lay out the grid line again with the new text.
    if (gridText != oldGridText)
        gridLineFont.reset();
}
