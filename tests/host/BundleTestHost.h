#pragma once

#include "ClapPluginLibrary.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** The built bundle, loaded once for the whole program as a host loads it. */
const ClapPluginLibrary& bundle();

/** The CLAP id of a parameter's id string: h = 31 h + character, from 0. */
clap_id idOf (const char* parameterId);

/** The plug-in's state saved through clap.state, or nothing when the save fails. */
std::vector<std::uint8_t> saveState (const clap_plugin* plugin);

/** Loads a state through clap.state; its answer. */
bool loadState (const clap_plugin* plugin, const std::vector<std::uint8_t>& bytes);

/** The CLAP host of the tests that load the built bundle: it offers log,
    thread check, params, state and latency, and on request gui, timer and
    file-descriptor support, as a real host's main and audio threads would.

    Its main thread is the one that creates it; its audio thread is whichever
    thread claims it (the main thread too, for a single-threaded driver). The
    log, the requests and the thread check are safe from any thread; the
    requests and the thread check neither allocate nor lock, so that a count
    of the audio thread's allocations and locks is the plug-in's alone. Timers
    and file descriptors belong to the main thread.
*/
class BundleTestHost
{
public:
    BundleTestHost();

    BundleTestHost (const BundleTestHost&) = delete;
    BundleTestHost& operator= (const BundleTestHost&) = delete;

    /** The calling thread becomes the audio thread, or stops being it. */
    void claimAudioThread (bool claim);

    /** Marks the calls made on this thread while it lives as the audio thread's. */
    struct AudioThread
    {
        explicit AudioThread (BundleTestHost& h) : host (h) { host.claimAudioThread (true); }
        ~AudioThread() { host.claimAudioThread (false); }
        AudioThread (const AudioThread&) = delete;
        AudioThread& operator= (const AudioThread&) = delete;
        BundleTestHost& host;
    };

    /** What was logged, each as "severity: message". */
    std::vector<std::string> messages() const;

    /** Fires every timer, reports every descriptor that is ready and runs the
        callback the plug-in asked for, as the host's event loop would. [main thread]
    */
    void service (const clap_plugin* plugin);

    clap_host host {};

    /** Offer gui, timer and file-descriptor support; set before the plug-in is created. */
    bool offersEditorSupport = false;

    /** Called for every message logged, on the thread that logged it, before it is kept. */
    std::function<void (clap_log_severity, const char*)> onLog;

    std::atomic<int> flushRequests { 0 };
    std::atomic<int> rescanRequests { 0 };
    std::atomic<bool> callbackRequested { false };

private:
    static BundleTestHost& self (const clap_host* h) { return *static_cast<BundleTestHost*> (h->host_data); }
    static const void* getExtension (const clap_host* h, const char* id);

    bool onMainThread() const;
    bool onAudioThread() const;

    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<std::thread::id> audioThread {};

    mutable std::mutex logLock;
    std::vector<std::string> log;

    std::vector<clap_id> timers;
    clap_id nextTimerId = 1;
    std::vector<int> fds;
};
