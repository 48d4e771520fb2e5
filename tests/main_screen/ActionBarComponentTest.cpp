/*
 * Drives ActionBarComponent the way the main component would: arrange writes the layout flags and
 * captions, then calls resized. Each test then checks geometry, pixels from a snapshot, or hook
 * calls. The layout cases compare every button's x and the preset box against fixed numbers for
 * several window sizes and flag sets. The transpose test measures captions through glyph layout at
 * two window scales, and the wordmark and preset-box tests read ink from rendered images. Host
 * wires a MidiLearn next to the bar so its learn dots can be seen, and the last test presses each
 * button and waits for its hook.
 */
#include "main_screen/ActionBarComponent.h"
#include "controls/KzrLookAndFeel.h"
#include "controls/Theme.h"
#include "engine/ControlQueue.h"
#include "Ink.h"
#include "session/AppSettings.h"
#include "session/MidiLearn.h"
#include "support/BareProcessor.h"
#include "support/Scoped.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <map>

using namespace kzr;

namespace
{
struct Flags
{
    // Mirrors the bar's public flags of the same names one for one; arrange copies each into the
    // bar before laying it out.
    bool tight, small, wide, hasDevices, showTranspose, showWordmark;
};

// Writes what the main component writes for a layout, then lays the bar out.
void arrange (ActionBarComponent& bar, int w, int h, Flags f)
{
    bar.tight = f.tight;
    bar.small = f.small;
    bar.wide = f.wide;
    bar.hasDevices = f.hasDevices;
    bar.showTranspose = f.showTranspose;
    bar.showWordmark = f.showWordmark;
    // A tight bar gets empty captions, so its buttons show icons only; any other bar gets the
    // given text.
    const auto caption = [&] (const char* text) { return f.tight ? juce::String() : juce::String (text); };
    bar.savePresetButton.setButtonText (caption ("SALVAR"));
    bar.randomButton.setButtonText (caption ("RANDOM"));
    bar.settingsButton.setButtonText (caption ("CONFIG"));
    bar.padsButton.setButtonText (caption ("PADS"));
    bar.transposeButton.setVisible (f.showTranspose);
    // The keyboard button shows only in a small or wide arrangement, so the tight portrait case
    // expects it hidden.
    bar.keyboardButton.setVisible (f.small || f.wide);
    bar.setSize (w, h);
    // Called directly because JUCE's setSize does not lay out again when the size is unchanged,
    // and a change of flags alone must still take effect.
    bar.resized();
}

juce::Image shoot (juce::Component& c)
{
    // Snapshot at scale 1 with children included, so image pixels line up with the bar's own
    // coordinates.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// The main component's part in MIDI learn, holding the bar.
struct Host : juce::Component, MidiLearnHost
{
    explicit Host (const char* ccMap)
    {
        // The map is written before MidiLearn is built, and the learn-dot test asserts that the
        // mapping is found afterwards.
        settings.setValue ("midi.ccMap", ccMap);
        learn = std::make_unique<MidiLearn> (processor, queue, settings);
        addAndMakeVisible (bar);
    }
    // Detaches the bar before the members are destroyed, so the base Component never holds a
    // destroyed child.
    ~Host() override { removeAllChildren(); }

    MidiLearn* getMidiLearn() override { return learn.get(); }

    test::TempFolder folder;
    test::BareProcessor processor;
    ControlQueue queue;
    // folder is declared before settings because this initializer reads it; member order sets
    // construction order.
    AppSettings settings{folder.child ("settings.json")};
    std::unique_ptr<MidiLearn> learn;
    ActionBarComponent bar;
};
} // namespace

// Worked wide case: the icon buttons step 46 px (next 1136, save 1182), transpose takes 62 plus an
// 8 px gap (1228 to 1298), and the preset box runs from 114, four past previous's right at 110, to
// 1132, four before next at 1136, giving width 1018. Tight bars step 34 px instead.
TEST (ActionBarComponent, LayoutPlacesAndShowsTheRowForEachArrangement)
{
    // x of each placed button; -1: hidden. The keyboard and transpose buttons'
    // visibility is the main component's (set by arrange as it would). The
    // transpose button is as wide as "+12" needs beside its icon: 62 px in a
    // bar 54 px high, 58 px in one 44 px high.
    const struct
    {
        const char* name;
        int w, h;
        Flags flags;
        std::map<juce::String, int> x;
        // Left empty in the tight small cases, where the row starts after a wordmark whose width
        // is not fixed, so library, previous and the box get no exact numbers there.
        juce::Rectangle<int> preset;
    } cases[] = {
        {"wide",
         1536,
         54,
         {false, false, true, true, true, false},
         {{"library", 16},
          {"previous", 72},
          {"next", 1136},
          {"save", 1182},
          {"transpose", 1228},
          {"new", 1298},
          {"keyboard", 1344},
          {"devices", 1390},
          {"pads", 1436},
          {"settings", 1482}},
         {114, 8, 1018, 38}},
        {"wide without a device host",
         1536,
         54,
         {false, false, true, false, true, false},
         {{"library", 16},
          {"previous", 72},
          {"next", 1182},
          {"save", 1228},
          {"transpose", 1274},
          {"new", 1344},
          {"keyboard", 1390},
          {"devices", -1},
          {"pads", 1436},
          {"settings", 1482}},
         {114, 8, 1064, 38}},
        {"wide without transpose",
         1536,
         54,
         {false, false, true, true, false, false},
         {{"library", 16},
          {"previous", 72},
          {"next", 1206},
          {"save", 1252},
          {"transpose", -1},
          {"new", 1298},
          {"keyboard", 1344},
          {"devices", 1390},
          {"pads", 1436},
          {"settings", 1482}},
         {114, 8, 1088, 38}},
        {"small",
         1000,
         54,
         {false, true, false, true, true, true},
         {{"library", 16},
          {"previous", 72},
          {"next", 600},
          {"save", 646},
          {"transpose", 692},
          {"new", 762},
          {"keyboard", 808},
          {"devices", 854},
          {"pads", 900},
          {"settings", 946}},
         {114, 8, 482, 38}},
        {"tight portrait: no devices, no keyboard",
         560,
         44,
         {true, false, false, true, true, false},
         {{"library", 16},
          {"previous", 50},
          {"next", 316},
          {"save", 350},
          {"transpose", 384},
          {"new", 448},
          {"keyboard", -1},
          {"devices", -1},
          {"pads", 482},
          {"settings", 516}},
         {82, 8, 230, 28}},
        {"tight small without a device host",
         800,
         44,
         {true, true, false, false, true, true},
         {{"next", 522},
          {"save", 556},
          {"transpose", 590},
          {"new", 654},
          {"keyboard", 688},
          {"devices", -1},
          {"pads", 722},
          {"settings", 756}},
         {}},
        {"tight small",
         800,
         44,
         {true, true, false, true, true, true},
         {{"next", 488},
          {"save", 522},
          {"transpose", 556},
          {"new", 620},
          {"keyboard", 654},
          {"devices", 688},
          {"pads", 722},
          {"settings", 756}},
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ActionBarComponent bar;
        arrange (bar, c.w, c.h, c.flags);
        const std::map<juce::String, juce::Component*> buttons{
            {"library", &bar.libraryButton},   {"previous", &bar.previousButton},   {"next", &bar.nextButton},
            {"save", &bar.savePresetButton},   {"transpose", &bar.transposeButton}, {"new", &bar.newButton},
            {"keyboard", &bar.keyboardButton}, {"devices", &bar.devicesButton},     {"pads", &bar.padsButton},
            {"settings", &bar.settingsButton}};

        // Each listed button's visibility must match x >= 0; a hidden button's x is not checked.
        for (const auto& [name, x] : c.x)
        {
            auto* button = buttons.at (name);
            EXPECT_EQ (button->isVisible(), x >= 0) << name;
            if (x >= 0)
            {
                EXPECT_EQ (button->getX(), x) << name;
            }
        }
        // Also checks that the clickable hotspot covers exactly the drawn box.
        if (!c.preset.isEmpty())
        {
            EXPECT_EQ (bar.presetArea, c.preset);
            EXPECT_EQ (bar.presetHotspot.getBounds(), c.preset);
        }
        // The row: the preset box sits between the two steps.
        EXPECT_EQ (bar.presetArea.getX(), bar.previousButton.getRight() + 4);
        EXPECT_EQ (bar.presetArea.getRight(), bar.nextButton.getX() - 4);
        // A 16 px right margin: in the wide cases 1536 - 16 = 1520, which is settings at 1482 plus
        // its 38 px width.
        EXPECT_EQ (bar.settingsButton.getRight(), c.w - 16);

        EXPECT_FALSE (bar.randomButton.isVisible());
        EXPECT_TRUE (bar.newButton.isVisible());
        EXPECT_EQ (bar.libraryHotspot.isVisible(), !c.flags.tight);
        // Holds even in a tight bar, where the hotspot is hidden.
        EXPECT_EQ (bar.libraryHotspot.getBounds(), bar.libraryArea);
        if (!c.flags.tight)
        {
            EXPECT_EQ (bar.libraryButton.getBounds(), juce::Rectangle<int> (16, 12, 40, c.h - 24));
            // The library area extends 4 px above and below the button: the button is at y 12 with
            // height h - 24, and the area is at y 8 with height h - 16.
            EXPECT_EQ (bar.libraryArea, juce::Rectangle<int> (16, 8, 40, c.h - 16));
        }
        // A wordmark area exists only when the bar is tight and showWordmark is set.
        EXPECT_EQ (!bar.wordmarkArea.isEmpty(), c.flags.tight && c.flags.showWordmark);
    }
}

namespace
{
// Whether drawText shows `text` whole in `area`, not cut with an ellipsis.
bool shownWhole (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, (float) area.getWidth(), true);
    juce::String drawn;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        drawn += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    return drawn == text;
}
} // namespace

// "+10" and "+12" read "+1" in the normal bar and "+2" read "+" in the bar of a
// window shorter than 600 px: every value shows whole, also where the desktop
// scales the window down (fonts shrink less than the bar).
TEST (ActionBarComponent, TransposeButtonShowsEveryValueWhole)
{
    // The small bar is 590 px wide, under the 600 px at which the bar stops being small.
    const struct
    {
        const char* name;
        int w, h;
        Flags flags;
    } bars[] = {
        {"normal bar", 1536, 54, {false, false, true, true, true, false}},
        {"small bar", 590, 44, {true, true, false, true, true, true}},
        {"tight portrait bar", 560, 44, {true, false, false, true, true, false}},
    };
    // Holds the desktop scale factor, which is set for each pass below.
    test::ScopedGlobalScale windowScale;

    // 0.75 shrinks the window, and with it the bar, more than the caption font.
    for (const float scale : {1.0f, 0.75f})
        for (const auto& b : bars)
        {
            SCOPED_TRACE (juce::String (b.name) + " at window scale " + juce::String (scale));
            windowScale.set (scale);
            ActionBarComponent bar;
            arrange (bar, b.w, b.h, b.flags);
            auto& button = bar.transposeButton;
            // The transpose button must stay between save and new at every scale.
            EXPECT_LE (bar.savePresetButton.getRight(), button.getX());
            EXPECT_LE (button.getRight(), bar.newButton.getX());

            for (int value = -12; value <= 12; ++value)
            {
                // Builds the caption the button would show: 5 gives "+5", -3 gives "-3", 0 gives
                // "0".
                const auto text = value > 0 ? "+" + juce::String (value) : juce::String (value);
                button.setButtonText (text);
                // Measured with the font and caption rectangle the button itself draws with.
                EXPECT_TRUE (shownWhole (text, IconButton::captionFont(), button.captionArea())) << text;
            }
        }
}

TEST (ActionBarComponent, TightBarCarriesASmallMarkAtTheLeftUntilTheWindowGrows)
{
    ActionBarComponent bar;
    arrange (bar, 800, 44, {true, true, false, true, true, true});

    // Mark and word fill the area; four pixels of slack split on both sides.
    const auto mark = bar.wordmarkArea;
    // In a 44 px bar, a 26 px mark at y 9 leaves 9 px above and below.
    EXPECT_EQ (mark.getHeight(), 26);
    EXPECT_EQ (mark.getY(), 9);
    EXPECT_EQ (mark.getX(), 18);
    // The mark must be wider than 26 * 3.4 = 88 px after truncation.
    EXPECT_GT (mark.getWidth(), (int) (26 * 3.4f));
    // The library button follows the 16 px margin, the mark, 4 px of slack and a 12 px gap, as a
    // 28 px square at y 8; mark.getX() of 18 is the margin plus half the slack.
    EXPECT_EQ (bar.libraryButton.getBounds(), juce::Rectangle<int> (16 + mark.getWidth() + 4 + 12, 8, 28, 28));
    EXPECT_EQ (bar.previousButton.getX(), bar.libraryButton.getRight() + 6);
    EXPECT_FALSE (bar.libraryHotspot.isVisible());

    auto image = shoot (bar);
    // More than 150 inked pixels inside the mark's area means it was actually painted.
    EXPECT_GT (test::inkIn (image, mark), 150);
    const auto ink = test::inkBounds (image, mark.expanded (2));
    EXPECT_GE (ink.getY(), mark.getY());
    // Ink may spill at most 1 px below the area and start at most 1 px right of its left edge.
    EXPECT_LE (ink.getBottom(), mark.getBottom() + 1);
    EXPECT_LE (ink.getX(), mark.getX() + 1) << "the mark starts at the left of its area";
    // The bottom row's left end has a strong blue channel and its right end a strong red one, so a
    // coloured line runs along the bar's bottom.
    const auto bottomLeft = image.getPixelAt (3, 43), bottomRight = image.getPixelAt (796, 43);
    EXPECT_GT (bottomLeft.getBlue(), 0xc0);
    EXPECT_GT (bottomRight.getRed(), 0xc0);
    EXPECT_TRUE (test::writeScreenshot (bar, "action-bar-800x44-tight"));

    // Grown to a shorter side of 600 or more: no mark, no line, the library at 16.
    arrange (bar, 1000, 54, {false, true, false, true, true, true});
    EXPECT_TRUE (bar.wordmarkArea.isEmpty());
    image = shoot (bar);
    // Nothing is drawn in the 16 px left margin once the mark is gone.
    EXPECT_EQ (test::inkIn (image, {0, 0, 16, 54}, 0.1f), 0);
    EXPECT_EQ (image.getPixelAt (500, 53), theme::background);
    EXPECT_EQ (image.getPixelAt (3, 53), theme::background);
    EXPECT_TRUE (test::writeScreenshot (bar, "action-bar-1000x54-small"));
}

TEST (ActionBarComponent, PresetBoxShowsNameMarkAndDescription)
{
    ActionBarComponent bar;
    arrange (bar, 1536, 54, {false, false, true, true, true, false});
    const auto box = bar.presetArea;

    // A dirty session paints the name followed by " *".
    bar.presetName = "Piano de cauda";
    bar.dirty = true;
    const auto dirty = shoot (bar);
    bar.dirty = false;
    bar.presetName = "Piano de cauda *";
    const auto named = shoot (bar);
    bar.presetName = "Piano de cauda";
    const auto clean = shoot (bar);
    // Setting dirty paints the same ink as a name that already ends in " *".
    EXPECT_EQ (test::inkBounds (dirty, box), test::inkBounds (named, box));
    // The marked name is more than 4 px wider than the clean one.
    EXPECT_GT (test::inkBounds (dirty, box).getWidth(), test::inkBounds (clean, box).getWidth() + 4);

    // Without a description the name is centred both ways in the box.
    const auto name = test::inkBounds (clean, box.reduced (2));
    // The top and bottom margins differ by at most 3 px, and the left and right by at most 2.
    EXPECT_LE (std::abs ((name.getY() - box.getY()) - (box.getBottom() - name.getBottom())), 3);
    EXPECT_LE (std::abs ((name.getX() - box.getX()) - (box.getRight() - name.getRight())), 2);

    // With one, the name moves up and the description sits below it.
    bar.presetDescription = "Camadas de piano e cordas";
    const auto described = shoot (bar);
    // The upper band is the top 19 px of the box, inset by 2; the lower band is everything beneath
    // it.
    const auto upper = test::inkBounds (described, box.reduced (2).withHeight (19));
    const auto lower = test::inkBounds (described, box.reduced (2).withTrimmedTop (19), 0.2f);
    EXPECT_LT (upper.getY(), name.getY());
    EXPECT_FALSE (lower.isEmpty());
    // The description starts below the name, with at most 2 px of overlap allowed.
    EXPECT_GT (lower.getY(), upper.getBottom() - 2);
    EXPECT_TRUE (test::writeScreenshot (bar, "action-bar-1536x54-wide"));
}

TEST (ActionBarComponent, MappedStepActionsCarryALearnDot)
{
    // Maps action_preset_prev to CC 64 on channel 1, leaving action_preset_next unmapped.
    Host host (R"([{"param":"action_preset_prev","cc":64,"channel":1,"mode":"toggle"}])");
    host.setSize (1536, 54);
    arrange (host.bar, 1536, 54, {false, false, true, true, true, false});
    // Stops here if the mapping did not load, since the pixel checks would then prove nothing.
    ASSERT_TRUE (host.learn->getMapping ("action_preset_prev").has_value());

    auto image = shoot (host.bar);
    const auto prev = host.bar.previousButton.getBounds();
    const auto next = host.bar.nextButton.getBounds();
    // The dot is sampled 4 px in from each button's bottom-right corner: blue on the mapped step,
    // absent on the unmapped one.
    EXPECT_EQ (image.getPixelAt (prev.getRight() - 4, prev.getBottom() - 4), theme::accentBlue);
    EXPECT_NE (image.getPixelAt (next.getRight() - 4, next.getBottom() - 4), theme::accentBlue);

    // The next action while it is being learned: orange.
    host.learn->startLearning ("action_preset_next");
    image = shoot (host.bar);
    const auto learning = image.getPixelAt (next.getRight() - 4, next.getBottom() - 4);
    // The learning dot is strongly red and weakly blue, distinct from the mapped blue.
    EXPECT_GT (learning.getRed(), 0xf0);
    EXPECT_LT (learning.getBlue(), 0x40);

    // A hidden button carries no dot.
    host.bar.previousButton.setVisible (false);
    image = shoot (host.bar);
    EXPECT_NE (image.getPixelAt (prev.getRight() - 4, prev.getBottom() - 4), theme::accentBlue);
}

TEST (ActionBarComponent, EveryPressGoesOutThroughItsHook)
{
    ActionBarComponent bar;
    arrange (bar, 1536, 54, {false, false, true, true, true, false});

    // With no hook set a press does nothing.
    for (auto* b : {&bar.libraryButton, &bar.savePresetButton, &bar.keyboardButton, &bar.previousButton})
        b->triggerClick();
    // The predicate never holds, so this waits the full 50 ms, giving any queued call from the
    // presses time to run.
    test::waitUntil ([] { return false; }, 50);
    EXPECT_TRUE (bar.keyboardButton.getToggleState()) << "the toggle still toggles";
    // Reset, so that the first keyboard press below records "keyboard on".
    bar.keyboardButton.setToggleState (false, juce::dontSendNotification);

    juce::StringArray calls;
    // Each recorder copies the name pointer and appends it to calls when the hook fires.
    const auto record = [&] (const char* name) { return [&calls, name] { calls.add (name); }; };
    bar.onOpenLibrary = record ("library");
    bar.onSavePreset = record ("save");
    bar.onRandomTimbre = record ("random");
    bar.onOpenSettings = record ("settings");
    bar.onOpenPresets = record ("presets");
    bar.onOpenDevices = record ("devices");
    bar.onOpenPads = record ("pads");
    bar.onOpenTranspose = record ("transpose");
    bar.onNewTimbre = record ("new");
    bar.onKeyboardToggled = [&] (bool on) { calls.add (on ? "keyboard on" : "keyboard off"); };
    bar.onPresetStep = [&] (int d) { calls.add ("step " + juce::String (d)); };

    // The keyboard button appears twice, so its toggle goes on and then off.
    const std::pair<juce::Button*, const char*> presses[] = {
        {&bar.libraryButton, "library"},
        {&bar.libraryHotspot, "library"},
        {&bar.presetHotspot, "presets"},
        {&bar.previousButton, "step -1"},
        {&bar.nextButton, "step 1"},
        {&bar.newButton, "new"},
        {&bar.savePresetButton, "save"},
        {&bar.randomButton, "random"},
        {&bar.settingsButton, "settings"},
        {&bar.devicesButton, "devices"},
        {&bar.padsButton, "pads"},
        {&bar.transposeButton, "transpose"},
        {&bar.keyboardButton, "keyboard on"},
        {&bar.keyboardButton, "keyboard off"},
    };
    juce::StringArray expected;
    for (const auto& [button, name] : presses)
    {
        button->triggerClick();
        expected.add (name);
        // Each press waits for its own call before the next press, so calls keeps press order and
        // a missing hook fails at its own name.
        ASSERT_TRUE (test::waitUntil ([&] { return calls.size() == expected.size(); }, 2000)) << name;
    }
    EXPECT_EQ (calls.joinIntoString (","), expected.joinIntoString (","));

    // The buttons the main component lights never light themselves.
    for (auto* b : {&bar.padsButton, &bar.devicesButton, &bar.transposeButton})
        EXPECT_FALSE (b->getToggleState());
    // The presses also leave the transpose caption at "0" and the preset name at "Init".
    EXPECT_EQ (bar.transposeButton.getButtonText(), "0");
    EXPECT_EQ (bar.presetName, "Init");
}
