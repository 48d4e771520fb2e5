/*
 * Draws a sheet's focus ring as a child of the frame, laid over the focused control in the frame's
 * coordinates. follow() picks the control and gives it a Watcher, a ComponentMovementWatcher that
 * calls place() whenever the control or any parent moves, resizes, shows or hides. place() hides
 * the ring unless the control lies visibly inside the ring's parent; otherwise it sizes the ring
 * to the look's ring area and works out the seen part from focusview::visibleArea. paint() then
 * draws only inside that seen part.
 */
#include "main_screen/SheetFocusRing.h"

#include "controls/FocusView.h"
#include "controls/KzrLookAndFeel.h"

namespace kzr
{
namespace
{
    // The control and every parent of it up to `top` are visible.
    bool visibleUpTo (const juce::Component& c, const juce::Component& top)
    {
        // Walks up from the control. Reaching null before `top` means the control is not inside
        // `top`, which also gives false. The visibility of `top` itself is never checked.
        for (auto* p = &c; p != &top; p = p->getParentComponent())
            if (p == nullptr || !p->isVisible())
                return false;
        return true;
    }
} // namespace

// Places the ring again whenever the control or any of its parents moves,
// changes size, shows or hides.
class SheetFocusRing::Watcher : private juce::ComponentMovementWatcher
{
public:
    Watcher (juce::Component& control, SheetFocusRing& r)
        : juce::ComponentMovementWatcher (&control)
        , ring (r)
    {
    }

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    // Both flags are ignored: a move and a resize need the same re-placing.
    void componentMovedOrResized (bool, bool) override { ring.place(); }
    // Peer changes do not move the ring, but the base class still needs an override here.
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override { ring.place(); }

    SheetFocusRing& ring;
};

SheetFocusRing::SheetFocusRing()
{
    // The ring never takes clicks or keys, so it cannot steal them from the control it covers. It
    // starts hidden until place() finds a target.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setVisible (false);
}

SheetFocusRing::~SheetFocusRing() = default;

void SheetFocusRing::follow (juce::Component* control)
{
    // Only a different control swaps the watcher; the same control is just placed again. The old
    // watcher goes first, so it can no longer call place(). Following null leaves no watcher, and
    // place() then hides the ring.
    if (control != target.getComponent())
    {
        watcher.reset();
        target = control;
        if (control != nullptr)
            watcher = std::make_unique<Watcher> (*control, *this);
    }
    place();
}

void SheetFocusRing::place()
{
    auto* parent = getParentComponent();

    if (target == nullptr || parent == nullptr || !parent->isParentOf (target) || !visibleUpTo (*target, *parent))
    {
        setVisible (false);
        return;
    }

    // The control's bounds in the parent's coordinates, which are also the ring's own coordinate
    // space.
    const auto bounds = parent->getLocalArea (target, target->getLocalBounds());
    const auto area = KzrLookAndFeel::focusRingArea (bounds);
    const auto visible = focusview::visibleArea (*target, *parent);
    // Where a view cuts the control off, the ring ends with what can be seen.
    const auto edge = [] (int seenAt, int ownAt, int ringAt) { return seenAt == ownAt ? ringAt : seenAt; };
    // The area's position is subtracted because paint() clips in the ring's own coordinates.
    seen = visible.isEmpty() ? juce::Rectangle<int>()
                             : juce::Rectangle<int>::leftTopRightBottom (
                                   edge (visible.getX(), bounds.getX(), area.getX()),
                                   edge (visible.getY(), bounds.getY(), area.getY()),
                                   edge (visible.getRight(), bounds.getRight(), area.getRight()),
                                   edge (visible.getBottom(), bounds.getBottom(), area.getBottom())) -
                                   area.getPosition();
    setBounds (area);
    setVisible (!seen.isEmpty());

    // Reorders only when the ring is not already the last child, and passes false so the ring does
    // not take focus.
    if (parent->getChildren().getLast() != this)
        toFront (false);
    repaint();
}

void SheetFocusRing::paint (juce::Graphics& g)
{
    g.reduceClipRegion (seen);
    KzrLookAndFeel::drawFocusRing (g, getWidth(), getHeight());
}
} // namespace kzr
