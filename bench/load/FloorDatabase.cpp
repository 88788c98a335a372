#include "FloorDatabase.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "FloorStatements.h"

namespace bench {

bool FloorSession::call(long index) {
  switch (callOf(method_, index)) {
    case Call::Read:
      return read();
    case Call::Save:
      return save();
    case Call::History:
      return readHistory();
  }
  return false;
}

void FloorDatabase::detectHistory() {
  try {
    // The condition matches no row, so the outcome depends on whether the table can be queried,
    // not on its contents.
    execute(std::string("SELECT 1 FROM ") + sql::kHistoryTable + " WHERE 1 = 0");
    writesHistory_ = true;
  } catch (const std::runtime_error&) {
    writesHistory_ = false;
  }
}

namespace sql {

std::string historyMoment() {
  using namespace std::chrono;
  // A count of 1000042 splits into second 1 and remainder 42, giving
  // "1970-01-01T00:00:01.000042Z".
  const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  const std::time_t seconds = std::time_t(micros / 1000000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<long long>(micros % 1000000));
  return text;
}

}  // namespace sql

}  // namespace bench
