#pragma once
// A profile checked before it is sent or shown: every value the form shows must be one the form
// accepts, and the values a save sends without showing them must be ones the sensor can take.
#include <optional>
#include <string>

#include "link/Records.h"

namespace naru::settings {

/// The first value of a profile that is refused.
struct ProfileFault {
  /// The setting as naructl names it ("filterTime", "outputType"), or "calibration table".
  std::string field;
  /// The refusal naming the field, its value and the form's own message: "filterTime is 0: Enter
  /// an integer between 1 and 255.".
  std::string text;
};

/// Checks `block` as a profile that is about to be written to a sensor or loaded into the form.
/// First the form's own validation, run on what the form would show for the block (the fields in
/// the order the form reads them when it saves); then what a save sends as it is: list codes that
/// name an entry of their list (output type, transmission mode, autocalib, parameter selection),
/// a line speed of the baud list, and a calibration table of at most 30 points. Nothing when the
/// profile passes. The password, identity and firmware fields are not checked: a profile write
/// does not send them.
[[nodiscard]] std::optional<ProfileFault> CheckProfile(const ParameterBlock& block);

}  // namespace naru::settings
