/*
 * Holds the English and Vietnamese label texts. MainWindowLabels gives a fixed table keyed by
 * control id, and LevelLabelTexts picks the level min and max texts by language and output type.
 */
#include "app/core/Labels.h"

namespace naru::app {
namespace {

const LabelText kMainWindowLabels[] = {
    {1061, "Output type", "Tín hiệu đầu ra"},
    {1024, "Filter time (s)", "Thời gian lấy mẫu (s)"},
    {1062, "Automatic transmission mode", "Chế độ tự động"},
    {1063, "Prefix", "Prefix"},
    {1064, "Postfix", "Postfix"},
    {1065, "Message interval (s)", "Khoảng cách gói tin (s)"},
    {1023, "Actual length (mm)", "Độ dài cảm biến (mm)"},
    {1066, "Parameter selection", "Lựa chọn thông số"},
    {1067, "Com Port Settings", "Cài đặt cổng COM"},
    {1068, "COM Port", "Cổng COM"},
    {1069, "Baud rate", "Tốc độ truyền"},
    {1029, "Address (0-254)", "Địa chỉ (0-254)"},
};

}  // namespace

// The span views a static table, so it stays valid for the whole program.
std::span<const LabelText> MainWindowLabels() noexcept { return kMainWindowLabels; }

LevelLabels LevelLabelTexts(Language language, bool freq) noexcept {
  const bool vi = language == Language::Vietnamese;
  // The level ranges differ by output type: Hz for frequency output and volts otherwise.
  if (freq) {
    return vi ? LevelLabels{"Mức thấp (0 ... 1500Hz)", "Mức cao (500 ... 2000Hz)"}
              : LevelLabels{"Level min (0 ... 1500Hz)", "Level max (500 ... 2000Hz)"};
  }
  return vi ? LevelLabels{"Mức thấp (1.0 ... 8.0V)", "Mức cao (2.0 ... 9.0V)"}
            : LevelLabels{"Level min (1.0 ... 8.0V)", "Level max (2.0 ... 9.0V)"};
}

}  // namespace naru::app
