/*
 * Hosts a CLAP plugin bundle for testing: it loads the bundle once, turns text parameter ids into
 * numeric ones, saves and restores plugin state through in-memory byte streams, and supplies the
 * host object the plugin talks to. The host answers extension queries from static tables whose
 * callbacks reach the owning BundleTestHost through self(h). It records log lines, counts
 * parameter rescan and flush requests, and keeps the timers and file descriptors the plugin
 * registers. Nothing runs by itself: the caller must call service on the main thread to fire
 * timers, deliver readable descriptors and honour callback requests.
 */
#include "BundleTestHost.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <utility>

const ClapPluginLibrary& bundle()
{
    // A function-local static, so the bundle is loaded on the first call and every later caller
    // shares the same library.
    static const ClapPluginLibrary library (RAVELWICK_BUNDLE);
    return library;
}

clap_id idOf (const char* parameterId)
{
    // A 31-multiplier string hash that wraps in 32 bits; for "ab" it gives 97, then 31*97+98 =
    // 3105.
    std::uint32_t hash = 0;
    for (const char* c = parameterId; *c != '\0'; ++c)
        hash = 31u * hash + static_cast<unsigned char> (*c);
    return hash;
}

std::vector<std::uint8_t> saveState (const clap_plugin* plugin)
{
    std::vector<std::uint8_t> bytes;
    // The write callback appends every byte it is given and reports the full size as written.
    const clap_ostream stream { &bytes, [] (const clap_ostream* s, const void* buffer, std::uint64_t size) -> std::int64_t {
                                   const auto* first = static_cast<const std::uint8_t*> (buffer);
                                   static_cast<std::vector<std::uint8_t>*> (s->ctx)->insert (static_cast<std::vector<std::uint8_t>*> (s->ctx)->end(), first, first + size);
                                   return static_cast<std::int64_t> (size);
                               } };
    const auto* state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    // A failed save returns an empty vector, so callers cannot tell it apart from an empty state.
    if (! state->save (plugin, &stream))
        bytes.clear();
    return bytes;
}

bool loadState (const clap_plugin* plugin, const std::vector<std::uint8_t>& bytes)
{
    struct Source
    {
        const std::vector<std::uint8_t>& bytes;
        std::size_t position = 0;
    } source { bytes };

    const clap_istream stream { &source, [] (const clap_istream* s, void* buffer, std::uint64_t size) -> std::int64_t {
                                   auto& from = *static_cast<Source*> (s->ctx);
                                   // Each read hands back at most what is left; with 10 bytes,
                                   // position 8 and a request for 4 it returns 2, then 0, which
                                   // signals end of stream.
                                   const auto given = std::min<std::size_t> (static_cast<std::size_t> (size), from.bytes.size() - from.position);
                                   std::memcpy (buffer, from.bytes.data() + from.position, given);
                                   from.position += given;
                                   return static_cast<std::int64_t> (given);
                               } };
    const auto* state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    return state->load (plugin, &stream);
}

BundleTestHost::BundleTestHost()
{
    host.clap_version = CLAP_VERSION;
    // host_data lets the captureless callbacks find this object again through self(h).
    host.host_data = this;
    host.name = "Ravelwick test host";
    host.vendor = "Ravelwick";
    host.url = "";
    host.version = "1";
    host.get_extension = getExtension;
    host.request_restart = [] (const clap_host*) {};
    host.request_process = [] (const clap_host*) {};
    // The request is only flagged here; service later calls on_main_thread.
    host.request_callback = [] (const clap_host* h) { self (h).callbackRequested = true; };
}

void BundleTestHost::claimAudioThread (bool claim)
{
    // Releasing stores a default id, which matches no running thread.
    audioThread = claim ? std::this_thread::get_id() : std::thread::id();
}

bool BundleTestHost::onAudioThread() const
{
    return std::this_thread::get_id() == audioThread.load();
}

bool BundleTestHost::onMainThread() const
{
    // A thread claimed as the audio thread is never reported as the main thread, even if it is
    // also mainThread.
    return std::this_thread::get_id() == mainThread && ! onAudioThread();
}

std::vector<std::string> BundleTestHost::messages() const
{
    const std::lock_guard<std::mutex> lock (logLock);
    // Returns a copy taken under the lock, because the log callback may append from other threads.
    return log;
}

void BundleTestHost::service (const clap_plugin* plugin)
{
    if (! timers.empty())
    {
        const auto* timer = static_cast<const clap_plugin_timer_support*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
        // Iterates over a copy, because on_timer may unregister a timer and erase from timers
        // mid-loop. Each timer fires once per service call, whatever its period.
        for (const auto id : std::vector<clap_id> (timers))
            timer->on_timer (plugin, id);
    }

    std::vector<pollfd> ready;
    for (const auto fd : fds)
        ready.push_back ({ fd, POLLIN, 0 });
    // A zero timeout makes poll return immediately, and only POLLIN is watched.
    if (! ready.empty() && poll (ready.data(), ready.size(), 0) > 0)
    {
        const auto* fdSupport = static_cast<const clap_plugin_posix_fd_support*> (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));
        for (const auto& entry : ready)
            if ((entry.revents & POLLIN) != 0)
                fdSupport->on_fd (plugin, entry.fd, CLAP_POSIX_FD_READ);
    }

    // The flag is cleared before the call, so a request made during on_main_thread is kept for the
    // next service.
    if (callbackRequested.exchange (false))
        plugin->on_main_thread (plugin);
}

const void* BundleTestHost::getExtension (const clap_host* h, const char* id)
{
    // The tables are static and shared by every host instance; per-host state is reached only
    // through self(h).
    static const clap_host_log logExtension { [] (const clap_host* h, clap_log_severity severity, const char* message) {
        auto& test = self (h);
        // onLog runs before the lock is taken. The stored line is "severity: message", e.g. "2:
        // x", with a null message stored as empty.
        if (test.onLog)
            test.onLog (severity, message);
        const std::lock_guard<std::mutex> lock (test.logLock);
        test.log.push_back (std::to_string (severity) + ": " + (message != nullptr ? message : ""));
    } };

    static const clap_host_thread_check threadCheck {
        [] (const clap_host* h) { return self (h).onMainThread(); },
        [] (const clap_host* h) { return self (h).onAudioThread(); },
    };

    // Rescan and flush requests are only counted, and clear requests are ignored.
    static const clap_host_params params {
        [] (const clap_host* h, clap_param_rescan_flags) { ++self (h).rescanRequests; },
        [] (const clap_host*, clap_id, clap_param_clear_flags) {},
        [] (const clap_host* h) { ++self (h).flushRequests; },
    };

    static const clap_host_state state { [] (const clap_host*) {} };
    static const clap_host_latency latency { [] (const clap_host*) {} };

    // The editor has no window of the host's: nothing to show, hide or resize.
    static const clap_host_gui gui {
        [] (const clap_host*) {},
        [] (const clap_host*, std::uint32_t, std::uint32_t) { return true; },
        [] (const clap_host*) { return false; },
        [] (const clap_host*) { return false; },
        [] (const clap_host*, bool) {},
    };

    static const clap_host_timer_support timerSupport {
        [] (const clap_host* h, std::uint32_t, clap_id* timerId) {
            auto& test = self (h);
            if (! test.onMainThread() || timerId == nullptr)
                return false;
            *timerId = test.nextTimerId++;
            test.timers.push_back (*timerId);
            return true;
        },
        [] (const clap_host* h, clap_id timerId) {
            auto& test = self (h);
            const auto found = std::find (test.timers.begin(), test.timers.end(), timerId);
            if (! test.onMainThread() || found == test.timers.end())
                return false;
            test.timers.erase (found);
            return true;
        },
    };

    static const clap_host_posix_fd_support fdSupport {
        [] (const clap_host* h, int fd, clap_posix_fd_flags_t) {
            auto& test = self (h);
            if (! test.onMainThread() || std::find (test.fds.begin(), test.fds.end(), fd) != test.fds.end())
                return false;
            test.fds.push_back (fd);
            return true;
        },
        [] (const clap_host* h, int fd, clap_posix_fd_flags_t) {
            auto& test = self (h);
            // Modify succeeds only for a registered descriptor on the main thread and changes
            // nothing.
            return test.onMainThread() && std::find (test.fds.begin(), test.fds.end(), fd) != test.fds.end();
        },
        [] (const clap_host* h, int fd) {
            auto& test = self (h);
            const auto found = std::find (test.fds.begin(), test.fds.end(), fd);
            if (! test.onMainThread() || found == test.fds.end())
                return false;
            test.fds.erase (found);
            return true;
        },
    };

    // Returning early keeps strcmp from being given a null id.
    if (id == nullptr)
        return nullptr;

    const std::pair<const char*, const void*> offered[] = {
        { CLAP_EXT_LOG, &logExtension },
        { CLAP_EXT_THREAD_CHECK, &threadCheck },
        { CLAP_EXT_PARAMS, &params },
        { CLAP_EXT_STATE, &state },
        { CLAP_EXT_LATENCY, &latency },
    };
    for (const auto& [name, extension] : offered)
        if (std::strcmp (id, name) == 0)
            return extension;

    const std::pair<const char*, const void*> forTheEditor[] = {
        { CLAP_EXT_GUI, &gui },
        { CLAP_EXT_TIMER_SUPPORT, &timerSupport },
        { CLAP_EXT_POSIX_FD_SUPPORT, &fdSupport },
    };
    // The editor-related extensions are found only when offersEditorSupport is set; otherwise the
    // lookup falls through to nullptr.
    if (self (h).offersEditorSupport)
        for (const auto& [name, extension] : forTheEditor)
            if (std::strcmp (id, name) == 0)
                return extension;

    return nullptr;
}
