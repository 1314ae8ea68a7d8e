#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One line of small text in the label typeface, centred: what the looper's
    settings and the host's beat grid mean for the next press. An empty line
    draws nothing. Clicks pass through it.
*/
class StatusLine : public juce::Label
{
public:
    StatusLine();
    ~StatusLine() override = default;

    /** Draws the text in Palette::gray15, or in Palette::gray23 while lit. */
    void paint (juce::Graphics& g) override;

    /** Sets the text and whether it is lit, repainting only on a change. */
    void show (const juce::String& text, bool shouldBeLit);

    /** Whether the text is drawn bright, for something that waits on the user or the grid. */
    bool lit = false;
};
