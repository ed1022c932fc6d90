#pragma once
// The labels that change with the language: English and Vietnamese texts by control id.
#include <cstdint>
#include <span>

namespace naru::app {

enum class Language : std::uint8_t { English = 0, Vietnamese = 1 };

struct LabelText {
  int id;
  const char* english;     ///< UTF-8
  const char* vietnamese;  ///< UTF-8

  [[nodiscard]] const char* In(Language language) const noexcept {
    return language == Language::Vietnamese ? vietnamese : english;
  }
};

/// The main window's labels set by the language commands (level min and max excepted).
[[nodiscard]] std::span<const LabelText> MainWindowLabels() noexcept;

/// The texts of level min (1059) and level max (1060) for the output type and the language.
struct LevelLabels {
  const char* levelMin;
  const char* levelMax;
};
[[nodiscard]] LevelLabels LevelLabelTexts(Language language, bool freq) noexcept;

}  // namespace naru::app
