#pragma once

#include "instruments/Instrument.h"

namespace kzr
{
// One decoded pad: 16-bit planar samples (1 or 2 channels). Built on the pad
// loader thread, never changed afterwards, shared as
// std::shared_ptr<const PadFile>; released on the message thread.
struct PadFile
{
    juce::String name; // file name without extension
    juce::String path; // full path of the decoded file
    SampleData sample; // int16, its own name empty and rate left at default
    double sampleRate = 44100.0;
};

using PadFilePtr = std::shared_ptr<const PadFile>;
} // namespace kzr
