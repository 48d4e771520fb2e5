/*
 * Lets a second launch of the program hand text to the running instance over a Unix-domain socket.
 * listen binds the socket file, first removing a stale socket nobody answers on, and starts a
 * Listener thread. That thread accepts one connection at a time from the same user, reads bytes up
 * to a zero terminator, confirms with one byte, and posts the text to the message thread. send
 * connects, writes the text and terminator, and waits for the confirmation. A shared alive flag,
 * cleared in the destructor, stops posted messages from reaching a handler after the channel is
 * gone.
 */
#include "shell/InstanceChannel.h"

#include "shell/Limits.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace kzr
{
namespace
{
    // A message is the text's UTF-8 bytes and one terminating zero; a connection
    // that closes before the zero carries no message. The listener confirms with one byte.
    constexpr char terminator = '\0';
    constexpr char confirmation = '1';

    // Closes its descriptor when it goes out of scope unless release handed ownership away.
    struct Fd
    {
        int fd = -1;

        explicit Fd (int f = -1)
            : fd (f)
        {
        }
        ~Fd()
        {
            if (fd >= 0)
                ::close (fd);
        }
        Fd (const Fd&) = delete;
        Fd& operator= (const Fd&) = delete;

        int release() { return std::exchange (fd, -1); }
    };

    bool makeAddress (const juce::File& file, sockaddr_un& address)
    {
        const auto path = file.getFullPathName().toStdString();
        // Zeroed first, so the path copied below keeps a terminating zero.
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;

        // Only paths shorter than sun_path fit; a longer one would lose its terminator.
        if (path.empty() || path.size() >= sizeof (address.sun_path))
            return false;

        std::memcpy (address.sun_path, path.c_str(), path.size());
        return true;
    }

    int openSocket()
    {
        return ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    }

    bool connectTo (int fd, const sockaddr_un& address)
    {
        int result;

        do
            result = ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address));
        while (result != 0 && errno == EINTR);

        return result == 0;
    }

    // Waits until fd is readable; false on timeout, on error or when stopFd becomes
    // readable. A negative timeout waits without limit.
    bool waitReadable (int fd, int stopFd, int timeoutMs)
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // Without a stop descriptor only fd is polled.
        const auto count = (nfds_t) (stopFd >= 0 ? 2 : 1);
        const auto start = juce::Time::getMillisecondCounter();

        for (;;)
        {
            int remaining = -1;

            if (timeoutMs >= 0)
            {
                // Timed from the first call, so a poll interrupted by a signal resumes with only
                // the time left.
                const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);

                if (elapsed >= timeoutMs)
                    return false;

                remaining = timeoutMs - elapsed;
            }

            const auto result = ::poll (fds, count, remaining);

            if (result < 0 && errno == EINTR)
                continue;

            // A stop descriptor that is readable or hung up ends the wait, even if fd is ready
            // too.
            if (result <= 0 || (count == 2 && fds[1].revents != 0))
                return false;

            // Hang-up and error also count; the recv that follows reports them.
            return fds[0].revents != 0;
        }
    }

    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            // MSG_NOSIGNAL makes a closed peer fail the send with an error instead of raising
            // SIGPIPE.
            const auto written = ::send (fd, data, size, MSG_NOSIGNAL);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            data += written;
            size -= (size_t) written;
        }

        return true;
    }

    bool peerIsSameUser (int fd)
    {
        ucred credentials{};
        socklen_t length = sizeof (credentials);

        if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
            return false;

        // Compared with the effective user; a connection from anyone else is closed unread.
        return credentials.uid == ::geteuid();
    }
} // namespace

//==============================================================================
class InstanceChannel::Listener : public juce::Thread
{
public:
    Listener (int socketFd, Handler handler, std::shared_ptr<std::atomic<bool>> aliveFlag)
        : juce::Thread ("KZR Instance Channel")
        , listenFd (socketFd)
        , onMessage (std::move (handler))
        , alive (std::move (aliveFlag))
    {
        // The pipe wakes run() out of its unlimited wait; without it the listener reports not
        // ready and listen fails.
        if (::pipe2 (wakePipe, O_CLOEXEC) != 0)
            wakePipe[0] = wakePipe[1] = -1;
    }

    ~Listener() override
    {
        stop();

        for (auto fd : wakePipe)
            if (fd >= 0)
                ::close (fd);
    }

    bool isReady() const { return wakePipe[0] >= 0; }

    void stop()
    {
        signalThreadShouldExit();

        if (wakePipe[1] >= 0)
        {
            const char byte = 1;
            // A byte in the pipe makes waitReadable in run() or serve() return false, so the
            // thread stops even while blocked.
            [[maybe_unused]] const auto ignored = ::write (wakePipe[1], &byte, 1);
        }

        // Waits up to twice the client timeout, covering a serve() that is in the middle of a
        // message.
        stopThread (limits::launchChannelTimeoutMs * 2);
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            // Only a stop request or a broken socket ends the wait.
            if (!waitReadable (listenFd.fd, wakePipe[0], -1))
                return;

            // The client descriptor is closed at the end of each pass, after serve or on refusal;
            // a failed accept just loops.
            Fd client (::accept4 (listenFd.fd, nullptr, nullptr, SOCK_CLOEXEC));

            if (client.fd >= 0 && peerIsSameUser (client.fd))
                serve (client.fd);
        }
    }

private:
    void serve (int fd)
    {
        juce::MemoryBlock received;
        char buffer[4096];

        for (;;)
        {
            if (!waitReadable (fd, wakePipe[0], limits::launchChannelTimeoutMs))
                return;

            const auto count = ::recv (fd, buffer, sizeof (buffer), 0);

            if (count < 0 && errno == EINTR)
                continue;

            if (count <= 0)
                return; // closed before the terminator: no message

            // Bytes after the terminator in the same read are dropped; a connection carries one
            // message.
            const auto* end = static_cast<const char*> (std::memchr (buffer, terminator, (size_t) count));
            received.append (buffer, end != nullptr ? (size_t) (end - buffer) : (size_t) count);

            // An oversized message is abandoned without confirmation, so its sender's send returns
            // false.
            if ((int) received.getSize() > limits::launchMessageMaxBytes)
                return;

            if (end != nullptr)
                break;
        }

        // The sender is confirmed before the handler runs, since delivery happens later on the
        // message thread.
        const char reply = confirmation;
        writeAll (fd, &reply, 1);
        deliver (std::string (static_cast<const char*> (received.getData()), received.getSize()));
    }

    void deliver (const std::string& text)
    {
        juce::MessageManager::callAsync (
            [flag = alive, handler = onMessage, text]
            {
                // The flag and handler are copies held by the posted call, so it stays valid after
                // the channel is destroyed and then does nothing.
                if (flag->load() && handler)
                    handler (text);
            });
    }

    Fd listenFd;
    int wakePipe[2] = {-1, -1};
    const Handler onMessage;
    const std::shared_ptr<std::atomic<bool>> alive;
};

//==============================================================================
InstanceChannel::InstanceChannel (const juce::File& file)
    : socketFile (file)
    , alive (std::make_shared<std::atomic<bool>> (true))
{
}

InstanceChannel::~InstanceChannel()
{
    // Cleared first, so messages already posted but not yet run are discarded.
    alive->store (false);

    if (listener != nullptr)
    {
        // Stops and joins the thread before the socket file is removed; the file is removed only
        // when this object listened.
        listener.reset();
        ::unlink (socketFile.getFullPathName().toRawUTF8());
    }
}

bool InstanceChannel::listen (Handler onMessage)
{
    sockaddr_un address;

    // A second listen on the same object is refused.
    if (listener != nullptr || !makeAddress (socketFile, address))
        return false;

    Fd fd (openSocket());

    if (fd.fd < 0)
        return false;

    const auto* sa = reinterpret_cast<const sockaddr*> (&address);

    if (::bind (fd.fd, sa, sizeof (address)) != 0)
    {
        if (errno != EADDRINUSE)
            return false;

        // Only a socket nobody answers on may be replaced: a running instance
        // keeps it, and a file of another kind is not ours to remove.
        struct stat info;

        // A path that is not a socket, or cannot be examined, is left in place and listening
        // fails.
        if (::lstat (address.sun_path, &info) != 0 || !S_ISSOCK (info.st_mode))
            return false;

        Fd probe (openSocket());

        // A successful connect means another instance is listening there, so this one does not
        // take over.
        if (probe.fd < 0 || connectTo (probe.fd, address))
            return false;

        ::unlink (address.sun_path);

        if (::bind (fd.fd, sa, sizeof (address)) != 0)
            return false;
    }

    // Only the owner may connect; any failure removes the just-bound file.
    if (::chmod (address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen (fd.fd, 8) != 0)
    {
        ::unlink (address.sun_path);
        return false;
    }

    // The listener takes over the socket descriptor.
    auto newListener = std::make_unique<Listener> (fd.release(), std::move (onMessage), alive);

    if (!newListener->isReady() || !newListener->startThread())
    {
        newListener.reset();
        ::unlink (address.sun_path);
        return false;
    }

    listener = std::move (newListener);
    return true;
}

bool InstanceChannel::send (const std::string& bytes) const
{
    sockaddr_un address;

    if (!makeAddress (socketFile, address) || (int) bytes.size() > limits::launchMessageMaxBytes)
        return false;

    Fd fd (openSocket());

    if (fd.fd < 0 || !connectTo (fd.fd, address))
        return false;

    // Splits milliseconds into seconds and microseconds, e.g. 1500 ms gives {1, 500000}.
    timeval timeout{limits::launchChannelTimeoutMs / 1000, (limits::launchChannelTimeoutMs % 1000) * 1000};
    ::setsockopt (fd.fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));

    if (!writeAll (fd.fd, bytes.data(), bytes.size()) || !writeAll (fd.fd, &terminator, 1))
        return false;

    // A listener that drops or refuses the message, or never answers in time, makes the send fail.
    if (!waitReadable (fd.fd, -1, limits::launchChannelTimeoutMs))
        return false;

    char reply = 0;
    return ::recv (fd.fd, &reply, 1, 0) == 1 && reply == confirmation;
}

bool InstanceChannel::anotherInstanceListens() const
{
    sockaddr_un address;

    if (!makeAddress (socketFile, address))
        return false;

    Fd fd (openSocket());
    // A refused or failed connect, as for a stale socket file, means no instance listens.
    return fd.fd >= 0 && connectTo (fd.fd, address);
}

juce::File InstanceChannel::defaultSocketFile (const juce::File& dataFolder)
{
    constexpr const char* name = "korvala-player.sock";
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    // The runtime folder is used only when the variable holds an absolute path to an existing
    // directory; otherwise the data folder is used.
    if (juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
        return juce::File (runtime).getChildFile (name);

    return dataFolder.getChildFile (name);
}
} // namespace kzr
