// Fuzzes "Load Config" from a .kcfg file into the form, without widgets: ReadConfigFile over the
// records' parameter block, CheckProfile, LoadForm and ShowForm as the window fills its controls,
// then ReadForm and StoreForm as "Save" takes them back. The first input byte picks how many
// bytes of the rest go to the file (a short file, one of 272 bytes (code 136), a longer one); the
// file lives in memory.
//
// Checks: a file of exactly 272 bytes replaces the block and any other size leaves it alone; the
// controls show valid UTF-8 of at most 30 characters in the text fields; CheckProfile refuses
// exactly the blocks that the form refuses or whose lists, line speed or table the form cannot
// hold; and a profile that passes, loaded and saved without an edit, gives the sensor back the
// same texts, codes and whole numbers it came with.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzInput.h"
#include "fuzz/MemoryFile.h"
#include "settings/ConfigFile.h"
#include "settings/FormValues.h"
#include "settings/ProfileCheck.h"
#include "text/CodePage.h"

namespace {

using namespace naru;
using namespace naru::settings;
using naru::fuzz::Check;

bool ValidUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    if (lead >= 0xF0 && lead < 0xF8) extra = 3;
    else if (lead >= 0xE0 && lead < 0xF0) extra = 2;
    else if (lead >= 0xC0 && lead < 0xE0) extra = 1;
    else if (lead >= 0x80) return false;
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file("naru-kcfg-fuzz");
  fuzz::FuzzInput in(data, size);
  // The block the file is loaded over: what the sensor last gave, here a fixed pattern.
  ParameterBlock before;
  for (std::size_t i = 0; i < sizeof before; ++i)
    reinterpret_cast<std::uint8_t*>(&before)[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const std::uint8_t lengthCode = in.Byte();
  const std::string_view rest = in.RestText();
  const std::size_t fileSize = lengthCode == 0xFF ? rest.size() : std::min<std::size_t>(rest.size(), lengthCode * 2u);
  const std::string content(rest.substr(0, fileSize));
  file.Set(content);

  ParameterBlock block = before;
  std::string error;
  const ConfigReadResult read = ReadConfigFile(file.Path(), block, &error);
  if (content.size() != sizeof block) {
    Check(read == ConfigReadResult::WrongSize && !error.empty());
    Check(std::memcmp(&block, &before, sizeof block) == 0);
    // The check runs on any block: the one the file would have been loaded over.
    std::memcpy(&block, content.data(), std::min(content.size(), sizeof block));
  } else {
    Check(read == ConfigReadResult::Ok);
    Check(std::memcmp(&block, content.data(), sizeof block) == 0);
  }

  FormValues values;
  values.baudIndex = -1;
  LoadForm(block, values);
  const FormTexts shown = ShowForm(values);
  for (const std::string* text : {&shown.prefix, &shown.postfix}) {
    Check(ValidUtf8(*text));
    Check(text::Utf8Length(*text) <= static_cast<std::size_t>(kTextFieldMaxChars));
  }

  FormValues readBack = values;
  const bool formAccepts = !ReadForm(shown, readBack).has_value();
  const bool listsHold = block.output.outputType < 2 && block.transmission.transmissionMode < 5 &&
                         block.device.autocalib < 2 && block.output.parameterSelection < 4 && values.baudIndex >= 0;
  const auto fault = CheckProfile(block);
  Check(fault.has_value() == !(formAccepts && listsHold && block.calib.pointCount <= kCalibPointsMax));
  if (fault) {
    Check(!fault->field.empty() && fault->text.starts_with(fault->field + " "));
    return 0;  // refused, and says which field
  }

  ParameterBlock saved = block;
  StoreForm(readBack, saved);
  Check(FieldText(saved.prefix) == FieldText(block.prefix));
  Check(FieldText(saved.postfix) == FieldText(block.postfix));
  Check(saved.transmission.filterTime == block.transmission.filterTime);
  Check(saved.transmission.messageInterval == block.transmission.messageInterval);
  Check(saved.device.address == block.device.address);
  Check(saved.output.actualLength == block.output.actualLength / 10 * 10);
  Check(saved.output.outputType == block.output.outputType);
  Check(saved.transmission.transmissionMode == block.transmission.transmissionMode);
  Check(saved.device.autocalib == block.device.autocalib);
  Check(saved.output.parameterSelection == block.output.parameterSelection);
  Check(saved.device.sensorBaudRate == block.device.sensorBaudRate);
  if (block.output.outputType != 0) {
    Check(saved.output.freqMin == block.output.freqMin);
    Check(saved.output.freqMax == block.output.freqMax);
  } else {
    Check(saved.output.voltMinMv == block.output.voltMinMv);
    Check(saved.output.voltMaxMv == block.output.voltMaxMv);
  }
  return 0;
}
