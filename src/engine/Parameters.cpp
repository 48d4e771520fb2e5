/*
 * Builds the processor's parameters: ten layers of twenty-two controls, then thirteen master ones,
 * each with a range, default, unit label and optional text function. A small builder creates each
 * parameter with version hint 1, hands ownership to the processor and returns the raw pointer
 * stored in ProcessorParameters. The ranges and text functions decide how values are mapped to
 * control travel and shown. The call order must follow ids::layerKeys and ids::masterIds.
 */
#include "engine/Parameters.h"

#include <cmath>

namespace kzr
{
namespace
{
    using Range = juce::NormalisableRange<float>;

    // The skew that puts `middle` at the normalised centre, in single precision.
    float skewForMiddle (float start, float end, float middle)
    {
        // NormalisableRange maps p to start + (end - start) * p^(1/skew), so for p = 0.5 to land
        // on middle the skew must be log 0.5 / log((middle - start) / (end - start)); for 40..1200
        // ms with 380 in the middle that is about 0.565.
        return std::log (0.5f) / std::log ((middle - start) / (end - start));
    }

    Range gainRange()
    {
        // Skew 2.5 gives the upper end more travel: the control's midpoint is about -10 dB
        // (0.5^0.4 ≈ 0.758 of the 66 dB above -60).
        return {-60.0f, 6.0f, 0.1f, 2.5f};
    }
    Range panRange()
    {
        return {-100.0f, 100.0f, 1.0f, 1.0f};
    }
    Range percentRange()
    {
        return {0.0f, 100.0f, 1.0f, 1.0f};
    }
    Range equaliserRange()
    {
        return {-12.0f, 12.0f, 0.1f, 1.0f};
    }
    Range padsGainRange()
    {
        // Its bottom, -40 dB, equals PadPlayer::silentBelowDb.
        return {-40.0f, 6.0f, 0.1f, 1.0f};
    }
    Range delayTimeRange()
    {
        return {40.0f, 1200.0f, 1.0f, skewForMiddle (40.0f, 1200.0f, 380.0f)};
    }
    Range delayTailRange()
    {
        // With 2500 ms in the middle of 500..8000, the skew comes to about 0.524.
        return {500.0f, 8000.0f, 10.0f, skewForMiddle (500.0f, 8000.0f, 2500.0f)};
    }

    using FloatText = std::function<juce::String (float, int)>;

    juce::String fixed (float value, int decimals)
    {
        return juce::String (value, decimals);
    }

    // Adds each parameter to the processor as soon as it is created, so the order of the calls is
    // the processor's parameter order.
    class Builder
    {
    public:
        explicit Builder (juce::AudioProcessor& p)
            : processor (p)
        {
        }

        juce::AudioParameterFloat* addFloat (const juce::String& id, const juce::String& name, Range range,
                                             float defaultValue, const juce::String& label, FloatText text)
        {
            auto attributes = juce::AudioParameterFloatAttributes().withLabel (label);

            // Without a text function, the parameter keeps the library's default value text.
            if (text)
                attributes = attributes.withStringFromValueFunction (std::move (text));

            return add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, 1}, name, range,
                                                                     defaultValue, attributes));
        }

        juce::AudioParameterInt* addInt (const juce::String& id, const juce::String& name, int min, int max,
                                         int defaultValue, const juce::String& label,
                                         std::function<juce::String (int, int)> text = {})
        {
            auto attributes = juce::AudioParameterIntAttributes().withLabel (label);

            if (text)
                attributes = attributes.withStringFromValueFunction (std::move (text));

            return add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID{id, 1}, name, min, max,
                                                                   defaultValue, attributes));
        }

        juce::AudioParameterBool* addBool (const juce::String& id, const juce::String& name, bool defaultValue)
        {
            return add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{id, 1}, name, defaultValue));
        }

    private:
        template <typename Parameter>
        Parameter* add (std::unique_ptr<Parameter> parameter)
        {
            auto* raw = parameter.get();
            // The processor takes ownership; the returned pointer stays valid for as long as the
            // processor keeps the parameter.
            processor.addParameter (parameter.release());
            return raw;
        }

        juce::AudioProcessor& processor;
    };
} // namespace

juce::String ids::layerParam (int layerIndex, const char* key)
{
    // Ids number layers from 1: index 9 with "midich" gives "layer10_midich".
    return "layer" + juce::String (layerIndex + 1) + "_" + key;
}

Range logRange (float min, float max)
{
    // The lambdas replace the skew, and with no interval the values are not snapped; min and max
    // must both be positive. For 20..20000 Hz the midpoint is 20 * 1000^0.5 ≈ 632 Hz.
    return Range (
        min, max, [] (float start, float end, float p) { return start * std::pow (end / start, p); },
        [] (float start, float end, float v) { return std::log (v / start) / std::log (end / start); });
}

juce::String dbText (float value, int)
{
    // The tolerance above -60, the bottom of gainRange, lets values within a hair of it read as
    // silence.
    if (value <= -59.99f)
        return "-inf dB";

    return fixed (value, 1) + " dB";
}

juce::String panText (float value, int)
{
    if (std::abs (value) < 0.5f)
        return "C";

    // The cast truncates: -37.8 reads "L37".
    return value < 0.0f ? "L" + juce::String (static_cast<int> (-value))
                        : "R" + juce::String (static_cast<int> (value));
}

juce::String pctText (float value, int)
{
    return juce::String (static_cast<int> (value)) + " %";
}

juce::String hzText (float value, int)
{
    if (value >= 1000.0f)
        return fixed (value / 1000.0f, 2) + " kHz";

    return juce::String (static_cast<int> (value)) + " Hz";
}

juce::String releaseText (float value, int)
{
    // The bottom of the 0.01..10 s release range, with a little float tolerance, reads "AUTO";
    // 0.316 reads "316 ms".
    if (value <= 0.01001f)
        return "AUTO";

    if (value < 1.0f)
        return juce::String (static_cast<int> (value * 1000.0f)) + " ms";

    return fixed (value, 2) + " s";
}

juce::String rateText (float value, int)
{
    // 0.4 reads "0.40 Hz" and 5 reads "5.0 Hz".
    return fixed (value, value < 1.0f ? 2 : 1) + " Hz";
}

juce::String channelText (int value, int)
{
    return value == 0 ? juce::String ("Todos") : juce::String (value);
}

juce::String delayTimeText (float value, int)
{
    return juce::String (juce::roundToInt (value)) + " ms";
}

juce::String delayTailText (float value, int)
{
    // Milliseconds are shown as seconds: 2500 reads "2.5 s".
    return fixed (value / 1000.0f, 1) + " s";
}

ProcessorParameters createAndAddParameters (juce::AudioProcessor& processor)
{
    ProcessorParameters params;
    Builder b (processor);

    // Within a layer the calls follow ids::layerKeys, so key k of layer i is created i * 22 + k
    // places after the first parameter made here.
    for (int i = 0; i < ids::numLayers; ++i)
    {
        auto& l = params.layers[static_cast<size_t> (i)];
        const auto id = [i] (const char* key) { return ids::layerParam (i, key); };
        const auto name = [i] (const char* text) { return "Layer " + juce::String (i + 1) + " " + text; };

        l.volume = b.addFloat (id ("volume"), name ("Volume"), gainRange(), 0.0f, "dB", dbText);
        l.pan = b.addFloat (id ("pan"), name ("Pan"), panRange(), 0.0f, {}, panText);
        l.tune = b.addInt (id ("tune"), name ("Tune"), -24, 24, 0, "st");
        l.reverb = b.addFloat (id ("reverb"), name ("Reverb"), percentRange(), 0.0f, {}, pctText);
        l.delay = b.addFloat (id ("delay"), name ("Delay"), percentRange(), 0.0f, {}, pctText);
        l.cutoff = b.addFloat (id ("cutoff"), name ("Cutoff"), logRange (20.0f, 20000.0f), 20000.0f, {}, hzText);
        l.release = b.addFloat (id ("release"), name ("Release"), logRange (0.01f, 10.0f), 0.01f, {}, releaseText);
        l.chorus = b.addFloat (id ("chorus"), name ("Chorus"), percentRange(), 0.0f, {}, pctText);
        l.autopan = b.addFloat (id ("autopan"), name ("Auto-Pan"), percentRange(), 0.0f, {}, pctText);
        // Skew 0.4 crowds the slow rates: the midpoint of 0.05..8 Hz is about 1.45 Hz.
        l.autopan_rate =
            b.addFloat (id ("autopan_rate"), name ("Auto-Pan Rate"), {0.05f, 8.0f, 0.01f, 0.4f}, 1.0f, {}, rateText);
        l.tremolo = b.addFloat (id ("tremolo"), name ("Tremolo"), percentRange(), 0.0f, {}, pctText);
        l.tremolo_rate =
            b.addFloat (id ("tremolo_rate"), name ("Tremolo Rate"), {0.1f, 12.0f, 0.01f, 0.4f}, 5.0f, {}, rateText);
        l.vibe = b.addFloat (id ("vibe"), name ("Vibe"), percentRange(), 0.0f, {}, pctText);
        l.vibe_rate = b.addFloat (id ("vibe_rate"), name ("Vibe Rate"), {0.1f, 8.0f, 0.01f, 0.4f}, 3.0f, {}, rateText);
        l.comp = b.addFloat (id ("comp"), name ("Comp"), percentRange(), 0.0f, {}, pctText);
        l.low = b.addFloat (id ("low"), name ("Low"), equaliserRange(), 0.0f, "dB", {});
        l.mid = b.addFloat (id ("mid"), name ("Mid"), equaliserRange(), 0.0f, "dB", {});
        l.high = b.addFloat (id ("high"), name ("High"), equaliserRange(), 0.0f, "dB", {});
        l.enabled = b.addBool (id ("enabled"), name ("On"), true);
        l.solo = b.addBool (id ("solo"), name ("Solo"), false);
        l.mute = b.addBool (id ("mute"), name ("Mute"), false);
        l.midich = b.addInt (id ("midich"), name ("MIDI Channel"), 0, 16, 0, {}, channelText);
    }

    // The master parameters follow ids::masterIds, after all 220 layer parameters.
    params.master_volume = b.addFloat ("master_volume", "Master Volume", gainRange(), 0.0f, "dB", dbText);
    params.master_low = b.addFloat ("master_low", "Master Low", equaliserRange(), 0.0f, "dB", {});
    params.master_mid = b.addFloat ("master_mid", "Master Mid", equaliserRange(), 0.0f, "dB", {});
    params.master_high = b.addFloat ("master_high", "Master High", equaliserRange(), 0.0f, "dB", {});
    params.master_reverb = b.addFloat ("master_reverb", "Master Reverb", percentRange(), 50.0f, {}, pctText);
    params.master_delay = b.addFloat ("master_delay", "Master Delay", percentRange(), 50.0f, {}, pctText);
    params.master_delay_time =
        b.addFloat ("master_delay_time", "Master Delay Time", delayTimeRange(), 380.0f, {}, delayTimeText);
    params.master_delay_tail =
        b.addFloat ("master_delay_tail", "Master Delay Tail", delayTailRange(), 2500.0f, {}, delayTailText);
    params.master_chorus = b.addFloat ("master_chorus", "Master Chorus", percentRange(), 100.0f, {}, pctText);
    params.master_limiter = b.addBool ("master_limiter", "Master Limiter", true);
    params.transpose = b.addInt ("transpose", "Transpose", -12, 12, 0, "st");
    params.pads_volume = b.addFloat ("pads_volume", "Pads Volume", padsGainRange(), -6.0f, "dB", {});
    params.pads_on = b.addBool ("pads_on", "Pads On", false);

    return params;
}
} // namespace kzr
