/*
 * Supplies the language-dependent texts of the main window. MainWindowLabels returns a fixed table
 * that pairs each control id with an English and a Vietnamese text. LevelLabelTexts picks one of
 * four caption pairs for level min and max, chosen by language and by whether the output is
 * frequency or voltage, each showing the range for that unit.
 */
#include "settings/Labels.h"

#include "settings/FormControlIds.h"

namespace naru::settings {
namespace {

const LabelText kMainWindowLabels[] = {
    {IDC_STATIC_OUTPUT_TYPE, "Output type", "Tín hiệu đầu ra"},
    {IDC_STATIC_FILTER_TIME, "Filter time (s)", "Thời gian lấy mẫu (s)"},
    {IDC_STATIC_TRANSMISSION_MODE, "Automatic transmission mode", "Chế độ tự động"},
    {IDC_STATIC_PREFIX, "Prefix", "Prefix"},
    {IDC_STATIC_POSTFIX, "Postfix", "Postfix"},
    {IDC_STATIC_MESSAGE_INTERVAL, "Message interval (s)", "Khoảng cách gói tin (s)"},
    {IDC_STATIC_ACTUAL_LENGTH, "Actual length (mm)", "Độ dài cảm biến (mm)"},
    {IDC_STATIC_PARAMETER_SELECTION, "Parameter selection", "Lựa chọn thông số"},
    {IDC_STATIC_COM_PORT_SETTINGS, "Com Port Settings", "Cài đặt cổng COM"},
    {IDC_STATIC_COM_PORT, "COM Port", "Cổng COM"},
    {IDC_STATIC_BAUD_RATE, "Baud rate", "Tốc độ truyền"},
    {IDC_STATIC_ADDRESS, "Address (0-254)", "Địa chỉ (0-254)"},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run of the program.
std::span<const LabelText> MainWindowLabels() noexcept { return kMainWindowLabels; }

LevelLabels LevelLabelTexts(Language language, bool freq) noexcept {
  // Any language other than Vietnamese gets the English texts.
  const bool vi = language == Language::Vietnamese;
  // Frequency captions give hertz ranges; the voltage branch below gives volt ranges.
  if (freq) {
    return vi ? LevelLabels{"Mức thấp (0 ... 1500Hz)", "Mức cao (500 ... 2000Hz)"}
              : LevelLabels{"Level min (0 ... 1500Hz)", "Level max (500 ... 2000Hz)"};
  }
  return vi ? LevelLabels{"Mức thấp (1.0 ... 8.0V)", "Mức cao (2.0 ... 9.0V)"}
            : LevelLabels{"Level min (1.0 ... 8.0V)", "Level max (2.0 ... 9.0V)"};
}

}  // namespace naru::settings
