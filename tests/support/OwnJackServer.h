#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kzr::test
{
// A JACK dummy server of the test's own, for the suites named
// "...OnOwnJackServer", which tests/support/own_jack_server.sh runs in
// namespaces and a /dev/shm of their own: no other JACK user of the machine
// is seen. Elsewhere `folder()` is empty and the suites skip. Every start of
// the process uses one server name, which its clients then ask for: jackd
// takes back a registry entry only for its own name, and a namespace's
// registry holds eight, so a name per start refused the ninth start. The
// destructor kills a server still running.
class OwnJackServer
{
public:
    // Where the servers' output goes; empty outside the script.
    static std::string folder()
    {
        const char* given = std::getenv ("KZR_OWN_JACK_SERVER");
        return given != nullptr ? given : "";
    }

    ~OwnJackServer() { kill(); }

    // Where the library that holds a server's stop is (kzr_held_stop); empty
    // outside own_jack_server.sh.
    static std::string heldStopLibrary()
    {
        const char* given = std::getenv ("KZR_HELD_STOP_LIBRARY");
        return given != nullptr ? given : "";
    }

    // Empty once the server lists its playback client "system" (at most
    // 20 s), else what failed, with the step's name. With heldStopMs, the
    // server's stop in order holds the whole server that long once it told
    // its clients of its end (as a driver slow to close).
    std::string start (int heldStopMs = 0)
    {
        static int serial = 0;
        name = "kzr-own-" + std::to_string (getpid());
        setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        const std::string log = folder() + "/" + name + "-" + std::to_string (++serial) + ".out";

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init (&files);
        posix_spawn_file_actions_addopen (&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2 (&files, 1, 2);
        const char* args[] = {"jackd", "-n",    name.c_str(), "--no-realtime", "-d",   "dummy",
                              "-r",    "48000", "-p",         "256",           nullptr};
        std::vector<std::string> environment;

        for (char** variable = environ; *variable != nullptr; ++variable)
            environment.emplace_back (*variable);

        if (heldStopMs > 0)
        {
            if (heldStopLibrary().empty())
                return "step \"start jackd\": KZR_HELD_STOP_LIBRARY is not set";

            environment.push_back ("LD_PRELOAD=" + heldStopLibrary());
            environment.push_back ("KZR_HELD_STOP_MS=" + std::to_string (heldStopMs));
        }

        std::vector<char*> envp;

        for (auto& variable : environment)
            envp.push_back (variable.data());

        envp.push_back (nullptr);
        const int error = posix_spawnp (&pid, "jackd", &files, nullptr, const_cast<char**> (args), envp.data());
        posix_spawn_file_actions_destroy (&files);

        if (error != 0)
        {
            pid = 0;
            return std::string ("step \"start jackd\": ") + std::strerror (error);
        }

        for (int tries = 0; tries < 200; ++tries)
        {
            if (ports().find ("system:playback_1") != std::string::npos)
                return {};

            juce::Thread::sleep (100);
        }

        return "step \"wait for the JACK server\": no \"system\" within 20 s (see " + log + ")";
    }

    // The server's ports, one full name a line, as jack_lsp lists them (its
    // own client, not one of the test process).
    static std::string ports()
    {
        std::string listed;

        if (FILE* lsp = popen ("timeout 5 jack_lsp 2>/dev/null", "r"))
        {
            char line[512];

            while (fgets (line, sizeof (line), lsp) != nullptr)
                listed += line;

            pclose (lsp);
        }

        return listed;
    }

    // SIGKILL, as a server that crashes.
    void kill() { end (SIGKILL); }

    // SIGTERM, as a server stopped in order: it tells its clients, closes
    // their ports and clients, then ends.
    void stop() { end (SIGTERM); }

    bool running() const { return pid > 0; }

    // SIGSTOP and SIGCONT: a server that stops answering for a while.
    void pause() { signal (SIGSTOP); }
    void resume() { signal (SIGCONT); }

    // SIGTERM without waiting for the end: the stop goes on meanwhile.
    void beginStop()
    {
        if (pid > 0)
            ::kill (pid, SIGTERM);
    }

    // Whether the server process still exists (a held stop included);
    // collects it once it ended.
    bool stillThere()
    {
        if (pid <= 0)
            return false;

        if (waitpid (pid, nullptr, WNOHANG) == pid)
        {
            pid = 0;
            return false;
        }

        return true;
    }

private:
    void signal (int which)
    {
        if (pid > 0)
            ::kill (pid, which);
    }

    void end (int signal)
    {
        if (pid <= 0)
            return;

        ::kill (pid, signal);
        waitpid (pid, nullptr, 0);
        pid = 0;
    }

    std::string name;
    pid_t pid = 0;
};
} // namespace kzr::test
