// How the local time and a forward-only millisecond clock are read from the host.
#include "platform/clock.h"

#include <ctime>

namespace qfn {

LocalTime read_clock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  LocalTime result;
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  result.second = local.tm_sec;
  // Cut, not rounded: 999999999 ns gives 99, so the field never reaches 100.
  result.hundredths = static_cast<int>(now.tv_nsec / 10000000);
  return result;
}

}  // namespace qfn

namespace qfn {

long monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace qfn
