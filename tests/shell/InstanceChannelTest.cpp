/*
 * Tests a single-instance channel over a Unix-domain socket file. One InstanceChannel listens on
 * the path and hands each text it receives to a handler on the message thread; another channel on
 * the same path sends to it. The tests check the socket's file mode and that bytes arrive
 * unchanged and in order. They also check that a stale socket is replaced while a live socket or a
 * plain file is kept, that an over-long path fails both ways, and that nothing is delivered once
 * the listener is destroyed.
 */
#include "shell/InstanceChannel.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kzr
{
namespace
{
    // Every message posted so far has been handled once this returns.
    void drainMessages()
    {
        bool reached = false;
        // Message-manager callbacks run in the order they were posted, so this marker runs only
        // after everything posted before it.
        juce::MessageManager::callAsync ([&reached] { reached = true; });
        // A failed ASSERT here ends only this helper, not the calling test.
        ASSERT_TRUE (test::waitUntil ([&reached] { return reached; }));
    }

    // A socket file with nobody listening, as a crashed instance leaves it.
    void leaveStaleSocket (const juce::File& file)
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE (fd, 0);
        // The zeroed address keeps a terminating null after the copied path.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto path = file.getFullPathName().toStdString();
        std::copy (path.begin(), path.end(), address.sun_path);
        // bind alone creates the socket file; closing without listen leaves that file with nothing
        // accepting connections.
        ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
    }

    TEST (InstanceChannel, SecondLaunchHandsItsTextToTheRunningInstance)
    {
        test::TempFolder folder;
        const auto socketFile = folder.child ("korvala-player.sock");
        std::vector<std::string> received;

        {
            InstanceChannel running (socketFile);
            ASSERT_TRUE (running.listen (
                [&received] (const std::string& bytes)
                {
                    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                    received.push_back (bytes);
                }));

            struct stat info;
            ASSERT_EQ (::stat (socketFile.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_TRUE (S_ISSOCK (info.st_mode));
            // Mode 0600 lets only the owner connect.
            EXPECT_EQ (info.st_mode & 0777, 0600u);

            // A path arrives with its bytes as they were: also a line break,
            // and bytes that are not UTF-8, which the receiver has to refuse.
            const InstanceChannel secondLaunch (socketFile);
            // Includes an empty text, which must arrive as its own empty entry, not be dropped.
            const std::string sent[] = {"\"/tmp/\xc3\x93rg\xc3\xa3o Grande.sf2\"", "", "/tmp/new\nline.sfz",
                                        "/tmp/bad\xff\xfename.sfz"};

            for (const auto& text : sent)
                EXPECT_TRUE (secondLaunch.send (text));

            // Delivery is asynchronous, so the check waits for all four before comparing them
            // index by index.
            ASSERT_TRUE (test::waitUntil ([&received, &sent] { return received.size() == std::size (sent); }));

            for (std::size_t i = 0; i < std::size (sent); ++i)
                EXPECT_EQ (received[i], sent[i]) << i;
        }

        // Past this brace the listener is destroyed, so its socket file is gone and a send has
        // nothing to connect to.
        EXPECT_FALSE (socketFile.exists()) << "the running instance removes its socket";
        EXPECT_FALSE (InstanceChannel (socketFile).send ("/tmp/x.sf2"));
    }

    TEST (InstanceChannel, OnlyOneInstanceListensAndStaleSocketsAreReplaced)
    {
        test::TempFolder folder;
        const auto socketFile = folder.child ("korvala-player.sock");
        leaveStaleSocket (socketFile);
        ASSERT_TRUE (socketFile.exists());

        InstanceChannel::Handler ignore = [] (const std::string&) {};
        InstanceChannel first (socketFile);
        // Nobody accepts on the stale socket, so no other instance counts as listening.
        EXPECT_FALSE (first.anotherInstanceListens());
        EXPECT_TRUE (first.listen (ignore)) << "a socket nobody answers on is replaced";

        InstanceChannel second (socketFile);
        // A second listener on a live socket fails, and the first keeps serving it.
        EXPECT_FALSE (second.listen (ignore)) << "a running instance keeps its socket";
        EXPECT_TRUE (second.anotherInstanceListens());
        EXPECT_TRUE (second.send ("/tmp/a.sf2")) << "the first instance still listens";
        drainMessages();
    }

    TEST (InstanceChannel, OtherFilesInTheWayAreLeftAlone)
    {
        test::TempFolder folder;
        const auto file = folder.child ("korvala-player.sock");
        // A regular file at the socket's path: listen must refuse rather than delete it.
        ASSERT_TRUE (file.replaceWithText ("dados"));

        InstanceChannel channel (file);
        EXPECT_FALSE (channel.listen ([] (const std::string&) {}));
        EXPECT_FALSE (channel.anotherInstanceListens()) << "the program starts without the channel then";
        EXPECT_EQ (file.loadFileAsString(), "dados");

        // A 200-character name makes the path longer than a socket address holds, so both listen
        // and send fail.
        const auto tooLong = folder.get().getChildFile (juce::String::repeatedString ("x", 200));
        EXPECT_FALSE (InstanceChannel (tooLong).listen ([] (const std::string&) {}));
        EXPECT_FALSE (InstanceChannel (tooLong).send ("/tmp/a.sf2"));
    }

    TEST (InstanceChannel, NoTextIsDeliveredAfterTheChannelIsGone)
    {
        test::TempFolder folder;
        const auto socketFile = folder.child ("korvala-player.sock");
        bool delivered = false;

        {
            InstanceChannel running (socketFile);
            ASSERT_TRUE (running.listen ([&delivered] (const std::string&) { delivered = true; }));
            // The send succeeds, but the listener is destroyed at the next brace, possibly before
            // its delivery runs on the message thread.
            ASSERT_TRUE (InstanceChannel (socketFile).send ("/tmp/a.sf2"));
        }

        // Runs any delivery still queued, to show that none of it reaches the handler.
        drainMessages();
        EXPECT_FALSE (delivered);
    }
} // namespace
} // namespace kzr
