/*
 * Holds stateless rules that the MIDI manager calls from both threads. They move a status byte to
 * another channel, test it against the input-channel filter and apply both to one message. They
 * also clamp hand-edited settings values to safe ranges and convert the disabled-input list and
 * the per-input channel map to and from settings text.
 */
#include "shell/MidiRules.h"

#include "shell/Limits.h"

#include <cmath>
#include <limits>

namespace kzr::midirules
{
namespace
{
    // Status bytes from here up are system messages and carry no channel.
    constexpr std::uint8_t firstSystemStatus = 0xF0;

    bool isWhiteSpace (juce::juce_wchar c)
    {
        // The same set that C's isspace gives in the C locale.
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // Reads like C's atoi (leading white space, a sign, then digits up to the first
    // other character; no digits read as 0) but saturates instead of overflowing.
    juce::int64 readLeadingInteger (const juce::String& text)
    {
        // With the int maximum as the cap, "99999999999" reads as 2147483647 and "-99999999999" as
        // -2147483647.
        constexpr juce::int64 saturation = std::numeric_limits<int>::max();
        auto p = text.getCharPointer();

        while (isWhiteSpace (*p))
            ++p;

        bool negative = false;

        // Only one sign is read, so "--5" reads as 0.
        if (*p == '+' || *p == '-')
            negative = (p.getAndAdvance() == '-');

        juce::int64 value = 0;

        // Clamping at every step keeps value at or below the int maximum, so value * 10 cannot
        // overflow int64.
        for (; *p >= '0' && *p <= '9'; ++p)
            value = juce::jmin (saturation, value * 10 + (*p - '0'));

        return negative ? -value : value;
    }

    // A settings value as a whole number within lo..hi. Hand-edited files may hold
    // any type; none of them may overflow on the way.
    int clampedSetting (const juce::var& value, int lo, int hi)
    {
        if (value.isDouble())
        {
            const auto d = static_cast<double> (value);
            // NaN maps to lo; infinities clamp to the nearer bound.
            return std::isnan (d) ? lo : (int) juce::jlimit ((double) lo, (double) hi, d);
        }

        // A string is read by its leading integer, so " 12abc" gives 12; other types are converted
        // by juce::var before clamping.
        const auto whole = value.isString() ? readLeadingInteger (value.toString()) : static_cast<juce::int64> (value);
        return (int) juce::jlimit ((juce::int64) lo, (juce::int64) hi, whole);
    }
} // namespace

std::uint8_t rewriteStatus (std::uint8_t status, int rewriteChannel)
{
    if (rewriteChannel < 1 || rewriteChannel > limits::midiChannelCount || status >= firstSystemStatus)
        return status;

    // For example, status 0x93 (note-on, channel 4) with rewrite channel 1 becomes 0x90; channels
    // outside 1..16 leave the byte unchanged.
    return (std::uint8_t) ((status & 0xF0) | (rewriteChannel - 1));
}

bool passesInputChannel (std::uint8_t status, int inputChannel)
{
    if (inputChannel == 0 || status >= firstSystemStatus)
        return true;

    // The low nibble is 0..15, so one is added to compare it with the 1-based filter channel.
    return (status & 0x0F) + 1 == inputChannel;
}

std::optional<juce::MidiMessage> applyInputRules (const juce::MidiMessage& message, int rewriteChannel,
                                                  int inputChannel)
{
    // An empty message has no status byte to test, so it passes unchanged.
    if (message.getRawDataSize() < 1)
        return message;

    const auto status = message.getRawData()[0];
    const auto rewritten = rewriteStatus (status, rewriteChannel);

    // The filter sees the rewritten status, so it applies to the channel after the rewrite.
    if (!passesInputChannel (rewritten, inputChannel))
        return std::nullopt;

    juce::MidiMessage copy (message);

    if (rewritten != status)
        copy.setChannel (rewriteChannel); // the same change of the status byte

    return copy;
}

int clampChannel (int channel)
{
    return juce::jlimit (0, limits::midiChannelCount, channel);
}

VelocityCurve clampVelocityCurve (int value)
{
    return static_cast<VelocityCurve> (juce::jlimit (0, limits::maxVelocityCurve, value));
}

VelocityCurve velocityCurveFromSetting (const juce::var& value)
{
    return static_cast<VelocityCurve> (clampedSetting (value, 0, limits::maxVelocityCurve));
}

int inputChannelFromSetting (const juce::var& value)
{
    return clampedSetting (value, 0, limits::midiChannelCount);
}

juce::StringArray parseDisabledDevices (const juce::String& text)
{
    juce::StringArray identifiers;
    identifiers.addTokens (text, "\n", "");
    // The true argument also drops pieces that hold only white space.
    identifiers.removeEmptyStrings (true);
    return identifiers;
}

juce::String formatDisabledDevices (const juce::StringArray& identifiers)
{
    return identifiers.joinIntoString ("\n");
}

DeviceChannelMap parseDeviceChannels (const juce::String& text)
{
    DeviceChannelMap channels;
    juce::StringArray lines;
    // Lines split at "\n" or "\r\n".
    lines.addLines (text);

    for (const auto& line : lines)
    {
        const auto tab = line.indexOfChar ('\t');
        const auto identifier = tab < 0 ? line : line.substring (0, tab);
        // A line with no tab gives channel 0 and is skipped. For example, "dev\t20x" reads 20 and
        // stores 16, while "dev\t0" or "dev\t-2" is skipped.
        const auto channel = tab < 0 ? 0 : readLeadingInteger (line.substring (tab + 1));

        if (identifier.isNotEmpty() && channel >= 1)
            channels[identifier] = (int) juce::jmin ((juce::int64) limits::midiChannelCount, channel);
    }

    return channels;
}

juce::String formatDeviceChannels (const DeviceChannelMap& channels)
{
    juce::StringArray lines;

    // std::map iterates in identifier order, so the text comes out sorted and the same for the
    // same map.
    for (const auto& [identifier, channel] : channels)
        lines.add (identifier + "\t" + juce::String (channel));

    return lines.joinIntoString ("\n");
}
} // namespace kzr::midirules
