#pragma once
// A main window on its own sensor link, with its own port folder and profile folder, optionally
// connected to a simulated sensor through a pseudo-terminal.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>

#include "app/KevoSensorMain.h"
#include "app/PasswordDialogs.h"
#include "link/SensorLink.h"
#include "sim/SimSensor.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowServices.h"

namespace naru::test {

/// Types `password` into the prompt as soon as it opens and presses OK.
[[nodiscard]] inline std::unique_ptr<QTimer> AnswerPrompt(const QString& password, bool* opened = nullptr) {
  return WhenModalOpens([password, opened](QWidget* modal) {
    auto* dialog = dynamic_cast<app::CPasswordRequestDlg*>(modal);
    if (dialog == nullptr) {
      ADD_FAILURE() << "expected the password prompt";
      if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
      return;
    }
    if (opened != nullptr) *opened = true;
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Authentication"));
    EXPECT_EQ(dialog->passwordEdit()->echoMode(), QLineEdit::Password);
    dialog->passwordEdit()->setText(password);
    dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
  });
}

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    ClearUserSettings();  // each window opens as on a first run
    // The window's scan looks only at this folder, never at the machine's serial ports.
    setenv("NARU_PORT_DIR", ports_.path().c_str(), 1);
  }

  void TearDown() override {
    window_.reset();
    link_.reset();
    sim_.reset();
  }

  /// Starts a simulated sensor as COM1 in the port folder.
  void StartSensor(sim::SimOptions options = {}) {
    options.portDir = ports_.path();
    sim_ = std::make_unique<sim::SimSensor>(options);
    std::string error;
    ASSERT_TRUE(sim_->Start(&error)) << error;
  }

  /// Opens the window (InitThread starts with it).
  void OpenWindow(app::ISecretStore* secrets = nullptr) {
    link_ = std::make_unique<SensorLink>();
    app::MainWindowServices services =
        WindowServices(*link_, messages_, files_, secrets != nullptr ? *secrets : secrets_, home_.path());
    if (customizeServices_) customizeServices_(services);
    window_ = std::make_unique<app::CKevoSensorMain>(services);
    window_->show();
    window_->activateWindow();
  }

  /// Opens the window on a started sensor and waits for its identity.
  void OpenConnected(app::ISecretStore* secrets = nullptr) {
    OpenWindow(secrets);
    ASSERT_TRUE(WaitFor([&] { return LabelText(app::IDC_STATIC_DEVICE_ID) == QStringLiteral("Serial ID: 1A2B3C4D"); }))
        << LabelText(app::IDC_STATIC_DEVICE_ID).toStdString();
  }

  /// Loads the profile from the sensor and waits for its message.
  void LoadFromSensor() {
    const int before = messages_.Count(QStringLiteral("Load profile from device is done!"));
    window_->RunCommand(app::ID_LOAD_FROM_SENSOR);
    ASSERT_TRUE(WaitFor([&] { return messages_.Count(QStringLiteral("Load profile from device is done!")) > before; }));
  }

  QString LabelText(int id) const {
    auto* label = ControlAs<QLabel>(*window_, id);
    return label != nullptr ? label->text() : QString();
  }
  QLineEdit* Edit(int id) const { return ControlAs<QLineEdit>(*window_, id); }
  QComboBox* Combo(int id) const { return ControlAs<QComboBox>(*window_, id); }

  /// Adds to the window's services before it is made (the firmware update's hooks, for example).
  std::function<void(app::MainWindowServices&)> customizeServices_;
  TempDir ports_;
  TempDir home_;
  ScriptedMessageBoxes messages_;
  ScriptedFileDialogs files_;
  MemorySecretStore secrets_;
  std::unique_ptr<sim::SimSensor> sim_;
  std::unique_ptr<SensorLink> link_;
  std::unique_ptr<app::CKevoSensorMain> window_;
};

}  // namespace naru::test
