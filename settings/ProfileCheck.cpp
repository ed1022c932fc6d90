#include "settings/ProfileCheck.h"

#include <cstdint>

#include "settings/FormSettings.h"
#include "settings/FormValues.h"

namespace naru::settings {
namespace {

const FormSetting& SettingOf(FormField field) {
  for (const FormSetting& setting : AllFormSettings())
    if (setting.field == field) return setting;
  return AllFormSettings().front();  // unreachable: every field has its setting
}

/// The code a list field is stored as in the block.
std::uint32_t StoredCode(const ParameterBlock& block, FormField field) {
  switch (field) {
    case FormField::OutputType: return block.output.outputType;
    case FormField::TransmissionMode: return block.transmission.transmissionMode;
    case FormField::Autocalib: return block.device.autocalib;
    case FormField::ParameterSelection: return block.output.parameterSelection;
    case FormField::BaudRate: return block.device.sensorBaudRate;
    default: return 0;
  }
}

ProfileFault FormFault(const FormTexts& texts, const FormError& error) {
  const FormSetting& setting = SettingOf(error.field);
  std::string value = SettingValue(texts, setting);
  if (error.field == FormField::Prefix || error.field == FormField::Postfix) value = "\"" + value + "\"";
  return {std::string(setting.name), std::string(setting.name) + " is " + value + ": " + error.message};
}

}  // namespace

std::optional<ProfileFault> CheckProfile(const ParameterBlock& block) {
  // The form's validation on the texts the form would show: one code path with the window's save.
  const FormTexts texts = TextsOfBlock(block);
  FormValues values;
  if (const auto error = ReadForm(texts, values)) return FormFault(texts, *error);

  // A list shows no selection for a code outside it, and a save would send the code as it is.
  for (const FormSetting& setting : AllFormSettings()) {
    if (setting.entries.empty() || !SettingValue(texts, setting).empty()) continue;
    const std::uint32_t code = StoredCode(block, setting.field);
    const std::string value =
        setting.field == FormField::BaudRate ? std::to_string(code) + " bit/s" : "code " + std::to_string(code);
    return ProfileFault{std::string(setting.name),
                        std::string(setting.name) + " is " + value + ": " + ChoiceMessage(setting)};
  }

  // The table is not on the form; the sensor holds at most 30 points.
  if (block.calib.pointCount > kCalibPointsMax)
    return ProfileFault{"calibration table", "calibration table counts " + std::to_string(block.calib.pointCount) +
                                                 " points: it holds at most " + std::to_string(kCalibPointsMax) + "."};
  return std::nullopt;
}

}  // namespace naru::settings
