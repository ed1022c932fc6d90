#pragma once
// Menu and button texts carry their access key as an "&" before the letter ("&Sensor"); the user
// sees the text without it, with that letter underlined.
#include <QString>

namespace naru::gui {

/// The text as the user reads it: each single "&" removed, "&&" shown as "&".
[[nodiscard]] inline QString WithoutMnemonic(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (i + 1 >= text.size()) break;  // a trailing "&" marks nothing and shows nothing
      ++i;
    }
    shown.append(text[i]);
  }
  return shown;
}

}  // namespace naru::gui
