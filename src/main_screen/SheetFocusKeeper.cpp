#include "main_screen/SheetFocusKeeper.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace kzr
{
namespace
{
    // The toolkit's Tab order below `parent` (its keyboard focus traverser:
    // explicit order, always on top, top, left; a nested keyboard focus
    // container kept whole), with `going` and its parents counted although
    // they are disabled or hidden by now.
    void collect (juce::Component& parent, const juce::Component& going, std::vector<juce::Component*>& out)
    {
        std::vector<juce::Component*> children;

        for (auto* c : parent.getChildren())
            if ((c->isVisible() && c->isEnabled()) || c == &going || c->isParentOf (&going))
                children.push_back (c);

        const auto place = [] (const juce::Component* c)
        {
            const int order = c->getExplicitFocusOrder();
            return std::make_tuple (order > 0 ? order : std::numeric_limits<int>::max(), c->isAlwaysOnTop() ? 0 : 1,
                                    c->getY(), c->getX());
        };
        std::stable_sort (children.begin(), children.end(),
                          [&place] (const juce::Component* a, const juce::Component* b)
                          { return place (a) < place (b); });

        for (auto* c : children)
        {
            out.push_back (c);

            if (!c->isKeyboardFocusContainer())
                collect (*c, going, out);
        }
    }
} // namespace

SheetFocusKeeper::SheetFocusKeeper (juce::Component& f)
    : frame (f)
{
    watch (frame);
}

SheetFocusKeeper::~SheetFocusKeeper()
{
    // The content outlives its frame.
    for (auto& c : watched)
        if (c != nullptr)
            c->removeComponentListener (this);
}

void SheetFocusKeeper::watch (juce::Component& root)
{
    if (std::find (watched.begin(), watched.end(), &root) == watched.end())
    {
        root.addComponentListener (this);
        watched.emplace_back (&root);
    }

    for (auto* child : root.getChildren())
        watch (*child);
}

void SheetFocusKeeper::componentChildrenChanged (juce::Component& parent)
{
    watched.erase (std::remove (watched.begin(), watched.end(), nullptr), watched.end());
    watch (parent);
}

void SheetFocusKeeper::componentEnablementChanged (juce::Component& component)
{
    // Called before the toolkit lets the focus of a disabled component go.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (component.isEnabled() || focused == nullptr || !frame.isParentOf (&component) ||
        !(focused == &component || component.isParentOf (focused)))
        return;

    // The toolkit first offers the focus to the parent: one that takes it
    // (the frame, when its whole content goes) keeps it.
    if (auto* parent = component.getParentComponent();
        parent != nullptr && parent->getWantsKeyboardFocus() && parent->isEnabled())
        return;

    if (auto* next = successorOf (*focused))
        next->grabKeyboardFocus();
    else
        frame.grabKeyboardFocus();
}

bool SheetFocusKeeper::canTakeFocus (const juce::Component* c) const
{
    return c != nullptr && frame.isParentOf (c) && c->isShowing() && c->isEnabled() && c->getWantsKeyboardFocus();
}

juce::Component* SheetFocusKeeper::successorOf (const juce::Component& going) const
{
    std::vector<juce::Component*> order;
    collect (frame, going, order);

    // A text field inside a control of its own (a value box's editor) has the
    // place of that control.
    auto at = order.end();
    for (auto* c = &going; c != nullptr && c != &frame && at == order.end(); c = c->getParentComponent())
        at = std::find (order.begin(), order.end(), c);

    if (at == order.end())
        return nullptr;

    const auto place = (size_t) std::distance (order.begin(), at);

    for (size_t step = 1; step < order.size(); ++step)
        if (auto* c = order[(place + step) % order.size()]; canTakeFocus (c))
            return c;

    return nullptr;
}
} // namespace kzr
