// The module's entry points, as Linux hosts call them: ModuleEntry after
// loading it, GetPluginFactory, and ModuleExit before unloading it.

#include "Vst3Factory.h"

extern "C"
{
SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
SMTG_EXPORT_SYMBOL bool ModuleEntry (void*);
SMTG_EXPORT_SYMBOL bool ModuleExit();

// [main-thread] The factory holds nothing, so each caller gets one of its own.
Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return new Vst3Factory();
}

// [main-thread] JUCE starts with the first instance, not with the module.
bool ModuleEntry (void*)
{
    return true;
}

// [main-thread]
bool ModuleExit()
{
    return true;
}
}
