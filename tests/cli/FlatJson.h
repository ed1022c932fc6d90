#pragma once
// A small reader for the flat JSON objects that naructl prints: string, number, true, false
// and null values, and arrays kept as their text. Written apart from the tool's writer so that
// a fault in one is not mirrored by the other.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace naru::test {

struct JsonValue {
  bool isString = false;
  std::string text;  ///< decoded bytes of a string; the literal text of anything else
};

using FlatObject = std::map<std::string, JsonValue>;

namespace detail {

inline void SkipSpace(std::string_view s, std::size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
}

inline void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

/// Reads a string starting at its opening quote. Code points below 0x100 come back as one byte
/// each (the tool writes each sensor byte as one such code point).
inline std::optional<std::string> ReadString(std::string_view s, std::size_t& i) {
  if (i >= s.size() || s[i] != '"') return std::nullopt;
  std::string out;
  for (++i; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      ++i;
      return out;
    }
    if (c < 0x20) return std::nullopt;  // raw control characters are not allowed in JSON
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        if (i + 4 >= s.size()) return std::nullopt;
        std::uint32_t cp = 0;
        for (int k = 1; k <= 4; ++k) {
          const char h = s[i + static_cast<std::size_t>(k)];
          cp <<= 4;
          if (h >= '0' && h <= '9') cp |= static_cast<std::uint32_t>(h - '0');
          else if (h >= 'a' && h <= 'f') cp |= static_cast<std::uint32_t>(h - 'a' + 10);
          else if (h >= 'A' && h <= 'F') cp |= static_cast<std::uint32_t>(h - 'A' + 10);
          else return std::nullopt;
        }
        i += 4;
        if (cp < 0x100) out += static_cast<char>(cp);
        else AppendUtf8(out, cp);
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

/// Moves past an array starting at its "[", strings and nested brackets included; false when it
/// does not end.
inline bool SkipArray(std::string_view s, std::size_t& i) {
  int depth = 0;
  while (i < s.size()) {
    if (s[i] == '"') {
      if (!ReadString(s, i)) return false;
      continue;
    }
    if (s[i] == '[' || s[i] == '{') ++depth;
    if ((s[i] == ']' || s[i] == '}') && --depth == 0) {
      ++i;
      return true;
    }
    ++i;
  }
  return false;
}

}  // namespace detail

/// The object in `line`, or nothing when the line is not exactly one flat JSON object.
inline std::optional<FlatObject> ParseFlatObject(std::string_view line) {
  using namespace detail;
  FlatObject object;
  std::size_t i = 0;
  SkipSpace(line, i);
  if (i >= line.size() || line[i] != '{') return std::nullopt;
  ++i;
  SkipSpace(line, i);
  if (i < line.size() && line[i] == '}') {
    ++i;
  } else {
    for (;;) {
      SkipSpace(line, i);
      auto key = ReadString(line, i);
      if (!key) return std::nullopt;
      SkipSpace(line, i);
      if (i >= line.size() || line[i] != ':') return std::nullopt;
      ++i;
      SkipSpace(line, i);
      JsonValue value;
      if (i < line.size() && line[i] == '"') {
        auto text = ReadString(line, i);
        if (!text) return std::nullopt;
        value = {true, *text};
      } else if (i < line.size() && line[i] == '[') {
        // An array is kept as its literal text, for the test to look into.
        const std::size_t start = i;
        if (!SkipArray(line, i)) return std::nullopt;
        value.text = std::string(line.substr(start, i - start));
      } else {
        const std::size_t start = i;
        while (i < line.size() && line[i] != ',' && line[i] != '}' && line[i] != ' ') ++i;
        value.text = std::string(line.substr(start, i - start));
        const bool literal = value.text == "true" || value.text == "false" || value.text == "null";
        if (value.text.empty()) return std::nullopt;
        if (!literal && value.text.find_first_not_of("-+.eE0123456789") != std::string::npos) return std::nullopt;
      }
      if (!object.emplace(std::move(*key), std::move(value)).second) return std::nullopt;  // duplicate key
      SkipSpace(line, i);
      if (i < line.size() && line[i] == ',') {
        ++i;
        continue;
      }
      if (i < line.size() && line[i] == '}') {
        ++i;
        break;
      }
      return std::nullopt;
    }
  }
  SkipSpace(line, i);
  if (i != line.size()) return std::nullopt;
  return object;
}

/// The objects of an array of flat objects, as a JsonValue keeps an array's text; nothing when
/// the text is not exactly such an array.
inline std::optional<std::vector<FlatObject>> ParseObjectArray(std::string_view text) {
  using namespace detail;
  std::vector<FlatObject> objects;
  std::size_t i = 0;
  SkipSpace(text, i);
  if (i >= text.size() || text[i] != '[') return std::nullopt;
  ++i;
  SkipSpace(text, i);
  if (i < text.size() && text[i] == ']') return i + 1 == text.size() ? std::optional(objects) : std::nullopt;
  for (;;) {
    SkipSpace(text, i);
    const std::size_t start = i;
    if (i >= text.size() || text[i] != '{' || !SkipArray(text, i)) return std::nullopt;  // braces nest alike
    auto object = ParseFlatObject(text.substr(start, i - start));
    if (!object) return std::nullopt;
    objects.push_back(std::move(*object));
    SkipSpace(text, i);
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    if (i + 1 == text.size() && text[i] == ']') return objects;
    return std::nullopt;
  }
}

}  // namespace naru::test
