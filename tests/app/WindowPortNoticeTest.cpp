// The window's notice about ports that exist but that the scan could not use: a port this user
// may not open, and a port another program holds. Driven offscreen against a port folder that
// holds such an entry; the scan goes on while the notice shows, and no message box opens.
#include <sys/stat.h>

#include <QLabel>
#include <memory>
#include <string>

#include "link/SerialPort.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/UnprivilegedScope.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

using naru::test::WaitFor;

QString DeniedText(const std::string& port, const std::string& device) {
  return QString::fromStdString(port + " (" + device +
                                ") is there, but you do not have permission to open it. Add your user to the "
                                "dialout group (sudo usermod -aG dialout $USER), then log out and log in again.");
}

QString BusyText(const std::string& port, const std::string& device) {
  return QString::fromStdString(port + " (" + device +
                                ") is busy: another program is using it. Close that program so that the sensor "
                                "can be looked for on this port.");
}

class WindowPortNoticeTest : public naru::test::WindowFixture {
 protected:
  QLabel* Notice() const { return window_->findChild<QLabel*>(QStringLiteral("portNotice")); }
  bool NoticeShows(const QString& text) const {
    return Notice() != nullptr && Notice()->isVisible() && Notice()->text() == text;
  }
  bool NoticeHidden() const { return Notice() != nullptr && !Notice()->isVisible(); }
};

TEST_F(WindowPortNoticeTest, BusyPortIsNamedUntilTheOtherProgramLetsGoThenTheSensorIsFound) {
  StartSensor();
  auto otherProgram = std::make_unique<CSerialPort>();
  ASSERT_EQ(otherProgram->Open("COM1"), 1);
  OpenWindow();
  const QString busy = BusyText("COM1", sim_->DevicePath());
  ASSERT_TRUE(WaitFor([&] { return NoticeShows(busy); })) << Notice()->text().toStdString();
  // All of it is readable: the window made room for the wrapped lines.
  EXPECT_GE(Notice()->height(), Notice()->heightForWidth(Notice()->width()));
  EXPECT_TRUE(messages_.shown.empty()) << "no message box from the scan";

  otherProgram.reset();
  ASSERT_TRUE(WaitFor([&] { return LabelText(IDC_STATIC_DEVICE_ID) == QStringLiteral("Serial ID: 1A2B3C4D"); }));
  EXPECT_TRUE(WaitFor([&] { return NoticeHidden(); })) << "the notice must go once the sensor is found";
  // The COM box names what is known of the port: of a pseudo-terminal, its device alone.
  EXPECT_EQ(Edit(IDC_COM_PORT)->toolTip().toStdString(), "COM1 on " + sim_->DevicePath());
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(WindowPortNoticeTest, PortThisUserMayNotOpenIsNamedWithTheFixUntilItCanBeOpened) {
  // The user's own folders, then the port as an ordinary user meets /dev/ttyUSB0 outside its group.
  test::UnprivilegedScope::GiveToOrdinaryUser(ports_.path());
  test::UnprivilegedScope::GiveToOrdinaryUser(home_.path());
  test::UnprivilegedScope user;
  test::PtyPeer port(ports_.path(), "COM2");
  ASSERT_TRUE(port.ok());
  ASSERT_EQ(::chmod(port.slavePath().c_str(), 0), 0);
  if (const std::string why = user.CannotActAsOrdinaryUser(port.slavePath()); !why.empty()) GTEST_SKIP() << why;

  OpenWindow();
  const QString denied = DeniedText("COM2", port.slavePath());
  ASSERT_TRUE(WaitFor([&] { return NoticeShows(denied); })) << Notice()->text().toStdString();
  EXPECT_EQ(Notice()->textFormat(), Qt::PlainText) << "a device name is never read as markup";
  EXPECT_TRUE(messages_.shown.empty()) << "no message box from the scan";

  // The user gets the right (here: the device's mode); the next scan opens the port and the
  // notice goes, though no sensor answers on it.
  ASSERT_EQ(::chmod(port.slavePath().c_str(), 0600), 0);
  EXPECT_TRUE(WaitFor([&] { return NoticeHidden(); }));
  EXPECT_TRUE(messages_.shown.empty());
  window_.reset();
}

}  // namespace
}  // namespace naru::app
