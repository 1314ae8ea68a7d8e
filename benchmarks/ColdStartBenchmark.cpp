// What a host meets: the scan of a bundle and its first instance, each in a
// fresh process. Every sample starts this program again as a child, which
// times one step from the inside and prints the time; ZamDelay, a plug-in from
// Debian's zam-plugins, is measured beside the looper. The whole run of the
// command-line host's --info, from start to exit, is timed from outside.

#include "clap/clap.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr const char* kChildFlag = "--cold-start-child";
constexpr const char* kZamDelay = "/usr/lib/clap/ZamDelay.clap";

using Clock = std::chrono::steady_clock;

/** The child: loads the bundle and times the scan ("scan") or, after it, the
    first create, init and activate ("instance"); prints nanoseconds.
*/
int runChild (const std::string& step, const char* path)
{
    const auto scanStart = Clock::now();
    void* library = dlopen (path, RTLD_LAZY | RTLD_LOCAL);
    const auto* entry = library != nullptr ? static_cast<const clap_plugin_entry*> (dlsym (library, "clap_entry")) : nullptr;
    if (entry == nullptr || ! entry->init (path))
        return 1;
    const auto* factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    const auto* descriptor = factory != nullptr && factory->get_plugin_count (factory) > 0 ? factory->get_plugin_descriptor (factory, 0) : nullptr;
    if (descriptor == nullptr)
        return 1;
    const auto scanEnd = Clock::now();

    static const clap_host host { CLAP_VERSION_INIT, nullptr, "cold start benchmark", "", "", "1",
                                  [] (const clap_host*, const char*) -> const void* { return nullptr; },
                                  [] (const clap_host*) {}, [] (const clap_host*) {}, [] (const clap_host*) {} };

    const auto instanceStart = Clock::now();
    const auto* plugin = factory->create_plugin (factory, &host, descriptor->id);
    if (plugin == nullptr || ! plugin->init (plugin) || ! plugin->activate (plugin, 48000.0, 32, 4096))
        return 1;
    const auto instanceEnd = Clock::now();

    const auto elapsed = step == "scan" ? scanEnd - scanStart : instanceEnd - instanceStart;
    std::printf ("%lld\n", static_cast<long long> (std::chrono::duration_cast<std::chrono::nanoseconds> (elapsed).count()));
    std::fflush (stdout);

    plugin->deactivate (plugin);
    plugin->destroy (plugin);
    entry->deinit();
    return 0;
}

/** Runs a program to its end with these arguments, its standard error
    dropped (what a bundle logs as it starts would bury the figures); what it
    printed, and whether it ran and exited with 0.
*/
bool runToEnd (std::vector<std::string> arguments, std::string& printed)
{
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    pid_t child = 0;
    const bool started = posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    close (pipeEnds[1]);

    char buffer[4096];
    for (ssize_t n; (n = read (pipeEnds[0], buffer, sizeof (buffer))) > 0;)
        printed.append (buffer, static_cast<std::size_t> (n));
    close (pipeEnds[0]);

    int status = 0;
    return started && waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** Starts this program as a child for one step; the time it printed, or a negative number. */
double childSeconds (const char* step, const char* path)
{
    std::string printed;
    if (! runToEnd ({ "/proc/self/exe", kChildFlag, step, path }, printed) || printed.empty())
        return -1.0;
    return std::stod (printed) * 1e-9;
}

/** The wall time of a whole `ravelwick-clap-host --info` process on a bundle,
    as its parent sees it; a negative number if it failed.
*/
double infoProcessSeconds (const char* path)
{
    std::string printed;
    const auto start = Clock::now();
    const bool ran = runToEnd ({ RAVELWICK_CLAP_HOST, "--info", path }, printed);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return ran ? elapsed.count() : -1.0;
}

void record (benchmark::State& state, double seconds, const std::string& what)
{
    if (seconds < 0.0)
        state.SkipWithError (("no " + what).c_str());
    else
        state.SetIterationTime (seconds);
}

void coldStep (benchmark::State& state, const char* step, const char* path)
{
    for (auto _ : state)
        record (state, childSeconds (step, path), std::string (step) + " of " + path);
}

void infoProcess (benchmark::State& state, const char* path)
{
    for (auto _ : state)
        record (state, infoProcessSeconds (path), std::string ("--info process on ") + path);
}
} // namespace

BENCHMARK_CAPTURE (coldStep, looperScan, "scan", RAVELWICK_BUNDLE)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (coldStep, zamDelayScan, "scan", kZamDelay)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (coldStep, looperFirstInstance, "instance", RAVELWICK_BUNDLE)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (coldStep, zamDelayFirstInstance, "instance", kZamDelay)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (infoProcess, looper, RAVELWICK_BUNDLE)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (infoProcess, zamDelay, kZamDelay)->UseManualTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    if (argc == 4 && std::strcmp (argv[1], kChildFlag) == 0)
        return runChild (argv[2], argv[3]);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
