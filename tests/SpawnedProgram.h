/*
 * Starts a child program for a test with posix_spawnp, giving it the parent's environment with
 * some variables replaced or added, and optionally sending its stdout and stderr to a truncated
 * log file. The object keeps the child's pid, whether it has been reaped and its last wait status.
 * isRunning polls with WNOHANG and records an exit, so signal and waitForExit never act on a pid
 * that has already been reaped. The destructor sends SIGTERM, waits up to about five seconds, then
 * sends SIGKILL and reaps the child.
 */
#pragma once

#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/** A program started for a test with a few environment variables of its
    own, and its output in a file if given one; stopped (SIGTERM, then
    SIGKILL) when the object goes, if it still runs.
*/
class SpawnedProgram
{
public:
    SpawnedProgram (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& variables,
                    const std::string& logPath = {})
    {
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable)
        {
            const std::string entry = *variable;
            /* An inherited entry is dropped when its name, the text before the first '=', is among
               the overrides, so each overridden name appears only once. */
            if (variables.count (entry.substr (0, entry.find ('='))) == 0)
                environment.push_back (entry);
        }
        for (const auto& [name, value] : variables)
            environment.push_back (name + "=" + value);

        std::vector<char*> argv, envp;
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);
        for (const auto& entry : environment)
            envp.push_back (const_cast<char*> (entry.c_str()));
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        if (! logPath.empty())
        {
            /* Descriptor 1 is opened on the log and then duplicated onto 2, so stdout and stderr
               go to the same file. */
            posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        }
        /* On failure pid is set to -1, so started() is false and the destructor does nothing. */
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~SpawnedProgram()
    {
        if (! isRunning())
            return;
        ::kill (pid, SIGTERM);
        for (int tries = 0; tries < 100 && isRunning(); ++tries)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        if (isRunning())
        {
            ::kill (pid, SIGKILL);
            waitForExit();
        }
    }

    SpawnedProgram (const SpawnedProgram&) = delete;
    SpawnedProgram& operator= (const SpawnedProgram&) = delete;

    bool started() const { return pid > 0; }

    bool isRunning()
    {
        if (pid <= 0 || exited)
            return false;
        /* A reaped child cannot be waited for again, so exited keeps the result. */
        exited = ::waitpid (pid, &status, WNOHANG) == pid;
        return ! exited;
    }

    void signal (int number)
    {
        if (isRunning())
            ::kill (pid, number);
    }

    /** Waits for the program to end; its wait status. */
    int waitForExit()
    {
        if (pid > 0 && ! exited)
        {
            ::waitpid (pid, &status, 0);
            exited = true;
        }
        return status;
    }

private:
    pid_t pid = -1;
    bool exited = false;
    int status = 0;
};
