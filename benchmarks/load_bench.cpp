// Load figures for one instrument file: the full load, cold (the file's pages
// dropped from the system's cache first) and warm, with the two phases the
// loader logs, the owned and mapped sample bytes, and the time a cache hit
// takes to reach its callback on the message thread.
//
//   load_bench --file PATH --preset N [--repeat N]
//
// The last line is: load_ms=X owned_mb=X mapped_mb=X cache_hit_ms=X
// peak_rss_mb=X (load_ms is the median warm load, cache_hit_ms the median
// cache hit, peak_rss_mb the process's peak resident size).
//
//   load_bench --lying-flac [--repeat N]
//
// loads an SFZ instrument whose one sample is a FLAC file of about 311 KB
// whose header claims 600 M frames, and ends with:
// lying_flac_ms=X peak_rss_mb=X answer=ERROR (the median time to the answer).
//
//   load_bench --crafted [TEXT]
//
// writes hostile files (an include bomb, a long text, a large define set, an
// include chain, a flood of regions, 2,000 samples named in their own case
// and in upper case (also beside names that are not UTF-8), a flood of
// regions naming one missing sample, shared controller conditions, a SoundFont of 1.77 million presets, one that
// repeats its preset table), and instruments that name their folders,
// default_path and included texts in another letter case than the disk (and
// 2,000 samples over 120 nested folders named as they are and in another
// case), instruments written in modules that name their includes from the
// top-level file's folder, samples below thousands of missing folders, one
// unreadable sample named by 1,000 regions, one folder named through 2,000
// links, a module of 16 MB of includes of missing texts (one path repeated,
// or each line its own), a SoundFont preset whose name is cut inside a
// letter, and loads each in a child process of its own
// (only the cases whose name contains TEXT, when given). One line per case:
// case=NAME answer=ERROR regions=N ms=X cpu_ms=X peak_growth_mb=X
// anon_after_mb=X anon_trimmed_mb=X warnings=N (the time on the clock and the
// processor time of the load; the child's peak resident size above what it
// started with; its anonymous memory after the result was dropped, and again
// after the allocator gave its free pages back; a few warnings are shown).
// Cases named "...-in-tree" are loaded as a file of an imported folder tree.
// The SoundFonts are also listed for their presets, as the library does on
// the message thread.
#include "../tests/support/ClaimedLength.h"
#include "../tests/support/CraftedInstruments.h"
#include "../tests/support/OddNames.h"
#include "../tests/support/ProcessStatus.h"
#include "../tests/support/Sf2FixtureWriter.h"
#include "../tests/support/SfzFixture.h"
#include "instruments/InstrumentLoader.h"
#include "instruments/SoundFileAccess.h"
#include "instruments/SoundFontLoader.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kzr;

namespace
{
// Keeps the phase times of the "KZR fases: " lines.
class PhaseLog : public juce::Logger
{
public:
    double openMs = 0.0, buildMs = 0.0;
    juce::String storage;

    void logMessage (const juce::String& message) override
    {
        if (!message.startsWith ("KZR fases: "))
            return;

        openMs = message.fromFirstOccurrenceOf ("cabecalhos=", false, false).getDoubleValue();
        buildMs = message.fromFirstOccurrenceOf ("construir=", false, false).getDoubleValue();
        storage = message.fromLastOccurrenceOf (" ", false, false);
    }
};

struct Figures
{
    std::vector<double> total, open, build;
};

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// Drops the file's pages from the system's cache, so the next read is cold.
bool dropFromSystemCache (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const bool dropped = ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close (fd);
    return dropped;
}

std::int64_t mappedBytes (const Instrument& instrument)
{
    std::int64_t bytes = 0;

    for (const auto& sample : instrument.samples)
        if (sample.mapped != nullptr)
            bytes += static_cast<std::int64_t> (sample.frames) * sample.channels * 2;

    return bytes;
}

double toMiB (std::int64_t bytes)
{
    return static_cast<double> (bytes) / 1048576.0;
}

// The most this process has ever held in memory, in MiB.
double peakResidentMiB()
{
    rusage usage{};
    ::getrusage (RUSAGE_SELF, &usage);
    return static_cast<double> (usage.ru_maxrss) / 1024.0; // KiB on Linux
}

// Processor time this process has taken so far, in milliseconds (on a
// machine shared with other work, steadier than the time on the clock).
double processorMs()
{
    rusage usage{};
    ::getrusage (RUSAGE_SELF, &usage);
    auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

int usage()
{
    std::fprintf (stderr, "usage: load_bench --file PATH --preset N [--repeat N]\n"
                          "       load_bench --lying-flac [--repeat N]\n"
                          "       load_bench --crafted [TEXT]\n");
    return 2;
}

// A field of /proc/self/status ("VmHWM", "RssAnon"...) in MiB; -1 when absent.
double statusMiB (const char* field)
{
    const auto kib = kzr::test::statusKiB (field);
    return kib < 0 ? -1.0 : (double) kib / 1024.0;
}

// Runs `body` in a child process, its peak resident size counted from the
// child's start, its memory and processor time bounded so that an unbounded
// case ends the child, not the machine.
// The cases to run: those whose name contains this text (all when empty).
juce::String caseFilter;

void inChild (const char* name, const std::function<void (const char* name, double startMiB)>& body)
{
    if (!juce::String (name).contains (caseFilter))
        return;

    std::fflush (nullptr);
    const auto child = fork();

    if (child == 0)
    {
        rlimit memory{rlim_t (4) << 30, rlim_t (4) << 30};
        rlimit cpu{120, 120};
        ::setrlimit (RLIMIT_AS, &memory);
        ::setrlimit (RLIMIT_CPU, &cpu);
        std::ofstream ("/proc/self/clear_refs") << "5"; // the peak starts again from here
        body (name, statusMiB ("VmRSS"));
        std::fflush (nullptr);
        _exit (0);
    }

    int status = 0;
    while (waitpid (child, &status, 0) < 0)
    {
    }

    if (WIFSIGNALED (status))
        std::printf ("case=%s ended by signal %d (%s)\n", name, WTERMSIG (status), strsignal (WTERMSIG (status)));
}

// Loads `file` as a plain file, or with `inTree` as a file of the tree
// imported at its folder (through the platform's resolver).
void loadInChild (const char* name, const juce::File& file, bool inTree = false)
{
    inChild (name,
             [&file, inTree] (const char* caseName, double startMiB)
             {
                 LoadRequest request;
                 request.reference = FileReference::forFile (file);

                 if (inTree)
                 {
                     SoundFileAccess::resolverSlot() = std::make_unique<DocumentBookmarkResolver>();
                     request.reference = {};
                     request.reference.bookmark = juce::URL (file).toString (false);
                     request.reference.treeBookmark = juce::URL (file.getParentDirectory()).toString (false);
                     request.reference.fileName = file.getFileName();
                 }

                 const auto started = juce::Time::getMillisecondCounterHiRes();
                 const auto startedCpu = processorMs();
                 auto result = SoundFontLoader::load (request);
                 const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
                 const auto answer = errorName (result.error);
                 const auto regions = result.instrument != nullptr ? (int) result.instrument->regions.size() : 0;
                 const auto warnings = result.warnings.size();
                 // A few warnings are shown, each cut to 60 characters.
                 juce::StringArray shown;

                 for (const auto& warning : result.warnings)
                     shown.add (warning.length() > 60 ? warning.substring (0, 60) + "..." : warning);

                 const auto said =
                     warnings > 0 && warnings <= 8 ? " (" + shown.joinIntoString (" | ") + ")" : juce::String();
                 result = {};
                 const auto anonAfter = statusMiB ("RssAnon");
                 ::malloc_trim (0);
                 std::printf ("case=%s answer=%s regions=%d ms=%.1f cpu_ms=%.1f peak_growth_mb=%.1f "
                              "anon_after_mb=%.1f anon_trimmed_mb=%.1f warnings=%d%s\n",
                              caseName, answer.toRawUTF8(), regions, elapsed, processorMs() - startedCpu,
                              statusMiB ("VmHWM") - startMiB, anonAfter, statusMiB ("RssAnon"), warnings,
                              said.toRawUTF8());
             });
}

// Lists a SoundFont's presets, as the library does on the message thread.
void listInChild (const char* name, const juce::File& file)
{
    inChild (name,
             [&file] (const char* caseName, double startMiB)
             {
                 SF2Info info;
                 const auto started = juce::Time::getMillisecondCounterHiRes();
                 const auto answer = SoundFontLoader::listPresets (file, info);
                 const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
                 std::printf ("case=%s answer=%s presets=%d ms=%.1f peak_growth_mb=%.1f\n", caseName,
                              errorName (answer).toRawUTF8(), (int) info.presets.size(), elapsed,
                              statusMiB ("VmHWM") - startMiB);
             });
}

// Instruments made where letter case does not matter: their texts name
// folders, default paths and included texts in another case than the disk.
void letterCaseInstruments (const juce::File& folder)
{
    auto tone = [] (const juce::File& file, int frames)
    {
        test::TestTone written;
        written.frames = frames;
        test::writeTestTone (file, written);
    };

    const auto folderPart = folder.getChildFile ("case-folder");
    tone (folderPart.getChildFile ("Samples/Hammer-On/e3_Hammer-on1.wav"), 4410);
    loadInChild ("case-folder", test::writeTextFile (folderPart, "folder.sfz",
                                                     "<region> sample=Samples\\Hammer-on\\e3_Hammer-on1.wav\n"));

    const auto defaultPath = folder.getChildFile ("case-default-path");
    tone (defaultPath.getChildFile ("Samples/Hammer-On/e3_Hammer-on1.wav"), 4410);
    loadInChild ("case-default-path", test::writeTextFile (defaultPath, "default-path.sfz",
                                                           "<control> default_path=samples\\hammer-on\\\n<region> "
                                                           "sample=e3_Hammer-on1.wav\n"));

    // 88 keys, each its own sample five folders down.
    const auto nested = folder.getChildFile ("case-nested");
    juce::String regions;

    for (int key = 21; key <= 108; ++key)
    {
        const auto name = "Key" + juce::String (key) + ".wav";
        tone (nested.getChildFile ("Library/Grand/Sustain/Layer1/Mono/" + name), 4410);
        regions << "<region> sample=library\\grand\\sustain\\layer1\\mono\\" << name << " key=" << key << "\n";
    }

    loadInChild ("case-nested-88", test::writeTextFile (nested, "nested.sfz", regions));

    // Made only of includes.
    const auto include = folder.getChildFile ("case-include");
    tone (include.getChildFile ("Samples/Tone.wav"), 4410);
    test::writeTextFile (include, "Inc/Common.sfzh", "<region> sample=../samples/tone.wav\n");
    loadInChild ("case-include", test::writeTextFile (include, "include.sfz", "#include \"inc/common.sfzh\"\n"));

    // A whole instrument (defines, default_path, nested includes) whose sample
    // folder was renamed to upper case.
    loadInChild ("case-fixture-as-written", test::writeSfzFixture (folder.getChildFile ("case-fixture")).main);
    const auto renamed = folder.getChildFile ("case-renamed");
    const auto fixture = test::writeSfzFixture (renamed);
    fixture.samplesFolder.moveFileTo (renamed.getChildFile ("SAMPLES"));
    loadInChild ("case-renamed-samples-folder", fixture.main);
}

// Instruments written in modules, whose included texts name their own
// includes (and samples) from the top-level file's folder.
void moduleInstruments (const juce::File& folder)
{
    auto tone = [] (const juce::File& file)
    {
        test::TestTone written;
        written.frames = 4410;
        test::writeTestTone (file, written);
    };

    // A program that includes one module, which includes 29 mappings named
    // from the program's folder; each mapping names two round-robin takes of
    // its samples from the library's root.
    const auto body = folder.getChildFile ("modules-body");
    juce::String module;

    for (int piece = 0; piece < 29; ++piece)
    {
        const auto name = "body_" + juce::String (piece);
        juce::String mapping;

        for (int take = 1; take <= 2; ++take)
        {
            for (int layer = 0; layer < (piece < 15 ? 2 : 1); ++layer)
            {
                const auto sample = name + "_v" + juce::String (layer) + "_rr" + juce::String (take) + ".wav";
                tone (body.getChildFile ("Samples/body/" + sample));
                mapping << "<region> key=" << (36 + piece) << " lovel=" << (layer * 64)
                        << " hivel=" << (layer * 64 + 63 + (piece < 15 ? 0 : 64)) << " seq_position=" << take
                        << " sample=../Samples/body/" << sample << "\n";
            }
        }

        test::writeTextFile (body, "Programs/mappings/" + name + ".sfz", mapping);
        module << "#include \"mappings/" << name << ".sfz\"\n";
    }

    test::writeTextFile (body, "Programs/modules/body_mapped.sfz", "<group> seq_length=2\n" + module);
    loadInChild ("modules-body",
                 test::writeTextFile (body, "Programs/body.sfz", "#include \"modules/body_mapped.sfz\"\n"));

    // A drum program that includes "../Data/..." texts three levels deep,
    // each written from the program's folder, samples too.
    const auto drums = folder.getChildFile ("modules-drum-data");
    juce::String kit;
    int key = 36;

    for (const auto* piece : {"kick_in", "snare_top", "hihat", "tom_1", "ride"})
    {
        const juce::String name (piece);
        juce::String group;

        for (int velocity = 1; velocity <= 5; ++velocity)
        {
            const auto sample = name + "_v" + juce::String (velocity) + ".wav";
            tone (drums.getChildFile ("Samples/" + name + "/" + sample));
            test::writeTextFile (drums, "Data/region/" + name + "_v" + juce::String (velocity) + ".txt",
                                 "<region> lovel=" + juce::String ((velocity - 1) * 26) +
                                     " hivel=" + juce::String (velocity == 5 ? 127 : velocity * 26 - 1) +
                                     " sample=../Samples/" + name + "/" + sample + "\n");
            group << "#include \"../Data/region/" << name << "_v" << velocity << ".txt\"\n";
        }

        test::writeTextFile (drums, "Data/group/" + name + ".txt",
                             "<group> key=" + juce::String (key++) + "\n" + group);
        test::writeTextFile (drums, "Data/stereo/DI_" + name + ".txt", "#include \"../Data/group/" + name + ".txt\"\n");
        kit << "#include \"../Data/stereo/DI_" << name << ".txt\"\n";
    }

    loadInChild ("modules-drum-data", test::writeTextFile (drums, "Stereo/kit.sfz", kit));

    // A module's include that is there beside it and from the program's
    // folder: the one beside it (one region) is taken, not the other (whose
    // sample is missing).
    const auto both = folder.getChildFile ("modules-beside-and-top");
    tone (both.getChildFile ("Samples/a.wav"));
    test::writeTextFile (both, "Programs/modules/m.sfz", "#include \"x.sfz\"\n");
    test::writeTextFile (both, "Programs/modules/x.sfz", "<region> sample=../../Samples/a.wav\n");
    test::writeTextFile (both, "Programs/x.sfz", "<region> sample=missing.wav\n<region> sample=missing.wav\n");
    loadInChild ("modules-beside-and-top",
                 test::writeTextFile (both, "Programs/p.sfz", "#include \"modules/m.sfz\"\n"));
}

int crafted()
{
    namespace crafted = test::crafted;
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kzr-crafted", {}, false);
    folder.createDirectory();
    auto dir = [&folder] (const char* name)
    {
        const auto child = folder.getChildFile (name);
        child.createDirectory();
        crafted::writeSample (child);
        return child;
    };

    std::printf ("writing the files in %s\n", folder.getFullPathName().toRawUTF8());
    loadInChild ("include-bomb", crafted::writeIncludeBomb (dir ("bomb"), 5000, 64 * 1024));
    loadInChild ("comment-bomb",
                 crafted::writeIncludeBomb (dir ("comments"), 5000, 64 * 1024, "// nothing but a comment line"));
    loadInChild ("define-set", crafted::writeDefineSet (dir ("defines"), 300000));
    loadInChild ("include-chain", crafted::writeIncludeChain (dir ("chain"), 10, 220));
    loadInChild ("region-flood", crafted::writeRegionFlood (dir ("flood"), 2000000));
    loadInChild ("dense-regions-50k", crafted::writeRegionFlood (dir ("dense50"), 50000, 8));
    loadInChild ("dense-regions-200k", crafted::writeRegionFlood (dir ("dense200"), 200000, 8));
    loadInChild ("opcode-flood", crafted::writeRegionFlood (dir ("opcodes"), 1, 2000000));
    loadInChild ("sparse-text", crafted::writeSparseText (dir ("sparse"), "sparse.sfz", std::int64_t (1) << 30));
    loadInChild ("names-exact", crafted::writeNamedSamples (dir ("exact"), 2000, false));
    loadInChild ("names-upper-case", crafted::writeNamedSamples (dir ("upper"), 2000, true));
    {
        // The same beside names that are not UTF-8 (files and a folder).
        const auto beside = dir ("upper-beside-odd");

        for (const auto& odd : test::oddNames())
        {
            test::writeFileNamed (beside, odd.bytes + ".wav");
            test::makeFolderNamed (beside, odd.bytes + " pasta");
        }

        loadInChild ("names-upper-case-beside-odd-names", crafted::writeNamedSamples (beside, 2000, true));
    }
    loadInChild ("nested-exact", crafted::writeNestedFolders (dir ("nested-exact"), 2000, 120, false));
    loadInChild ("nested-other-case", crafted::writeNestedFolders (dir ("nested-other"), 2000, 120, true));
    letterCaseInstruments (folder);
    moduleInstruments (folder);
    loadInChild ("missing-sample-flood", crafted::writeMissingSampleFlood (dir ("missing"), 131071, 2000));
    loadInChild ("shared-conditions", crafted::writeSharedConditions (dir ("conditions"), 4000, 20000));
    // Samples below thousands of missing folders, each region its own path.
    loadInChild ("climbing-paths-1mb", crafted::writeClimbingPaths (dir ("climbing"), 250, 2000));
    loadInChild ("climbing-paths-400kb", crafted::writeClimbingPaths (dir ("climbing-400"), 100, 2000));
    loadInChild ("climbing-paths-1mb-in-tree", crafted::writeClimbingPaths (dir ("climbing-tree"), 250, 2000), true);
    loadInChild ("deep-missing-folders-20k", crafted::writeDeepMissingFolders (dir ("deep"), 20000, 40, false));
    loadInChild ("deep-missing-one-folder-20k", crafted::writeDeepMissingFolders (dir ("deep-one"), 20000, 40, true));
    loadInChild ("deep-missing-folders-100k", crafted::writeDeepMissingFolders (dir ("deep-100k"), 100000, 10, false));
    loadInChild ("unreadable-sample-flood", crafted::writeUnreadableSampleFlood (dir ("unreadable"), 1000));
    // One folder of 1,100 files named through 2,000 links, each listed
    // anew: refused once past the build's steps.
    loadInChild ("many-ways-samples", crafted::writeFolderNamedManyWays (dir ("many-ways"), 1100, 2000));
    loadInChild ("many-ways-samples-in-tree", crafted::writeFolderNamedManyWays (dir ("many-ways-tree"), 1100, 2000),
                 true);
    loadInChild ("many-ways-includes", crafted::writeFolderNamedManyWays (dir ("many-ways-inc"), 1100, 2000, true));
    loadInChild ("many-ways-includes-in-tree",
                 crafted::writeFolderNamedManyWays (dir ("many-ways-inc-tree"), 1100, 2000, true), true);

    // A module of 16 MB of "#include" lines naming texts that are nowhere,
    // looked for beside it and from the top-level folder: one path on every
    // line, or each line its own.
    for (const bool distinct : {false, true})
    {
        const auto modules = dir (distinct ? "include-module-distinct" : "include-module-repeated");
        std::string module;

        for (int line = 0; module.size() < (std::size_t (16) << 20); ++line)
            module += "#include \"shared/missing" + (distinct ? std::to_string (line) : std::string()) + ".sfzh\"\n";

        modules.getChildFile ("modules").createDirectory();
        modules.getChildFile ("modules/m.sfz").replaceWithData (module.data(), module.size());
        loadInChild (distinct ? "include-module-16mb-distinct" : "include-module-16mb-repeated",
                     test::writeTextFile (modules, "main.sfz", "<region> sample=s.wav\n#include \"modules/m.sfz\"\n"));
    }

    const auto presets = folder.getChildFile ("many-presets.sf2");
    {
        const auto bytes = crafted::soundFontWithRecords ("phdr", 1765000);
        presets.replaceWithData (bytes.getData(), bytes.getSize());
    }

    listInChild ("many-presets-list", presets);
    loadInChild ("many-presets-load", presets);

    // The largest SoundFont tables that stay within reach of 16-bit indices.
    const auto widest = folder.getChildFile ("widest.sf2");
    {
        const auto bytes = crafted::soundFontWithRecords ("phdr", 65536);
        widest.replaceWithData (bytes.getData(), bytes.getSize());
    }

    listInChild ("widest-list", widest);

    // The largest "pdta" list the reader takes, nearly all of it one unknown sub-chunk.
    const auto padded = folder.getChildFile ("padded.sf2");
    {
        const auto bytes = crafted::soundFontWithPdtaFiller ((std::int64_t (64) << 20) - 4096);
        padded.replaceWithData (bytes.getData(), bytes.getSize());
    }

    listInChild ("largest-pdta-list", padded);

    // 25 copies of the widest preset table in one "pdta" list.
    const auto repeated = folder.getChildFile ("repeated.sf2");
    {
        const auto bytes = crafted::soundFontWithRecords ("phdr", 65535);
        const auto table = crafted::subChunkOf (bytes, "phdr");
        juce::MemoryBlock copies;

        for (int i = 0; i < 24; ++i)
            copies.append (table.getData(), table.getSize());

        const auto file = crafted::withSubChunksBefore (bytes, "phdr", copies);
        repeated.replaceWithData (file.getData(), file.getSize());
    }

    listInChild ("repeated-preset-table-list", repeated);

    // A preset named in UTF-8 whose 20-byte field ends inside a letter.
    const auto cutName = folder.getChildFile ("cut-name.sf2");
    {
        auto fixture = test::Sf2Fixture::standard();
        fixture.presets.front().name = "\xc3\x93rg\xc3\xa3o de Tubos SS\xc3\x83";
        fixture.writeTo (cutName);
    }

    inChild ("cut-preset-name",
             [&cutName] (const char* caseName, double)
             {
                 SF2Info info;
                 const auto answer = SoundFontLoader::listPresets (cutName, info);
                 juce::StringArray names;

                 for (const auto& preset : info.presets)
                     names.add ("\"" + preset.name + "\"");

                 std::printf ("case=%s answer=%s names=%s\n", caseName, errorName (answer).toRawUTF8(),
                              names.joinIntoString (" ").toRawUTF8());
             });

    test::removeTree (folder.getFullPathName().toStdString());
    return 0;
}

// A FLAC sample that claims far more frames than it holds: the loader must
// answer at once, with memory for what the file holds.
int lyingFlac (int repeat)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("kzr-lying-flac", {}, false);
    folder.createDirectory();
    const auto flac = folder.getChildFile ("lying.flac");
    const auto sfz = folder.getChildFile ("lying.sfz");

    // 81,000 stereo frames of noise, about 311 KB.
    if (!test::claimedlength::writeLyingFlac (flac, 81000, 600000000) ||
        !sfz.replaceWithText ("<region> sample=lying.flac"))
    {
        folder.deleteRecursively();
        std::fprintf (stderr, "could not write the files\n");
        return 1;
    }

    LoadRequest request;
    request.reference = FileReference::forFile (sfz);
    std::vector<double> times;
    LoadResult result;

    for (int i = 0; i < repeat; ++i)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        result = SoundFontLoader::load (request);
        times.push_back (juce::Time::getMillisecondCounterHiRes() - started);
        std::printf ("load %d: %.2f ms, %s\n", i + 1, times.back(), errorName (result.error).toRawUTF8());
    }

    std::printf ("file: %.1f KB claiming 600000000 frames; warnings: %s\n",
                 static_cast<double> (flac.getSize()) / 1000.0, result.warnings.joinIntoString (" | ").toRawUTF8());
    std::printf ("lying_flac_ms=%.2f peak_rss_mb=%.1f answer=%s\n", median (times), peakResidentMiB(),
                 errorName (result.error).toRawUTF8());
    folder.deleteRecursively();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String path;
    int preset = 0, repeat = 5;
    bool lying = false;

    for (int i = 1; i < argc; i += 2)
    {
        const juce::String option (argv[i]);

        if (option == "--crafted")
        {
            if (i + 1 < argc)
                caseFilter = argv[i + 1];

            juce::ScopedJuceInitialiser_GUI juceRuntime;
            return crafted();
        }

        if (option == "--lying-flac")
        {
            lying = true;
            --i; // takes no value
            continue;
        }

        if (i + 1 >= argc)
            return usage();

        const juce::String value (argv[i + 1]);

        if (option == "--file")
            path = value;
        else if (option == "--preset")
            preset = value.getIntValue();
        else if (option == "--repeat")
            repeat = std::max (1, value.getIntValue());
        else
            return usage();
    }

    if (lying)
    {
        juce::ScopedJuceInitialiser_GUI juceRuntime;
        return lyingFlac (repeat);
    }

    if (path.isEmpty())
        return usage();

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    LoadRequest request;
    request.layer = 0;
    request.presetIndex = preset;
    request.reference = FileReference::forFile (file);
    request.name = file.getFileName();

    PhaseLog phases;
    juce::Logger::setCurrentLogger (&phases);

    std::int64_t owned = 0, mapped = 0;
    juce::String instrumentName, shape;
    Figures cold, warm;

    for (const bool isCold : {true, false})
    {
        auto& figures = isCold ? cold : warm;

        for (int i = 0; i < repeat; ++i)
        {
            if (isCold && !dropFromSystemCache (file))
                std::printf ("note: could not drop %s from the system cache\n", file.getFullPathName().toRawUTF8());

            const auto started = juce::Time::getMillisecondCounterHiRes();
            const auto result = SoundFontLoader::load (request);
            const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

            if (result.instrument == nullptr)
            {
                juce::Logger::setCurrentLogger (nullptr);
                std::fprintf (stderr, "load failed: %s\n", result.getMessage().toRawUTF8());
                return 1;
            }

            owned = result.instrument->ownedSampleBytes();
            mapped = mappedBytes (*result.instrument);
            instrumentName = result.instrument->name;
            shape = juce::String (result.instrument->regions.size()) + " regions, " +
                    juce::String (result.instrument->samples.size()) + " samples, " +
                    juce::String (result.warnings.size()) + " warnings" +
                    (result.warnings.isEmpty() ? juce::String() : ": " + result.warnings.joinIntoString (" | "));
            figures.total.push_back (elapsed);
            figures.open.push_back (phases.openMs);
            figures.build.push_back (phases.buildMs);
            std::printf ("%s %d: load %.2f ms (open %.1f ms, build %.1f ms, %s)\n", isCold ? "cold" : "warm", i + 1,
                         elapsed, phases.openMs, phases.buildMs, phases.storage.toRawUTF8());
        }
    }

    // Cache hits: one miss fills the cache, then every load is a hit.
    std::vector<double> hits;
    {
        InstrumentLoader loader (&SoundFontLoader::load);
        loader.start();

        for (int i = 0; i <= repeat; ++i)
        {
            double answeredAt = 0.0;
            const auto started = juce::Time::getMillisecondCounterHiRes();
            loader.load (request, [&] (const LoadResult&) { answeredAt = juce::Time::getMillisecondCounterHiRes(); });

            while (answeredAt == 0.0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

            if (i > 0)
                hits.push_back (answeredAt - started);
        }
    }

    juce::Logger::setCurrentLogger (nullptr);

    std::printf ("file: %s, preset %d: \"%s\"\n", file.getFullPathName().toRawUTF8(), preset,
                 instrumentName.toRawUTF8());
    std::printf ("cold median: load %.2f ms (open %.1f ms, build %.1f ms)\n", median (cold.total), median (cold.open),
                 median (cold.build));
    std::printf ("warm median: load %.2f ms (open %.1f ms, build %.1f ms)\n", median (warm.total), median (warm.open),
                 median (warm.build));
    std::printf ("instrument: %s\n", shape.toRawUTF8());
    std::printf ("samples: owned %.2f MB, mapped %.2f MB\n", toMiB (owned), toMiB (mapped));
    std::printf ("cache hit median (load call to callback): %.3f ms over %d hits\n", median (hits),
                 static_cast<int> (hits.size()));
    std::printf ("load_ms=%.2f owned_mb=%.2f mapped_mb=%.2f cache_hit_ms=%.3f "
                 "peak_rss_mb=%.1f\n",
                 median (warm.total), toMiB (owned), toMiB (mapped), median (hits), peakResidentMiB());
    return 0;
}
