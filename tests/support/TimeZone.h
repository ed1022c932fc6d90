#pragma once
// Sets the time zone (TZ) for the life of the object and puts the old one back, for tests of
// local times.
#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/Environment.h"

namespace naru::test {

class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    SetEnv("TZ", zone);
    Apply();
  }
  ~TimeZone() {
    if (old_.empty()) UnsetEnv("TZ");
    else SetEnv("TZ", old_.c_str());
    Apply();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  static void Apply() {
#ifdef _WIN32
    ::_tzset();
#else
    ::tzset();
#endif
  }

  std::string old_;
};

}  // namespace naru::test
