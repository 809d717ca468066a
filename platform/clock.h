// The local date and time of day, read from the host clock.
#pragma once

namespace qfn {

struct LocalTime {
  int year = 1980;  // 1980-2099
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;     // 0-23
  int minute = 0;
  int second = 0;
  int hundredths = 0;  // 0-99
};

// Reads the host's local time at the moment of the call.
LocalTime read_clock();

}  // namespace qfn

namespace qfn {

// Milliseconds on a clock that only goes forward, for measuring waits.
long monotonic_ms();

}  // namespace qfn
