/*
 * Tests the free functions in midirules: applyInputRules, which rewrites a message's channel and
 * then filters it by the input channel; the parse and format pairs for per-device channel lines
 * and for the disabled-device list; and the clamping of settings values of any var type. Each case
 * table runs through one loop, with SCOPED_TRACE naming the failing case. The round-trip tests
 * check that formatting and then parsing gives back the same map or list.
 */
#include "shell/MidiRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kzr
{
namespace
{
    using Bytes = std::vector<juce::uint8>;

    juce::MidiMessage messageOf (const Bytes& bytes)
    {
        // A fixed timestamp of 1.25 lets the test check that the rules keep it.
        return juce::MidiMessage (bytes.data(), (int) bytes.size(), 1.25);
    }

    Bytes bytesOf (const juce::MidiMessage& message)
    {
        return Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
    }

    struct InputCase
    {
        const char* what;
        Bytes in;
        int rewriteChannel;
        int inputChannel;
        std::optional<Bytes> out; // nothing: dropped
    };

    TEST (MidiRules, RewriteAndFilterFollowTheChannelRules)
    {
        const Bytes sysex{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

        // By the MIDI standard a status byte's low nibble is the channel minus one: 0x93 is
        // channel 4, so input channel 3 drops it, and rewriting to 10 turns 0x90 into 0x99 and
        // 0xC0 into 0xC9; bytes from 0xF0 up are system messages, never rewritten or filtered; 0
        // means no rule, and a rewrite of 17 is ignored.
        const std::vector<InputCase> cases{
            {"no rules: note passes unchanged", {0x93, 60, 100}, 0, 0, Bytes{0x93, 60, 100}},
            {"input channel 3: note on channel 3 passes", {0x92, 60, 100}, 0, 3, Bytes{0x92, 60, 100}},
            {"input channel 3: note on channel 4 is dropped", {0x93, 60, 100}, 0, 3, std::nullopt},
            {"input channel 3: clock passes", {0xF8}, 0, 3, Bytes{0xF8}},
            {"input channel 3: system exclusive passes", sysex, 0, 3, sysex},
            {"rewrite 10: note on channel 1 moves to 10", {0x90, 60, 100}, 10, 0, Bytes{0x99, 60, 100}},
            {"rewrite 10: program change keeps its number", {0xC0, 5}, 10, 0, Bytes{0xC9, 5}},
            {"rewrite 10: system exclusive is never rewritten", sysex, 10, 0, sysex},
            {"rewrite 10: clock is never rewritten", {0xF8}, 10, 0, Bytes{0xF8}},
            {"rewrite 10, input 2: channel messages are dropped", {0x90, 60, 100}, 10, 2, std::nullopt},
            {"rewrite 10, input 2: controller is dropped", {0xB0, 64, 127}, 10, 2, std::nullopt},
            {"rewrite 10, input 2: clock passes", {0xF8}, 10, 2, Bytes{0xF8}},
            {"rewrite 10, input 10: filter sees the rewritten channel", {0x83, 60, 0}, 10, 10, Bytes{0x89, 60, 0}},
            {"rewrite 16: pitch bend moves to the last channel", {0xE5, 0, 64}, 16, 0, Bytes{0xEF, 0, 64}},
            {"input 16: last channel passes", {0x9F, 60, 1}, 0, 16, Bytes{0x9F, 60, 1}},
            {"input 16: first channel is dropped", {0x90, 60, 1}, 0, 16, std::nullopt},
            {"rewrite out of range is ignored", {0x91, 60, 1}, 17, 0, Bytes{0x91, 60, 1}},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto in = messageOf (c.in);
            const auto out = midirules::applyInputRules (in, c.rewriteChannel, c.inputChannel);

            ASSERT_EQ (out.has_value(), c.out.has_value());

            if (out.has_value())
            {
                EXPECT_EQ (bytesOf (*out), *c.out);
                // The returned message keeps the incoming timestamp.
                EXPECT_DOUBLE_EQ (out->getTimeStamp(), 1.25);
            }

            // The message passed in must come back exactly as it was, whatever was returned.
            EXPECT_EQ (bytesOf (in), c.in) << "the incoming message is not changed";
        }
    }

    TEST (MidiRules, DeviceChannelLinesFollowTheSettingsRules)
    {
        struct Case
        {
            const char* text;
            midirules::DeviceChannelMap expected;
        };

        // A line is identifier, tab, channel; the number takes leading blanks, a sign and digits
        // up to the first other character, is capped at 16, and must come out above 0. A later
        // line for the same identifier wins, \r before \n is accepted, and identifiers keep spaces
        // and punctuation.
        const std::vector<Case> cases{
            {"", {}},
            {"dev", {}},                // no tab
            {"dev\t0", {}},             // channel 0
            {"\t5", {}},                // empty identifier
            {"dev\tabc", {}},           // not a number
            {"dev\t-3", {}},            // negative
            {"a\tb\t3", {}},            // text after the first tab is not a number
            {"dev\t25", {{"dev", 16}}}, // capped
            {"dev\t7  ", {{"dev", 7}}}, // blanks after the number
            {"dev\t 7", {{"dev", 7}}},  // blanks before the number
            {"dev\t+4x", {{"dev", 4}}}, // sign, then digits up to the first other character
            {"dev\t99999999999999999999", {{"dev", 16}}},
            {"dev\t3\ndev\t5", {{"dev", 5}}}, // a later line replaces an earlier one
            {"b\t2\r\na\t1\n\nc", {{"a", 1}, {"b", 2}}},
            {"hw:1,0,0 Teclado\t12", {{"hw:1,0,0 Teclado", 12}}},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.text).replace ("\t", "<TAB>").replace ("\n", "<LF>").toStdString());
            EXPECT_EQ (midirules::parseDeviceChannels (c.text), c.expected);
        }
    }

    TEST (MidiRules, DeviceChannelsRoundTripInMapOrder)
    {
        // The text follows the map's own order, not the order written here; an empty map formats
        // to an empty string, which parses back to an empty map.
        const midirules::DeviceChannelMap channels{
            {"usb-midi-2", 16},
            {juce::String::fromUTF8 ("Órgão MIDI 1"), 3},
            {"alsa:20:0", 1},
        };

        const auto text = midirules::formatDeviceChannels (channels);

        EXPECT_EQ (text, juce::String::fromUTF8 ("alsa:20:0\t1\nusb-midi-2\t16\nÓrgão MIDI 1\t3"));
        EXPECT_EQ (midirules::parseDeviceChannels (text), channels);
        EXPECT_EQ (midirules::formatDeviceChannels ({}), juce::String());
        EXPECT_TRUE (midirules::parseDeviceChannels (midirules::formatDeviceChannels ({})).empty());
    }

    TEST (MidiRules, DisabledDevicesRoundTripAndDropBlankPieces)
    {
        const juce::StringArray identifiers{"alsa:20:0", juce::String::fromUTF8 ("Teclado Órgão"), "usb 2"};
        // Identifiers are joined with newlines in their given order.
        const auto text = midirules::formatDisabledDevices (identifiers);

        EXPECT_EQ (text, juce::String::fromUTF8 ("alsa:20:0\nTeclado Órgão\nusb 2"));
        EXPECT_EQ (midirules::parseDisabledDevices (text), identifiers);

        EXPECT_EQ (midirules::formatDisabledDevices ({}), juce::String());
        EXPECT_TRUE (midirules::parseDisabledDevices ("").isEmpty());
        // Empty or whitespace-only pieces are dropped, but other pieces are not trimmed.
        EXPECT_EQ (midirules::parseDisabledDevices ("a\n\n  \t\nb\n"), (juce::StringArray{"a", "b"}));
        // Pieces are kept as written, blanks included.
        EXPECT_EQ (midirules::parseDisabledDevices (" a \nb"), (juce::StringArray{" a ", "b"}));
    }

    TEST (MidiRules, SettingsValuesAreClampedWhateverTheirType)
    {
        struct Case
        {
            const char* what;
            juce::var value;
            int curve;
            int inputChannel;
        };

        // Each value goes through both functions: the curve clamps to 0..3 and the input channel
        // to 0..16. A fraction is cut down (2.7 gives 2), 64-bit values, huge doubles and huge
        // text saturate to the top, NaN and a missing value give 0, text is read as a number, and
        // true counts as 1.
        const std::vector<Case> cases{
            {"missing", juce::var(), 0, 0},
            {"in range", 2, 2, 2},
            {"too high", 9, 3, 9},
            {"above 16", 17, 3, 16},
            {"negative", -2, 0, 0},
            {"64-bit beyond int", juce::var ((juce::int64) 4294967297LL), 3, 16},
            {"fraction", 2.7, 2, 2},
            {"huge double", 1.0e300, 3, 16},
            {"not a number", std::numeric_limits<double>::quiet_NaN(), 0, 0},
            {"number as text", "2", 2, 2},
            {"huge number as text", "99999999999999999999999", 3, 16},
            {"boolean", true, 1, 1},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            EXPECT_EQ ((int) midirules::velocityCurveFromSetting (c.value), c.curve);
            EXPECT_EQ (midirules::inputChannelFromSetting (c.value), c.inputChannel);
        }

        // Integers map onto the enum with the same clamping: 7 gives fixed, -1 gives normal, 1
        // gives soft.
        EXPECT_EQ (midirules::clampVelocityCurve (7), VelocityCurve::fixed);
        EXPECT_EQ (midirules::clampVelocityCurve (-1), VelocityCurve::normal);
        EXPECT_EQ (midirules::clampVelocityCurve (1), VelocityCurve::soft);
        EXPECT_EQ (midirules::clampChannel (25), 16);
        EXPECT_EQ (midirules::clampChannel (-4), 0);
    }
} // namespace
} // namespace kzr
