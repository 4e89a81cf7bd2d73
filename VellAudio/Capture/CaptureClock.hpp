#pragma once

// One process-wide mapping of the host's monotonic clock onto dates, so that the capture times
// of every audio source (dictation frames, both meeting tracks, note moments) subtract to real
// elapsed time whatever happens to the wall clock. Callable from any thread, including real-time
// audio callbacks once the origin was taken (reading takes no lock afterwards).

#include "VellCore/Foundation/Date.hpp"

namespace vell::CaptureClock {

// The pair taken once, at first use: the wall-clock date and the host clock read right after.
struct Origin {
    Date date;
    double seconds = 0;
};

// Taken lazily, exactly once per process; concurrent first users see the same pair.
const Origin& origin();

// Seconds of the host clock (CLOCK_MONOTONIC, the clock the sound server stamps buffers with).
double hostSeconds();

// The date of a host-clock time: origin date + (hostSeconds − origin seconds).
Date date(double hostSeconds);

// The current host time mapped to a date.
Date now();

} // namespace vell::CaptureClock
