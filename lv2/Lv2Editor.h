#pragma once

#include "Lv2Plugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/ui/ui.h>

/** The plug-in's editor in an LV2 host's X11 window: the processor's own
    editor, reached through instance access, inside the window the host gives
    as ui:parent. The host's idle calls run JUCE's message loop, and the window
    follows the editor's size through ui:resize.

    Everything here runs on the host's UI thread, which becomes JUCE's message
    thread while the editor is open.
*/
class Lv2Editor final : public juce::Component
{
public:
    /** Null when the host offers no instance access, no parent window or no editor comes. */
    static Lv2Editor* create (const LV2_Feature* const* features, LV2UI_Widget* widget);
    ~Lv2Editor() override;

    /** Runs JUCE's pending messages and tells the editor of the host's values. Answers 0 (keep calling). */
    int idle();

    /** The host resized its window. */
    int resizeFromHost (int width, int height);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

private:
    Lv2Editor (Lv2Plugin& plugin, void* parentWindow, const LV2UI_Resize* resize, float scale);

    void resizeHostWindow();

    Lv2Plugin& plugin;
    const LV2UI_Resize* hostResize;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    // Keep the window and the editor from resizing each other in a loop.
    bool resizingChildToFitParent = false;
    bool resizingParentToFitChild = false;
};
