#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <optional>
#include <string>

/** A VST3 plug-in's shared library loaded as a Linux host loads it: dlopen,
    ModuleEntry, GetPluginFactory. Releases the factory, calls ModuleExit and
    unloads when destroyed. [main thread]
*/
class Vst3Module
{
public:
    /** Loads the shared library at this path (inside the .vst3 bundle folder). */
    explicit Vst3Module (const std::string& libraryPath);
    ~Vst3Module();

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    /** True when the library loaded, its entry succeeded and it gave a factory. */
    bool isLoaded() const noexcept { return factory != nullptr; }

    /** Why loading failed; empty when it did not. */
    const std::string& error() const noexcept { return loadError; }

    /** The first class of this category (kVstAudioEffectClass, for one), if any. */
    std::optional<Steinberg::PClassInfo2> findClass (const char* category) const;

    Steinberg::IPluginFactory* factory = nullptr;

private:
    void* handle = nullptr;
    bool entered = false;
    std::string loadError;
};

/** The built VST3 plug-in, loaded once for the whole program. */
const Vst3Module& builtVst3Module();
