#pragma once
// The labels that change with the language: English and Vietnamese texts by control id.
#include <cstdint>
#include <span>

#include "text/Language.h"

namespace naru::settings {

// The window speaks the languages of the text layer.
using text::LabelText;
using text::Language;

/// The main window's labels set by the language commands (level min and max excepted).
[[nodiscard]] std::span<const LabelText> MainWindowLabels() noexcept;

/// The texts of the level min and level max captions for the output type and the language.
struct LevelLabels {
  const char* levelMin;
  const char* levelMax;
};
[[nodiscard]] LevelLabels LevelLabelTexts(Language language, bool freq) noexcept;

}  // namespace naru::settings
