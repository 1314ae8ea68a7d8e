#include "Lv2Editor.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstring>

// Defined by juce_events but declared only inside it.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

namespace
{
const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

/** The host's ui:scaleFactor, 1 when it gives none. */
float scaleFrom (const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));
    if (map == nullptr || options == nullptr)
        return 1.0f;

    const auto key = map->map (map->handle, LV2_UI__scaleFactor);
    const auto floatType = map->map (map->handle, LV2_ATOM__Float);
    for (const auto* option = options; option->key != 0; ++option)
        if (option->key == key && option->type == floatType && option->size == sizeof (float) && option->value != nullptr)
            if (const auto scale = *static_cast<const float*> (option->value); scale >= 0.25f && scale <= 8.0f)
                return scale;
    return 1.0f;
}

/** Makes the calling thread JUCE's message thread: the host's UI thread may
    not be the one that built the plug-in.
*/
void becomeMessageThread()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}
} // namespace

Lv2Editor* Lv2Editor::create (const LV2_Feature* const* features, LV2UI_Widget* widget)
{
    auto* plugin = static_cast<Lv2Plugin*> (const_cast<void*> (featureData (features, LV2_INSTANCE_ACCESS_URI)));
    auto* parent = const_cast<void*> (featureData (features, LV2_UI__parent));
    if (plugin == nullptr || parent == nullptr || widget == nullptr)
        return nullptr;

    becomeMessageThread();
    std::unique_ptr<Lv2Editor> made (new Lv2Editor (*plugin, parent, static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize)),
                                                    scaleFrom (features)));
    if (made->editor == nullptr)
        return nullptr;

    *widget = reinterpret_cast<LV2UI_Widget> (made->getWindowHandle());
    return made.release();
}

Lv2Editor::Lv2Editor (Lv2Plugin& owner, void* parentWindow, const LV2UI_Resize* resize, float scale)
    : plugin (owner),
      hostResize (resize),
      editor (owner.getProcessor().createEditorIfNeeded())
{
    setOpaque (true);
    setBroughtToFrontOnMouseClick (true);
    if (editor == nullptr)
        return;

    addAndMakeVisible (*editor);
    editor->setScaleFactor (scale);
    {
        const juce::ScopedValueSetter<bool> guard (resizingParentToFitChild, true);
        setBounds (getLocalArea (editor.get(), editor->getLocalBounds()));
    }

    // The host keeps the keyboard, so its shortcuts go on working.
    addToDesktop (juce::ComponentPeer::windowIgnoresKeyPresses, parentWindow);
    setVisible (true);
    resizeHostWindow();
}

Lv2Editor::~Lv2Editor()
{
    becomeMessageThread();
    if (editor != nullptr)
    {
        // An open menu may point into the editor.
        juce::PopupMenu::dismissAllActiveMenus();
        editor->processor.editorBeingDeleted (editor.get());
        removeChildComponent (editor.get());
        editor.reset();
    }
}

int Lv2Editor::idle()
{
    becomeMessageThread();
    plugin.announceHostValues();

   #if JUCE_MAJOR_VERSION >= 8
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
   #else
    while (juce::dispatchNextMessageOnSystemQueue (true))
   #endif
    {
    }
    return 0;
}

int Lv2Editor::resizeFromHost (int width, int height)
{
    setSize (width, height);
    return 0;
}

void Lv2Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void Lv2Editor::resized()
{
    if (editor == nullptr || resizingParentToFitChild)
        return;

    const juce::ScopedValueSetter<bool> guard (resizingChildToFitParent, true);
    editor->setBounds (editor->getLocalArea (this, getLocalBounds()).withPosition (0, 0));
}

void Lv2Editor::childBoundsChanged (juce::Component* child)
{
    if (! resizingChildToFitParent && editor != nullptr && child == editor.get())
        resizeHostWindow();
}

void Lv2Editor::resizeHostWindow()
{
    const auto bounds = getLocalArea (editor.get(), editor->getLocalBounds());
    const juce::ScopedValueSetter<bool> guard (resizingParentToFitChild, true);
    if (hostResize != nullptr && hostResize->ui_resize != nullptr)
        hostResize->ui_resize (hostResize->handle, bounds.getWidth(), bounds.getHeight());
    setSize (bounds.getWidth(), bounds.getHeight());
}
