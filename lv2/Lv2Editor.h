#pragma once

#include "EditorWrapperComponent.h"
#include "Lv2Plugin.h"
#include "MessageLoopDriver.h"

#include <lv2/ui/ui.h>

/** The plug-in's editor in an LV2 host's X11 window: the processor's own
    editor, reached through instance access, inside the window the host gives
    as ui:parent. The host's idle calls serve as the timer of JUCE's message
    loop, and the window follows the editor's size through ui:resize.

    Everything here runs on the host's UI thread, which becomes JUCE's message
    thread while the editor is open.
*/
class Lv2Editor final : private MessageLoopDriver::HostLoop
{
public:
    /** Null when the host offers no instance access or no parent window, or no editor comes. */
    static Lv2Editor* create (const LV2_Feature* const* features, LV2UI_Widget* widget);
    ~Lv2Editor() override;

    /** Tells the editor of the host's values and runs JUCE's pending messages. Answers 0: go on calling. */
    int idle();

    /** The host resized its window. Answers 0, or 1 when the editor keeps its size. */
    int resizeFromHost (int width, int height);

private:
    Lv2Editor (Lv2Plugin& plugin, const LV2UI_Resize* resize);

    // MessageLoopDriver::HostLoop: idle ticks stand in for a timer; no descriptors are watched.
    bool startTimer (std::uint32_t) override { return true; }
    void stopTimer() override {}
    bool canWatchDescriptors() override { return false; }
    bool watchDescriptor (int) override { return false; }
    void unwatchDescriptor (int) override {}

    Lv2Plugin& plugin;
    EditorWrapperComponent wrapper;
};
