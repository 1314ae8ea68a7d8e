// Writes an LV2 bundle's description by loading the built plug-in library and
// asking it to describe itself: lv2_describe_bundle <library>.

#include "Lv2DescribeExtension.h"

#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <plug-in library>\n", argv[0]);
        return 2;
    }

    const std::string library = argv[1];
    // RTLD_NOW resolves every symbol at load time, so a library with an unresolved symbol fails
    // here instead of partway through describing itself.
    void* handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }

    // The library's own entry point is used, so the descriptor is the checked one, and its
    // extension_data must answer the describe URI.
    const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (handle, "lv2_descriptor"));
    const auto* descriptor = entry != nullptr ? entry (0) : nullptr;
    const auto* describe = descriptor != nullptr && descriptor->extension_data != nullptr
                             ? static_cast<const Lv2DescribeExtension*> (descriptor->extension_data (Lv2DescribeExtension::uri))
                             : nullptr;
    if (describe == nullptr)
    {
        std::fprintf (stderr, "%s does not describe itself\n", library.c_str());
        return 1;
    }

    // For "build/x.so" the folder is "build" and the name "x.so". A bare "x.so" writes into ".".
    const auto slash = library.find_last_of ('/');
    const auto folder = slash == std::string::npos ? std::string (".") : library.substr (0, slash);
    const auto name = slash == std::string::npos ? library : library.substr (slash + 1);
    // The exit status is 2 for wrong usage and 1 for any failure to load, find or write.
    if (! describe->write (folder.c_str(), name.c_str()))
    {
        std::fprintf (stderr, "cannot write the description into %s\n", folder.c_str());
        return 1;
    }

    // The library stays loaded: JUCE's statics end with the process.
    return 0;
}
