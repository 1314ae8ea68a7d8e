/*
 * Exposes the plug-in to a CLAP host. The exported clap_entry hands out one factory, which reports
 * a single descriptor and builds instances. To create an instance, the factory first checks the
 * requested ID. It then sets the static CLAP properties and host pointer only while
 * createPluginFilter runs, so the processor's construction sees it is being built for CLAP. The
 * properties are cleared again on success or on an exception. The processor is then wrapped in a
 * ClapProcessorWrapper, whose clap_plugin goes back to the host.
 */
#include "ClapEntryPoint.h"
#include "ClapCapabilities.h"
#include "ClapProcessorWrapper.h"
#include "LooperAudioProcessor.h"

#include <cstdio>
#include <cstring>
#include <memory>

// These shared statics hold their defaults except inside clap_create_plugin's try block, where
// processor construction may read them.
bool clap_capabilities::clap_properties::building_clap = false;
std::uint32_t clap_capabilities::clap_properties::clap_version_major = 0;
std::uint32_t clap_capabilities::clap_properties::clap_version_minor = 0;
std::uint32_t clap_capabilities::clap_properties::clap_version_revision = 0;
const clap_host* clap_capabilities::audio_processor_capabilities::clapHostStatic = nullptr;

namespace ClapEntryPoint
{
// Nothing is set up per library load, so loading always succeeds.
bool clap_init (const char*)
{
    return true;
}

void clap_deinit() {}

std::uint32_t clap_get_plugin_count (const clap_plugin_factory*)
{
    return 1;
}

// Every index, in range or not, gets the same descriptor, in keeping with the count of one.
const clap_plugin_descriptor* clap_get_plugin_descriptor (const clap_plugin_factory*, std::uint32_t)
{
    return &ClapProcessorWrapper::desc;
}

const clap_plugin* clap_create_plugin (const clap_plugin_factory*, const clap_host* host, const char* pluginId)
{
    // Keeps JUCE's GUI subsystem up while the processor is made, even when
    // no instance exists yet.
    const juce::ScopedJuceInitialiser_GUI guiInitialiser;

    // A null or foreign ID makes no instance. The message names both IDs and prints an empty
    // string in place of a null one.
    if (pluginId == nullptr || std::strcmp (pluginId, ClapProcessorWrapper::desc.id) != 0)
    {
        // Standard output belongs to the host: scanners speak to their callers on it.
        std::fprintf (stderr, "Warning: CLAP asked for plugin_id '%s' and this plug-in's ID is '%s'\n", pluginId != nullptr ? pluginId : "",
                      ClapProcessorWrapper::desc.id);
        return nullptr;
    }

    // Nothing may escape into the host's call: a failed construction is a failed creation.
    try
    {
        clap_capabilities::clap_properties::building_clap = true;
        clap_capabilities::clap_properties::clap_version_major = CLAP_VERSION_MAJOR;
        clap_capabilities::clap_properties::clap_version_minor = CLAP_VERSION_MINOR;
        clap_capabilities::clap_properties::clap_version_revision = CLAP_VERSION_REVISION;
        clap_capabilities::audio_processor_capabilities::clapHostStatic = host;

        // The unique_ptr releases the processor if anything after this throws, before the catch
        // clears the flags.
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

        // The flags are reset before the wrapper is built, so only the processor's own
        // construction sees building_clap set.
        clap_capabilities::clap_properties::building_clap = false;
        clap_capabilities::audio_processor_capabilities::clapHostStatic = nullptr;

        auto* wrapper = new ClapProcessorWrapper (host, std::move (processor));
        return wrapper->clapPlugin();
    }
    catch (...)
    {
        clap_capabilities::clap_properties::building_clap = false;
        clap_capabilities::audio_processor_capabilities::clapHostStatic = nullptr;
        return nullptr;
    }
}

// The fields follow clap_plugin_factory's order: count, descriptor, create.
const clap_plugin_factory plugin_factory { clap_get_plugin_count, clap_get_plugin_descriptor, clap_create_plugin };

const void* clap_get_factory (const char* factoryId)
{
    // Any other factory ID, or null, gets null, meaning that factory is not offered.
    if (factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &plugin_factory;

    return nullptr;
}
} // namespace ClapEntryPoint

extern "C"
{
CLAP_EXPORT extern const clap_plugin_entry clap_entry;
const clap_plugin_entry clap_entry { CLAP_VERSION_INIT, ClapEntryPoint::clap_init, ClapEntryPoint::clap_deinit, ClapEntryPoint::clap_get_factory };
}
