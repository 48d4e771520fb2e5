#pragma once

#include "controls/Fader.h"
#include "controls/LongPressDetector.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kzr
{
class FileAccess;
class SessionController;

// The pads sheet's content: chooses the pad folder (the player's own or the
// included pads), starts and stops a key, sets the pads volume and opens the
// MIDI-learn menu for the pads volume and the pads switch. The tone buttons
// show the key the musician chose (`SessionController::getChosenPadKey`), lit
// while its pad is still being decoded, looked at every 250 ms from
// construction on (a choice made elsewhere), and show in the failure colour (the reason as tooltip) a
// key whose file could not be decoded. Message thread only.
class PadsComponent : public juce::Component, private juce::Timer
{
public:
    // `factoryFolder` names the included pads; tests give a folder of their own.
    PadsComponent (SessionController& session, FileAccess& fileAccess,
                   std::function<juce::File()> factoryFolder = nullptr);
    ~PadsComponent() override;

    // Brings every text, toggle, enabled state and visibility up to date.
    void refresh();

    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    using juce::Timer::isTimerRunning;

    // The slider also reports typed text and wheel steps as drags; only a
    // drag with the pointer, seen through this listener, stores the volume.
    // The slider's own mouse-up (which ends the drag) comes before this one.
    struct PointerWatch : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        bool pressed = false;
    };

    SessionController& session;
    FileAccess& fileAccess;
    juce::Label hintLabel;
    juce::Label folderLabel;
    juce::Label volumeCaption;
    juce::Label statusLabel;
    juce::TextButton chooseFolderButton{"Escolher pasta..."};
    juce::TextButton factoryButton{"Pads incluidos"};
    juce::TextButton stopButton{"PARAR"};
    juce::OwnedArray<juce::TextButton> toneButtons;
    // A press that begins as a popup click opens the learn menu and leaves
    // the volume where it was; no detent is set.
    Fader::DetentSlider volumeSlider;
    juce::RangedAudioParameter* volumeParam = nullptr;
    std::unique_ptr<juce::SliderParameterAttachment> volumeAttachment;
    LongPressDetector volumeLongPress;
    PointerWatch volumePointer;
    juce::RangedAudioParameter* padsOnParam = nullptr;
    LongPressDetector stopLongPress;
    int lastKey = -1; // the chosen key the last tick saw
    // The keys whose file failed to decode, one bit per key, as last shown.
    int lastFailed = 0;

private:
    void timerCallback() override;
    int chosenKey() const;
    bool isKeyMapped (int key);
    int failedKeys();
    void chooseFolder();
    void useFactoryFolder();
    void selectKey (int key);
    void storeVolume();

    std::function<juce::File()> factoryFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadsComponent)
};
} // namespace kzr
