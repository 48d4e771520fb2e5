#include "main_screen/OverlayPanel.h"

#include "controls/FocusView.h"
#include "controls/Theme.h"
#include "main_screen/Limits.h"

#include <algorithm>

namespace kzr
{
namespace
{
    constexpr int compactMargin = 8;
    constexpr int cardMarginX = 40;
    constexpr int cardMarginY = 30;
    constexpr int closeButtonSize = 44;
    constexpr int closeButtonInset = 6;
    constexpr int titleIndent = 18;
    constexpr int titlePadding = 10;
    constexpr int minTitleWidth = 80;
    constexpr int contentInsetX = 14;
    constexpr int contentInsetY = 8;
    constexpr float cardCorner = 10.0f;
    const juce::Colour backdrop{0x9e000000};
    const juce::Colour highlight{0x09ffffff};

    // Tab order inside one frame: its controls in the toolkit's order, the
    // last followed by the first again, so the focus never reaches the screen
    // behind. From the frame itself Tab goes to the first control and
    // Shift+Tab to the last.
    class SheetTraverser : public juce::ComponentTraverser
    {
    public:
        SheetTraverser (juce::Component& f, const SheetFocusKeeper& k)
            : frame (f)
            , keeper (k)
        {
        }

        juce::Component* getDefaultComponent (juce::Component* parent) override
        {
            // Asked while the focused control inside is being hidden: the
            // next control of the sheet takes the focus, as from a disabled one.
            if (auto* going = juce::Component::getCurrentlyFocusedComponent();
                going != nullptr && !going->isShowing() && parent != nullptr && parent->isParentOf (going))
                if (auto* next = keeper.successorOf (*going))
                    return next;

            return inner.getDefaultComponent (parent);
        }

        juce::Component* getNextComponent (juce::Component* current) override { return step (current, true); }
        juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, false); }

        std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
        {
            return inner.getAllComponents (parent);
        }

    private:
        juce::Component* step (juce::Component* current, bool forwards)
        {
            // A container of its own inside the content (an editable label)
            // keeps its own order, as the toolkit does.
            if (current != &frame && current->findKeyboardFocusContainer() != &frame)
                return forwards ? inner.getNextComponent (current) : inner.getPreviousComponent (current);

            const auto all = inner.getAllComponents (&frame);
            if (all.empty())
                return nullptr;

            const auto at = std::find (all.begin(), all.end(), current);
            if (at == all.end())
                return forwards ? all.front() : all.back();

            if (forwards)
                return std::next (at) == all.end() ? all.front() : *std::next (at);

            return at == all.begin() ? all.back() : *std::prev (at);
        }

        juce::Component& frame;
        const SheetFocusKeeper& keeper;
        juce::KeyboardFocusTraverser inner;
    };
} // namespace

OverlayPanel::OverlayPanel (const juce::String& t, juce::Component& c)
    : content (c)
    , closeButton (icons::Kind::close, theme::ledGreen)
    , title (t)
{
    closeButton.setButtonText ({});
    closeButton.setFlat (true);
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    // The content lies above the button in z-order; a click on the dimmed
    // area must reach the frame itself.
    addAndMakeVisible (closeButton);
    addAndMakeVisible (content);
    addChildComponent (focusRing);
    setInterceptsMouseClicks (true, true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

OverlayPanel::~OverlayPanel()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    // The content, and its fields, outlive the frame.
    for (auto& field : heardFields)
        if (field != nullptr)
            field->removeKeyListener (&escapeFromField);
}

juce::Font OverlayPanel::titleFont()
{
    return theme::font (15.0f, true).withExtraKerningFactor (0.08f);
}

void OverlayPanel::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    resized();
    repaint();
}

void OverlayPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    compact = w < limits::sheetCompactWidth || h < limits::sheetCompactHeight;

    if (compact)
    {
        card = {compactMargin, compactMargin, std::max (w - 2 * compactMargin, 0), std::max (h - 2 * compactMargin, 0)};
    }
    else
    {
        const int cw = std::min (w - 2 * cardMarginX, limits::sheetMaxCardWidth);
        const int ch = std::min (h - 2 * cardMarginY, limits::sheetMaxCardHeight);
        card = {(w - cw) / 2, (h - ch) / 2, cw, ch};
    }

    const int hh = std::min (card.getHeight(), limits::sheetHeaderHeight);
    const int s = std::min (card.getWidth(), closeButtonSize);
    closeButton.setBounds (card.getRight() - s + closeButtonInset, card.getY() + closeButtonInset,
                           std::max (s, 2 * closeButtonInset) - 2 * closeButtonInset,
                           std::max (hh, 2 * closeButtonInset) - 2 * closeButtonInset);

    titleWidth =
        std::min (std::max (card.getWidth() / 3, minTitleWidth), titleFont().getStringWidth (title) + titlePadding);

    const int previousReserve = titleReserve;
    juce::Rectangle<int> area;
    if (compact && inlineTitle)
    {
        titleReserve = std::max (titleWidth, -limits::sheetTitleGap) + limits::sheetTitleGap;
        area = {card.getX() + contentInsetX, card.getY() + contentInsetY,
                std::max (card.getWidth() - 2 * contentInsetX, 0), std::max (card.getHeight() - 2 * contentInsetY, 0)};
    }
    else
    {
        titleReserve = 0;
        area = {card.getX() + contentInsetX, card.getY() + hh + contentInsetY,
                std::max (card.getWidth(), 2 * contentInsetX) - 2 * contentInsetX,
                std::max (card.getHeight() - hh - 2 * contentInsetY, 0)};
    }

    // The content reads titleReserve during its own layout, so a changed
    // reserve needs a layout pass even when the bounds stay.
    if (content.getBounds() == area)
    {
        if (titleReserve != previousReserve)
            content.resized();
    }
    else
    {
        content.setBounds (area);
    }

    if (compact && inlineTitle)
        closeButton.toFront (false);
}

void OverlayPanel::paint (juce::Graphics& g)
{
    g.fillAll (backdrop);

    const auto c = card.toFloat();
    g.setColour (theme::panelRaised);
    g.fillRoundedRectangle (c, cardCorner);
    g.setColour (theme::border);
    g.drawRoundedRectangle (
        {c.getX() + 0.5f, c.getY() + 0.5f, std::max (c.getWidth() - 1.0f, 0.0f), std::max (c.getHeight() - 1.0f, 0.0f)},
        cardCorner, 1.0f);

    g.setColour (highlight);
    g.drawLine (c.getX() + cardCorner, c.getY() + 1.0f, c.getRight() - cardCorner, c.getY() + 1.0f, 1.0f);

    g.setColour (theme::textPrimary);
    g.setFont (titleFont());
    g.drawText (title,
                juce::Rectangle<int> (card.getX() + titleIndent, card.getY(), std::max (titleWidth, 0),
                                      limits::sheetHeaderHeight),
                juce::Justification::centredLeft, true);

    g.setColour (theme::border);
    g.fillRect (card.getX() + contentInsetX, card.getY() + limits::sheetHeaderHeight,
                card.getWidth() - 2 * contentInsetX, 1);
}

bool OverlayPanel::keyPressed (const juce::KeyPress& key)
{
    return closeOnEscape (key);
}

bool OverlayPanel::closeOnEscape (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().isAnyModifierKeyDown() || !onClose)
        return false;

    onClose();
    return true;
}

void OverlayPanel::mouseUp (const juce::MouseEvent& e)
{
    // Only releases on the frame itself arrive here (the content and the close
    // button take their own); inside the card they do nothing.
    if (e.eventComponent == this && !card.contains (e.getPosition()) && onClose)
        onClose();
}

void OverlayPanel::visibilityChanged()
{
    // A ring left from the last time the sheet showed goes.
    focusRing.follow (nullptr);

    if (isVisible())
    {
        listenToTextFields (*this);

        setWantsKeyboardFocus (true);
        grabKeyboardFocus();
    }
}

void OverlayPanel::listenToTextFields (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (dynamic_cast<juce::TextEditor*> (child) != nullptr)
        {
            const auto known = std::find (heardFields.begin(), heardFields.end(), child) != heardFields.end();
            if (!known)
            {
                child->addKeyListener (&escapeFromField);
                heardFields.emplace_back (child);
            }
        }
        listenToTextFields (*child);
    }

    heardFields.erase (std::remove (heardFields.begin(), heardFields.end(), nullptr), heardFields.end());
}

void OverlayPanel::globalFocusChanged (juce::Component* focused)
{
    const bool inside = focused != nullptr && isVisible() && isParentOf (focused);

    if (inside)
    {
        listenToTextFields (*focused->getParentComponent());
        focusview::bringIntoView (*focused, *this);
    }

    // Whatever gives it the focus (Tab, a click, the content itself), the
    // control wears the ring.
    focusRing.follow (inside ? focused : nullptr);
}

std::unique_ptr<juce::ComponentTraverser> OverlayPanel::createKeyboardFocusTraverser()
{
    return std::make_unique<SheetTraverser> (*this, focusKeeper);
}
} // namespace kzr
