/*
 * Hosts the plug-in's JUCE editor inside an LV2 UI window. create finds the plug-in instance
 * through instance-access and the parent window through ui:parent, and fails without either. It
 * then builds the editor, applies the host's scale and returns the window handle as the widget.
 * Each entry from the host first makes its thread JUCE's message thread. idle pushes host values
 * and drives JUCE's timers, and resizeFromHost passes a size on only to a resizable editor.
 */
#include "Lv2Editor.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace
{
const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    // A null features list simply finds nothing.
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
    // The option list ends at key 0. A scale counts only as a float of exactly float's size within
    // 0.25..8; anything else falls back to 1.
    for (const auto* option = options; option->key != 0; ++option)
        if (option->key == key && option->type == floatType && option->size == sizeof (float) && option->value != nullptr)
            if (const auto scale = *static_cast<const float*> (option->value); scale >= 0.25f && scale <= 8.0f)
                return scale;
    return 1.0f;
}

/** Makes the calling thread JUCE's message thread: the host's UI thread need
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
    // The unique_ptr deletes the editor on any early return below.
    std::unique_ptr<Lv2Editor> made (new Lv2Editor (*plugin, static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize))));
    // If JUCE made no editor, the half-built one is destroyed and the host gets null.
    if (made->wrapper.getEditor() == nullptr)
        return nullptr;

    made->wrapper.setEditorScaleFactor (scaleFrom (features));
    made->wrapper.attachToHostWindow (parent);
    *widget = reinterpret_cast<LV2UI_Widget> (made->wrapper.getWindowHandle());
    return made.release();
}

Lv2Editor::Lv2Editor (Lv2Plugin& owner, const LV2UI_Resize* resize)
    : plugin (owner),
      wrapper ([resize] (int width, int height) {
          // The host's resize feature is optional, so both the feature and its callback may be
          // absent.
          if (resize != nullptr && resize->ui_resize != nullptr)
              resize->ui_resize (resize->handle, width, height);
      })
{
    wrapper.createEditor (plugin.getProcessor(), nullptr);
    MessageLoopDriver::attach (*this);
}

Lv2Editor::~Lv2Editor()
{
    becomeMessageThread();
    MessageLoopDriver::detach (*this);
    // An open menu may point into the editor.
    juce::PopupMenu::dismissAllActiveMenus();
}

int Lv2Editor::idle()
{
    becomeMessageThread();
    plugin.announceHostValues();
    MessageLoopDriver::timerFired (*this);
    // Returning 0 tells the host the UI is still open.
    return 0;
}

int Lv2Editor::resizeFromHost (int width, int height)
{
    // An editor of a fixed size keeps it.
    if (auto* editor = wrapper.getEditor(); editor == nullptr || ! editor->isResizable())
        return 1;

    // Negative sizes are clamped to 0 before the cast to unsigned. A fixed-size editor returns 1
    // above, which reports to the host that the size was not taken.
    wrapper.setSizeFromHost (static_cast<std::uint32_t> (std::max (0, width)), static_cast<std::uint32_t> (std::max (0, height)));
    return 0;
}
