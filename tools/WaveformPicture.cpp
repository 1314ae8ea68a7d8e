/*
 * Renders an image comparing a render's input and output audio: a header with title and caption, a
 * band for marker names, two waveform lanes and a seconds axis. The add methods collect markers,
 * bar lines and waits, which are drawn only when draw runs. draw lays out the areas from top to
 * bottom, then paints lanes, axis, bar lines, waits and markers in that order, so later items sit
 * on top. Every x position comes from xOfFrame, which maps frames against the longer buffer so
 * both lanes share one time scale.
 */
#include "WaveformPicture.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace
{
// A few of the editor's greys (editor/Palette.cpp); the tools do not link the editor.
const juce::Colour ground { 0xff101010 };     // gray2
const juce::Colour laneGround { 0xff1b1b1b }; // gray3
const juce::Colour laneEdge { 0xff333333 };   // gray6
const juce::Colour zeroLine { 0xff3a3a3a };   // gray7
const juce::Colour markerLine { 0xff727272 }; // gray15
const juce::Colour barLine { 0xff484848 };    // gray9
const juce::Colour dimText { 0xff797979 };    // gray16
const juce::Colour text { 0xffc8c8c8 };       // gray25
const juce::Colour brightText { 0xffe8e8e8 }; // gray28

const juce::Colour inputPeak { 0xff565656 };  // gray11
const juce::Colour inputRms { 0xff898989 };   // gray18
const juce::Colour outputPeak { 0xff818181 }; // gray17
const juce::Colour outputRms { 0xffd2d2d2 };  // gray26

// Marker names share three rows of 16 px; the label band above the lanes is sized from these.
constexpr int kMarkerRows = 3;
constexpr float kMarkerRowHeight = 16.0f;

/** Inter (the editor's typeface) when the system has it, else the default sans serif. */
juce::Font makeFont (float height, bool bold)
{
    // The typeface list is searched once per process; later calls reuse the result.
    static const bool haveInter = juce::Font::findAllTypefaceNames().contains ("Inter");
    const juce::String style = bold ? "Bold" : "Regular";
#if JUCE_MAJOR_VERSION >= 8
    // Legacy metrics give a height the meaning it has with JUCE 7.
    const auto options = haveInter ? juce::FontOptions ("Inter", style, height) : juce::FontOptions (height);
    return juce::Font (options.withMetricsKind (juce::TypefaceMetricsKind::legacy));
#else
    return haveInter ? juce::Font ("Inter", style, height) : juce::Font (height);
#endif
}

float widthOf (const juce::Font& font, const juce::String& line)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, line, 0.0f, 0.0f);
    // Measured through a glyph arrangement so the width matches what drawText uses for the same
    // font.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace

WaveformPicture::WaveformPicture (const juce::AudioBuffer<float>& inputToDraw, const juce::AudioBuffer<float>& outputToDraw, double rate)
    : input (inputToDraw),
      output (outputToDraw),
      sampleRate (rate)
{
}

void WaveformPicture::addMarker (std::int64_t frame, const juce::String& name)
{
    markers.push_back ({ frame, name });
    // Kept sorted by frame because drawMarkers packs names into rows from left to right.
    std::stable_sort (markers.begin(), markers.end(), [] (const Marker& a, const Marker& b) { return a.frame < b.frame; });
}

void WaveformPicture::addBarLine (std::int64_t frame, const juce::String& name)
{
    // Bar lines and waits are drawn in any order, so they are not sorted.
    barLines.push_back ({ frame, name });
}

void WaveformPicture::addWait (std::int64_t pressedFrame, std::int64_t actedFrame)
{
    waits.push_back ({ pressedFrame, actedFrame });
}

float WaveformPicture::xOfFrame (std::int64_t frame, float left, float width) const
{
    const auto length = std::max (input.getNumSamples(), output.getNumSamples());
    // A linear map over the longer buffer: with 96000 frames and 1000 px, frame 48000 lands at
    // left + 500. With no audio, every frame lands at left.
    return left + (length > 0 ? width * static_cast<float> (frame) / static_cast<float> (length) : 0.0f);
}

juce::Image WaveformPicture::draw (int width, int height) const
{
    // Sizes below 1 are raised to 1, since an image needs a positive size.
    juce::Image image (juce::Image::RGB, std::max (width, 1), std::max (height, 1), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (ground);

    // Layout for a 600 px height: 18 px margins leave 564. The header 24, gap 10, label band 52
    // and axis 22 leave 456, so each lane is (456 − 12) / 2 = 222 px.
    auto area = image.getBounds().toFloat().reduced (24.0f, 18.0f);

    auto header = area.removeFromTop (24.0f);
    g.setColour (brightText);
    g.setFont (makeFont (17.0f, true));
    g.drawText ("RAVELWICK LOOPER DEMO", header, juce::Justification::centredLeft, false);
    g.setColour (dimText);
    g.setFont (makeFont (13.0f, false));
    g.drawText (caption, header, juce::Justification::centredRight, false);

    area.removeFromTop (10.0f);
    const auto labelArea = area.removeFromTop (kMarkerRows * kMarkerRowHeight + 4.0f);
    const auto axisArea = area.removeFromBottom (22.0f);
    const float laneGap = 12.0f;
    const float laneHeight = (area.getHeight() - laneGap) / 2.0f;
    const auto inputArea = area.removeFromTop (laneHeight);
    const auto outputArea = area.removeFromBottom (laneHeight);

    drawLane (g, inputArea, input, "INPUT", inputPeak, inputRms);
    drawLane (g, outputArea, output, "OUTPUT", outputPeak, outputRms);
    drawTimeAxis (g, axisArea);
    // Once both lanes are removed, area is only the 12 px gap between them, but its x and width
    // still span the lanes. The 1 px inset matches the lanes' inner waveform width.
    drawBarLines (g, area.getX() + 1.0f, area.getWidth() - 2.0f, inputArea.getY(), outputArea.getBottom());
    drawWaits (g, area.getX() + 1.0f, area.getWidth() - 2.0f, inputArea.getY() + 16.0f);
    // Markers go last so their lines and names are drawn over everything else.
    drawMarkers (g, labelArea, inputArea.getY(), outputArea.getBottom());

    return image;
}

void WaveformPicture::drawLane (juce::Graphics& g, juce::Rectangle<float> area, const juce::AudioBuffer<float>& buffer, const juce::String& title,
                                juce::Colour peakColour, juce::Colour rmsColour) const
{
    g.setColour (laneGround);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (laneEdge);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);

    // The waveform area is an integer rectangle, so each column is one whole pixel.
    const auto wave = area.reduced (1.0f, 6.0f).getSmallestIntegerContainer();
    const float centre = static_cast<float> (wave.getCentreY());
    const float scale = static_cast<float> (wave.getHeight()) * 0.5f; // full scale fills the lane

    g.setColour (zeroLine);
    g.drawHorizontalLine (wave.getCentreY(), static_cast<float> (wave.getX()), static_cast<float> (wave.getRight()));

    const int length = buffer.getNumSamples();
    const int totalLength = std::max (input.getNumSamples(), output.getNumSamples());
    const int channels = buffer.getNumChannels();
    // Levels are clipped to ±1; with a 200 px wave centred at 100, level 0.5 maps to y 50.
    const auto yOf = [centre, scale] (float level) { return centre - scale * juce::jlimit (-1.0f, 1.0f, level); };

    for (int column = 0; column < wave.getWidth() && totalLength > 0; ++column)
    {
        // Columns split totalLength, not this buffer's length, so both lanes share one scale;
        // 64-bit products keep column × totalLength from overflowing int.
        const auto first = static_cast<int> (static_cast<std::int64_t> (column) * totalLength / wave.getWidth());
        // A shorter buffer ends early: columns past its last sample are skipped and stay blank.
        const auto last = std::min (length, static_cast<int> (static_cast<std::int64_t> (column + 1) * totalLength / wave.getWidth()));
        if (first >= last || channels == 0)
            continue;

        // Starting both at 0 makes every peak bar reach the zero line.
        float low = 0.0f, high = 0.0f;
        double sumOfSquares = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            const auto range = buffer.findMinMax (c, first, last - first);
            low = std::min (low, range.getStart());
            high = std::max (high, range.getEnd());
            const auto rms = buffer.getRMSLevel (c, first, last - first);
            sumOfSquares += static_cast<double> (rms) * rms;
        }
        // The channels' RMS values combine as the root of their mean square.
        const auto rms = static_cast<float> (std::sqrt (sumOfSquares / channels));

        const auto x = static_cast<float> (wave.getX() + column);
        g.setColour (peakColour);
        // At least 1 px tall, so silent columns still show a line.
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x, yOf (high), x + 1.0f, std::max (yOf (low), yOf (high) + 1.0f)));

        if (rms > 0.0f)
        {
            g.setColour (rmsColour);
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x, yOf (rms), x + 1.0f, std::max (yOf (-rms), yOf (rms) + 1.0f)));
        }
    }

    g.setColour (dimText);
    g.setFont (makeFont (12.0f, true));
    g.drawText (title, area.reduced (10.0f, 6.0f), juce::Justification::topLeft, false);
}

void WaveformPicture::drawMarkers (juce::Graphics& g, juce::Rectangle<float> labelArea, float lanesTop, float lanesBottom) const
{
    const auto font = makeFont (12.0f, false);
    g.setFont (font);

    // Each name goes in the highest row where it clears the names already
    // there; when none has room, in the lowest.
    float rowEnds[kMarkerRows];
    // Very negative ends leave every row free for the first marker.
    std::fill (std::begin (rowEnds), std::end (rowEnds), -1.0e9f);

    const float left = labelArea.getX() + 1.0f;
    const float width = labelArea.getWidth() - 2.0f;

    for (const auto& marker : markers)
    {
        // Flooring and adding 0.5 puts a 1 px line on a pixel centre so it stays sharp.
        const float x = std::floor (xOfFrame (marker.frame, left, width)) + 0.5f;
        const float nameWidth = widthOf (font, marker.name);

        int row = kMarkerRows - 1;
        // E.g. a 40 px name at x 100 ends row 0 at 144. A marker at x 148 fails 144 + 6 ≤ 148 and
        // takes row 1, while one at x 150 fits row 0.
        for (int r = 0; r < kMarkerRows; ++r)
        {
            if (rowEnds[r] + 6.0f <= x)
            {
                row = r;
                break;
            }
        }
        rowEnds[row] = x + 4.0f + nameWidth;

        const float top = labelArea.getY() + static_cast<float> (row) * kMarkerRowHeight;
        g.setColour (markerLine.withAlpha (0.85f));
        // The line runs from its name down through both lanes; a short faint tick marks the lanes'
        // top edge.
        g.drawLine (x, top + 2.0f, x, lanesBottom, 1.0f);
        g.setColour (markerLine.withAlpha (0.35f));
        g.drawLine (x - 3.0f, lanesTop, x + 3.0f, lanesTop, 1.0f);

        g.setColour (text);
        g.drawText (marker.name, juce::Rectangle<float> (x + 4.0f, top, nameWidth + 2.0f, kMarkerRowHeight), juce::Justification::centredLeft, false);
    }
}

void WaveformPicture::drawBarLines (juce::Graphics& g, float left, float width, float lanesTop, float lanesBottom) const
{
    g.setFont (makeFont (11.0f, false));

    for (const auto& bar : barLines)
    {
        const float x = std::floor (xOfFrame (bar.frame, left, width)) + 0.5f;
        g.setColour (barLine);
        g.drawLine (x, lanesTop, x, lanesBottom, 1.0f);
        g.setColour (dimText);
        // Labels are a fixed 60 px wide and sit just inside the foot of the output lane.
        g.drawText (bar.name, juce::Rectangle<float> (x + 4.0f, lanesBottom - 18.0f, 60.0f, 14.0f), juce::Justification::centredLeft, false);
    }
}

void WaveformPicture::drawWaits (juce::Graphics& g, float left, float width, float y) const
{
    g.setColour (brightText);

    for (const auto& wait : waits)
    {
        const float from = std::floor (xOfFrame (wait.pressed, left, width)) + 0.5f;
        const float to = std::floor (xOfFrame (wait.acted, left, width)) + 0.5f;
        // An acted frame before the pressed frame gives an arrow pointing left.
        g.drawArrow (juce::Line<float> (from, y, to, y), 1.5f, 7.0f, 7.0f);
    }
}

void WaveformPicture::drawTimeAxis (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto length = std::max (input.getNumSamples(), output.getNumSamples());
    if (length == 0 || sampleRate <= 0.0)
        return;

    const float left = area.getX() + 1.0f;
    const float width = area.getWidth() - 2.0f;
    // Whole seconds only: 96000 frames at 48000 Hz give ticks 0, 1 and 2, and only the last label
    // carries " s".
    const auto seconds = static_cast<int> (std::floor (length / sampleRate));

    g.setFont (makeFont (11.0f, false));

    for (int s = 0; s <= seconds; ++s)
    {
        const float x = std::floor (xOfFrame (static_cast<std::int64_t> (std::llround (s * sampleRate)), left, width)) + 0.5f;
        g.setColour (laneEdge);
        g.drawLine (x, area.getY() + 2.0f, x, area.getY() + 6.0f, 1.0f);
        g.setColour (dimText);
        const auto label = juce::String (s) + (s == seconds ? " s" : "");
        g.drawText (label, juce::Rectangle<float> (x - 30.0f, area.getY() + 6.0f, 60.0f, 14.0f), juce::Justification::centred, false);
    }
}

bool WaveformPicture::writePng (const juce::File& file, int width, int height) const
{
    const auto image = draw (width, height);

    // FileOutputStream appends to an existing file, so the file is deleted first to replace it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk())
        return false;

    if (! juce::PNGImageFormat().writeImageToStream (image, stream))
        return false;

    // Flushed before the status check so a failure writing the buffered tail is reported.
    stream.flush();
    return stream.getStatus().wasOk();
}
