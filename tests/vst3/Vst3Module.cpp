/*
 * Loads a plug-in library in stages, each able to stop with a message in loadError: dlopen, a
 * check for the three entry symbols, ModuleEntry, then GetPluginFactory; the destructor undoes
 * them in reverse.
 */
#include "Vst3Module.h"

#include <dlfcn.h>

#include <cstring>

using namespace Steinberg;

namespace
{
using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = IPluginFactory* (*) ();

template <typename Function>
Function symbol (void* handle, const char* name)
{
    return reinterpret_cast<Function> (dlsym (handle, name));
}
} // namespace

Vst3Module::Vst3Module (const std::string& libraryPath)
{
    handle = dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* why = dlerror();
        loadError = why != nullptr ? why : "dlopen failed";
        return;
    }

    const auto entry = symbol<ModuleEntryFunction> (handle, "ModuleEntry");
    const auto getFactory = symbol<GetFactoryFunction> (handle, "GetPluginFactory");
    // ModuleExit is checked now so that the destructor can call it without checking.
    if (entry == nullptr || getFactory == nullptr || symbol<ModuleExitFunction> (handle, "ModuleExit") == nullptr)
    {
        loadError = "the library lacks ModuleEntry, ModuleExit or GetPluginFactory";
        return;
    }

    // entered records success, so ModuleExit runs only after a ModuleEntry that returned true.
    entered = entry (handle);
    if (! entered)
    {
        loadError = "ModuleEntry failed";
        return;
    }

    factory = getFactory();
    if (factory == nullptr)
        loadError = "GetPluginFactory gave no factory";
}

Vst3Module::~Vst3Module()
{
    // The factory is released before ModuleExit, and the library is closed only after the last
    // call into it.
    if (factory != nullptr)
        factory->release();

    if (entered)
        symbol<ModuleExitFunction> (handle, "ModuleExit")();

    if (handle != nullptr)
        dlclose (handle);
}

std::optional<PClassInfo2> Vst3Module::findClass (const char* category) const
{
    if (factory == nullptr)
        return std::nullopt;

    IPluginFactory2* factory2 = nullptr;
    // queryInterface adds a reference, released at the end.
    if (factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)) != kResultOk || factory2 == nullptr)
        return std::nullopt;

    std::optional<PClassInfo2> found;
    for (int32 i = 0; i < factory2->countClasses() && ! found.has_value(); ++i)
    {
        PClassInfo2 info {};
        // The comparison is bounded by the fixed category field; the loop stops at the first
        // match.
        if (factory2->getClassInfo2 (i, &info) == kResultOk && std::strncmp (info.category, category, sizeof (info.category)) == 0)
            found = info;
    }
    factory2->release();
    return found;
}

const Vst3Module& builtVst3Module()
{
    // Loaded on first call and unloaded at program exit; the path comes from a compile-time
    // definition.
    static const Vst3Module module (RAVELWICK_VST3);
    return module;
}
