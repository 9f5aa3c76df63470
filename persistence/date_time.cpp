#include "persistence/date_time.h"

#include <chrono>

namespace Tessel {

DateTime DateTime::UtcNow() {
  using namespace std::chrono;
  // system_clock counts from the Unix epoch; ticks are 100 ns.
  auto sinceUnix = duration_cast<duration<std::int64_t, std::ratio<1, TICKS_PER_SECOND>>>(
      system_clock::now().time_since_epoch());
  return DateTime(UNIX_EPOCH_TICKS + sinceUnix.count(), Kind::Utc);
}

}  // namespace Tessel
