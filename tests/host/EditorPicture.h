#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** What a picture of the looper's editor shows where, for the tests that
    look at it on the screen: the background colour (Palette::gray2) in the
    margins, and two rows of four action buttons, REC first, with their
    status lights. Coordinates are the editor's own, unscaled.
*/
namespace editor_picture
{
constexpr int kEditorSide = 480; // the editor's size at scale 1

const juce::Colour kBackground (0xff101010);
const juce::Point<int> kMargins[] = { { 6, 6 }, { 8, 240 }, { 474, 6 }, { 6, 474 }, { 474, 474 }, { 240, 476 } };
const juce::Point<int> kRecCentre { 75, 175 };
constexpr int kButtonPitch = 110;
const juce::Rectangle<int> kButtonArea { 20, 120, 440, 220 };

inline juce::Point<int> scaled (juce::Point<int> point, double scale)
{
    return { static_cast<int> (std::lround (point.x * scale)), static_cast<int> (std::lround (point.y * scale)) };
}

inline bool isBackground (juce::Colour colour)
{
    return std::abs (colour.getRed() - kBackground.getRed()) <= 2 && std::abs (colour.getGreen() - kBackground.getGreen()) <= 2
           && std::abs (colour.getBlue() - kBackground.getBlue()) <= 2;
}

/** True when the picture shows the editor at this scale: the background in
    every margin and each of the eight buttons' faces on it.
*/
inline bool showsEditor (const juce::Image& picture, double scale)
{
    if (! picture.isValid() || picture.getWidth() < kEditorSide * scale || picture.getHeight() < kEditorSide * scale)
        return false;

    for (const auto margin : kMargins)
    {
        const auto point = scaled (margin, scale);
        if (! isBackground (picture.getPixelAt (point.x, point.y)))
            return false;
    }

    for (int row = 0; row < 2; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            // Inside the face and its light ring, clear of the label.
            const auto face = scaled (kRecCentre + juce::Point<int> (column * kButtonPitch - 35, row * kButtonPitch - 30), scale);
            if (isBackground (picture.getPixelAt (face.x, face.y)))
                return false;
        }
    }
    return true;
}
} // namespace editor_picture
