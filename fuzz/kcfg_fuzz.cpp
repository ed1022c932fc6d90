// Fuzzes "Load Config" from a .kcfg file into the form, without widgets: ReadConfigFile over the
// records' parameter block, LoadForm and ShowForm as the window fills its controls, then ReadForm
// and StoreForm as "Save" takes them back. The first input byte picks how many bytes of the
// rest go to the file (a short file, one of 272 bytes, a longer one); the file lives in memory.
//
// Checks: the file's first bytes, and only those, replace the block; the controls show valid
// UTF-8 of at most 30 characters in the text fields; and a form that was loaded and saved without
// an edit gives the sensor back the same texts and whole numbers it came with.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzInput.h"
#include "fuzz/MemoryFile.h"
#include "settings/ConfigFile.h"
#include "settings/FormValues.h"
#include "text/CodePage.h"

namespace {

using namespace naru;
using namespace naru::app;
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
  Check(ReadConfigFile(file.Path(), block, &error) == ConfigReadResult::Ok);
  const std::size_t used = std::min(content.size(), sizeof block);
  Check(std::memcmp(&block, content.data(), used) == 0);
  Check(std::memcmp(reinterpret_cast<const std::uint8_t*>(&block) + used,
                    reinterpret_cast<const std::uint8_t*>(&before) + used, sizeof block - used) == 0);

  FormValues values;
  LoadForm(block, values);
  const FormTexts shown = ShowForm(values);
  for (const std::string* text : {&shown.prefix, &shown.postfix}) {
    Check(ValidUtf8(*text));
    Check(text::Utf8Length(*text) <= static_cast<std::size_t>(kTextFieldMaxChars));
  }

  FormValues read = values;
  if (ReadForm(shown, read)) return 0;  // the form refuses what the file holds, and says so
  ParameterBlock saved = block;
  StoreForm(read, saved);
  Check(FieldText(saved.prefix) == FieldText(block.prefix));
  Check(FieldText(saved.postfix) == FieldText(block.postfix));
  Check(saved.transmission.filterTime == block.transmission.filterTime);
  Check(saved.transmission.messageInterval == block.transmission.messageInterval);
  Check(saved.device.address == block.device.address);
  Check(saved.output.actualLength == block.output.actualLength / 10 * 10);
  if (block.output.outputType != 0) {
    Check(saved.output.freqMin == block.output.freqMin);
    Check(saved.output.freqMax == block.output.freqMax);
  } else {
    Check(saved.output.voltMinMv == block.output.voltMinMv);
    Check(saved.output.voltMaxMv == block.output.voltMaxMv);
  }
  return 0;
}
