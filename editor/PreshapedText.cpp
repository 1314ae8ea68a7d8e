/*
 * Draws short ASCII texts from glyphs shaped once instead of shaping them again on every paint.
 * prepare shapes each wanted character alone and stores its glyph at the origin, with an index
 * table by character code. It then shapes every pair to get the distance between them and measures
 * where a fitted line's baseline falls. drawLeftAligned chains the stored glyphs using those
 * distances, or falls back to drawFittedText when a character was not prepared or prepare has not
 * run.
 */
#include "PreshapedText.h"

namespace
{
juce::GlyphArrangement shapedLine (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);
    return arrangement;
}
} // namespace

void PreshapedText::prepare (const juce::Font& newFont, const juce::String& characters)
{
    font = newFont;
    // Everything from an earlier font is dropped, so preparing again with a new font never mixes
    // glyphs from two fonts.
    indices.fill (kNotPrepared);
    glyphs.clear();

    juce::String prepared;
    for (auto character : characters)
    {
        // Characters outside the 128-entry table and characters already prepared are skipped.
        if (character >= static_cast<juce::juce_wchar> (indices.size()) || indexOf (character) != kNotPrepared)
            continue;

        // A character the font draws from more than one glyph is left to the shaper.
        auto single = shapedLine (newFont, juce::String::charToString (character));
        if (single.getNumGlyphs() != 1)
            continue;

        auto glyph = single.getGlyph (0);
        // Moved so its left edge and its baseline sit at the origin, where drawLeftAligned expects
        // them.
        glyph.moveBy (-glyph.getLeft(), -glyph.getBaselineY());
        indices[static_cast<std::size_t> (character)] = static_cast<int> (glyphs.size());
        glyphs.push_back (glyph);
        prepared += character;
    }

    const auto count = glyphs.size();
    // A square table: for example, 11 prepared characters give 121 advances.
    advances.assign (count * count, 0.0f);
    for (std::size_t first = 0; first < count; ++first)
    {
        for (std::size_t second = 0; second < count; ++second)
        {
            auto pair = shapedLine (newFont, juce::String::charToString (prepared[static_cast<int> (first)])
                                                       + juce::String::charToString (prepared[static_cast<int> (second)]));
            // When the shaper merges a pair into one glyph, the first glyph's right edge stands in
            // for the distance.
            advances[first * count + second] = pair.getNumGlyphs() == 2 ? pair.getGlyph (1).getLeft() - pair.getGlyph (0).getLeft()
                                                                        : glyphs[first].getRight();
        }
    }

    // Where a fitted line's baseline lies in its area depends on the font
    // alone; take it from one such line.
    constexpr float areaHeight = 100.0f;
    juce::GlyphArrangement fitted;
    fitted.addFittedText (newFont, "0", 0.0f, 0.0f, areaHeight, areaHeight, juce::Justification::centredLeft, 1);
    // Stored as an offset from the area's centre, so it holds for an area of any height; with no
    // glyph it is 0.
    baselineBelowCentre = fitted.getNumGlyphs() > 0 ? fitted.getGlyph (0).getBaselineY() - areaHeight / 2.0f : 0.0f;
}

bool PreshapedText::isPreparedFor (const juce::Font& other) const
{
    return font.has_value() && *font == other;
}

int PreshapedText::indexOf (juce::juce_wchar character) const
{
    // Codes outside the table, including negative ones, report kNotPrepared instead of indexing
    // out of range.
    return character >= 0 && character < static_cast<juce::juce_wchar> (indices.size()) ? indices[static_cast<std::size_t> (character)]
                                                                                         : kNotPrepared;
}

bool PreshapedText::canDraw (const juce::String& text) const
{
    if (! font.has_value())
        return false;

    for (auto character : text)
        if (indexOf (character) == kNotPrepared)
            return false;
    return true;
}

void PreshapedText::drawLeftAligned (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    if (! canDraw (text))
    {
        g.drawFittedText (text, area, juce::Justification::centredLeft, 1);
        return;
    }

    // The member arrangement is cleared and filled again on each call.
    line.clear();
    const float baseline = area.toFloat().getCentreY() + baselineBelowCentre;
    float x = static_cast<float> (area.getX());
    int previous = kNotPrepared;
    for (auto character : text)
    {
        const auto index = indexOf (character);
        // The first glyph starts at the area's left edge; each later glyph moves on by the advance
        // of the pair it forms with the previous one.
        if (previous != kNotPrepared)
            x += advances[static_cast<std::size_t> (previous) * glyphs.size() + static_cast<std::size_t> (index)];

        auto glyph = glyphs[static_cast<std::size_t> (index)];
        glyph.moveBy (x, baseline);
        line.addGlyph (glyph);
        previous = index;
    }
    line.draw (g);
}
