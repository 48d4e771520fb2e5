/*
 * Exercises the shell's diagnostics: formatting of single log lines and the startup header,
 * escaping of messages down to one line, and RollingLogger. RollingLogger appends timestamped
 * lines to diagnostico.txt in a given folder and can echo each message to a C stream. Tests build
 * loggers over temporary folders and pad the log with filler bytes to land exactly at, or just
 * past, limits::logRollOverBytes. The log then rolls over into diagnostico-anterior.txt or stays
 * put, and the files are read back and checked byte for byte or with regular expressions. Other
 * tests cover concurrent writers, how often the file is opened, and installing and removing the
 * logger as the toolkit's current juce::Logger.
 */
#include "shell/Diagnostics.h"
#include "shell/Limits.h"
#include "shell/RollingLogger.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <thread>

namespace kzr
{
namespace
{
    using diagnostics::RollingLogger;

    // The first header line as it appears in the file, ending in a bare line feed, while header()
    // itself ends its lines in carriage return and line feed; the roll-over test checks that the
    // file holds no carriage return at all.
    const char* const firstHeaderLine = "=== Korvala Player 1.1.0 (build 40) ===\n";

    // Each search resumes one character after the previous hit, so overlapping occurrences are
    // counted too; a text without the piece gives 0.
    int countOf (const juce::String& text, const juce::String& piece)
    {
        int count = 0;

        for (int i = text.indexOf (piece); i >= 0; i = text.indexOf (i + 1, piece))
            ++count;

        return count;
    }

    // Used to put the log exactly at, or one byte past, the roll-over limit before the next
    // logMessage. The fatal assertion only returns from this helper, so a failed write does not
    // stop the calling test.
    void writeFileOfSize (const juce::File& file, juce::int64 size, char fill)
    {
        juce::MemoryBlock block ((size_t) size);
        block.fillWith ((juce::uint8) fill);
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
    }

    std::string readAll (std::FILE* f)
    {
        // The flush makes the logger's buffered echo writes visible. rewind then returns to the
        // start and also clears the stream's error and end-of-file flags left by earlier reads.
        std::fflush (f);
        std::rewind (f);
        std::string text;

        for (int c; (c = std::fgetc (f)) != EOF;)
            text += (char) c;

        return text;
    }

    // Hours are printed without a leading zero and minutes and seconds with two digits, followed
    // by two spaces, the message and a line feed. An empty message still keeps both spaces.
    TEST (Diagnostics, LineIsTwentyFourHourTimeTwoBlanksAndMessage)
    {
        EXPECT_EQ (diagnostics::formatLine (juce::Time (2024, 2, 5, 9, 5, 7), "KZR audio: ok"),
                   "9:05:07  KZR audio: ok\n");
        EXPECT_EQ (diagnostics::formatLine (juce::Time (2024, 2, 5, 23, 59, 0), "x"), "23:59:00  x\n");
        EXPECT_EQ (diagnostics::formatLine (juce::Time (2024, 2, 5, 0, 0, 9), ""), "0:00:09  \n");
    }

    TEST (Diagnostics, HeaderHasFourLinesDescribingProgramAndMachine)
    {
        // juce::Time takes a zero-based month, so month 2 prints as Mar and month 11 as Dec; hour
        // 21 prints as 9:05:07pm in the last line.
        const auto morning = diagnostics::header (juce::Time (2024, 2, 5, 9, 5, 7));
        const auto evening = diagnostics::header (juce::Time (2024, 11, 25, 21, 5, 7));

        juce::StringArray lines;
        // Splitting on line feeds alone leaves each line's trailing carriage return in place. The
        // final line feed yields an empty fifth token, which the size check relies on.
        lines.addTokens (morning, "\n", "");

        ASSERT_EQ (lines.size(), 5) << morning;
        EXPECT_TRUE (lines[4].isEmpty());

        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (lines[i].endsWithChar ('\r')) << i;

        EXPECT_EQ (lines[0].trimEnd(), "=== Korvala Player 1.1.0 (build 40) ===");
        // The machine line holds three fields joined by " | ", and the first is the operating
        // system name.
        EXPECT_EQ (countOf (lines[1], " | "), 2);
        EXPECT_TRUE (lines[1].startsWith (juce::SystemStats::getOperatingSystemName()));

        // The whole line must match, trailing carriage return included. The megabyte count only
        // has to be positive, but the core count must equal what the toolkit reports.
        const std::regex memory ("([0-9]+) MB de memoria, ([0-9]+) nucleos\r");
        std::smatch match;
        const auto memoryLine = lines[2].toStdString();
        ASSERT_TRUE (std::regex_match (memoryLine, match, memory)) << memoryLine;
        EXPECT_GT (std::stoll (match[1].str()), 0);
        EXPECT_EQ (std::stoi (match[2].str()), juce::SystemStats::getNumCpus());

        // The start line uses a 12-hour clock with am/pm, unlike the 24-hour time that formatLine
        // writes.
        EXPECT_EQ (lines[3], "iniciado em 5 Mar 2024 9:05:07am\r");
        EXPECT_TRUE (evening.endsWith ("iniciado em 25 Dec 2024 9:05:07pm\r\n")) << evening;
    }

    TEST (Diagnostics, EveryMessageIsOneLineInTheFileAndTheEchoWhateverItHolds)
    {
        // A file name or any outside text may hold line breaks, control
        // characters and bytes that are not UTF-8; none of them may split a
        // line or write one of its own. Bytes that are not UTF-8 are escaped
        // while they are bytes; made text, they are U+FFFD already.
        struct Case
        {
            const char* what;
            std::string message;       // raw bytes
            std::string line;          // as logged from the bytes
            // Defaults to line because valid UTF-8 gives the same result by either path. Only the
            // invalid-bytes case differs: a truncated sequence such as the trailing two bytes
            // turns into one U+FFFD, while the overlong and surrogate sequences become one U+FFFD
            // per byte.
            std::string logged = line; // as logged once the bytes became text
        };
        const Case cases[] = {
            {"plain", "KZR teste: \xc3\x93rg\xc3\xa3o \\ fim", "KZR teste: \xc3\x93rg\xc3\xa3o \\ fim"},
            {"a line break in a name", "KZR load: layer=1 \"new\nline.sfz\" preset=0",
             "KZR load: layer=1 \"new\\nline.sfz\" preset=0"},
            {"a line that pretends to be another", "KZR erro: \"a\n12:00:00  KZR audio: ok device=x\".sfz",
             "KZR erro: \"a\\n12:00:00  KZR audio: ok device=x\".sfz"},
            {"carriage return and line feed", "KZR load: layer=1\r\nsegunda linha",
             "KZR load: layer=1\\r\\nsegunda linha"},
            {"tab, escape, bell, delete", std::string ("a\tb\x1b[2Jc\x07") + "d\x7f" + "e",
             "a\\tb\\x1b[2Jc\\x07d\\x7fe"},
            {"C1 controls, next line among them", "x\xc2\x85y\xc2\x9bz\xc2\xa0w", "x\\u0085y\\u009bz\xc2\xa0w"},
            {"bytes that are not UTF-8", "KZR erro: bad\xff\xfename.sfz \xc0\xaf \xed\xa0\x80 \xe2\x82",
             "KZR erro: bad\\xff\\xfename.sfz \\xc0\\xaf \\xed\\xa0\\x80 \\xe2\\x82",
             "KZR erro: bad\xef\xbf\xbd\xef\xbf\xbdname.sfz \xef\xbf\xbd\xef\xbf\xbd "
             "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd"},
            {"a line break alone", "\n", "\\n"},
        };

        test::TempFolder folder;
        // A temporary stream stands in for the echo target so that everything echoed can be read
        // back.
        std::FILE* echo = std::tmpfile();
        ASSERT_NE (echo, nullptr);
        std::string echoed;

        {
            // The logger lives in its own scope so that it is destroyed before the echo and the
            // file are read.
            RollingLogger logger (folder.get(), echo);

            for (const auto& c : cases)
            {
                // The byte path and the text path are checked separately. Only the text form is
                // logged, so both the echo and the file must hold c.logged.
                EXPECT_EQ (diagnostics::oneLineOfBytes (c.message).toStdString(), c.line) << c.what;
                const juce::String message (juce::CharPointer_UTF8 (c.message.c_str()));
                EXPECT_EQ (diagnostics::oneLine (message).toStdString(), c.logged) << c.what;
                logger.logMessage (message);
                // The echo gets the escaped message and a line feed, with no time in front.
                echoed += c.logged + "\n";
            }
        }

        EXPECT_EQ (readAll (echo), echoed);
        std::fclose (echo);

        // The file's own bytes, one line per message, each after its time.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (folder.child ("diagnostico.txt").loadFileAsData (bytes));
        const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
        // Hours have one or two digits because they are not padded. The match_continuous flag
        // below anchors the time to the start of the line.
        const std::regex time ("[0-9]{1,2}:[0-9]{2}:[0-9]{2}  ");
        size_t at = 0;

        for (const auto& c : cases)
        {
            const auto end = text.find ('\n', at);
            ASSERT_NE (end, std::string::npos) << c.what;
            const auto line = text.substr (at, end - at);
            std::smatch prefix;
            ASSERT_TRUE (std::regex_search (line, prefix, time, std::regex_constants::match_continuous))
                << c.what << ": " << line;
            EXPECT_EQ (prefix.suffix().str(), c.logged) << c.what;
            at = end + 1;
        }

        // Nothing may follow the last case. A log started by logMessage alone holds no header,
        // only these lines.
        EXPECT_EQ (at, text.size()) << "more lines than messages: " << text.substr (at);
    }

    TEST (Diagnostics, RollsOverOnlyAboveOneMebibyte)
    {
        test::TempFolder folder;
        const auto log = folder.child ("diagnostico.txt");
        const auto previous = folder.child ("diagnostico-anterior.txt");
        RollingLogger logger (folder.get(), nullptr);

        // At exactly the limit the line is appended to the same file.
        writeFileOfSize (log, limits::logRollOverBytes, 'a');
        logger.logMessage ("KZR teste: no limite");
        EXPECT_FALSE (previous.exists());
        // At exactly the limit nothing rolls over; only a size strictly above it does.
        EXPECT_GT (log.getSize(), limits::logRollOverBytes);

        // One byte above it, the next line starts a new file with the header and
        // the old content replaces the previous generation.
        writeFileOfSize (previous, 10, 'p');
        writeFileOfSize (log, limits::logRollOverBytes + 1, 'b');
        logger.logMessage ("KZR teste: novo arquivo");

        // The previous file now has exactly the old log's size, so the whole log was moved.
        EXPECT_EQ (previous.getSize(), limits::logRollOverBytes + 1);
        EXPECT_FALSE (previous.loadFileAsString().containsChar ('p'));

        const auto fresh = log.loadFileAsString();
        EXPECT_TRUE (fresh.startsWith (firstHeaderLine)) << fresh;
        EXPECT_FALSE (fresh.containsChar ('\r'));
        // Four header lines plus the new message make five line feeds.
        EXPECT_EQ (countOf (fresh, "\n"), 5);
        EXPECT_TRUE (fresh.endsWith ("  KZR teste: novo arquivo\n"));
    }

    TEST (Diagnostics, FailingRollOverIsNotRetriedOnEveryLine)
    {
        test::TempFolder folder;
        const auto log = folder.child ("diagnostico.txt");
        const auto blocker = folder.child ("diagnostico-anterior.txt");

        // A folder with something in it where the previous generation goes: the
        // move fails (also for root, unlike a write-protected folder).
        ASSERT_TRUE (blocker.createDirectory());
        ASSERT_TRUE (blocker.getChildFile ("keep.txt").replaceWithText ("x"));

        writeFileOfSize (log, limits::logRollOverBytes + 1, 'b');
        // The logger starts when the log is already over the limit, so its first line attempts the
        // roll-over.
        RollingLogger logger (folder.get(), nullptr);

        for (int i = 0; i < 20; ++i)
            logger.logMessage ("KZR teste: linha " + juce::String (i));

        auto text = log.loadFileAsString();
        EXPECT_EQ (countOf (text, "=== Korvala Player"), 0) << "no header without a new file";
        // All twenty lines stay in the oversized file, and no header appears in it, so the failed
        // move neither loses lines nor starts a fresh file.
        EXPECT_EQ (countOf (text, "  KZR teste: linha "), 20) << "every line kept in the large file";
        EXPECT_TRUE (blocker.getChildFile ("keep.txt").existsAsFile());

        // Once the obstacle is gone and the log has grown by another step, the
        // roll-over is tried again and succeeds.
        ASSERT_TRUE (blocker.deleteRecursively());
        // With the obstacle gone, this line still does not retry: the blocker path stays empty
        // until the log has grown by another logRollOverBytes.
        logger.logMessage ("KZR teste: ainda no mesmo arquivo");
        EXPECT_FALSE (blocker.exists());

        // Appends another logRollOverBytes bytes, so the next line finds enough growth and retries
        // the roll-over.
        ASSERT_TRUE (log.appendData (juce::MemoryBlock ((size_t) limits::logRollOverBytes).getData(),
                                     (size_t) limits::logRollOverBytes));
        logger.logMessage ("KZR teste: depois");

        // The path that held the blocking folder now holds the moved log as a regular file.
        EXPECT_TRUE (blocker.existsAsFile());
        text = log.loadFileAsString();
        EXPECT_TRUE (text.startsWith (firstHeaderLine)) << text;
        EXPECT_TRUE (text.endsWith ("  KZR teste: depois\n"));
    }

    TEST (Diagnostics, ConcurrentLinesNeverInterleaveInTheFile)
    {
        test::TempFolder folder;
        RollingLogger logger (folder.get(), nullptr);
        constexpr int threads = 4, linesEach = 50;

        std::vector<std::thread> workers;

        for (int t = 0; t < threads; ++t)
            workers.emplace_back (
                [&logger, t]
                {
                    for (int i = 0; i < linesEach; ++i)
                        logger.logMessage ("KZR teste: thread " + juce::String (t) + " linha " + juce::String (i));
                });

        for (auto& w : workers)
            w.join();

        juce::StringArray lines;
        // trimEnd drops the final line feed so that addLines gives no empty last entry.
        lines.addLines (folder.child ("diagnostico.txt").loadFileAsString().trimEnd());
        ASSERT_EQ (lines.size(), threads * linesEach);

        // Both the total of 200 lines and the whole-line match show that no two messages share or
        // split a line; [0-3] covers the four thread indexes.
        const std::regex line ("[0-9]{1,2}:[0-9]{2}:[0-9]{2}  KZR teste: thread [0-3] linha [0-9]+");

        for (const auto& l : lines)
            EXPECT_TRUE (std::regex_match (l.toStdString(), line)) << l;
    }

    // A burst of lines is written through one open of the file, each line in
    // it when logMessage returns; a log moved or removed from outside gets
    // the next line in a new file.
    TEST (Diagnostics, ABurstOfLinesOpensTheFileOnce)
    {
        test::TempFolder folder;
        const auto log = folder.child ("diagnostico.txt");
        RollingLogger logger (folder.get(), nullptr);
        // Writing the header opens the file, and that one open also serves all 500 lines below.
        ASSERT_TRUE (logger.appendHeader());

        for (int i = 0; i < 500; ++i)
        {
            logger.logMessage ("KZR teste: linha " + juce::String (i));

            // Every hundredth line is read back from disk, showing that each line is already in
            // the file when logMessage returns.
            if (i % 100 == 0)
            {
                EXPECT_TRUE (log.loadFileAsString().endsWith ("  KZR teste: linha " + juce::String (i) + "\n"));
            }
        }

        EXPECT_EQ (logger.fileOpens(), 1);
        EXPECT_EQ (countOf (log.loadFileAsString(), "  KZR teste: linha "), 500);

        // After a move and after a delete, the next line goes to a newly opened diagnostico.txt,
        // so each of the two events adds one open.
        ASSERT_TRUE (log.moveFileTo (folder.child ("guardado.txt")));
        logger.logMessage ("KZR teste: depois de mover");
        ASSERT_TRUE (log.deleteFile());
        logger.logMessage ("KZR teste: depois de apagar");

        EXPECT_EQ (logger.fileOpens(), 3);
        EXPECT_TRUE (log.loadFileAsString().endsWith ("  KZR teste: depois de apagar\n"));
        // The moved file ends at the last line written before the move and never receives the
        // later ones.
        EXPECT_TRUE (folder.child ("guardado.txt").loadFileAsString().endsWith ("  KZR teste: linha 499\n"));
    }

    TEST (Diagnostics, InstallAppendsHeaderAndPathAndRemoveDetachesFromTheToolkit)
    {
        test::TempFolder folder;
        // This nested folder does not exist yet; the log is found there afterwards.
        const auto data = folder.child ("Korvala/Player");
        const auto log = data.getChildFile ("diagnostico.txt");

        // Installing makes the logger current and writes a header and a line naming the log's full
        // path. A second install appends both again to the same file.
        diagnostics::installFileLogger (data);
        ASSERT_NE (juce::Logger::getCurrentLogger(), nullptr);
        juce::Logger::writeToLog ("KZR teste: primeira");

        diagnostics::installFileLogger (data); // a second start appends another header
        juce::Logger::writeToLog ("KZR teste: segunda");

        diagnostics::removeFileLogger();
        EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);

        const auto sizeBefore = log.getSize();
        juce::Logger::writeToLog ("KZR teste: depois de remover"); // reaches standard error only
        EXPECT_EQ (log.getSize(), sizeBefore);

        const auto text = log.loadFileAsString().toStdString();
        const std::string path = log.getFullPathName().toStdString();
        // The three header lines after the first may hold any text. The path line is matched
        // loosely here and checked exactly below.
        const std::string start = "=== Korvala Player 1.1.0 \\(build 40\\) ===\n[^\n]*\n[^\n]*\n[^\n]*\n"
                                  "[0-9:]+  KZR diagnostico: arquivo em ";
        const std::regex expected (start + "[^\n]+\n[0-9:]+  KZR teste: primeira\n" + start +
                                   "[^\n]+\n[0-9:]+  KZR teste: segunda\n");

        EXPECT_TRUE (std::regex_match (text, expected)) << text;
        EXPECT_NE (text.find ("arquivo em " + path + "\n"), std::string::npos);
    }

    TEST (Diagnostics, UnwritableLogStillEchoes)
    {
        test::TempFolder folder;
        // A regular file is passed where a folder is expected, so the log cannot be created inside
        // it.
        const auto notAFolder = folder.child ("arquivo");
        ASSERT_TRUE (notAFolder.replaceWithText ("x"));

        std::FILE* echo = std::tmpfile();
        ASSERT_NE (echo, nullptr);

        RollingLogger logger (notAFolder, echo);
        EXPECT_FALSE (logger.appendHeader());
        logger.logMessage ("KZR teste: sem arquivo");

        // Even without a log file, the message is echoed as is, plus a line feed and no time.
        EXPECT_EQ (readAll (echo), "KZR teste: sem arquivo\n");
        std::fclose (echo);
        EXPECT_FALSE (logger.getLogFile().exists());
    }
} // namespace
} // namespace kzr
