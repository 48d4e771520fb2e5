// Search figures of the library sheet: the time from a keystroke in the
// search box to the files list painted again, over a library of realistic
// preset lists (general-MIDI banks, multi-preset SoundFonts, single
// instruments, in folders).
//
//   library_search_bench [--entries N] [--repeat N]
//
// Types a set of words letter by letter into the search box of a library
// panel of the sheet's size (each word cleared again with backspace), runs
// the message that the text change posts, and paints the panel. Prints the
// keystroke times (median, 90th percentile, largest) in total and split into
// the panel's update and its painting, the processor time of a keystroke,
// and each word's times. The whole panel is painted, more than a keystroke
// asks to repaint. The last line is:
// keystroke_ms_median=X keystroke_ms_p90=X keystroke_ms_max=X cpu_ms_p90=X entries=N
#include "controls/KzrLookAndFeel.h"
#include "LibraryBench.h"
#include "panels/LibraryPanel.h"
#include "session/LibraryManager.h"
#include "shell/FileAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

using namespace kzr;

namespace
{
using bench::Clock;
using bench::msSince;
using bench::NoFileAccess;

// The processor time of this thread: what the keystroke itself costs, without
// the time other programs on a busy machine take the processor away.
double threadCpuMs()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto index = std::min (values.size() - 1, static_cast<size_t> (p * (double) (values.size() - 1) + 0.5));
    return values[index];
}

// clang-format off
// The general-MIDI program names, the presets of a typical bank.
const char* const gmNames[] = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet", "Celesta", "Glockenspiel", "Music Box",
    "Vibraphone", "Marimba", "Xylophone", "Tubular Bells", "Dulcimer", "Drawbar Organ", "Percussive Organ",
    "Rock Organ", "Church Organ", "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)", "Electric Guitar (clean)",
    "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics", "Acoustic Bass",
    "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass", "Slap Bass 1", "Slap Bass 2",
    "Synth Bass 1", "Synth Bass 2", "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings",
    "Pizzicato Strings", "Orchestral Harp", "Timpani", "String Ensemble 1", "String Ensemble 2",
    "Synth Strings 1", "Synth Strings 2", "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit", "Trumpet",
    "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute", "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)", "Lead 5 (charang)",
    "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)", "Pad 1 (new age)", "Pad 2 (warm)",
    "Pad 3 (polysynth)", "Pad 4 (choir)", "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)", "FX 5 (brightness)",
    "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)", "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba",
    "Bagpipe", "Fiddle", "Shanai", "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum",
    "Melodic Tom", "Synth Drum", "Reverse Cymbal", "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot"};

// Words of the players' own instruments, Portuguese with their accents.
const char* const instrumentWords[] = {
    "Piano de Cauda", "Piano Elétrico", "Piano Vertical", "Órgão", "Órgão de Tubos", "Órgão Drawbar", "Cordas",
    "Cordas Lentas", "Violino", "Violão Nylon", "Violão Aço", "Guitarra Limpa", "Baixo Elétrico", "Baixo Fretless",
    "Sopros", "Metais", "Trompete", "Trombone", "Saxofone", "Flauta", "Clarinete", "Coral", "Vozes", "Pad Quente",
    "Pad Brilhante", "Sintetizador", "Acordeão", "Sanfona", "Harpa", "Vibrafone", "Marimba", "Sinos", "Bateria",
    "Percussão", "Cavaquinho", "Bandolim", "Rhodes", "Clavinete", "Celesta", "Glockenspiel"};

const char* const variantWords[] = {"Suave", "Brilhante", "Escuro", "Estéreo", "Mono", "Leve", "Completo",
                                    "Ao Vivo", "Estúdio", "Vintage", "Moderno", "Com Ambiência", "Seco", "Longo",
                                    "Curto", "Camadas", "v2", "v3", "HQ", "Lite"};

const char* const folderNames[] = {"Pianos",  "Pianos/Cauda", "Pianos/Eletricos", "Orgaos",      "Orgaos/Igreja",
                                   "Cordas",  "Sopros",       "Pads",             "Pads/Quentes", "Coros",
                                   "Baixos",  "Guitarras",    "Percussao",        "GM",           "GM/Bancos",
                                   "Shows",   "Shows/2023",   "Shows/2024",       "Ensaios",      "Diversos"};

// clang-format on

template <typename T, size_t n>
const char* pick (juce::Random& random, const T (&list)[n])
{
    return list[static_cast<size_t> (random.nextInt (static_cast<int> (n)))];
}

// One entry: its name, file and presets; about one in twelve files is a
// general-MIDI bank, a fifth multi-preset SoundFonts, the rest single
// instruments (SFZ files, or SoundFonts with up to four presets).
LibraryEntry makeEntry (juce::Random& random, int number)
{
    LibraryEntry entry;
    entry.id = juce::String::toHexString ((juce::int64) number * 7919 + 17).paddedLeft ('0', 32);
    const auto kind = random.nextInt (100);
    const bool bank = kind < 8;
    const bool multi = !bank && kind < 30;
    const bool sfz = !bank && !multi && random.nextInt (100) < 55;

    juce::String name;
    if (bank)
        name << "GM Bank " << juce::String (number);
    else
        name << juce::String::fromUTF8 (pick (random, instrumentWords)) << " "
             << juce::String::fromUTF8 (pick (random, variantWords)) << " " << juce::String (number % 97);

    entry.name = name;
    entry.format = sfz ? 2 : 1;
    entry.folder = random.nextInt (100) < 70 ? juce::String (pick (random, folderNames)) : juce::String();
    entry.ref.fileName = name.replaceCharacter (' ', '_') + (sfz ? ".sfz" : ".sf2");
    entry.ref.path =
        "/home/musico/Sons/" + (entry.folder.isNotEmpty() ? entry.folder + "/" : juce::String()) + entry.ref.fileName;
    entry.sizeBytes = 1000000 + random.nextInt (200000000);

    const int presets = bank    ? 128 + random.nextInt (63)
                        : multi ? 2 + random.nextInt (39)
                                : 1 + random.nextInt (sfz ? 1 : 4);
    for (int i = 0; i < presets; ++i)
    {
        LibraryInstrument preset;
        preset.index = i;
        preset.bank = bank ? i / 128 * 8 : 0;
        preset.program = i % 128;
        if (bank)
            preset.name = gmNames[i % 128];
        else if (sfz)
            preset.name = name;
        else
            preset.name = juce::String::fromUTF8 (pick (random, instrumentWords)) + " " +
                          juce::String::fromUTF8 (pick (random, variantWords));
        entry.instruments.push_back (preset);
    }
    return entry;
}

struct Sample
{
    double total, update, paint, cpu;
};

// Runs every message posted so far (the text change's among them).
void runPostedMessages()
{
    bool reached = false;
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    while (!reached)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int entryCount = juce::jlimit (1, 5000, bench::intOption (argc, argv, "--entries", 5000));
    const int repeat = std::max (1, bench::intOption (argc, argv, "--repeat", 3));

    LibraryManager library{juce::File()};
    juce::Random random (20240611);
    size_t presetCount = 0;
    for (int i = 0; i < entryCount; ++i)
    {
        library.entries.push_back (makeEntry (random, i));
        presetCount += library.entries.back().instruments.size();
    }
    std::stable_sort (library.entries.begin(), library.entries.end(),
                      [] (const LibraryEntry& a, const LibraryEntry& b) { return a.name.compareNatural (b.name) < 0; });

    NoFileAccess access;
    KzrLookAndFeel look;
    // The first search of a library folds every entry's texts once.
    double firstSearch = 0.0;
    {
        LibraryManager fresh{juce::File()};
        fresh.entries = library.entries;
        const auto firstStart = Clock::now();
        fresh.search ("piano", {});
        firstSearch = msSince (firstStart);
    }

    LibraryPanel panel (library, access);
    panel.setLookAndFeel (&look);
    // The library panel's size in the sheet of a 1536 x 944 window.
    panel.setSize (952, 520);
    panel.refresh();
    panel.filesList.selectRow (0);

    juce::Image canvas (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    const auto paintPanel = [&]
    {
        juce::Graphics g (canvas);
        panel.paintEntireComponent (g, false);
    };
    paintPanel();

    // What a player looks for: names, accents typed without them, a preset
    // name deep in the banks, one letter, and nothing at all.
    const char* const words[] = {"piano", "orgao", "cordas lentas", "pad quente", "fretless", "a", "zzzq"};
    std::vector<Sample> all;
    std::map<std::string, std::vector<double>> byWord;

    for (int round = 0; round < repeat; ++round)
    {
        for (const auto* word : words)
        {
            const juce::String text (word);
            std::vector<juce::KeyPress> keys;
            for (int i = 0; i < text.length(); ++i)
                keys.emplace_back ((int) text[i], juce::ModifierKeys(), text[i]);
            for (int i = 0; i < text.length(); ++i)
                keys.emplace_back (juce::KeyPress::backspaceKey);

            for (const auto& key : keys)
            {
                const auto cpuStart = threadCpuMs();
                const auto start = Clock::now();
                panel.searchBox.keyPressed (key);
                runPostedMessages();
                const auto updated = msSince (start);
                const auto paintStart = Clock::now();
                paintPanel();
                const auto painted = msSince (paintStart);
                all.push_back ({updated + painted, updated, painted, threadCpuMs() - cpuStart});
                byWord[word].push_back (updated + painted);
            }
        }
    }

    std::vector<double> totals, updates, paints, cpus;
    for (const auto& s : all)
    {
        totals.push_back (s.total);
        updates.push_back (s.update);
        paints.push_back (s.paint);
        cpus.push_back (s.cpu);
    }

    std::printf ("library: %d entries, %zu presets (%.1f a file), %d folder labels\n", entryCount, presetCount,
                 (double) presetCount / entryCount, (int) panel.folders.size());
    std::printf ("first search of the library: %.2f ms\n", firstSearch);
    std::printf ("keystrokes: %zu (%d rounds of %zu words, typed and erased)\n", all.size(), repeat, std::size (words));
    std::printf ("update: median %.2f ms, p90 %.2f ms, max %.2f ms\n", percentile (updates, 0.5),
                 percentile (updates, 0.9), percentile (updates, 1.0));
    std::printf ("paint:  median %.2f ms, p90 %.2f ms, max %.2f ms\n", percentile (paints, 0.5),
                 percentile (paints, 0.9), percentile (paints, 1.0));
    std::printf ("processor time of a keystroke: median %.2f ms, p90 %.2f ms, max %.2f ms\n", percentile (cpus, 0.5),
                 percentile (cpus, 0.9), percentile (cpus, 1.0));
    for (const auto& [word, times] : byWord)
        std::printf ("  \"%s\": median %.2f ms, max %.2f ms\n", word.c_str(), percentile (times, 0.5),
                     percentile (times, 1.0));
    std::printf ("keystroke_ms_median=%.2f keystroke_ms_p90=%.2f keystroke_ms_max=%.2f cpu_ms_p90=%.2f entries=%d\n",
                 percentile (totals, 0.5), percentile (totals, 0.9), percentile (totals, 1.0), percentile (cpus, 0.9),
                 entryCount);

    panel.setLookAndFeel (nullptr);
    return 0;
}
