#pragma once
// The contract of a tab page of the main window.
#include <QString>
#include <QWidget>

namespace naru::pages {

class CSensorPage : public QWidget {
 public:
  CSensorPage(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {}

  /// Reloads the page from the records (when it comes to the front and when the window asks).
  virtual void OnSetActive() = 0;
  /// Stores the page's own edits into the ParameterBlock before a profile is saved.
  virtual void OnOK() = 0;

  /// The tab's caption.
  [[nodiscard]] const QString& title() const { return title_; }

 private:
  QString title_;
};

}  // namespace naru::pages
