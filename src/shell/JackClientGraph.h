#pragma once

#include "shell/ClientGraph.h"

#include <memory>

namespace kzr::jackgraph
{
// The name the toolkit's JACK device gives its client, the one whose outputs
// are the program's.
juce::String programClient();

// The running JACK server's graph, followed through a client of the program's
// own ("<program> vigia": no ports, no process callback, so it takes no part
// in the server's cycle) that hears every client and port come and go. Null
// when libjack cannot be loaded, no server runs or an open would wait
// (openWouldWait). libjack is loaded as the toolkit loads it, at run time:
// the program runs without it.
std::unique_ptr<ClientGraph> open();

// Whether an open of a JACK client now would wait for a close of the
// program's own, or for the thread of a client whose server ended and still
// tells (libjack's lock of its whole library is taken meanwhile).
bool openWouldWait();

// The graph for a device type: JACK's, none for any other type.
std::unique_ptr<ClientGraph> openFor (const juce::String& deviceType);
} // namespace kzr::jackgraph
