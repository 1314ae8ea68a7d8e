/*
 * Starts a program through posix_spawnp with the current environment plus some changed variables,
 * and follows its end through waitpid. A test can signal it and wait for its wait status, and the
 * destructor kills and reaps it if it still runs. running polls without blocking and records the
 * status once the child has ended, while waitForExit blocks. Both stop calling waitpid once exited
 * is set.
 */
#pragma once

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/** A program started with some environment variables changed, killed when
    it goes out of scope if it still runs.
*/
class SpawnedProcess
{
public:
    SpawnedProcess (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& changedEnvironment)
    {
        /* Copies environ into a map so each changed variable replaces any existing one of that
           name; entries without '=' are dropped. */
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            const auto equals = text.find ('=');
            if (equals != std::string::npos)
                variables[text.substr (0, equals)] = text.substr (equals + 1);
        }
        for (const auto& [name, value] : changedEnvironment)
            variables[name] = value;

        std::vector<std::string> environmentTexts;
        for (const auto& [name, value] : variables)
            environmentTexts.push_back (name + "=" + value);

        /* These point into arguments and environmentTexts, which outlive the posix_spawnp call;
           arguments must hold at least the program name. */
        std::vector<char*> argv, envp;
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);
        for (const auto& text : environmentTexts)
            envp.push_back (const_cast<char*> (text.c_str()));
        envp.push_back (nullptr);

        /* posix_spawnp looks argv[0] up on PATH; on failure pid stays -1, so started is false and
           the other methods do nothing. */
        if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
    }

    ~SpawnedProcess()
    {
        if (running())
        {
            ::kill (pid, SIGKILL);
            /* Reaps the killed child so it does not linger as a zombie. */
            waitForExit();
        }
    }

    SpawnedProcess (const SpawnedProcess&) = delete;
    SpawnedProcess& operator= (const SpawnedProcess&) = delete;

    bool started() const { return pid > 0; }

    bool running()
    {
        if (pid <= 0 || exited)
            return false;
        int status = 0;
        /* With WNOHANG, waitpid returns 0 while the child still runs. */
        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            exited = true;
            exitStatus = status;
        }
        return ! exited;
    }

    void signal (int number)
    {
        if (running())
            ::kill (pid, number);
    }

    /** Waits for the program to end; its wait status. */
    int waitForExit()
    {
        if (pid > 0 && ! exited)
        {
            ::waitpid (pid, &exitStatus, 0);
            exited = true;
        }
        return exitStatus;
    }

private:
    /* Stays -1 until a spawn succeeds. */
    pid_t pid = -1;
    bool exited = false;
    int exitStatus = 0;
};
