/*
 * Writes test audio files and SFZ instrument trees to disk, and wraps the parser and loader entry
 * points in the forms tests call them. writeTestTone picks AIFF or WAV from the extension,
 * attaches root-key and loop metadata in the form each format's writer takes, and fills a buffer
 * with a sine whose loop section may have a frequency of its own. writeSfzFixture lays out a
 * folder of samples and SFZ files that use defines, comments, nested includes, a self-include and
 * absent samples. The parse helpers drive SFZParser with a fresh State and then flush it, while
 * loadSfz goes through SoundFontLoader with a file or tree reference.
 */
#include "support/SfzFixture.h"

#include "instruments/SFZParser.h"
#include "instruments/SoundFileAccess.h"
#include "instruments/SoundFontLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace kzr::test
{
namespace
{
    juce::StringPairArray samplerMetadata (const TestTone& tone, bool aiff)
    {
        juce::StringPairArray metadata;

        // A negative root key means no metadata at all; a negative loop start means the root key
        // alone.
        if (tone.rootKey < 0)
            return metadata;

        metadata.set ("MidiUnityNote", juce::String (tone.rootKey));

        if (tone.loopStart < 0)
            return metadata;

        if (aiff)
        {
            // The sustain loop names two markers; the end marker stands after the loop.
            metadata.set ("NumCuePoints", "2");
            metadata.set ("NumCueLabels", "2");
            metadata.set ("Cue0Identifier", "1");
            metadata.set ("Cue0Offset", juce::String (tone.loopStart));
            metadata.set ("Cue1Identifier", "2");
            metadata.set ("Cue1Offset", juce::String (tone.loopEnd));
            metadata.set ("CueLabel0Identifier", "1");
            metadata.set ("CueLabel0Text", "start");
            metadata.set ("CueLabel1Identifier", "2");
            metadata.set ("CueLabel1Text", "end");
            metadata.set ("Loop0Type", "1");
            metadata.set ("Loop0StartIdentifier", "1");
            metadata.set ("Loop0EndIdentifier", "2");
        }
        else
        {
            // The sampler chunk stores the loop's last frame.
            metadata.set ("NumSampleLoops", "1");
            metadata.set ("Loop0Type", "0");
            metadata.set ("Loop0Start", juce::String (tone.loopStart));
            // loopEnd is exclusive here, so a loop from 100 up to 900 stores 899.
            metadata.set ("Loop0End", juce::String (tone.loopEnd - 1));
        }

        return metadata;
    }

    void fillTone (const TestTone& tone, juce::AudioBuffer<float>& buffer)
    {
        double phase = 0.0;

        for (int i = 0; i < tone.frames; ++i)
        {
            // Frames in [loopStart, loopEnd) use the loop frequency when one is set; every other
            // frame uses frequencyHz.
            const bool inLoop = tone.loopStart >= 0 && i >= tone.loopStart && i < tone.loopEnd;
            const auto hz = inLoop && tone.loopFrequencyHz > 0.0 ? tone.loopFrequencyHz : tone.frequencyHz;

            // The loop tone starts at phase 0 so that its whole cycles join cleanly.
            if (tone.loopFrequencyHz > 0.0 && (i == tone.loopStart || i == tone.loopEnd))
                phase = 0.0;

            const auto value = (float) (tone.level * std::sin (phase));
            // The step is 2π·hz/rate per frame: 441 Hz at 44100 Hz adds about 0.0628 rad.
            phase += juce::MathConstants<double>::twoPi * hz / tone.sampleRate;

            for (int c = 0; c < tone.channels; ++c)
                buffer.setSample (c, i, c == 0 ? value : value * 0.5f);
        }
    }
} // namespace

bool writeTestTone (const juce::File& file, const TestTone& tone)
{
    // Creates the folders that lead to the file first; fails when that is not possible.
    if (!file.getParentDirectory().createDirectory())
        return false;

    // A juce::FileOutputStream opened on an existing file writes after its old contents, so any
    // old file is removed first.
    file.deleteFile();
    const bool aiff = file.hasFileExtension ("aif;aiff");
    std::unique_ptr<juce::AudioFormat> format;

    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (!stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), tone.sampleRate, (unsigned int) tone.channels, tone.bitsPerSample,
                                 samplerMetadata (tone, aiff), 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    // One buffer holds the whole tone; the writer, and with it the file, is closed when `writer`
    // goes out of scope after the write.
    juce::AudioBuffer<float> buffer (tone.channels, tone.frames);
    fillTone (tone, buffer);
    return writer->writeFromAudioSampleBuffer (buffer, 0, tone.frames);
}

SfzFixture writeSfzFixture (const juce::File& folder)
{
    SfzFixture fixture;
    fixture.folder = folder;
    fixture.samplesFolder = folder.getChildFile ("samples");
    fixture.main = folder.getChildFile ("main.sfz");
    fixture.selfInclude = folder.getChildFile ("self.sfz");
    fixture.missingSamples = folder.getChildFile ("missing.sfz");
    fixture.loopedSample = fixture.samplesFolder.getChildFile ("loop.wav");

    auto tone = [] (double hz, float level, int root)
    {
        TestTone t;
        t.frequencyHz = hz;
        t.level = level;
        t.rootKey = root;
        return t;
    };

    // Root key -1 writes no metadata, so those samples carry no root key of their own.
    const auto& samples = fixture.samplesFolder;
    writeTestTone (samples.getChildFile ("soft.wav"), tone (220.0, 0.25f, 48));
    writeTestTone (samples.getChildFile ("loud.wav"), tone (220.0, 0.8f, 48));
    writeTestTone (samples.getChildFile ("hat_closed.wav"), tone (3000.0, 0.5f, -1));
    writeTestTone (samples.getChildFile ("hat_open.wav"), tone (5000.0, 0.5f, -1));
    writeTestTone (samples.getChildFile ("Grand Piano C4.wav"), tone (261.63, 0.5f, -1));
    writeTestTone (samples.getChildFile ("case.wav"), tone (330.0, 0.5f, 64));

    TestTone looped;
    looped.sampleRate = sfzfixture::sampleRate;
    looped.frames = sfzfixture::loopFrames;
    looped.frequencyHz = sfzfixture::outerToneHz;
    looped.loopFrequencyHz = sfzfixture::loopToneHz;
    looped.loopStart = sfzfixture::loopStart;
    looped.loopEnd = sfzfixture::loopEnd;
    looped.rootKey = sfzfixture::loopRootKey;
    writeTestTone (fixture.loopedSample, looped);

    // main.sfz holds a line comment, a block comment that contains a <region> tag, three defines,
    // a default_path built from a define, a soft/loud velocity split at 63/64, two hi-hats where
    // one is off_by the other's group, a sample name with blanks and "Case.WAV" while the file on
    // disk is "case.wav", and an include.
    fixture.main.replaceWithText (R"(// Fixture instrument
/* A block comment
   across lines <region> sample=never.wav */
#define $LOUD 64
#define $SOFT 63
#define $SAMPLES samples/

<control> default_path=$SAMPLES
<global> ampeg_release=0.3

<group> lokey=36 hikey=47 pitch_keycenter=48
<region> sample=soft.wav lovel=0 hivel=$SOFT
<region> sample=loud.wav lovel=$LOUD

<group> key=42 group=1
<region> sample=hat_closed.wav
<group> key=46 group=2 off_by=1
<region> sample=hat_open.wav

<group> lokey=60 hikey=72
<region> sample=Grand Piano C4.wav pitch_keycenter=c4 volume=-3 // blanks in the name
<region> sample=Case.WAV lokey=73 hikey=80

#include "inc/common.sfz"
)");

    folder.getChildFile ("inc").createDirectory();
    // The sample path is relative to inc/, and the nested include is relative to inc/ as well.
    folder.getChildFile ("inc/common.sfz").replaceWithText (R"(<group> lokey=81 hikey=90
<region> sample=../samples/loop.wav
#include "deeper/leaf.sfz"
)");

    folder.getChildFile ("inc/deeper").createDirectory();
    // default_path climbs two folders back to samples/; $LOUD is defined only in main.sfz.
    folder.getChildFile ("inc/deeper/leaf.sfz").replaceWithText (R"(<control> default_path=../../samples/
<group> lokey=91 hikey=100 hivel=$LOUD
<region> sample=soft.wav ampeg_attack=0.05
)");

    // A file that includes itself.
    fixture.selfInclude.replaceWithText ("<region> sample=samples/soft.wav\n#include \"self.sfz\"\n");

    juce::String missing;

    // Seven regions, gone1.wav to gone7.wav on keys 60 to 66, none of which is ever written.
    for (int i = 1; i <= 7; ++i)
        missing << "<region> sample=gone" << i << ".wav key=" << (59 + i) << "\n";

    fixture.missingSamples.replaceWithText (missing);
    return fixture;
}

SFZDocument parseSfzText (const juce::String& text, const juce::File& folder)
{
    SFZDocument document;
    SFZParser::State state;
    state.document = &document;
    state.baseDirectory = folder.getFullPathName();
    // Sample paths resolve against `folder`; flushRegion afterwards finishes the region still open
    // when the text ends.
    SFZParser::parseInto (text, folder, {}, {}, state, 0);
    state.flushRegion();
    return document;
}

SFZDocument parseSfzFile (const juce::File& file)
{
    SFZDocument document;
    document.file = file;
    // Unlike the text form, the document also records the file and its reference.
    document.reference = FileReference::forFile (file);
    SFZParser::State state;
    state.document = &document;
    state.baseDirectory = file.getParentDirectory().getFullPathName();
    SFZParser::parseInto (file.loadFileAsString(), file.getParentDirectory(), {}, {}, state, 0);
    state.flushRegion();
    return document;
}

SFZDocument parseSfzTextInTree (const juce::String& text, const juce::File& treeRoot)
{
    SFZDocument document;
    SFZParser::State state;
    state.document = &document;
    state.treeUri = juce::URL (treeRoot).toString (false);
    // No folder is given; paths resolve through the tree URI of `treeRoot` instead.
    SFZParser::parseInto (text, {}, state.treeUri, {}, state, 0);
    state.flushRegion();
    return document;
}

ScopedDocumentResolver::ScopedDocumentResolver()
    : previous (std::move (SoundFileAccess::resolverSlot()))
{
    SoundFileAccess::resolverSlot() = std::make_unique<DocumentBookmarkResolver>();
}

ScopedDocumentResolver::~ScopedDocumentResolver()
{
    SoundFileAccess::resolverSlot() = std::move (previous);
}

juce::File writeTextFile (const juce::File& folder, const juce::String& relativePath, const juce::String& text)
{
    const auto file = folder.getChildFile (relativePath);
    // Creates the folders for a nested relative path such as "a/b.sfz".
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

std::vector<std::string> lines (const juce::StringArray& texts)
{
    std::vector<std::string> result;

    for (const auto& text : texts)
        result.push_back (text.toStdString());

    return result;
}
LoadResult loadSfz (const juce::File& file, bool inTree)
{
    LoadRequest request;

    // Tree form: the file and its parent folder go in as URL strings, with the file name set
    // alongside; otherwise the reference is a plain file reference.
    if (inTree)
    {
        request.reference.bookmark = juce::URL (file).toString (false);
        request.reference.treeBookmark = juce::URL (file.getParentDirectory()).toString (false);
        request.reference.fileName = file.getFileName();
    }
    else
    {
        request.reference = FileReference::forFile (file);
    }

    return SoundFontLoader::load (request);
}

std::vector<int> framesOfRegions (const Instrument* instrument)
{
    std::vector<int> frames;

    // One entry per region, in region order, holding the frame count of the sample that region
    // uses; a null instrument gives an empty list.
    if (instrument != nullptr)
        for (const auto& region : instrument->regions)
            frames.push_back (instrument->samples[(size_t) region.sampleIndex].frames);

    return frames;
}
} // namespace kzr::test
