#pragma once
// File dialogs behind an interface of ours, so that tests can answer them.
#include <QString>
#include <optional>

class QWidget;

namespace naru::gui {

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  /// A save dialog that asks before replacing an existing file; nothing when cancelled.
  virtual std::optional<QString> SaveFileName(QWidget* parent, const QString& filter) = 0;
  /// An open dialog for an existing file; nothing when cancelled.
  virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) = 0;
};

/// The production form: QFileDialog.
class QtFileDialogs final : public IFileDialogs {
 public:
  std::optional<QString> SaveFileName(QWidget* parent, const QString& filter) override;
  std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) override;
};

}  // namespace naru::gui
