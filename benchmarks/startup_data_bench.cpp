// Start-up figures of the data folder's files as an older build could have
// left them: the library read as the start reads it, and the preset folder
// scanned with the diagnostics log installed.
//
//   startup_data_bench [--entries N] [--names N] [--presets N] [--repeat N]
//
// Writes a "library.json" of N entries (5,000), each with 20 instrument
// names, once in UTF-8 and once with every name in Latin-1 (strings that
// are not UTF-8, which the reader keeps as they stood), and times
// LibraryManager::load on each, in turn (the medians of the repeats, time
// and processor time). Then writes N
// preset files (5,000) whose names are in Latin-1, scans their folder with
// the program's logger installed, and counts the log lines and opens the
// scan wrote. The last line is:
// library_utf8_ms=X library_latin1_ms=X ratio=X cpu_ratio=X presets_scan_ms=X preset_log_lines=N log_opens=N
#include "LibraryBench.h"
#include "session/JsonFile.h"
#include "session/LibraryManager.h"
#include "session/Preset.h"
#include "session/PresetManager.h"
#include "shell/RollingLogger.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace kzr;

namespace
{
using bench::Clock;
using bench::msSince;

// An instrument name with an accented letter, in UTF-8 or in Latin-1.
std::string instrumentName (int entry, int instrument, bool latin1)
{
    return std::string ("Piano ac") + (latin1 ? "\xfa" : "\xc3\xba") + "stico " + std::to_string (entry) + "." +
           std::to_string (instrument);
}

void writeLibrary (const juce::File& file, int entries, int names, bool latin1)
{
    std::string text = "{\"format\": \"kzr-library\", \"version\": 1, \"entries\": [";

    for (int e = 0; e < entries; ++e)
    {
        const auto id = juce::String::toHexString (e + 1).paddedLeft ('0', 32).toStdString();
        const auto fileName = "Banco " + std::to_string (e) + ".sf2";
        text += e > 0 ? ",\r\n  " : "\r\n  ";
        text += "{\"id\": \"" + id + "\", \"path\": \"/home/musico/Sons/" + fileName + "\", \"fileName\": \"" +
                fileName + "\", \"format\": \"sf2\", \"name\": \"Banco " + std::to_string (e) +
                "\", \"sizeBytes\": 1048576, \"modifiedMs\": 1700000000000, \"addedMs\": 1700000000000, "
                "\"missing\": false, \"instruments\": [";

        for (int i = 0; i < names; ++i)
            text += (i > 0 ? ", " : "") + std::string ("{\"index\": ") + std::to_string (i) +
                    ", \"bank\": 0, \"program\": " + std::to_string (i) + ", \"name\": \"" +
                    instrumentName (e, i, latin1) + "\"}";

        text += "]}";
    }

    text += "\r\n]}";
    file.replaceWithData (text.data(), text.size());
}

double medianMs (std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

// Processor time of this thread: what the start itself costs, without the
// time other programs on a busy machine take the processor away.
double threadCpuMs()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

struct LoadTimes
{
    std::vector<double> wall, cpu;
    size_t entries = 0;
};

void timeLibraryLoad (const juce::File& file, LoadTimes& times)
{
    const auto started = Clock::now();
    const auto startedCpu = threadCpuMs();
    LibraryManager library (file);
    library.load();
    times.entries = library.entries.size();
    times.wall.push_back (msSince (started));
    times.cpu.push_back (threadCpuMs() - startedCpu);
}

void writePresets (const juce::File& folder, int count)
{
    Preset preset;
    preset.name = "@";
    const auto layout = jsonfile::toText (preset.toVar()).toStdString();
    const auto at = layout.find ("\"@\"");

    for (int i = 0; i < count; ++i)
    {
        const auto text = layout.substr (0, at) + "\"M\xfasica " + std::to_string (i) + "\"" + layout.substr (at + 3);
        folder.getChildFile ("Antigo " + juce::String (i) + ".kzrpreset").replaceWithData (text.data(), text.size());
    }
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto entries = bench::intOption (argc, argv, "--entries", 5000);
    const auto names = bench::intOption (argc, argv, "--names", 20);
    const auto presetCount = bench::intOption (argc, argv, "--presets", 5000);
    const auto repeat = std::max (1, bench::intOption (argc, argv, "--repeat", 5));

    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kzr-startup", {}, false);
    folder.createDirectory();

    const auto utf8File = folder.getChildFile ("utf8/library.json");
    const auto latin1File = folder.getChildFile ("latin1/library.json");
    utf8File.getParentDirectory().createDirectory();
    latin1File.getParentDirectory().createDirectory();
    writeLibrary (utf8File, entries, names, false);
    writeLibrary (latin1File, entries, names, true);

    // In turn, so that a busy machine weighs on both alike.
    LoadTimes utf8, latin1;
    std::int64_t visited = 0;

    for (int r = 0; r < repeat; ++r)
    {
        timeLibraryLoad (utf8File, utf8);
        const auto visitedBefore = jsonfile::keptPlacesVisited();
        timeLibraryLoad (latin1File, latin1);
        visited = jsonfile::keptPlacesVisited() - visitedBefore;
    }

    const auto utf8Ms = medianMs (utf8.wall), latin1Ms = medianMs (latin1.wall);
    const auto utf8Cpu = medianMs (utf8.cpu), latin1Cpu = medianMs (latin1.cpu);
    std::printf ("library entries=%d names_each=%d file_mb=%.1f utf8_entries=%d utf8_ms=%.1f utf8_cpu_ms=%.1f "
                 "latin1_entries=%d latin1_ms=%.1f latin1_cpu_ms=%.1f kept_places_visited=%lld\n",
                 entries, names, (double) latin1File.getSize() / 1048576.0, (int) utf8.entries, utf8Ms, utf8Cpu,
                 (int) latin1.entries, latin1Ms, latin1Cpu, (long long) visited);

    // The preset folder, scanned as the start scans it, with the program's
    // logger writing "diagnostico.txt" in a data folder of its own.
    const auto presets = folder.getChildFile ("Presets");
    const auto data = folder.getChildFile ("data");
    presets.createDirectory();
    data.createDirectory();
    writePresets (presets, presetCount);

    diagnostics::RollingLogger logger (data, nullptr);
    juce::Logger::setCurrentLogger (&logger);
    const auto started = Clock::now();
    PresetManager manager (presets);
    manager.scan();
    const auto scanMs = msSince (started);
    juce::Logger::setCurrentLogger (nullptr);

    juce::StringArray lines;
    lines.addLines (logger.getLogFile().loadFileAsString());
    int presetLines = 0;

    for (const auto& line : lines)
        if (line.contains ("KZR presets: "))
            ++presetLines;

    std::printf ("presets files=%d listed=%d scan_ms=%.1f log_lines=%d log_opens=%d\n", presetCount,
                 (int) manager.presets.size(), scanMs, presetLines, logger.fileOpens());
    std::printf ("library_utf8_ms=%.1f library_latin1_ms=%.1f ratio=%.2f cpu_ratio=%.2f presets_scan_ms=%.1f "
                 "preset_log_lines=%d log_opens=%d\n",
                 utf8Ms, latin1Ms, latin1Ms / std::max (utf8Ms, 0.001), latin1Cpu / std::max (utf8Cpu, 0.001), scanMs,
                 presetLines, logger.fileOpens());

    folder.deleteRecursively();
    return 0;
}
