#pragma once

#include "EditorWrapperComponent.h"
#include "Vst3Object.h"
#include "Vst3PluginInstance.h"
#include "Vst3RunLoop.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <memory>

/** The processor's editor in a VST3 host's window: an X11 window on Linux,
    which the editor is embedded in, resizable within what the editor allows
    and scaled by the host's content scale. While it is attached, JUCE's
    messages are dispatched from the run loop of the host's plug-in frame,
    without which the editor could never paint: a frame without one is
    refused. [main-thread]
*/
class Vst3EditorView final : public Vst3Object<Steinberg::IPlugView, Steinberg::IPlugViewContentScaleSupport>
{
public:
    explicit Vst3EditorView (std::shared_ptr<Vst3PluginInstance> instance);

    // IPlugView [main-thread]
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported (Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached (void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel (float) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API onKeyDown (Steinberg::char16, Steinberg::int16, Steinberg::int16) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API onKeyUp (Steinberg::char16, Steinberg::int16, Steinberg::int16) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API getSize (Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize (Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus (Steinberg::TBool) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API setFrame (Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint (Steinberg::ViewRect* rect) override;

    // IPlugViewContentScaleSupport [main-thread]
    Steinberg::tresult PLUGIN_API setContentScaleFactor (ScaleFactor factor) override;

private:
    ~Vst3EditorView() override;

    /** The wrapper with the processor's editor, made on first need; null when the processor makes none. */
    EditorWrapperComponent* wrapper();
    void askHostToResize (int width, int height);

    std::shared_ptr<Vst3PluginInstance> instance;
    std::unique_ptr<EditorWrapperComponent> editorWrapper;
    Steinberg::IPtr<Steinberg::IPlugFrame> frame;
    std::unique_ptr<Vst3RunLoop> runLoop;
    float scale = 1.0f;
    bool isAttached = false;
};
