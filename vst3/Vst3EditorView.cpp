/*
 * Embeds the processor's editor in a VST3 host's X11 window. The host first hands over its frame
 * with setFrame, then calls attached, which needs that frame's run loop, builds the editor wrapper
 * if it is not made yet, and embeds it. removed tears the wrapper and run loop down again, and the
 * destructor calls it too. Sizes travel both ways: host rectangles become sides through sideOf and
 * endOf, and the editor's own resizes reach the host through askHostToResize. The content scale
 * waits in scale, so a wrapper made later still gets it.
 */
#include "Vst3EditorView.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Steinberg;

namespace
{
bool isX11 (FIDString type)
{
    return type != nullptr && std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0;
}

// A rectangle's side from a host, which may give anything.
std::uint32_t sideOf (int32 from, int32 to)
{
    // Widened to 64 bits so extreme corners cannot overflow: left -10 and right 20 give 30, and a
    // right edge not past the left gives 0.
    return to > from ? static_cast<std::uint32_t> (static_cast<std::int64_t> (to) - from) : 0u;
}

int32 endOf (int32 from, std::uint32_t side)
{
    // Clamped so a large side cannot wrap: left 100 and side 500 give 600, while a sum past
    // INT32_MAX gives INT32_MAX.
    return static_cast<int32> (std::min<std::int64_t> (INT32_MAX, static_cast<std::int64_t> (from) + side));
}
} // namespace

Vst3EditorView::Vst3EditorView (std::shared_ptr<Vst3PluginInstance> pluginInstance)
    : instance (std::move (pluginInstance))
{
}

Vst3EditorView::~Vst3EditorView()
{
    removed();
}

EditorWrapperComponent* Vst3EditorView::wrapper()
{
    // Made only once; when the processor makes no editor, the wrapper stays without one and every
    // later call returns null without trying again.
    if (editorWrapper == nullptr)
    {
        editorWrapper = std::make_unique<EditorWrapperComponent> ([this] (int width, int height) { askHostToResize (width, height); });
        editorWrapper->createEditor (instance->getProcessor(), nullptr);
        if (scale != 1.0f)
            editorWrapper->setEditorScaleFactor (scale);
    }

    return editorWrapper->getEditor() != nullptr ? editorWrapper.get() : nullptr;
}

tresult PLUGIN_API Vst3EditorView::isPlatformTypeSupported (FIDString type)
{
    return isX11 (type) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3EditorView::attached (void* parent, FIDString type)
{
    if (parent == nullptr || ! isX11 (type) || isAttached)
        return kInvalidArgument;

    // The frame comes from setFrame, so a host must call that before attached or the editor is
    // refused.
    auto loop = Vst3RunLoop::of (frame);
    if (loop == nullptr)
    {
        std::fprintf (stderr, "Ravelwick Looper: the host's plug-in frame offers no run loop (Steinberg::Linux::IRunLoop), "
                              "so the editor could never paint: it is not opened\n");
        return kResultFalse;
    }

    auto* component = wrapper();
    if (component == nullptr)
        return kResultFalse;

    runLoop = std::make_unique<Vst3RunLoop> (std::move (loop));

    // The editor starts with the values the audio thread last set.
    instance->announceProcessValues();
    component->attachToHostWindow (parent);
    isAttached = true;
    return kResultOk;
}

tresult PLUGIN_API Vst3EditorView::removed()
{
    if (editorWrapper != nullptr)
    {
        // An open menu may point into the editor.
        juce::PopupMenu::dismissAllActiveMenus();
        editorWrapper.reset();
    }

    runLoop.reset();
    isAttached = false;
    return kResultOk;
}

tresult PLUGIN_API Vst3EditorView::getSize (ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;

    auto* component = wrapper();
    if (component == nullptr)
        return kResultFalse;

    *size = ViewRect (0, 0, component->getWidth(), component->getHeight());
    return kResultOk;
}

tresult PLUGIN_API Vst3EditorView::onSize (ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;

    auto* component = wrapper();
    if (component == nullptr)
        return kResultFalse;

    // getEditor cannot be null here, since wrapper returns null when there is no editor; a
    // fixed-size editor ignores the host's size but still answers ok.
    if (component->getEditor()->isResizable())
        component->setSizeFromHost (sideOf (newSize->left, newSize->right), sideOf (newSize->top, newSize->bottom));
    return kResultOk;
}

tresult PLUGIN_API Vst3EditorView::setFrame (IPlugFrame* newFrame)
{
    frame = newFrame;
    return kResultOk;
}

tresult PLUGIN_API Vst3EditorView::canResize()
{
    auto* component = wrapper();
    return component != nullptr && component->getEditor()->isResizable() ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3EditorView::checkSizeConstraint (ViewRect* rect)
{
    auto* component = wrapper();
    if (rect == nullptr || component == nullptr)
        return kInvalidArgument;

    auto width = sideOf (rect->left, rect->right);
    auto height = sideOf (rect->top, rect->bottom);
    if (! component->constrainSize (width, height, scale))
        return kResultFalse;

    // The sides the editor accepted, capped at maxSide, are written back as right and bottom
    // measured from the rectangle's own left and top.
    rect->right = endOf (rect->left, std::min (width, EditorWrapperComponent::maxSide));
    rect->bottom = endOf (rect->top, std::min (height, EditorWrapperComponent::maxSide));
    return kResultTrue;
}

tresult PLUGIN_API Vst3EditorView::setContentScaleFactor (ScaleFactor factor)
{
    // A zero, negative or non-finite scale would make the editor's transform singular.
    if (! std::isfinite (factor) || factor <= 0.0f)
        return kInvalidArgument;

    scale = factor;
    // Without a wrapper the factor only waits in scale, and wrapper applies it when it makes one.
    if (editorWrapper != nullptr)
        editorWrapper->setEditorScaleFactor (scale);
    return kResultOk;
}

void Vst3EditorView::askHostToResize (int width, int height)
{
    // Reached from the wrapper's resize callback; with no frame yet, the request is dropped.
    if (frame == nullptr)
        return;

    ViewRect size (0, 0, width, height);
    frame->resizeView (this, &size);
}
