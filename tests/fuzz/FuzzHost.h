#pragma once

#include "BundleTestHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzing
{

/** Reports a broken invariant and aborts, which libFuzzer records as a crash. */
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzzing: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

/** The built bundle's plug-in, created once for the whole fuzzing process by
    the bundle tests' host. Everything runs on the fuzzer's thread: the main
    thread, except inside an AudioThread scope. The plug-in reporting its own
    misbehaviour (a host call from the wrong thread, say) is a fault; the
    host's is what fuzzing is for.
*/
class FuzzHost
{
public:
    /** The process's host, its plug-in created and initialised; aborts when
        the bundle does not load. Never destroyed, like the bundle.
    */
    static FuzzHost& get()
    {
        static auto* const host = new FuzzHost();
        return *host;
    }

    /** The plug-in's extension; aborts when it offers none. */
    template <typename Extension>
    const Extension& extension (const char* id) const
    {
        const auto* found = static_cast<const Extension*> (plugin->get_extension (plugin, id));
        if (found == nullptr)
            fail ("the plug-in lacks an extension the fuzzer drives");
        return *found;
    }

    /** Activates at 48 kHz for blocks of 1..maxFrames and starts processing. */
    void start (std::uint32_t maxFrames)
    {
        if (! plugin->activate (plugin, 48000.0, 1, maxFrames))
            fail ("activate failed");

        const AudioThread audio;
        if (! plugin->start_processing (plugin))
            fail ("start_processing failed");
    }

    /** Runs on_main_thread when the plug-in asked for it. [main thread] */
    void serviceMainThread() { testHost.service (plugin); }

    /** Marks the calls made while it lives as the audio thread's. */
    struct AudioThread : BundleTestHost::AudioThread
    {
        AudioThread() : BundleTestHost::AudioThread (get().testHost) {}
    };

    const clap_plugin* plugin = nullptr;

private:
    FuzzHost()
    {
        // Loaded for good: the plug-in lives to the process's end.
        static auto* const library = new ClapPluginLibrary (RAVELWICK_BUNDLE);
        if (! library->isLoaded())
        {
            std::fprintf (stderr, "%s\n", library->error().c_str());
            fail ("the bundle did not load");
        }

        testHost.onLog = [] (clap_log_severity severity, const char* message) {
            if (severity == CLAP_LOG_PLUGIN_MISBEHAVING)
            {
                std::fprintf (stderr, "%s\n", message != nullptr ? message : "");
                fail ("the plug-in reported its own misbehaviour");
            }
        };

        const auto descriptors = library->descriptors();
        if (descriptors.empty())
            fail ("the bundle offers no plug-in");

        plugin = library->factory->create_plugin (library->factory, &testHost.host, descriptors.front()->id);
        if (plugin == nullptr || ! plugin->init (plugin))
            fail ("the plug-in was not created");
    }

    BundleTestHost testHost;
};

} // namespace fuzzing
