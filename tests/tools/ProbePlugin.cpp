// A plug-in for testing hosts' main-thread services. At init it registers a
// 10 ms timer and the read end of a pipe, and logs "pipe <write end>". It logs
// each callback it gets ("timer", "main thread", "fd <byte> <flags>"), taking
// one byte from the pipe per on_fd, so that bytes written to the pipe act as
// commands: 't' unregisters the timer, 'u' the pipe, and 'c' asks for a
// main-thread callback. Each process call logs "process <frames>" and the
// transport it was given (or "none"), then "event <time> <type>" for each
// input event, with the transport of a transport event; a transport is logged
// as its header's size and type, then its fields in declaration order.

#include "clap/clap.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>

namespace
{
// Period handed to register_timer in init.
constexpr std::uint32_t kTimerPeriodMs = 10;

// Per-instance state, reached from the host's calls through plugin_data. The extension pointers
// stay null until init and may stay null if the host lacks them. The timer id stays
// CLAP_INVALID_ID until registered, and the pipe ends stay -1 until pipe2 succeeds; destroy reads
// both to decide what to undo.
struct Probe
{
    clap_plugin plugin {};
    const clap_host* host = nullptr;
    const clap_host_log* log = nullptr;
    const clap_host_timer_support* timers = nullptr;
    const clap_host_posix_fd_support* fds = nullptr;
    clap_id timer = CLAP_INVALID_ID;
    int pipeEnds[2] = { -1, -1 };
};

Probe& probeOf (const clap_plugin* plugin)
{
    // plugin_data is set to the owning Probe in createProbe, so this is valid until destroy
    // deletes it.
    return *static_cast<Probe*> (plugin->plugin_data);
}

void say (const Probe& probe, const std::string& message)
{
    // Messages are dropped when the host offers no log extension, including any sent before init
    // has looked it up.
    if (probe.log != nullptr)
        probe.log->log (probe.host, CLAP_LOG_INFO, message.c_str());
}

template <typename Extension>
const Extension* hostExtension (const clap_host* host, const char* id)
{
    // Gives null when the host does not offer the extension.
    return static_cast<const Extension*> (host->get_extension (host, id));
}

std::string describe (const clap_event_transport& t)
{
    std::ostringstream text;
    // Seventeen significant digits let each double be read back to the same value.
    text.precision (17);
    text << t.header.size << ' ' << t.header.type << ' ' << t.flags << ' ' << t.song_pos_beats << ' ' << t.song_pos_seconds << ' ' << t.tempo << ' ' << t.tempo_inc
         << ' ' << t.loop_start_beats << ' ' << t.loop_end_beats << ' ' << t.loop_start_seconds << ' ' << t.loop_end_seconds << ' '
         << t.bar_start << ' ' << t.bar_number << ' ' << t.tsig_num << ' ' << t.tsig_denom;
    return text.str();
}

clap_process_status processBlock (const clap_plugin* plugin, const clap_process* process)
{
    const auto& probe = probeOf (plugin);
    // A missing transport is logged as the word "none" in place of its fields.
    say (probe, "process " + std::to_string (process->frames_count) + " " + (process->transport != nullptr ? describe (*process->transport) : "none"));

    for (std::uint32_t i = 0; i < process->in_events->size (process->in_events); ++i)
    {
        const auto* event = process->in_events->get (process->in_events, i);
        auto line = "event " + std::to_string (event->time) + " " + std::to_string (event->type);
        // Only core-space transport events are read as transports; an event of another space with
        // the same type number is logged without fields.
        if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_TRANSPORT)
            line += " " + describe (*reinterpret_cast<const clap_event_transport*> (event));
        say (probe, line);
    }
    return CLAP_PROCESS_CONTINUE;
}

// The timer id is ignored, so any timer the host fires logs "timer".
const clap_plugin_timer_support timerSupport { [] (const clap_plugin* plugin, clap_id) { say (probeOf (plugin), "timer"); } };

const clap_plugin_posix_fd_support fdSupport { [] (const clap_plugin* plugin, int fd, clap_posix_fd_flags_t flags) {
    auto& probe = probeOf (plugin);
    char command = 0;
    // The pipe is non-blocking, so reading an empty pipe fails instead of waiting; any read that
    // does not return one byte is logged as '?'.
    if (read (fd, &command, 1) != 1)
        command = '?';
    say (probe, std::string ("fd ") + command + " " + std::to_string (flags));

    // The id is cleared only when the host reports success, so destroy tries again otherwise.
    // After 'c' the host is expected to call on_main_thread, which logs "main thread".
    if (command == 't' && probe.timers->unregister_timer (probe.host, probe.timer))
        probe.timer = CLAP_INVALID_ID;
    else if (command == 'u')
        probe.fds->unregister_fd (probe.host, fd);
    else if (command == 'c')
        probe.host->request_callback (probe.host);
} };

// The feature list ends with a null pointer.
const char* const kFeatures[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr };
// The factory compares the requested id against this descriptor's id.
const clap_plugin_descriptor kDescriptor { CLAP_VERSION_INIT, "com.ravelwick.probe", "Probe", "Ravelwick", "", "", "", "1", "", kFeatures };

const clap_plugin* createProbe (const clap_host* host)
{
    // The Probe owns the clap_plugin it returns and is deleted in destroy.
    auto* probe = new Probe();
    probe->host = host;
    auto& plugin = probe->plugin;
    plugin.desc = &kDescriptor;
    plugin.plugin_data = probe;

    plugin.init = [] (const clap_plugin* p) {
        auto& self = probeOf (p);
        self.log = hostExtension<clap_host_log> (self.host, CLAP_EXT_LOG);
        self.timers = hostExtension<clap_host_timer_support> (self.host, CLAP_EXT_TIMER_SUPPORT);
        self.fds = hostExtension<clap_host_posix_fd_support> (self.host, CLAP_EXT_POSIX_FD_SUPPORT);
        // Init fails without timer or fd support, or if the pipe cannot be made; a failed pipe2
        // leaves both ends at -1.
        if (self.timers == nullptr || self.fds == nullptr || pipe2 (self.pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0)
            return false;

        // Logged before registering, so a test can learn the write end and send commands.
        say (self, "pipe " + std::to_string (self.pipeEnds[1]));
        // The fd is registered only if the timer registration succeeded.
        return self.timers->register_timer (self.host, kTimerPeriodMs, &self.timer)
               && self.fds->register_fd (self.host, self.pipeEnds[0], CLAP_POSIX_FD_READ);
    };
    plugin.destroy = [] (const clap_plugin* p) {
        auto* self = &probeOf (p);
        // Only what init set up is undone: an unregistered timer keeps its invalid id, and a pipe
        // never made keeps -1.
        if (self->timer != CLAP_INVALID_ID)
            self->timers->unregister_timer (self->host, self->timer);
        if (self->pipeEnds[0] >= 0)
        {
            self->fds->unregister_fd (self->host, self->pipeEnds[0]);
            close (self->pipeEnds[0]);
            close (self->pipeEnds[1]);
        }
        delete self;
    };
    // The lifecycle calls do nothing and always accept.
    plugin.activate = [] (const clap_plugin*, double, std::uint32_t, std::uint32_t) { return true; };
    plugin.deactivate = [] (const clap_plugin*) {};
    plugin.start_processing = [] (const clap_plugin*) { return true; };
    plugin.stop_processing = [] (const clap_plugin*) {};
    plugin.reset = [] (const clap_plugin*) {};
    plugin.process = processBlock;
    // Offers only the timer and fd callbacks; every other id gets null.
    plugin.get_extension = [] (const clap_plugin*, const char* id) -> const void* {
        if (std::string (id) == CLAP_EXT_TIMER_SUPPORT)
            return &timerSupport;
        if (std::string (id) == CLAP_EXT_POSIX_FD_SUPPORT)
            return &fdSupport;
        return nullptr;
    };
    // Runs after the host honours a 'c' command's request_callback.
    plugin.on_main_thread = [] (const clap_plugin* p) { say (probeOf (p), "main thread"); };
    return &plugin;
}

// One plug-in, at index 0; create checks for a null id before comparing it.
const clap_plugin_factory kFactory {
    [] (const clap_plugin_factory*) { return 1u; },
    [] (const clap_plugin_factory*, std::uint32_t index) { return index == 0 ? &kDescriptor : nullptr; },
    [] (const clap_plugin_factory*, const clap_host* host, const char* id) {
        return id != nullptr && std::string (id) == kDescriptor.id ? createProbe (host) : nullptr;
    },
};
} // namespace

CLAP_EXPORT extern const clap_plugin_entry clap_entry;
// Init accepts any path, and get_factory returns the factory only for the plug-in factory id.
const clap_plugin_entry clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* id) -> const void* { return std::string (id) == CLAP_PLUGIN_FACTORY_ID ? &kFactory : nullptr; },
};
