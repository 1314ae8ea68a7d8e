#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

/** Draws short texts made of a few known characters, such as a time that
    changes at every frame, from glyphs shaped once: laying text out through
    the font's shaper each time costs more than everything else the display
    paints. Each pair of characters keeps the distance the shaper puts between
    them, kerning included; texts with other characters go through the shaper.
*/
class PreshapedText
{
public:
    /** Shapes each of the characters, and each pair of them, in the font; ASCII only. */
    void prepare (const juce::Font& font, const juce::String& characters);

    /** Whether prepare was last given this font. */
    bool isPreparedFor (const juce::Font& font) const;

    /** Draws the text on one line at the left of the area, centred from
        top to bottom, where Graphics::drawFittedText puts it.
    */
    void drawLeftAligned (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area);

private:
    static constexpr int kNotPrepared = -1;

    bool canDraw (const juce::String& text) const;
    int indexOf (juce::juce_wchar character) const;

    std::optional<juce::Font> font;
    std::array<int, 128> indices {}; ///< by character: its place in glyphs, or kNotPrepared
    std::vector<juce::PositionedGlyph> glyphs; ///< each at the origin
    std::vector<float> advances; ///< from a glyph to the next, by [first * count + second]
    float baselineBelowCentre = 0.0f;
    juce::GlyphArrangement line;
};
