#pragma once
// Time limits for tests of a sensor that does not answer: none longer than the program's, the
// writes and the bootloader's acknowledgements a tenth to two fifths of them, yet each well above
// what the simulated sensor needs to answer, under the sanitizers too. The program's own limits
// stay covered by the tests that keep them.
#include "link/TimeLimits.h"

namespace naru::test {

inline constexpr SensorTimeLimits kShortTimeLimits = [] {
  SensorTimeLimits limits;
  limits.readTransaction = {150, 3, 60, 10, 100};
  limits.writeTransaction = {200, 10, 500, 10, 100};
  limits.commandAck = AcknowledgementWithin(200);
  limits.addressAck = AcknowledgementWithin(200);
  limits.eraseAck = AcknowledgementWithin(1000);
  limits.writeAck = AcknowledgementWithin(400);
  limits.goAck = AcknowledgementWithin(400);
  limits.bootloaderProbe = AcknowledgementWithin(200);
  return limits;
}();

}  // namespace naru::test
