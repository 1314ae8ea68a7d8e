#pragma once

/** The plug-in library's private extension (extension_data of its plug-in
    descriptor) that writes the bundle's description after the build.
*/
struct Lv2DescribeExtension
{
    static constexpr const char* uri = RAVELWICK_LV2_URI ":describe";

    /** Writes manifest.ttl, dsp.ttl and ui.ttl into the bundle folder, naming
        the library file as given; false when a file could not be written.
    */
    bool (*write) (const char* bundlePath, const char* binaryName);
};
