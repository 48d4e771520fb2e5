#pragma once

#include <juce_core/juce_core.h>

namespace kzr::test
{
// Installs itself as JUCE's current logger for its lifetime and keeps every
// line; the previous logger comes back afterwards. Thread-safe.
class LogCapture : private juce::Logger
{
public:
    LogCapture()
        : previous (juce::Logger::getCurrentLogger())
    {
        juce::Logger::setCurrentLogger (this);
    }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }

    juce::StringArray lines() const
    {
        const juce::ScopedLock sl (lock);
        return captured;
    }

    bool contains (const juce::String& text) const { return lines().joinIntoString ("\n").contains (text); }

    void clear()
    {
        const juce::ScopedLock sl (lock);
        captured.clear();
    }

private:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        captured.add (message);
    }

    juce::Logger* previous;
    juce::CriticalSection lock;
    juce::StringArray captured;
};
} // namespace kzr::test
