/*
 * Lays out a bank of faders, one for each knob of each group, inside a horizontal viewport. Each
 * group sits in a box with a name and tint, and each fader has a caption below it. setGroups
 * builds the faders and content items in group order, refreshAttachments binds them to the knobs'
 * parameters, and resized picks one of three layouts: a centred row, a scrolling row at minimum
 * fader width, or pages of whole groups one viewport width apart. Groups, faders and items are
 * matched only by their order, so every loop walks the groups' knobs in the same sequence. The
 * arrow buttons and the focus listener move the view by box, or by page when paged.
 */
#include "controls/FaderBank.h"

#include "controls/FocusView.h"
#include "controls/Knob.h"
#include "controls/Limits.h"
#include "controls/Theme.h"

#include <algorithm>

namespace kzr
{
namespace
{
    int cellCount (const FaderBank::Group& group)
    {
        // One cell for each knob, plus one for the group's extra component, which always goes in
        // the last cell.
        return (int) group.knobs.size() + (group.extra != nullptr ? 1 : 0);
    }

    // Side margins inside the boxes and the gaps between them.
    int chromeFor (int groupCount)
    {
        // Example: 3 groups take 3 × (2 margins + gap) − 1 gap, since only 2 gaps lie between 3
        // boxes.
        return (2 * controls::bankBoxMargin + controls::bankBoxGap) * groupCount - controls::bankBoxGap;
    }
} // namespace

FaderBank::Content::Content() = default;

FaderBank::Content::~Content()
{
    // Items hold raw pointers to faders owned by FaderBank, so they are dropped here and never
    // outlive those faders.
    boxes.clear();
    items.clear();
}

// Returns the page count. A limit below 1 means no limit. Fader height comes from the content's
// current height, so the caller sizes the content before relying on the result.
int FaderBank::Content::layoutPages (int width, const std::vector<Group>& groups, int maxFaders, int maxGroups)
{
    boxes.clear();

    // Greedy pages of group indices; a group is never split.
    std::vector<std::vector<size_t>> pages;
    int pageCells = 0;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        // A group with no cells still takes one cell, so it gets a box of its own width.
        const int c = std::max (cellCount (groups[i]), 1);
        // A group opens a new page only when the current page already holds something. Example:
        // with maxFaders 8 and groups of 3, 4 and 2 cells, the pages are {3, 4} and {2}. A group
        // larger than the limit gets a page to itself.
        const bool opensPage =
            pages.empty() || (!pages.back().empty() && ((maxFaders >= 1 && pageCells + c > maxFaders) ||
                                                        (maxGroups >= 1 && (int) pages.back().size() >= maxGroups)));
        if (opensPage)
        {
            pages.emplace_back();
            pageCells = 0;
        }
        pages.back().push_back (i);
        pageCells += c;
    }

    // With no groups there are no pages and nothing to place; the result is 0.
    if (groups.empty())
    {
        repaint();
        return 0;
    }

    // With a fader limit the width is chosen so that a full page fits. Without one, the page
    // holding the most cells sets the divisor.
    int divisor = maxFaders;
    if (divisor <= 0)
    {
        divisor = 1;
        for (auto& page : pages)
        {
            int cells = 0;
            for (auto g : page)
                cells += std::max (cellCount (groups[g]), 1);
            divisor = std::max (divisor, cells);
        }
    }
    // Example: width 600, chrome 40 and divisor 8 give 70 px, then clamped to
    // 1..bankPagedMaxFaderWidth.
    const int f = juce::jlimit (1, controls::bankPagedMaxFaderWidth, (width - controls::bankPageChrome) / divisor);
    const int h = getHeight();
    const int faderHeight = std::max (h - controls::bankPagedFaderInset, 0);

    // Items are handed out in order, group after group.
    size_t nextItem = 0;
    for (size_t p = 0; p < pages.size(); ++p)
    {
        // The width the page's boxes take up, used to centre them within the page.
        int used = controls::bankBoxGap * ((int) pages[p].size() - 1);
        for (auto g : pages[p])
            used += std::max (cellCount (groups[g]), 1) * f + 2 * controls::bankBoxMargin;

        // Page p starts at p × width in the content. Example: width 600 and used 400 start page 1
        // at 700.
        int x = (int) p * width + std::max ((width - used) / 2, 0);
        for (auto g : pages[p])
        {
            const auto& group = groups[g];
            const int boxWidth = std::max (cellCount (group), 1) * f + 2 * controls::bankBoxMargin;
            boxes.push_back ({{x, 0, boxWidth, h}, group.name, theme::groupTint (group.name)});
            // nextItem carries on across pages, matching items to knobs in the order setGroups
            // created them.
            for (size_t k = 0; k < group.knobs.size() && nextItem < items.size(); ++k, ++nextItem)
                items[nextItem].fader->setBounds (x + controls::bankBoxMargin + (int) k * f,
                                                  controls::bankPagedFaderTop, f, faderHeight);
            if (group.extra != nullptr)
                group.extra->setBounds (x + controls::bankBoxMargin + (int) group.knobs.size() * f,
                                        controls::bankPagedFaderTop, f, faderHeight);
            x += boxWidth + controls::bankBoxGap;
        }
    }

    repaint();
    return (int) pages.size();
}

void FaderBank::Content::paint (juce::Graphics& g)
{
    for (auto& box : boxes)
    {
        const auto r = box.bounds.toFloat();
        g.setColour (theme::panelRaised.withAlpha ((juce::uint8) 0x8c));
        g.fillRoundedRectangle (r, 10.0f);
        g.setColour (theme::borderLight.withAlpha ((juce::uint8) 0x99));
        // The border is inset by half a pixel and shrunk by one, so its one-pixel line falls on
        // whole pixels inside the box.
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f),
                                std::max (r.getHeight() - 1.0f, 0.0f), 10.0f, 1.0f);
        g.setColour (box.tint);
        g.fillRoundedRectangle (r.getX() + 10.0f, r.getY() + 11.0f, 4.0f, 12.0f, 2.0f);
        g.setColour (theme::textSecondary);
        g.setFont (theme::font (10.5f, true).withExtraKerningFactor (0.12f));
        g.drawText (box.name, juce::Rectangle<float> (r.getX() + 20.0f, r.getY() + 8.0f, r.getWidth() - 24.0f, 18.0f),
                    juce::Justification::centredLeft, true);
    }

    g.setColour (theme::textSecondary);
    g.setFont (theme::font (12.0f, true));
    for (auto& item : items)
    {
        const auto fb = item.fader->getBounds();
        // Each caption is 12 px wider than its fader on both sides combined and shrinks to 75 %
        // before it is cut.
        g.drawFittedText (item.caption, fb.getX() - 6, fb.getBottom(), fb.getWidth() + 12, 18,
                          juce::Justification::centred, 1, 0.75f);
    }
}

FaderBank::FaderBank()
    : prevButton (icons::Kind::chevronLeft, theme::ledGreen)
    , nextButton (icons::Kind::chevronRight, theme::ledGreen)
{
    prevButton.setFlat (true);
    nextButton.setFlat (true);
    prevButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (+1); };
    // Both buttons start hidden; resized shows them only for paged or scrolling layouts.
    addChildComponent (prevButton);
    addChildComponent (nextButton);

    // The viewport does not own the content, because the content is a member of the bank.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (false, false, false, true);
    // Scroll bars and drag scrolling are off: only the buttons and focus changes move the view, so
    // dragging a fader never scrolls.
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    addAndMakeVisible (viewport);
    // A parent's own notice comes only when the focus enters the bank from
    // outside, not when it moves from the view to an octave button.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FaderBank::~FaderBank()
{
    // Removed first, so no focus notice arrives while the bank is being taken apart.
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    // Faders and extras are children of the content; take them out before
    // they go so the content never refers to a destroyed child.
    content.removeAllChildren();
    content.items.clear();
    content.boxes.clear();
    // Faders go last to first, after content has dropped its pointers to them.
    while (!faders.empty())
        faders.pop_back();
}

void FaderBank::setGroups (std::vector<Group> newGroups)
{
    groups = std::move (newGroups);
    // Items are cleared before the old faders are destroyed, so no item points at a destroyed
    // fader.
    content.items.clear();
    content.boxes.clear();
    while (!faders.empty())
        faders.pop_back();

    for (auto& group : groups)
    {
        const auto tint = theme::groupTint (group.name);
        for (auto* knob : group.knobs)
        {
            auto fader = std::make_unique<Fader>();
            fader->bankForm = true;
            fader->valueLabel.setFont (theme::font (12.0f));
            fader->valueLabel.setMinimumHorizontalScale (0.55f);
            fader->resized();
            fader->slider.setColour (theme::valueColourId, tint);
            // A click does not make the value jump to the pointer; a drag moves it relative to
            // where it started.
            fader->slider.setSliderSnapsToMousePosition (false);
            content.addAndMakeVisible (*fader);
            content.items.push_back ({fader.get(), knob->name});
            faders.push_back (std::move (fader));
        }
        if (group.extra != nullptr)
            content.addAndMakeVisible (group.extra);
    }

    refreshAttachments();
    resized();
}

void FaderBank::refreshAttachments()
{
    // i walks the faders in creation order. A knob with no parameter keeps its fader unbound, and
    // i still advances past it.
    size_t i = 0;
    for (auto& group : groups)
        for (auto* knob : group.knobs)
        {
            if (i >= faders.size())
                return;
            auto& fader = *faders[i++];
            if (knob->param == nullptr)
                continue;
            auto& p = *knob->param;
            fader.attachTo (p);
            const float d = p.getDefaultValue();
            // A default strictly inside the range, away from both edges by bankMarkEdge, becomes a
            // reference mark with no width limit. A mark that is already there is kept.
            if (!fader.hasReference && d > controls::bankMarkEdge && d < 1.0f - controls::bankMarkEdge)
                fader.setReferenceMark (p.convertFrom0to1 (d), 0.0);
        }
}

Fader* FaderBank::faderFor (const Knob* knob) const
{
    // Counts in the same order as setGroups created the faders; an unknown knob gives null.
    size_t i = 0;
    for (auto& group : groups)
        for (auto* k : group.knobs)
        {
            if (k == knob)
                return i < faders.size() ? faders[i].get() : nullptr;
            ++i;
        }
    return nullptr;
}

void FaderBank::setMaxFadersPerPage (int limit)
{
    // An unchanged limit skips the relayout.
    if (limit == maxFadersPerPage)
        return;
    maxFadersPerPage = limit;
    resized();
}

void FaderBank::setMaxGroupsPerPage (int limit)
{
    if (limit == maxGroupsPerPage)
        return;
    maxGroupsPerPage = limit;
    resized();
}

void FaderBank::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    int N = 0;
    for (auto& group : groups)
        N += cellCount (group);
    const int G = (int) groups.size();

    if (groups.empty() || N == 0 || W < 1 || H < 1)
    {
        viewport.setBounds (0, 0, W, H);
        return;
    }

    const int chrome = chromeFor (G);
    // Paging takes priority. Scrolling is used only when a row at minimum fader width plus chrome
    // is wider than the bank.
    const bool paged =
        (maxFadersPerPage >= 1 && N > maxFadersPerPage) || (maxGroupsPerPage >= 1 && G > maxGroupsPerPage);
    const bool scrolling = !paged && controls::bankMinFaderWidth * N + chrome > W;

    if (paged || scrolling)
    {
        // a and b are the strip widths taken from each side for the 34 × 44 buttons. Example: W =
        // 500 leaves the viewport from 34 to 466. When W is narrower than 34, a shrinks and the
        // button overhangs so it stays centred on its strip.
        const int a = std::min (W, 34);
        prevButton.setBounds (-((34 - a) / 2), (H - 44) / 2, 34, 44);
        const int b = std::min (W - a, 34);
        nextButton.setBounds (W - b - (34 - b) / 2, (H - 44) / 2, 34, 44);
        prevButton.setVisible (true);
        nextButton.setVisible (true);
        viewport.setBounds (a, 0, W - a - b, H);
    }
    else
    {
        prevButton.setVisible (false);
        nextButton.setVisible (false);
        viewport.setBounds (0, 0, W, H);
    }

    if (paged)
    {
        pageWidth = viewport.getWidth();
        // The first call only counts pages so the content can be sized. The second places the
        // boxes and faders now that the content height is H.
        const int pageCount = content.layoutPages (pageWidth, groups, maxFadersPerPage, maxGroupsPerPage);
        content.setBounds (0, 0, std::max (pageCount, 1) * pageWidth, H);
        content.layoutPages (pageWidth, groups, maxFadersPerPage, maxGroupsPerPage);
        prevButton.setEnabled (true);
        nextButton.setEnabled (true);
        return;
    }

    // A page width of 0 tells step and globalFocusChanged that the layout is not paged.
    pageWidth = 0;
    const int f = scrolling ? controls::bankMinFaderWidth
                            : juce::jlimit (controls::bankMinFaderWidth, controls::bankMaxFaderWidth, (W - chrome) / N);
    // The content is never narrower than the viewport, so layoutRow can centre a short row.
    content.setBounds (0, 0, std::max (viewport.getWidth(), f * N + chrome), H);
    layoutRow (f);
    updateScrollButtons();
}

void FaderBank::layoutRow (int f)
{
    int N = 0;
    for (auto& group : groups)
        N += cellCount (group);

    content.boxes.clear();
    const int h = content.getHeight();
    const int faderHeight = std::max (h - controls::bankRowFaderInset, 0);
    // Centres the row in the content; a row wider than the content starts at 0.
    int x = std::max ((content.getWidth() - (f * N + chromeFor ((int) groups.size()))) / 2, 0);
    size_t nextItem = 0;
    for (auto& group : groups)
    {
        const int c = cellCount (group);
        const int boxWidth = c * f + 2 * controls::bankBoxMargin;
        content.boxes.push_back ({{x, 0, boxWidth, h}, group.name, theme::groupTint (group.name)});
        for (size_t k = 0; k < group.knobs.size() && nextItem < content.items.size(); ++k, ++nextItem)
            content.items[nextItem].fader->setBounds (x + controls::bankBoxMargin + (int) k * f,
                                                      controls::bankRowFaderTop, f, faderHeight);
        if (group.extra != nullptr)
            group.extra->setBounds (x + controls::bankBoxMargin + (int) group.knobs.size() * f,
                                    controls::bankRowFaderTop, f, faderHeight);
        x += boxWidth + controls::bankBoxGap;
    }
    content.repaint();
}

void FaderBank::globalFocusChanged (juce::Component* focused)
{
    // Reacts only to focus moving to a component inside the content.
    if (focused == nullptr || !content.isParentOf (focused))
        return;

    const auto area = content.getLocalArea (focused, focused->getLocalBounds());

    if (pageWidth >= 1)
    {
        // Snaps to the page holding the component's left edge. Example: x = 750 with page width
        // 600 gives 600.
        viewport.setViewPosition (area.getX() / pageWidth * pageWidth, 0);
        return;
    }

    focusview::scrollToShow (viewport, area);
    updateScrollButtons();
}

void FaderBank::updateScrollButtons()
{
    // prev is enabled only when the view has room to go left, next only when it has room to go
    // right. A row that fits disables both.
    const int maxX = std::max (content.getWidth() - viewport.getWidth(), 0);
    const int v = viewport.getViewPositionX();
    prevButton.setEnabled (v > 0);
    nextButton.setEnabled (v < maxX);
}

void FaderBank::step (int direction)
{
    const int v = viewport.getViewPositionX();

    if (pageWidth >= 1)
    {
        const int n = std::max (content.getWidth() / pageWidth, 1);
        // The nearest page, rounded from the view position.
        const int current = (v + pageWidth / 2) / pageWidth;
        // Paging wraps around. Example: with n = 3, next from page 2 goes to 0, and previous from
        // page 0 gives ((−1 % 3) + 3) % 3 = 2.
        const int target = ((current + direction) % n + n) % n;
        viewport.setViewPosition (target * pageWidth, 0);
        return;
    }

    int target = v;
    if (direction >= 1)
    {
        // Moves to the first box starting more than bankStepSlack to the right of the view, or the
        // last one starting that far to the left. With no such box the view stays where it is.
        for (auto& box : content.boxes)
            if (box.bounds.getX() > v + controls::bankStepSlack)
            {
                target = box.bounds.getX();
                break;
            }
    }
    else
    {
        for (auto it = content.boxes.rbegin(); it != content.boxes.rend(); ++it)
            if (it->bounds.getX() < v - controls::bankStepSlack)
            {
                target = it->bounds.getX();
                break;
            }
    }
    const int maxX = std::max (content.getWidth() - viewport.getWidth(), 0);
    // The target is clamped so that the last box cannot scroll past the end of the content.
    viewport.setViewPosition (juce::jlimit (0, maxX, target), 0);
    updateScrollButtons();
}
} // namespace kzr
