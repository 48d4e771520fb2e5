#pragma once

#include "instruments/Instrument.h"

#include <cstdint>

namespace kzr::mappedsamples
{
// Reads ahead the first `seconds` of every sample of the instrument that
// points into its mapping: asks the system to read the pages in (madvise
// WILLNEED) and then touches each of them once, so that the calling thread,
// not the audio thread, takes the page faults. Loader thread, after a load;
// never the audio thread. Returns the number of bytes covered.
std::int64_t warmUp (const Instrument& instrument, double seconds);
} // namespace kzr::mappedsamples
