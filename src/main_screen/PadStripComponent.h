#pragma once

#include "controls/Fader.h"
#include "controls/IconButton.h"
#include "controls/LongPressDetector.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kzr
{
class SessionController;

// The pads strip of the mixer row: the key now playing, previous and next
// key with a pad file, the pads on/off switch and the pads volume. A plain
// click on the strip opens the pads sheet. The owner pushes the playing key
// into `shownKey`. Message thread.
class PadStripComponent : public juce::Component
{
public:
    explicit PadStripComponent (SessionController& session);
    ~PadStripComponent() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // Selects the next (+1) or previous (-1) key with a pad file, counted
    // from the key the engine plays, passing over keys whose file failed to
    // decode; opens the pads sheet when no key has a file left to try.
    void step (int direction);

    std::function<void()> onOpenPads;
    SessionController& session;
    Fader fader;
    IconButton playButton;
    std::unique_ptr<juce::ButtonParameterAttachment> playAttachment;
    juce::RangedAudioParameter* padsOnParameter = nullptr;
    LongPressDetector powerLongPress;
    IconButton prevButton;
    IconButton nextButton;
    // 0..11, or negative for none; -2 until the owner first writes it.
    int shownKey = -2;

private:
    bool isAvailable (int key) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadStripComponent)
};
} // namespace kzr
