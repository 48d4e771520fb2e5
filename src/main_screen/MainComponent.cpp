#include "main_screen/MainComponent.h"

#include "instruments/SoundFontLoader.h"
#include "session/LibraryManager.h"
#include "session/SessionController.h"
#include "shell/AudioDeviceHost.h"
#include "shell/Limits.h"

namespace kzr
{
namespace
{
    constexpr int refreshIntervalMs = 500;

    juce::String stateWord (std::int32_t state)
    {
        switch (state)
        {
            case LayerStatus::loading:
                return "carregando";
            case LayerStatus::ready:
                return "pronto";
            case LayerStatus::error:
                return "erro";
            default:
                return "vazio";
        }
    }
} // namespace

MainComponent::MainComponent (SessionController& sessionToUse, AudioDeviceHost* host, LibraryManager& libraryToUse,
                              FileAccess& fileAccessToUse)
    : session (sessionToUse)
    , deviceHost (host)
    , library (libraryToUse)
    , fileAccess (fileAccessToUse)
{
    setSize (limits::contentWidth, limits::contentHeight);

    session.addChangeListener (this);

    if (deviceHost != nullptr)
        deviceHost->onDevicesChanged = [this] { refreshOutputs(); };

    refreshLayers();
    refreshOutputs();
    startTimer (refreshIntervalMs);
}

MainComponent::~MainComponent()
{
    stopTimer();

    if (deviceHost != nullptr)
        deviceHost->onDevicesChanged = nullptr;

    session.removeChangeListener (this);
}

void MainComponent::openFile (const juce::File& file)
{
    SF2Info info;

    if (SoundFontLoader::listPresets (file, info) != LoadError::ok || info.presets.empty())
        return;

    auto reference = FileReference::forFile (file);
    reference.bookmark = {};
    library.importReference (reference, {});
    library.save();

    session.loadIntoLayer (0, FileReference::forFile (file), 0, info.presets.front().name);
}

void MainComponent::refreshOutputs()
{
    juce::StringArray lines;

    if (deviceHost == nullptr)
    {
        lines.add ("AUDIO  DAW");
    }
    else
    {
        const auto status = deviceHost->getStatus();

        if (status.deviceName.isEmpty())
            lines.add ("AUDIO  PARADO  sem dispositivo");
        else
            lines.add (juce::String ("AUDIO  ") + (status.running ? "ok" : "PARADO") + "  " + status.deviceName + "  " +
                       juce::String (status.sampleRate, 0) + " Hz  " + juce::String (status.bufferSize) +
                       " amostras  " + juce::String (status.numOutputs) + " saidas");

        lines.add ("MIDI  " + (status.midiInputs.isEmpty() ? juce::String ("nenhuma entrada")
                                                           : status.midiInputs.joinIntoString (", ")));
    }

    if (lines != audioLines)
    {
        audioLines = lines;
        repaint();
    }
}

void MainComponent::refreshLayers()
{
    juce::StringArray lines;

    for (int layer = 0; layer < session.getLayerCount(); ++layer)
    {
        const auto& status = session.getLayerStatus (layer);
        auto line = "LAYER " + juce::String (layer + 1) + "  " + stateWord (status.state);

        if (status.title.isNotEmpty())
            line << "  " << status.title;

        if (status.detail.isNotEmpty())
            line << "  (" << status.detail << ")";

        lines.add (line);

        // One log line per change, so that a support log shows what each layer did.
        const auto logged = stateWord (status.state) + " \"" + status.title + "\"";

        if (logged != loggedLayerStates[(size_t) layer])
        {
            if (loggedLayerStates[(size_t) layer].isNotEmpty() || status.state != LayerStatus::empty)
                juce::Logger::writeToLog ("KZR layer: layer=" + juce::String (layer + 1) + " " + logged);

            loggedLayerStates[(size_t) layer] = logged;
        }
    }

    if (lines != layerLines)
    {
        layerLines = lines;
        repaint();
    }
}

juce::StringArray MainComponent::getStatusLines() const
{
    auto lines = layerLines;
    lines.addArray (audioLines);
    return lines;
}

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshLayers();
}

void MainComponent::timerCallback()
{
    refreshLayers();
    refreshOutputs();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171c));
    g.setColour (juce::Colour (0xffe6e8ee));
    g.setFont (juce::Font (22.0f, juce::Font::bold));

    auto area = getLocalBounds().reduced (48);
    g.drawText ("Korvala Player", area.removeFromTop (40), juce::Justification::centredLeft);
    area.removeFromTop (16);

    g.setFont (juce::Font (18.0f));

    for (const auto& line : getStatusLines())
        g.drawText (line, area.removeFromTop (30), juce::Justification::centredLeft, true);
}
} // namespace kzr
