#include "StatusLine.h"

#include "Palette.h"

namespace
{
constexpr float kTextHeight = 11.0f;

// A line too long for the width is squeezed this far before it is cut short.
constexpr float kMinimumHorizontalScale = 0.8f;
} // namespace

StatusLine::StatusLine()
{
    setInterceptsMouseClicks (false, false);
}

void StatusLine::paint (juce::Graphics& g)
{
    if (getText().isEmpty())
        return;

    g.setColour (lit ? Palette::gray23 : Palette::gray15);
    g.setFont (getLookAndFeel().getLabelFont (*this).withHeight (kTextHeight));
    g.drawFittedText (getText(), getLocalBounds(), juce::Justification::centred, 1, kMinimumHorizontalScale);
}

void StatusLine::show (const juce::String& text, bool shouldBeLit)
{
    if (text == getText() && shouldBeLit == lit)
        return;

    lit = shouldBeLit;
    setText (text, juce::dontSendNotification);
    repaint();
}
