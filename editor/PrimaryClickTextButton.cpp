#include "PrimaryClickTextButton.h"

PrimaryClickTextButton::PrimaryClickTextButton()
{
    // A button that gains the focus while a mouse button is held goes down,
    // whichever button it is: a right click must not give it the focus.
    setMouseClickGrabsKeyboardFocus (false);
}

void PrimaryClickTextButton::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        TextButton::mouseDown (e);
}

void PrimaryClickTextButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        TextButton::mouseDrag (e);
}
