/*
 * Tests ExternalAudioInterface against a small sysfs tree of folders and symbolic links that
 * FakeSysfs builds in a temporary folder. Each test builds its own tree first and passes its root
 * where the code expects the sysfs root. The first test asks by card number whether a card sits on
 * USB or FireWire. The second matches audio device names to a card list, and the third parses the
 * kernel's text list of sound cards.
 */
#include "shell/ExternalAudioInterface.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kzr
{
namespace
{
    // A small copy of the sysfs layout of four sound cards: built-in audio on PCI,
    // a USB interface, a FireWire interface and a virtual loopback card.
    class FakeSysfs
    {
    public:
        FakeSysfs()
        {
            // Each device's subsystem link points into one of these folders.
            for (auto bus : {"pci", "usb", "firewire", "platform"})
                root().getChildFile ("bus").getChildFile (bus).createDirectory();

            const juce::String pci = "devices/pci0000:00";
            device (pci + "/0000:00:1f.3", "pci");
            card (0, pci + "/0000:00:1f.3");

            device (pci + "/0000:00:14.0", "pci");
            device (pci + "/0000:00:14.0/usb3", "usb");
            device (pci + "/0000:00:14.0/usb3/3-1", "usb");
            device (pci + "/0000:00:14.0/usb3/3-1/3-1:1.0", "usb");
            // The USB card's device has a PCI controller among its parents, yet its own subsystem
            // is usb.
            card (1, pci + "/0000:00:14.0/usb3/3-1/3-1:1.0");

            device (pci + "/0000:00:1c.0/0000:03:00.0", "pci");
            device (pci + "/0000:00:1c.0/0000:03:00.0/fw0", "firewire");
            device (pci + "/0000:00:1c.0/0000:03:00.0/fw0/fw0.0", "firewire");
            card (2, pci + "/0000:00:1c.0/0000:03:00.0/fw0/fw0.0");

            // The loopback card hangs off the platform bus, which counts as neither USB nor
            // FireWire.
            device ("devices/platform/snd_aloop.0", "platform");
            card (3, "devices/platform/snd_aloop.0");

            // A card whose device link is missing.
            root().getChildFile ("devices/virtual/sound/card4").createDirectory();
            link ("class/sound/card4", "../../devices/virtual/sound/card4");
        }

        juce::File root() const { return folder.get(); }

    private:
        void device (const juce::String& path, const juce::String& bus)
        {
            const auto dir = root().getChildFile (path);
            ASSERT_TRUE (dir.createDirectory());
            juce::String up;

            // Adds one "../" per path segment, so the link climbs from the device folder back to
            // the root. For example, "devices/pci0000:00/0000:00:1f.3" has three segments, so the
            // target is "../../../bus/pci".
            for (int i = 0; i < juce::StringArray::fromTokens (path, "/", "").size(); ++i)
                up << "../";

            link (path + "/subsystem", up + "bus/" + bus);
        }

        // class/sound/cardN -> the card's folder under its device; cardN/device -> the device.
        void card (int number, const juce::String& devicePath)
        {
            // The folder names follow the card number, so card 1 is "card1".
            const auto name = "card" + juce::String (number);
            ASSERT_TRUE (root().getChildFile (devicePath + "/sound/" + name).createDirectory());
            // class/sound holds two folders before the card's own path, hence the two leading
            // "../".
            link ("class/sound/" + name, "../../" + devicePath + "/sound/" + name);
            // The link sits in devicePath/sound/cardN, so "../.." resolves to devicePath itself.
            link (devicePath + "/sound/" + name + "/device", "../..");
        }

        void link (const juce::String& path, const juce::String& target)
        {
            const auto file = root().getChildFile (path);
            file.getParentDirectory().createDirectory();
            // Streams the path into the failure message so a failed link names itself. A failed
            // ASSERT here only returns from this helper.
            ASSERT_TRUE (juce::File::createSymbolicLink (file, target, false)) << path;
        }

        test::TempFolder folder;
    };

    TEST (ExternalAudioInterface, CardsOnUsbOrFireWireAreExternal)
    {
        FakeSysfs sysfs;

        // Card 0's device is on PCI alone.
        EXPECT_FALSE (ExternalAudioInterface::isCardOnExternalBus (sysfs.root(), 0));
        EXPECT_TRUE (ExternalAudioInterface::isCardOnExternalBus (sysfs.root(), 1));
        EXPECT_TRUE (ExternalAudioInterface::isCardOnExternalBus (sysfs.root(), 2));
        EXPECT_FALSE (ExternalAudioInterface::isCardOnExternalBus (sysfs.root(), 3));
        // card4 exists under class/sound, but its folder has no device link.
        EXPECT_FALSE (ExternalAudioInterface::isCardOnExternalBus (sysfs.root(), 4)); // no device link
        EXPECT_FALSE (ExternalAudioInterface::isCardOnExternalBus (sysfs.root(), 7)); // no such card
        EXPECT_FALSE (ExternalAudioInterface::isCardOnExternalBus (sysfs.root(), -1));
        // A root that does not exist is expected to give false for any card.
        EXPECT_FALSE (ExternalAudioInterface::isCardOnExternalBus (sysfs.root().getChildFile ("missing"), 1));
    }

    TEST (ExternalAudioInterface, DeviceNamesMatchTheirCard)
    {
        FakeSysfs sysfs;
        // Card 4 has an empty name, and the "" case expects no match against it.
        const std::vector<ExternalAudioInterface::SoundCard> cards{
            {0, "HDA Intel PCH"}, {1, "Scarlett 2i2 USB"}, {2, "Saffire PRO"}, {3, "Loopback"}, {4, ""},
        };

        // Each pair holds a device name as shown to the program and whether it should count as
        // external. The card name must appear whole and with the same case, and the card must be
        // card 1 or 2.
        const std::pair<const char*, bool> cases[]{
            {"Scarlett 2i2 USB, USB Audio", true},
            {"Scarlett 2i2 USB, USB Audio; Front output / input", true},
            {"Saffire PRO, Dice", true},
            {"Scarlett 2i2 USB", true},
            {"HDA Intel PCH, ALC892 Analog", false},
            {"Loopback, Loopback PCM", false},
            {"scarlett 2i2 usb, USB Audio", false}, // names compare case-sensitively
            {"Scarlett", false},                    // the device name must hold the whole card name
            {"system", false},
            {"", false},
        };

        for (const auto& [name, external] : cases)
            EXPECT_EQ (ExternalAudioInterface::isExternal (name, cards, sysfs.root()), external) << name;
    }

    // The kernel's card list is read instead of asking ALSA for each possible
    // card number, which tries to open every one of them.
    TEST (ExternalAudioInterface, CardListFromTheKernel)
    {
        // Each card takes two lines, and only the first starts with its number. The continuation
        // lines start with spaces, and a two-digit number such as 12 fills the leading space, so
        // both must parse.
        const juce::String text = " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                                  "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                                  " 1 [USB            ]: USB-Audio - Scarlett 2i2 USB\n"
                                  "                      Focusrite Scarlett 2i2 USB at usb-0000:00:14.0-3, high speed\n"
                                  "12 [Loopback       ]: Loopback - Loopback\n"
                                  "                      Loopback 1\n";

        const auto cards = ExternalAudioInterface::parseCardList (text);
        ASSERT_EQ (cards.size(), 3u);
        EXPECT_EQ (cards[0].number, 0);
        EXPECT_EQ (cards[0].name, "HDA Intel PCH");
        EXPECT_EQ (cards[1].number, 1);
        EXPECT_EQ (cards[1].name, "Scarlett 2i2 USB");
        EXPECT_EQ (cards[2].number, 12);
        EXPECT_EQ (cards[2].name, "Loopback");

        // Text without a numbered card line, like empty text, is expected to give no cards.
        EXPECT_TRUE (ExternalAudioInterface::parseCardList ("--- no soundcards ---\n").empty());
        EXPECT_TRUE (ExternalAudioInterface::parseCardList ({}).empty());
    }
} // namespace
} // namespace kzr
