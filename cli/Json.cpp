/*
 * Builds one-line JSON objects. Each Add formats its value into JSON text at once and stores it
 * beside its key, in insertion order, and str() joins the pairs, escaping the keys with the same
 * JsonEscape used for text values. Nesting works by storing a child's str() as a value, which is
 * how AddObjects builds arrays.
 */
#include "cli/Json.h"

#include <algorithm>

namespace naru::cli {

std::string JsonEscape(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() + 8);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20 || b >= 0x7F) {
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 0x0F];
        } else {
          out += c;
        }
    }
  }
  return out;
}

// There is no check for an existing key, so adding the same key twice writes it twice.
JsonObject& JsonObject::Put(std::string_view key, std::string value) {
  entries_.emplace_back(std::string(key), std::move(value));
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view text) {
  return Put(key, '"' + JsonEscape(text) + '"');
}

JsonObject& JsonObject::Add(std::string_view key, std::uint64_t number) { return Put(key, std::to_string(number)); }

// The text is written unquoted and unchecked, so the caller must pass valid JSON number text.
JsonObject& JsonObject::AddNumberText(std::string_view key, std::string_view number) {
  return Put(key, std::string(number));
}

JsonObject& JsonObject::AddBool(std::string_view key, bool value) { return Put(key, value ? "true" : "false"); }

JsonObject& JsonObject::AddObjects(std::string_view key, std::span<const JsonObject> objects) {
  std::string array = "[";
  for (const JsonObject& object : objects) {
    if (array.size() > 1) array += ',';
    array += object.str();
  }
  return Put(key, array + "]");
}

JsonObject& JsonObject::AddAll(const JsonObject& other) {
  for (const auto& [key, value] : other.entries_) {
    // A key repeated inside other is added only once, because its first copy is already in
    // entries_ when the second is checked.
    const bool known = std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (!known) entries_.emplace_back(key, value);
  }
  return *this;
}

std::string JsonObject::str() const {
  std::string text = "{";
  for (const auto& [key, value] : entries_) {
    if (text.size() > 1) text += ',';
    text += '"' + JsonEscape(key) + "\":" + value;
  }
  return text + "}";
}

}  // namespace naru::cli
