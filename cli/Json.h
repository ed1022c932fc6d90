#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace naru::cli {

/// The bytes as the inside of a JSON string. The sensor's text fields are 8-bit characters of no
/// fixed encoding, so every byte stands for one character: quotes and backslashes are escaped,
/// control characters and bytes from 0x7F up become \u00XX (a byte b reads back as U+00b).
[[nodiscard]] std::string JsonEscape(std::string_view bytes);

/// A flat JSON object written in one line, keys in the order they were added.
class JsonObject {
 public:
  JsonObject& Add(std::string_view key, std::string_view text);
  JsonObject& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
  JsonObject& Add(std::string_view key, std::uint64_t number);
  /// A number given as its text, for values that are not integers ("123.4").
  JsonObject& AddNumberText(std::string_view key, std::string_view number);
  /// true or false (not an Add overload: an integer argument would then be ambiguous).
  JsonObject& AddBool(std::string_view key, bool value);
  /// An array of objects, for a list that belongs on the object's one line.
  JsonObject& AddObjects(std::string_view key, std::span<const JsonObject> objects);
  /// The keys of `other`, in its order, after those here; a key that is here already keeps its value.
  JsonObject& AddAll(const JsonObject& other);
  /// The object, "{...}" without a line end.
  [[nodiscard]] std::string str() const;

 private:
  /// Appends a key with its value, already written as JSON.
  JsonObject& Put(std::string_view key, std::string value);

  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace naru::cli
