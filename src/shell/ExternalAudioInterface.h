#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kzr
{
// Tells whether an output device is an external audio interface. On Linux an
// ALSA card counts as external when its device in sysfs sits on the USB or
// FireWire bus.
class ExternalAudioInterface
{
public:
    struct SoundCard
    {
        int number = -1;   // ALSA card number (card<N> in sysfs)
        juce::String name; // ALSA card name, the start of the toolkit's device names
    };

    // The device name against the live cards and /sys.
    static bool isExternal (const juce::String& deviceName);

    // The device matches a card when it equals or contains the card's name
    // (case-sensitive); true when a matching card is on an external bus.
    static bool isExternal (const juce::String& deviceName, const std::vector<SoundCard>& cards,
                            const juce::File& sysfsRoot);

    // Whether <sysfsRoot>/class/sound/card<N>/device, or a device above it,
    // belongs to the usb or firewire subsystem.
    static bool isCardOnExternalBus (const juce::File& sysfsRoot, int cardNumber);

    // The ALSA cards present now, from the kernel's card list (no card is opened).
    static std::vector<SoundCard> listSoundCards();

    // Reads the kernel's card list ("/proc/asound/cards"): a line per card
    // "<number> [<id>]: <driver> - <name>", then a line with its long name.
    static std::vector<SoundCard> parseCardList (const juce::String& text);
};
} // namespace kzr
