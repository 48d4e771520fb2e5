// Plays a scripted rehearsal through the program's own objects, headless and
// faster than real time, and prints the process's anonymous memory as it goes.
// The session, the processor, the loader and pad threads and the main screen
// with its sheets are built as start-up builds them (no device host); audio
// is rendered in device blocks as fast as it can, while the message loop runs
// between the scripted seconds, so the loaders answer and the timers (the
// fade collector, the release pool, the screens') fire in real time. The
// script runs at most `--speed` times faster than real time (default 20).
//
// Every scripted second a note plays; every 30 s the next preset loads while
// two keys are held; every 20 s a pad arrow changes the pad's key; every 45 s
// a sheet opens for 3 s (among them the pads sheet, where a key is chosen,
// stopped and chosen again, a pad arrow following once it closed); the screen
// is painted every 5 s. The first `--warm-up` minutes load every
// preset's instruments and every pad once; the figures after that should
// stay flat. The last line is for scripts:
//   anon_start_mb=X anon_end_mb=X anon_growth_mb=X heap_growth_mb=X pool_start=N pool_end=N minutes=N
//
//   rehearsal_bench [--minutes N] [--warm-up N] [--speed N] [--sf2 PATH] [--exit-holding]
#include "../tests/support/AudioFileWriter.h"
#include "../tests/support/ProcessStatus.h"
#include "engine/PlayerProcessor.h"
#include "main_screen/MainComponent.h"
#include "session/AppSettings.h"
#include "session/LibraryManager.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"
#include "shell/DesktopFileAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int padKeyCount = 12;
// Long enough for the release pool (two seconds, checked every second).
constexpr double drainMs = 3500.0;

struct Options
{
    int minutes = 60;
    int warmUpMinutes = 5;
    // Scripted seconds per second of real time, at most: the release pool
    // keeps what was replaced for two seconds of real time, so a faster
    // script would only pile up more of it at once.
    double speed = 20.0;
    juce::File sf2{"/usr/share/sounds/sf2/TimGM6mb.sf2"};
    // Ends the process after the last figures without tearing anything down,
    // so that a heap profiler lists everything still held as not freed.
    bool exitHolding = false;
};

bool parseOptions (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String name (argv[i]);
        if (name == "--exit-holding")
        {
            options.exitHolding = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const juce::String value (argv[++i]);

        if (name == "--minutes")
            options.minutes = value.getIntValue();
        else if (name == "--warm-up")
            options.warmUpMinutes = value.getIntValue();
        else if (name == "--speed")
            options.speed = value.getDoubleValue();
        else if (name == "--sf2")
            options.sf2 = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else
            return false;
    }
    return options.warmUpMinutes >= 0 && options.minutes > options.warmUpMinutes && options.speed > 0.0;
}

// What the kernel and the allocator say, in MB.
struct Memory
{
    double anon = 0.0, file = 0.0; // resident anonymous and file-backed pages
    double heapInUse = 0.0;        // bytes the program holds from malloc
    double heapHeld = 0.0;         // bytes malloc holds from the system
};

Memory measure()
{
    Memory m;
    const auto mib = [] (const char* field)
    { return (double) std::max<std::int64_t> (0, kzr::test::statusKiB (field)) / 1024.0; };
    m.anon = mib ("RssAnon");
    m.file = mib ("RssFile");

    const auto info = mallinfo2();
    m.heapInUse = (double) (info.uordblks + info.hblkhd) / 1048576.0;
    m.heapHeld = (double) (info.arena + info.hblkhd) / 1048576.0;
    return m;
}

void printRow (double minute, const Memory& m, int pooled)
{
    std::printf ("%6.1f %10.2f %9.2f %13.2f %11.2f %6d\n", minute, m.anon, m.file, m.heapInUse, m.heapHeld, pooled);
    std::fflush (stdout);
}

juce::String padFileName (int key)
{
    return "Pad " + juce::String (kzr::padKeys::names[(size_t) key]) + ".wav";
}

// A stereo 16-bit sine at a fifth of full scale.
void writeTone (const juce::File& file, int frames, double hz)
{
    file.getParentDirectory().createDirectory();
    kzr::test::writeAudioFile (
        file, sampleRate, 2, frames, 16,
        [hz] (int, int frame)
        { return 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * frame / sampleRate); });
}

// Sound files of the rehearsal: four SFZ instruments whose samples are copied
// into memory (eight stereo samples of 1.5 s each), twelve pads of 6 s, and
// four presets of two to four layers over them and the SoundFont's presets.
struct Fixture
{
    explicit Fixture (const juce::File& root, const juce::File& sf2)
        : folder (root)
    {
        for (int n = 0; n < 4; ++n)
        {
            const auto instrumentFolder = folder.getChildFile ("Instruments").getChildFile ("Set " + juce::String (n));
            juce::StringArray lines;
            for (int r = 0; r < 8; ++r)
            {
                const auto name = "s" + juce::String (r) + ".wav";
                writeTone (instrumentFolder.getChildFile (name), 72000, 110.0 * (1 + r) + 3.0 * n);
                lines.add ("<region> sample=" + name + " lokey=" + juce::String (r * 16) +
                           " hikey=" + juce::String (r * 16 + 15) + " pitch_keycenter=" + juce::String (r * 16 + 8) +
                           " ampeg_release=0.3");
            }
            const auto file = instrumentFolder.getChildFile ("Set " + juce::String (n) + ".sfz");
            file.replaceWithText (lines.joinIntoString ("\n") + "\n");
            instruments.push_back (file);
        }

        const auto padFolder = folder.getChildFile ("Pads");
        for (int k = 0; k < padKeyCount; ++k)
        {
            writeTone (padFolder.getChildFile (padFileName (k)), 288000, 65.41 * std::pow (2.0, k / 12.0));
        }
        pads = padFolder;

        const bool haveSf2 = sf2.existsAsFile();
        const auto layer = [] (const juce::File& file, int presetIndex)
        {
            kzr::LayerPreset l;
            l.file = kzr::FileReference::forFile (file);
            l.presetIndex = presetIndex;
            l.instrumentName = file.getFileNameWithoutExtension();
            return l;
        };
        struct Plan
        {
            const char* name;
            std::vector<std::pair<int, int>> layers; // instrument (-1: the SoundFont), preset index
        };
        const Plan plans[] = {{"A Piano", {{-1, 0}, {0, 0}}},
                              {"B Strings", {{-1, 48}, {1, 0}, {-1, 20}}},
                              {"C Organ", {{2, 0}, {-1, 16}}},
                              {"D Mix", {{3, 0}, {0, 0}, {-1, 4}, {-1, 88}}}};
        const auto presetFolder = folder.getChildFile ("Presets");
        presetFolder.createDirectory();
        for (const auto& plan : plans)
        {
            kzr::Preset preset;
            preset.name = plan.name;
            size_t slot = 0;
            for (const auto& [instrument, index] : plan.layers)
            {
                if (instrument < 0 && !haveSf2)
                    continue;
                preset.layers[slot++] =
                    instrument < 0 ? layer (sf2, index) : layer (instruments[(size_t) instrument], 0);
            }
            presetFolder.getChildFile (juce::String (plan.name) + ".kzrpreset")
                .replaceWithText (juce::JSON::toString (preset.toVar()));
        }
    }

    juce::File folder;
    juce::File pads;
    std::vector<juce::File> instruments;
};

// The objects start-up builds, in its order, over the fixture's data folder.
struct Program
{
    explicit Program (const Fixture& fixture)
        : settings (fixture.folder.getChildFile ("settings.json"))
        , presets (fixture.folder.getChildFile ("Presets"))
    {
        // The pad folder and its key map, as the pads sheet would store them.
        std::array<juce::File, kzr::padKeys::count> map;
        for (int k = 0; k < padKeyCount; ++k)
            map[(size_t) k] = fixture.pads.getChildFile (padFileName (k));
        settings.setValue ("pads.folder", fixture.pads.getFullPathName());
        settings.setValue ("pads.map", kzr::PadLibrary::mapToText (map));
        settings.save();

        presets.scan();
        session = std::make_unique<kzr::SessionController> (processor, presets, settings);
        library = std::make_unique<kzr::LibraryManager> (fixture.folder.getChildFile ("library.json"));
        session->setLibrary (library.get());
        screen = std::make_unique<kzr::MainComponent> (*session, nullptr, *library, fileAccess);
        screen->setSize (1366, 768);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~Program()
    {
        processor.releaseResources();
        screen.reset();
        library.reset();
        session.reset();
    }

    kzr::PlayerProcessor processor;
    kzr::AppSettings settings;
    kzr::PresetManager presets;
    std::unique_ptr<kzr::SessionController> session;
    kzr::DesktopFileAccess fileAccess;
    std::unique_ptr<kzr::LibraryManager> library;
    std::unique_ptr<kzr::MainComponent> screen;
};

class Rehearsal
{
public:
    Rehearsal (Program& p, double scriptSpeed)
        : program (p)
        , speed (scriptSpeed)
        , audio (2, blockSize)
        , canvas (juce::Image::ARGB, 1366, 768, true)
    {
    }

    // Plays one scripted second: the script's actions, then a second of audio,
    // then the message loop until the second's share of real time is over.
    void playSecond (int second)
    {
        if (second == 0)
            startedMs = juce::Time::getMillisecondCounterHiRes();
        auto& engine = program.processor.engine;
        auto& screen = *program.screen;

        // A note a second, a fifth apart from the last one.
        if (lastNote >= 0)
            engine.noteOff (lastNote, 1);
        lastNote = 48 + (second * 7) % 24;
        engine.noteOn (lastNote, 64 + second % 48, 1);

        // The next preset while a chord is held; the chord ends 2 s later.
        if (second % 30 == 29)
        {
            for (int note : chord)
                engine.noteOn (note, 90, 1);
            program.session->loadNeighbourPreset (1);
            chordEndsAt = second + 2;
        }
        if (second == chordEndsAt)
            for (int note : chord)
                engine.noteOff (note, 1);

        // A pad arrow: mostly up, every fourth one down.
        if (second % 20 == 10)
            screen.padStrip.step (((second / 20) % 4) == 3 ? -1 : 1);

        // A sheet for 3 s. On the pads sheet a key is chosen, stopped and
        // chosen again; a pad arrow follows once the sheet is closed.
        if (second % 45 == 20)
            openSheet (sheetTurn++, second);
        if (second == padsSheetAt + 1)
            screen.pads.stopButton.onClick();
        if (second == padsSheetAt + 2)
            screen.pads.toneButtons[2]->onClick();
        if (second % 45 == 23)
            screen.closeSheets();
        if (second == padsSheetAt + 4)
            screen.padStrip.step (1);

        if (second % 5 == 0)
        {
            juce::Graphics g (canvas);
            screen.paintEntireComponent (g, true);
        }

        render (sampleRate);
        settle (startedMs + (second + 1) * 1000.0 / speed);
    }

    // Lets whatever waits (loads, decodes, replaced instruments and pads) go:
    // renders and runs the message loop for a few seconds of real time.
    void drain()
    {
        const auto began = juce::Time::getMillisecondCounterHiRes();
        while (juce::Time::getMillisecondCounterHiRes() < began + drainMs)
        {
            render (blockSize * 8);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
        // The script's time stood still meanwhile.
        startedMs += juce::Time::getMillisecondCounterHiRes() - began;
    }

private:
    void openSheet (int turn, int second)
    {
        auto& screen = *program.screen;
        switch (turn % 8)
        {
            case 0:
                screen.openPads();
                screen.pads.toneButtons[2]->onClick();
                padsSheetAt = second;
                break;
            case 1:
                screen.openPresets();
                break;
            case 2:
                screen.openLibraryFor (turn % 4);
                break;
            case 3:
                screen.showLayerDetail (turn % 4);
                break;
            case 4:
                screen.showSheet (screen.settingsSheet);
                break;
            case 5:
                screen.openMaster();
                break;
            case 6:
                screen.showSheet (screen.transposeSheet);
                break;
            default:
                screen.saveDialog();
                break;
        }
    }

    void render (double samples)
    {
        for (int done = 0; done < (int) samples; done += blockSize)
        {
            juce::MidiBuffer midi;
            program.processor.processBlock (audio, midi);
        }
    }

    // Runs the message loop until the loads and the pad decode are answered
    // (at most two seconds) and the given time has come.
    void settle (double untilMs)
    {
        auto& session = *program.session;
        const auto busy = [&]
        {
            for (int layer = 0; layer < kzr::limits::maxLayerCount; ++layer)
                if (session.getLayerStatus (layer).state == kzr::LayerStatus::loading)
                    return true;
            return session.getPadLibrary().getDecodingKey() >= 0;
        };
        const auto end = juce::Time::getMillisecondCounter() + 2000;
        do
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        while ((busy() && juce::Time::getMillisecondCounter() < end) ||
               juce::Time::getMillisecondCounterHiRes() < untilMs);
    }

    Program& program;
    const double speed;
    double startedMs = 0.0;
    juce::AudioBuffer<float> audio;
    juce::Image canvas;
    int lastNote = -1;
    const int chord[2] = {60, 64};
    int chordEndsAt = -1;
    int sheetTurn = 0;
    int padsSheetAt = -1000;
};

// The program's log lines would only bury the figures.
struct QuietLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

int run (const Options& options)
{
    QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);
    juce::TemporaryFile temporary;
    const auto root = temporary.getFile();
    root.createDirectory();
    {
        const Fixture fixture (root, options.sf2);
        Program program (fixture);
        Rehearsal rehearsal (program, options.speed);
        const auto& pool = program.processor.engine.releasePool;

        std::printf ("rehearsal of %d minutes (%d of warm-up), SoundFont: %s\n", options.minutes, options.warmUpMinutes,
                     options.sf2.existsAsFile() ? options.sf2.getFullPathName().toRawUTF8() : "none");
        std::printf ("minute    anon_mb   file_mb  heap_in_use_mb  heap_held_mb  pool\n");
        printRow (0, measure(), pool.size());

        const auto started = juce::Time::getMillisecondCounterHiRes();
        Memory start, end;
        int poolAtStart = 0;
        for (int second = 0; second < options.minutes * 60; ++second)
        {
            if (second == options.warmUpMinutes * 60)
            {
                rehearsal.drain();
                start = measure();
                poolAtStart = pool.size();
                printRow (second / 60.0, start, poolAtStart);
            }
            rehearsal.playSecond (second);
            const bool lastOne = second + 1 == options.minutes * 60;
            if (second % 300 == 299 && second + 1 != options.warmUpMinutes * 60 && !lastOne)
                printRow ((second + 1) / 60.0, measure(), pool.size());
        }
        rehearsal.drain();
        end = measure();
        printRow (options.minutes, end, pool.size());

        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        std::printf ("%d scripted minutes in %.1f s (%.0f times real time)\n", options.minutes, seconds,
                     options.minutes * 60.0 / seconds);
        std::printf ("anon_start_mb=%.2f anon_end_mb=%.2f anon_growth_mb=%.2f heap_growth_mb=%.2f pool_start=%d "
                     "pool_end=%d minutes=%d\n",
                     start.anon, end.anon, end.anon - start.anon, end.heapInUse - start.heapInUse, poolAtStart,
                     pool.size(), options.minutes - options.warmUpMinutes);
        if (options.exitHolding)
        {
            root.deleteRecursively();
            std::exit (0);
        }
    }
    root.deleteRecursively();
    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Options options;
    if (!parseOptions (argc, argv, options))
    {
        std::fprintf (stderr,
                      "usage: rehearsal_bench [--minutes N] [--warm-up N] [--speed N] [--sf2 PATH] [--exit-holding]\n");
        return 2;
    }
    return run (options);
}
