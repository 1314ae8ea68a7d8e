#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button that only a primary click presses. A pop-up menu click
    (the right button, or a control-click on a Mac) reaches the button's
    mouse listeners alone, so a context menu can open over the button
    without pressing it. A release goes to the button as usual: it ends a
    primary press and presses nothing.
*/
class PrimaryClickTextButton : public juce::TextButton
{
public:
    PrimaryClickTextButton();
    ~PrimaryClickTextButton() override = default;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
};
