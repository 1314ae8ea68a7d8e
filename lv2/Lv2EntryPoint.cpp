// The LV2 entry points: the plug-in's descriptor and its editor's.

#include "Lv2DescribeExtension.h"
#include "Lv2Description.h"
#include "Lv2Editor.h"
#include "Lv2Plugin.h"

#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>

namespace
{
// The handle is the pointer that Lv2Plugin::create returned to the host. The cast is unchecked, so
// every callback below relies on the host passing back only that handle.
Lv2Plugin& pluginOf (LV2_Handle instance)
{
    return *static_cast<Lv2Plugin*> (instance);
}

// A C++ exception must not escape into a host written in C, which it would end.
template <typename Result, typename Call>
Result orOnFailure (Result failure, Call&& call) noexcept
{
    // The call's result is returned as it is. Any exception, of any type, becomes the given
    // failure value, so the host sees an ordinary error code.
    try
    {
        return call();
    }
    catch (...)
    {
        return failure;
    }
}

bool writeDescription (const char* bundlePath, const char* binaryName)
{
    // The initialiser is declared before the processor, so it is destroyed after it: JUCE stays
    // initialised for the processor's whole lifetime.
    const juce::ScopedJuceInitialiser_GUI juce;
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    return Lv2Description::write (*processor, juce::File (juce::String::fromUTF8 (bundlePath)), juce::String::fromUTF8 (binaryName));
}

const LV2_State_Interface stateInterface {
    // [save: any thread but the instantiation one's]
    [] (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) {
        // A host that gives no store function gets an error instead of a call through null.
        if (store == nullptr)
            return LV2_STATE_ERR_UNKNOWN;
        return orOnFailure (LV2_STATE_ERR_UNKNOWN, [&] { return pluginOf (instance).save (store, handle); });
    },
    // [instantiation]
    [] (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) {
        if (retrieve == nullptr)
            return LV2_STATE_ERR_UNKNOWN;
        return orOnFailure (LV2_STATE_ERR_UNKNOWN, [&] { return pluginOf (instance).restore (retrieve, handle); });
    }
};

// The host reaches this table through extension_data, under Lv2DescribeExtension::uri.
const Lv2DescribeExtension describeExtension { writeDescription };

const LV2_Descriptor pluginDescriptor {
    RAVELWICK_LV2_URI,
    // [instantiation]
    [] (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle {
        // The explicit LV2_Handle is needed here. From nullptr alone, Result would be
        // std::nullptr_t, and the call's Lv2Plugin* could not be returned as that type.
        return orOnFailure<LV2_Handle> (nullptr, [&] { return Lv2Plugin::create (sampleRate, features); });
    },
    // [audio-thread]
    [] (LV2_Handle instance, uint32_t port, void* data) { pluginOf (instance).connectPort (port, data); },
    // [instantiation]
    [] (LV2_Handle instance) { orOnFailure (false, [&] { pluginOf (instance).activate(); return true; }); },
    // [audio-thread]
    [] (LV2_Handle instance, uint32_t frames) { pluginOf (instance).run (frames); },
    // [instantiation]
    [] (LV2_Handle instance) { pluginOf (instance).deactivate(); },
    // [instantiation]
    [] (LV2_Handle instance) { delete static_cast<Lv2Plugin*> (instance); },
    // [discovery]
    [] (const char* uri) -> const void* {
        // Each URI is compared in full. An unknown one answers null, which tells the host the
        // extension is not offered.
        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return &stateInterface;
        if (std::strcmp (uri, Lv2DescribeExtension::uri) == 0)
            return &describeExtension;
        return nullptr;
    }
};

Lv2Editor& editorOf (LV2UI_Handle ui)
{
    return *static_cast<Lv2Editor*> (ui);
}

// The editor's answer goes straight back to the host: 0 keeps the idle calls coming.
const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle ui) { return editorOf (ui).idle(); } };

// The host calls this to resize the editor when its own window changes.
const LV2UI_Resize resizeInterface { nullptr, [] (LV2UI_Feature_Handle ui, int width, int height) {
                                        // Without a handle there is no editor to resize, so the
                                        // answer is 1, the same as an editor keeping its size.
                                        return ui != nullptr ? editorOf (ui).resizeFromHost (width, height) : 1;
                                    } };

const LV2UI_Descriptor editorDescriptor {
    RAVELWICK_LV2_URI ":UI",
    // [ui-thread]
    [] (const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function, LV2UI_Controller, LV2UI_Widget* widget,
        const LV2_Feature* const* features) -> LV2UI_Handle {
        // This editor only opens for this plug-in. Another URI, or none, yields null, so the host
        // looks elsewhere.
        if (pluginUri == nullptr || std::strcmp (pluginUri, RAVELWICK_LV2_URI) != 0)
            return nullptr;
        // The template argument is spelled out for the same reason as at instantiation: nullptr
        // alone would fix the result type as std::nullptr_t.
        return orOnFailure<LV2UI_Handle> (nullptr, [&] { return Lv2Editor::create (features, widget); });
    },
    // [ui-thread]
    [] (LV2UI_Handle ui) { delete static_cast<Lv2Editor*> (ui); },
    // [ui-thread] The editor hears of values from the processor itself.
    [] (LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {},
    // [discovery]
    [] (const char* uri) -> const void* {
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;
        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resizeInterface;
        return nullptr;
    }
};
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // The host asks for indices 0, 1, 2… until it gets null, so index 1 ends the list after the
    // one plug-in.
    return index == 0 ? &pluginDescriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    // Index 0 is the only editor, and every higher index ends the host's list of editors.
    return index == 0 ? &editorDescriptor : nullptr;
}
