/*
 * Tests the fader bank, which turns the knobs of a list of groups into one fader each and lays
 * them out in one of three ways: fitted and centred in the width, split into pages, or as a
 * scrolling row. Pages are filled greedily under a fader limit and a group limit, where 0 lifts
 * the limit. The fixture builds knobs bound to layer pans. The helpers read the layout back from
 * the bank's content boxes and its viewport, turning x positions into page numbers by dividing by
 * the page width. Each test sets the groups and limits and a size, then checks fader and box
 * bounds, pages, stepping and the state of the buttons.
 */
#include "controls/FaderBank.h"
#include "controls/Knob.h"
#include "controls/Theme.h"
#include "LayerSheetGroups.h"
#include "ParameterHelpers.h"
#include "support/BareProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kzr;

namespace
{
// Knobs bound to the pan of successive layers (ten at most), grouped by size.
struct BankFixture
{
    // Knobs are numbered K1, K2, … across all groups, and groups G1, G2, …. Knob n binds to the
    // pan of layer n % 10, so with twelve knobs K11 and K12 reuse the pans of layers 0 and 1.
    explicit BankFixture (std::vector<int> groupSizes)
    {
        int n = 0;
        for (const int size : groupSizes)
        {
            FaderBank::Group group{"G" + juce::String (groups.size() + 1), {}, nullptr};
            for (int i = 0; i < size; ++i, ++n)
            {
                knobs.push_back (std::make_unique<Knob> ("K" + juce::String (n + 1)));
                knobs.back()->attachTo (*processor.params.layers[(size_t) (n % 10)].pan);
                group.knobs.push_back (knobs.back().get());
            }
            groups.push_back (group);
        }
    }

    // The processor is declared first, so it is destroyed last, after the knobs attached to its
    // parameters.
    test::BareProcessor processor;
    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<FaderBank::Group> groups;
    // The bank is declared last, so it is destroyed first, while the knobs its groups point to
    // still exist.
    FaderBank bank;
};

// The group names on each page, pages in order.
std::vector<juce::StringArray> pagesOf (const FaderBank& bank)
{
    std::vector<juce::StringArray> pages;
    for (const auto& box : bank.content.boxes)
    {
        // This only makes sense on paged layouts, where pageWidth is nonzero. With pageWidth 532,
        // a box at x 532 falls on page 1 and a box at x 0 on page 0.
        const auto page = (size_t) (box.bounds.getX() / bank.pageWidth);
        // The list grows to the highest page seen, so a page holding no box would show up as an
        // empty list.
        pages.resize (std::max (pages.size(), page + 1));
        pages[page].add (box.name);
    }
    return pages;
}

std::vector<int> groupsPerPage (const FaderBank& bank)
{
    std::vector<int> counts;
    for (const auto& page : pagesOf (bank))
        counts.push_back (page.size());
    return counts;
}

int currentPage (const FaderBank& bank)
{
    // Integer division, so a view between pages rounds down: a view at 832 reads as page 1.
    return bank.viewport.getViewPositionX() / bank.pageWidth;
}
} // namespace

// The layer sheet gives 17 knobs. The faders follow the knobs in group order, each in bank form,
// without snapping to the mouse, tinted by its group's name and sharing its knob's parameter.
// faderFor answers nullptr for a knob it doesn't know and for null.
TEST (FaderBank, BuildsOneTintedBankFaderPerKnobAndShowsTheExtra)
{
    test::BareProcessor processor;
    test::LayerSheetGroups sheet (processor);
    FaderBank bank;
    bank.setGroups (sheet.groups);
    bank.setSize (980, 420);

    ASSERT_EQ (bank.faders.size(), 17u);
    ASSERT_EQ (bank.content.items.size(), 17u);
    size_t i = 0;
    for (const auto& group : sheet.groups)
        for (auto* knob : group.knobs)
        {
            auto& fader = *bank.faders[i];
            EXPECT_EQ (bank.content.items[i].fader, &fader);
            EXPECT_EQ (bank.content.items[i].caption, knob->name);
            EXPECT_TRUE (fader.bankForm);
            EXPECT_FALSE (fader.slider.getSliderSnapsToMousePosition());
            EXPECT_EQ (fader.slider.findColour (theme::valueColourId), theme::groupTint (group.name));
            EXPECT_EQ (fader.param, knob->param);
            EXPECT_EQ (fader.getParentComponent(), &bank.content);
            EXPECT_EQ (bank.faderFor (knob), &fader);
            ++i;
        }
    // The sheet's octave control is also placed in the bank's content and shown.
    EXPECT_EQ (sheet.octave.getParentComponent(), &bank.content);
    EXPECT_TRUE (sheet.octave.isVisible());

    Knob stranger ("X");
    EXPECT_EQ (bank.faderFor (&stranger), nullptr);
    EXPECT_EQ (bank.faderFor (nullptr), nullptr);
}

// A group joins the current page only while both limits still hold; otherwise it starts a new
// page. Twelve single groups under a five-fader limit give 5, 5, 2. Groups {2, 3, 1, 1} give 2+3 =
// 5, then 1+1. In {2, 7, 1}, the 7 exceeds the limit, so it stands alone, and neither neighbour
// can join its page.
TEST (FaderBank, PageLimitsFormGreedyPages)
{
    struct Case
    {
        std::vector<int> groups;
        int maxFaders, maxGroups;
        std::vector<int> perPage;
    };
    const Case cases[] = {
        {std::vector<int> (12, 1), 5, 0, {5, 5, 2}},
        {std::vector<int> (12, 1), 0, 3, {3, 3, 3, 3}},
        {{2, 7, 1}, 5, 0, {1, 1, 1}},
        {{2, 3, 1, 1}, 5, 0, {2, 2}},
        {{2, 2, 2}, 5, 2, {2, 1}},
    };
    for (const auto& c : cases)
    {
        BankFixture f (c.groups);
        f.bank.setGroups (f.groups);
        f.bank.setMaxFadersPerPage (c.maxFaders);
        f.bank.setMaxGroupsPerPage (c.maxGroups);
        f.bank.setSize (600, 300);
        // At width 600 the page width is 532 whatever the limits are.
        EXPECT_EQ (f.bank.pageWidth, 532);
        EXPECT_EQ (groupsPerPage (f.bank), c.perPage);
        // The content is one page width per page: three pages make 1596.
        EXPECT_EQ (f.bank.content.getWidth(), 532 * (int) c.perPage.size());
        EXPECT_TRUE (f.bank.prevButton.isVisible());
        EXPECT_TRUE (f.bank.nextButton.isVisible());
    }
}

TEST (FaderBank, GroupWiderThanTheLimitStandsAloneAtTheLimitsFaderWidth)
{
    BankFixture f ({2, 7, 1});
    f.bank.setGroups (f.groups);
    f.bank.setMaxFadersPerPage (5);
    f.bank.setSize (600, 300);

    // Five faders share the page width less 76 pixels: (532 - 76) / 5 = 91. The seven-fader box is
    // then 7 × 91 + 20 = 657 wide, more than a page.
    const int fw = (532 - 76) / 5;
    const auto& box = f.bank.content.boxes[1];
    EXPECT_EQ (box.bounds.getWidth(), 7 * fw + 20);
    EXPECT_EQ (box.bounds.getX(), 532); // wider than its page: starts at the page's left edge
    for (size_t i = 2; i < 9; ++i)
    {
        EXPECT_EQ (f.bank.faders[i]->getWidth(), fw);
        // Faders start 10 pixels into their box and sit edge to edge with no gap: the second
        // starts at 532 + 10 + 91 = 633. They sit 28 pixels down and are 300 - 52 = 248 tall.
        EXPECT_EQ (f.bank.faders[i]->getX(), 532 + 10 + (int) (i - 2) * fw);
        EXPECT_EQ (f.bank.faders[i]->getY(), 28);
        EXPECT_EQ (f.bank.faders[i]->getHeight(), 300 - 52);
    }
}

// Paged stepping wraps at both ends: back from page 0 goes to page 2, and forward from page 2 goes
// to page 0.
TEST (FaderBank, PagedSteppingWrapsAround)
{
    BankFixture f (std::vector<int> (12, 1));
    f.bank.setGroups (f.groups);
    f.bank.setMaxFadersPerPage (5);
    f.bank.setSize (600, 300);
    ASSERT_EQ (groupsPerPage (f.bank).size(), 3u);

    f.bank.step (-1);
    EXPECT_EQ (currentPage (f.bank), 2);
    f.bank.step (+1);
    EXPECT_EQ (currentPage (f.bank), 0);
    f.bank.step (+1);
    EXPECT_EQ (currentPage (f.bank), 1);

    // A view left between pages counts as the nearest page.
    f.bank.viewport.setViewPosition (532 + 300, 0);
    f.bank.step (+1);
    EXPECT_EQ (f.bank.viewport.getViewPositionX(), 0);
    // Because paged stepping wraps, both buttons stay enabled even on the first page.
    EXPECT_TRUE (f.bank.prevButton.isEnabled());
    EXPECT_TRUE (f.bank.nextButton.isEnabled());

    // The buttons step too.
    f.bank.nextButton.triggerClick();
    // triggerClick delivers its click asynchronously, so the message loop runs for a moment before
    // the check.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (currentPage (f.bank), 1);
}

// When the row neither fits nor pages, the page width is 0 and the content keeps its natural
// width. A step moves to the next group start ahead of or behind the view, clamped to the scroll
// range. It does not wrap.
TEST (FaderBank, ScrollingStepsFromGroupStartToGroupStart)
{
    // 58 × 12 + chrome 160 = 856 > 600: scrolling; boxes 136 wide, 8 apart.
    BankFixture f ({2, 2, 2, 2, 2, 2});
    f.bank.setGroups (f.groups);
    f.bank.setSize (600, 300);
    EXPECT_EQ (f.bank.pageWidth, 0);
    EXPECT_EQ (f.bank.content.getWidth(), 856);
    // Each box is 2 × 58 + 20 = 136 wide, so the second one starts at 136 + 8 = 144. The first
    // fader sits 10 in, 30 down and 244 tall.
    EXPECT_EQ (f.bank.content.boxes[1].bounds.getX(), 144);
    EXPECT_EQ (f.bank.faders[0]->getBounds(), (juce::Rectangle<int> (10, 30, 58, 300 - 56)));
    EXPECT_FALSE (f.bank.prevButton.isEnabled());
    EXPECT_TRUE (f.bank.nextButton.isEnabled());

    f.bank.viewport.setViewPosition (141, 0); // 3 px short of the second group
    f.bank.step (+1);
    // A start only a few pixels ahead of the view counts as already reached. From 141, the start
    // at 144 is skipped and the step lands on the next one, 288.
    EXPECT_EQ (f.bank.viewport.getViewPositionX(), 288);
    f.bank.step (+1); // the next start (432) lies beyond the end: clamped
    // The furthest scroll is content width less view width, 856 - 532 = 324. The start at 432
    // would pass it.
    EXPECT_EQ (f.bank.viewport.getViewPositionX(), 856 - 532);
    // With no wrapping, reaching the end disables the next button.
    EXPECT_FALSE (f.bank.nextButton.isEnabled());
    EXPECT_TRUE (f.bank.prevButton.isEnabled());

    f.bank.step (-1);
    EXPECT_EQ (f.bank.viewport.getViewPositionX(), 288);
    f.bank.viewport.setViewPosition (146, 0); // 2 px past a start: that start is not "before"
    f.bank.step (-1);
    // Likewise, 144 lies only 2 pixels behind 146 and counts as the current start, so the step
    // back lands on 0.
    EXPECT_EQ (f.bank.viewport.getViewPositionX(), 0);
    EXPECT_FALSE (f.bank.prevButton.isEnabled());
}

// When the row fits, there are no buttons, the viewport fills the bank and the row is centred.
// Faders widen to share the space but stop at 96. The row is 5 faders plus 48 (two boxes' 20 of
// padding and one 8 gap). At 980 the row is 528, centred at x 226. At 400 it is 398, at x 1. At
// 338 the 58-wide faders fill it exactly, at x 0.
TEST (FaderBank, FittingWidensTheFadersAndCentresTheRow)
{
    struct Case
    {
        int width, faderWidth;
    };
    for (const auto c : {Case{980, 96}, Case{400, 70}, Case{338, 58}})
    {
        BankFixture f ({3, 2});
        f.bank.setGroups (f.groups);
        f.bank.setSize (c.width, 300);
        EXPECT_FALSE (f.bank.prevButton.isVisible()) << c.width;
        EXPECT_FALSE (f.bank.nextButton.isVisible()) << c.width;
        EXPECT_EQ (f.bank.viewport.getBounds(), (juce::Rectangle<int> (0, 0, c.width, 300)));
        const int row = 5 * c.faderWidth + 48;
        EXPECT_EQ (f.bank.content.boxes[0].bounds.getX(), (c.width - row) / 2) << c.width;
        for (auto& fader : f.bank.faders)
            EXPECT_EQ (fader->getWidth(), c.faderWidth) << c.width;
    }
}

// A fader gets a reference mark at its parameter's default only when that default lies strictly
// inside the range, so the reverb (bottom), the cutoff (top) and the unbound knob get none. The
// rate's mark at 1 has a catch width of 0 and turns the detent on.
TEST (FaderBank, ReferenceMarksComeFromDefaultsInsideTheRangeAndTheFirstOneStays)
{
    test::BareProcessor processor;
    auto& layer = processor.params.layers[0];
    Knob reverb ("REVERB"), rate ("RAPIDEZ"), cutoff ("CUTOFF"), pan ("PAN"), unbound ("NADA");
    reverb.attachTo (*layer.reverb);     // default 0: at the bottom
    rate.attachTo (*layer.autopan_rate); // 1 Hz, inside the range
    cutoff.attachTo (*layer.cutoff);     // 20 kHz: at the top
    pan.attachTo (*layer.pan);           // 0, the middle

    FaderBank bank;
    bank.setGroups ({{"A", {&reverb, &unbound, &rate}, nullptr}, {"B", {&cutoff, &pan}, nullptr}});
    EXPECT_FALSE (bank.faderFor (&reverb)->hasReference);
    EXPECT_EQ (bank.faderFor (&unbound)->param, nullptr);
    EXPECT_FALSE (bank.faderFor (&unbound)->hasReference);
    ASSERT_TRUE (bank.faderFor (&rate)->hasReference);
    EXPECT_NEAR (bank.faderFor (&rate)->referenceValue, 1.0, 1e-6);
    EXPECT_DOUBLE_EQ (bank.faderFor (&rate)->catchWidth, 0.0);
    EXPECT_TRUE (bank.faderFor (&rate)->slider.detentEnabled);
    EXPECT_FALSE (bank.faderFor (&cutoff)->hasReference);
    EXPECT_TRUE (bank.faderFor (&pan)->hasReference);

    // Rebound to another layer's rates: the fader keeps its first mark.
    rate.attachTo (*processor.params.layers[1].tremolo_rate);
    // refreshAttachments makes the fader follow the knob's new parameter, as the param check
    // shows, while the mark stays at 1.
    bank.refreshAttachments();
    EXPECT_EQ (bank.faderFor (&rate)->param, processor.params.layers[1].tremolo_rate);
    EXPECT_NEAR (bank.faderFor (&rate)->referenceValue, 1.0, 1e-6);

    // A switched-off detent stays off through rebinding; the mark stays.
    bank.faderFor (&rate)->disableDetent();
    // A detent switched off before a refresh stays off after it.
    bank.refreshAttachments();
    EXPECT_FALSE (bank.faderFor (&rate)->slider.detentEnabled);
    EXPECT_TRUE (bank.faderFor (&rate)->hasReference);
}

// With three groups per page at width 980, the nine groups fall in threes. After the group limit
// is lifted and a five-fader limit is set at width 600, greedy filling gives four pages.
TEST (FaderBank, LayerSheetGroupsPageThreeGroupsOrFiveItemsAtATime)
{
    test::BareProcessor processor;
    test::LayerSheetGroups sheet (processor);
    const auto u = [] (const char* text) { return juce::String::fromUTF8 (text); };

    FaderBank bank;
    bank.setGroups (sheet.groups);
    bank.setSize (980, 420);
    bank.setMaxGroupsPerPage (3);
    const std::vector<juce::StringArray> regular{{"EQ", u ("POSIÇÃO"), "EFEITOS"},
                                                 {u ("MODULAÇÃO"), "FILTRO E ENVELOPE", "COMPRESSOR"},
                                                 {"VIBE", "TREMOLO", "OITAVA"}};
    EXPECT_EQ (pagesOf (bank), regular);

    // Both limit setters take effect before the next check; the new size follows them.
    bank.setMaxGroupsPerPage (0);
    bank.setMaxFadersPerPage (5);
    bank.setSize (600, 420);
    const std::vector<juce::StringArray> compact{{"EQ", u ("POSIÇÃO")},
                                                 {"EFEITOS", u ("MODULAÇÃO")},
                                                 {"FILTRO E ENVELOPE", "COMPRESSOR", "VIBE"},
                                                 {"TREMOLO", "OITAVA"}};
    EXPECT_EQ (pagesOf (bank), compact);
    // The octave control takes the cell after the tremolo group's faders.
    const int f = (532 - 76) / 5;
    // The octave control gets exactly one fader width, 91, and sits 10 pixels into box 8, the
    // ninth group's box.
    EXPECT_EQ (sheet.octave.getBounds().getWidth(), f);
    EXPECT_EQ (sheet.octave.getX(), bank.content.boxes[8].bounds.getX() + 10);
}
