// Prints how fast the master section renders with every effect running,
// as a multiple of real time, for a few rates and slice sizes.
#include "engine/MasterProcessor.h"

#include <chrono>
#include <cmath>
#include <cstdio>

// Runs nine combinations, each rate with each slice size, and builds a fresh MasterProcessor
// prepared for that pair. Each one is fed ten seconds of a 220 Hz sine at 0.3 amplitude, the same
// signal on all four buses. Each line it prints gives that ten seconds divided by the wall time
// taken.
int main()
{
    using Clock = std::chrono::steady_clock;
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        for (const int slice : {64, 256, 1024})
        {
            kzr::MasterParameters parameters;
            parameters.lowDb = 3.0f; // EQ not bypassed
            kzr::MasterProcessor master (parameters);
            master.prepare (rate, slice);

            juce::AudioBuffer<float> dry (2, slice), reverb (2, slice), delay (2, slice), chorus (2, slice);
            const int seconds = 10;
            // Integer division drops any partial slice: at 44100 Hz with 256-sample slices, 441000
            // / 256 gives 1722 slices.
            const int slices = (int) (seconds * rate) / slice;
            double phase = 0.0;

            const auto start = Clock::now();
            for (int s = 0; s < slices; ++s)
            {
                for (int i = 0; i < slice; ++i)
                {
                    const auto x = (float) (0.3 * std::sin (phase));
                    // Advances the sine by 2π·220/rate radians a sample, so the tone stays at 220
                    // Hz at every rate.
                    phase += 6.283185307179586 * 220.0 / rate;
                    for (auto* bus : {&dry, &reverb, &delay, &chorus})
                    {
                        bus->setSample (0, i, x);
                        bus->setSample (1, i, x);
                    }
                }
                master.process (dry, reverb, delay, chorus, slice);
            }
            // The timing also covers filling the buses with the sine, not only master.process.
            const double elapsed = std::chrono::duration<double> (Clock::now() - start).count();
            std::printf ("master chain %6.0f Hz, slice %4d: %7.1f x real time (%.3f s for %d s)\n", rate, slice,
                         seconds / elapsed, elapsed, seconds);
        }
    }
    return 0;
}
