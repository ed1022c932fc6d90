#pragma once
// The two languages of the program's labels, and a label's text in each.
#include <cstdint>

namespace naru::text {

enum class Language : std::uint8_t { English = 0, Vietnamese = 1 };

struct LabelText {
  int id;
  const char* english;     ///< UTF-8
  const char* vietnamese;  ///< UTF-8

  [[nodiscard]] const char* In(Language language) const noexcept {
    return language == Language::Vietnamese ? vietnamese : english;
  }
};

}  // namespace naru::text
