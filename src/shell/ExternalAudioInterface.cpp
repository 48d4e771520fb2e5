/*
 * Decides whether an audio output device is an external interface by matching its name against the
 * ALSA card list. Each matching card's sysfs device chain is followed upward, and the card counts
 * as external when any level's subsystem link resolves to usb or firewire. The card list comes
 * from parsing the kernel's text file, and the sysfs root is a parameter, so both can be given
 * from outside.
 */
#include "shell/ExternalAudioInterface.h"

#include <climits>
#include <cstdlib>

namespace kzr
{
namespace
{
    juce::String realPath (const juce::File& file)
    {
        char resolved[PATH_MAX];

        // Resolves every symbolic link; an empty string means the path is missing or unresolvable.
        if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
            return {};

        return juce::String::fromUTF8 (resolved);
    }

    bool isExternalSubsystem (const juce::String& subsystemPath)
    {
        // The resolved link ends in the bus name, e.g. "/sys/bus/usb" gives "usb".
        const auto name = subsystemPath.fromLastOccurrenceOf ("/", false, false);
        return name == "usb" || name == "firewire";
    }
} // namespace

bool ExternalAudioInterface::isExternal (const juce::String& deviceName)
{
    return isExternal (deviceName, listSoundCards(), juce::File ("/sys"));
}

bool ExternalAudioInterface::isExternal (const juce::String& deviceName, const std::vector<SoundCard>& cards,
                                         const juce::File& sysfsRoot)
{
    if (deviceName.isEmpty())
        return false;

    for (const auto& card : cards)
    {
        // The first matching card is not the last word: a later card whose name the device also
        // contains may be the external one.
        if (card.name.isEmpty() || !deviceName.contains (card.name))
            continue;

        if (isCardOnExternalBus (sysfsRoot, card.number))
            return true;
    }

    return false;
}

bool ExternalAudioInterface::isCardOnExternalBus (const juce::File& sysfsRoot, int cardNumber)
{
    if (cardNumber < 0)
        return false;

    // Both paths are canonical, so the prefix test below compares like with like.
    const auto root = realPath (sysfsRoot);
    const auto device = realPath (sysfsRoot.getChildFile ("class/sound/card" + juce::String (cardNumber) + "/device"));

    // No such card in sysfs, or no sysfs root: not external.
    if (root.isEmpty() || device.isEmpty())
        return false;

    // Walk from the card's device up to the sysfs root; a USB interface sits
    // under its USB device and hub, a FireWire unit under its node.
    for (auto folder = juce::File (device); folder.getFullPathName().startsWith (root + "/");
         folder = folder.getParentDirectory())
    {
        // Each device level may carry a "subsystem" link naming its bus; a level without one is
        // passed over.
        const auto subsystem = folder.getChildFile ("subsystem");

        if (subsystem.isSymbolicLink() && isExternalSubsystem (realPath (subsystem)))
            return true;
    }

    return false;
}

std::vector<ExternalAudioInterface::SoundCard> ExternalAudioInterface::listSoundCards()
{
    // Asking ALSA for the next card tries to open every possible card number.
    return parseCardList (juce::File ("/proc/asound/cards").loadFileAsString());
}

std::vector<ExternalAudioInterface::SoundCard> ExternalAudioInterface::parseCardList (const juce::String& text)
{
    std::vector<SoundCard> cards;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto trimmed = line.trimStart();

        // Only a card's first line starts with its number.
        const auto number = trimmed.upToFirstOccurrenceOf (" ", false, false);

        // The long-name lines start with text, not digits, and are skipped here; numbers of more
        // than three digits are refused.
        if (number.isEmpty() || !number.containsOnly ("0123456789") || number.length() > 3)
            continue;

        const auto afterId = trimmed.fromFirstOccurrenceOf ("]: ", false, false);

        if (afterId.isEmpty() || !afterId.contains (" - "))
            continue;

        // For " 1 [Device ]: USB-Audio - USB Audio Device" the number is "1" and the name "USB
        // Audio Device".
        const auto name = afterId.fromFirstOccurrenceOf (" - ", false, false).trim();

        if (name.isNotEmpty())
            cards.push_back ({number.getIntValue(), name});
    }

    return cards;
}
} // namespace kzr
