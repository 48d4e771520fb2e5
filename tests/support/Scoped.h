#pragma once

#include "shell/Translations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <optional>
#include <string>

// What a test sets in the process or the toolkit for one scope: each object
// takes it away again in its destructor, so an assertion that returns early
// leaves nothing for the next test to trip over.
namespace kzr::test
{
// An environment variable set (or unset, with no value) until the scope ends.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const std::optional<std::string>& value)
        : name (variableName)
    {
        if (const char* now = std::getenv (name.c_str()))
            before = now;

        put (value);
    }

    ~ScopedEnvironment() { put (before); }

private:
    void put (const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

    std::string name;
    std::optional<std::string> before;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironment)
};

// The desktop's scale factor; the one before comes back.
class ScopedGlobalScale
{
public:
    ScopedGlobalScale() = default;
    explicit ScopedGlobalScale (float scale) { set (scale); }
    ~ScopedGlobalScale() { juce::Desktop::getInstance().setGlobalScaleFactor (before); }

    void set (float scale) { juce::Desktop::getInstance().setGlobalScaleFactor (scale); }

private:
    const float before = juce::Desktop::getInstance().getGlobalScaleFactor();

    JUCE_DECLARE_NON_COPYABLE (ScopedGlobalScale)
};

// The toolkit's idea of the keys and buttons held; the one before comes back.
class ScopedModifiers
{
public:
    explicit ScopedModifiers (juce::ModifierKeys held) { juce::ModifierKeys::currentModifiers = held; }
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = before; }

private:
    const juce::ModifierKeys before = juce::ModifierKeys::currentModifiers;

    JUCE_DECLARE_NON_COPYABLE (ScopedModifiers)
};

// A listener to the desktop's focus notices.
class ScopedFocusListener
{
public:
    explicit ScopedFocusListener (juce::FocusChangeListener& l)
        : listener (l)
    {
        juce::Desktop::getInstance().addFocusChangeListener (&listener);
    }
    ~ScopedFocusListener() { juce::Desktop::getInstance().removeFocusChangeListener (&listener); }

private:
    juce::FocusChangeListener& listener;

    JUCE_DECLARE_NON_COPYABLE (ScopedFocusListener)
};

// A mouse listener on a component, for as long as both exist.
class ScopedMouseListener
{
public:
    ScopedMouseListener (juce::Component& c, juce::MouseListener& l, bool wantsEventsForChildren = false)
        : component (&c)
        , listener (l)
    {
        c.addMouseListener (&listener, wantsEventsForChildren);
    }
    ~ScopedMouseListener()
    {
        if (component != nullptr)
            component->removeMouseListener (&listener);
    }

private:
    juce::Component::SafePointer<juce::Component> component;
    juce::MouseListener& listener;

    JUCE_DECLARE_NON_COPYABLE (ScopedMouseListener)
};

// A key listener on a component, for as long as both exist.
class ScopedKeyListener
{
public:
    ScopedKeyListener (juce::Component& c, juce::KeyListener& l)
        : component (&c)
        , listener (l)
    {
        c.addKeyListener (&listener);
    }
    ~ScopedKeyListener()
    {
        if (component != nullptr)
            component->removeKeyListener (&listener);
    }

private:
    juce::Component::SafePointer<juce::Component> component;
    juce::KeyListener& listener;

    JUCE_DECLARE_NON_COPYABLE (ScopedKeyListener)
};

// The program's translations of the toolkit's texts, as at start-up; the
// toolkit's own texts come back.
class ScopedToolkitTranslations
{
public:
    ScopedToolkitTranslations() { installToolkitTranslations(); }
    ~ScopedToolkitTranslations() { juce::LocalisedStrings::setCurrentMappings (nullptr); }

    JUCE_DECLARE_NON_COPYABLE (ScopedToolkitTranslations)
};
} // namespace kzr::test
