/*
 * Renders the form's settings of a parameter block for naructl's output and help. AddSettings
 * turns the whole block into form texts once, then for each requested setting adds an escaped
 * "name=value" line and one JSON key whose kind follows the setting: a list entry, a prefix or
 * postfix text, or otherwise a number. TerminalText escapes every printed value, and SettingsHelp
 * walks all form settings with their list entries.
 */
#include "cli/SettingsOutput.h"

#include "cli/Json.h"
#include "text/CodePage.h"

namespace naru::cli {
namespace {

// Prefix and postfix are the free texts; in JSON they go through the sensor's code page instead of
// being written as numbers.
bool IsTextField(settings::FormField field) {
  return field == settings::FormField::Prefix || field == settings::FormField::Postfix;
}

// Only ASCII digits count: "19200" is whole, while "", "-1" and "1.5" are not, so only unsigned
// list entries become JSON numbers.
bool IsWholeNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string TerminalText(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Works byte by byte; bytes of 0x80 and above that are not part of a C1 pair are copied, so
    // multibyte characters pass through unchanged.
    auto b = static_cast<unsigned char>(utf8[i]);
    // U+0080..U+009F arrive as C2 80..C2 9F.
    const bool c1 = b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0 &&
                    static_cast<unsigned char>(utf8[i + 1]) >= 0x80;
    // Skipping the lead byte makes the pair one escape of its code point: C2 85 becomes \x85,
    // while C2 A0 is above C1 and is copied as it is.
    if (c1) b = static_cast<unsigned char>(utf8[++i]);
    // ESC (0x1B) becomes \x1b, and a backslash becomes \x5c, so a literal "\x1b" in the sensor's
    // text cannot be read as an escape.
    if (c1 || b < 0x20 || b == 0x7F || b == '\\') {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

void AddSettings(const ParameterBlock& block, std::span<const settings::FormSetting* const> settings,
                 SensorResult& result) {
  const settings::FormTexts texts = settings::TextsOfBlock(block);
  JsonObject& object = result.json;
  for (const settings::FormSetting* setting : settings) {
    const std::string value = settings::SettingValue(texts, *setting);
    result.text.push_back(std::string(setting->name) + "=" + TerminalText(value));
    if (!setting->entries.empty()) {
      if (value.empty()) object.AddNumberText(setting->name, "null");             // no entry for the sensor's code
      else if (IsWholeNumber(value)) object.AddNumberText(setting->name, value);  // baudRate: a number, as in scan
      else object.Add(setting->name, value);
    } else if (IsTextField(setting->field)) {
      // JSON strings carry the sensor's 8-bit characters one code point each (Json.h).
      object.Add(setting->name, text::Utf8ToCodePage(value).value_or(std::string()));
    } else {
      // Any other setting's text goes into the JSON unquoted, as the form shows it.
      object.AddNumberText(setting->name, value);
    }
  }
}

std::string SettingsHelp() {
  std::string text = "Settings (NAME: unit and range, or the list's entries by text or index):\n";
  for (const settings::FormSetting& setting : settings::AllFormSettings()) {
    text += "  " + std::string(setting.name) + ": " + std::string(setting.help);
    if (!setting.entries.empty()) {
      text += ", one of";
      // Entries are quoted and joined by ", ", as in: one of "A", "B".
      for (std::size_t i = 0; i < setting.entries.size(); ++i)
        text += std::string(i == 0 ? " " : ", ") + "\"" + std::string(setting.entries[i]) + "\"";
    }
    text += "\n";
  }
  text +=
      "List entries are matched in any case; every list but baudRate also takes the entry's index\n"
      "(0 for the first). Values that the sensor holds without a list entry print as empty (null in\n"
      "JSON). In JSON, numbers are numbers (baudRate too, as in 'scan'), the other entries and the\n"
      "texts strings.";
  return text;
}

}  // namespace naru::cli
