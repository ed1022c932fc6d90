// The main window from the keyboard alone: access keys and shortcuts reach every menu command,
// also while an edit box has the focus, F10 opens the menu bar, and the calibration table is one
// Tab stop whose cells the arrow keys go through.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <set>

#include "app/JobLogDialog.h"
#include "gui/Mnemonics.h"
#include "pages/CalibrationTablePage.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

using naru::test::WaitFor;

class WindowKeyboardTest : public naru::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    OpenWindow();  // no sensor: nothing is written, the commands only ask or say why not
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window_.get(); }));
  }

  /// Prefix, enabled and focused with its text selected, as after Tab into it.
  QLineEdit* FocusedPrefix(const QString& text) {
    QLineEdit* prefix = Edit(IDC_PREFIX);
    prefix->setEnabled(true);
    prefix->setText(text);
    prefix->setFocus(Qt::TabFocusReason);
    prefix->selectAll();
    EXPECT_TRUE(WaitFor([&] { return prefix->hasFocus(); }));
    return prefix;
  }

  static QMenu* OpenPopup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
  QMenu* Menu(const char* name) const { return window_->findChild<QMenu*>(QString::fromUtf8(name)); }

  /// Presses `key` in the widget that has the focus (the open menu while one is open).
  static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::activePopupWidget();
    if (target == nullptr) target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }

  static void CloseMenus() {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
};

TEST_F(WindowKeyboardTest, EveryCommandHasAnAccessKeyAndTheTextStaysAsShown) {
  const struct {
    int id;
    const char* shown;
    const char* shortcut;
  } commands[] = {
      {ID_FACTORY_RESET, "Factory reset", ""},
      {ID_CHANGE_PASSWORD, "Change Password", ""},
      {ID_FORGET_PASSWORD, "Forget remembered password", ""},
      {ID_LOAD_FROM_SENSOR, "From Sensor", "F5"},
      {ID_LOAD_FROM_FILE, "From File", "Ctrl+O"},
      {ID_LOAD_DEFAULT, "Default", ""},
      {ID_SAVE_TO_SENSOR, "To Sensor", "Ctrl+Shift+S"},
      {ID_SAVE_TO_FILE, "To File", "Ctrl+S"},
      {ID_INSTALLATION_REPORT, "Installation report\u2026", ""},
      {ID_UPDATE_FIRMWARE, "Update Firmware", ""},
      {ID_SET_EMPTY, "Set empty", ""},
      {ID_SET_FULL, "Set full", ""},
      {ID_JOB_LOG, "Job Log\u2026", ""},
      {ID_EXIT, "Exit", "Ctrl+Q"},
      {ID_LANGUAGE_ENGLISH, "English", ""},
      {ID_LANGUAGE_VIETNAMESE, "Vietnamese", ""},
      {ID_ABOUT, "About ", "F1"},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.shown);
    QAction* action = window_->MenuAction(c.id);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(gui::WithoutMnemonic(action->text()).toStdString(), c.shown);
    EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText).toStdString(), c.shortcut);
  }
  // Each entry of the bar and of every menu has its own access key.
  std::vector<QList<QAction*>> menus{window_->findChild<QMenuBar*>(QStringLiteral("menu"))->actions()};
  for (const QMenu* menu : window_->findChildren<QMenu*>()) menus.push_back(menu->actions());
  for (const QList<QAction*>& actions : menus) {
    std::set<int> keys;
    for (const QAction* action : actions) {
      if (action->isSeparator()) continue;
      const QKeySequence key = QKeySequence::mnemonic(action->text());
      EXPECT_FALSE(key.isEmpty()) << "no access key: " << action->text().toStdString();
      if (key.isEmpty()) continue;
      EXPECT_TRUE(keys.insert(key[0].toCombined()).second) << "shared access key: " << action->text().toStdString();
    }
  }
  EXPECT_EQ(gui::WithoutMnemonic(Menu("sensorMenu")->title()), QStringLiteral("Sensor"));
  EXPECT_EQ(gui::WithoutMnemonic(QStringLiteral("Fish && &Chips&")), QStringLiteral("Fish & Chips"));
}

TEST_F(WindowKeyboardTest, AltLetterOpensTheMenuAndLeavesTheFocusedFieldAlone) {
  QLineEdit* prefix = FocusedPrefix(QStringLiteral("ABC"));
  Press(Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(WaitFor([&] { return OpenPopup() == Menu("sensorMenu"); }));
  EXPECT_EQ(prefix->text(), QStringLiteral("ABC")) << "Alt+S typed into the field";

  // Sensor > Load Config > From File, by their letters: the file dialog is asked for a profile.
  Press(Qt::Key_L);
  ASSERT_TRUE(WaitFor([&] { return OpenPopup() == Menu("loadConfigMenu"); }));
  Press(Qt::Key_F);
  ASSERT_TRUE(WaitFor([&] { return messages_.Saw(QStringLiteral("Pls select the config file")); }));
  EXPECT_TRUE(files_.lastFilter.contains(QStringLiteral("*.kcfg")));
  EXPECT_EQ(OpenPopup(), nullptr);
  EXPECT_EQ(prefix->text(), QStringLiteral("ABC"));

  // Alt+S, J: the job log opens; Escape closes it.
  prefix->setFocus(Qt::OtherFocusReason);
  Press(Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(WaitFor([&] { return OpenPopup() == Menu("sensorMenu"); }));
  Press(Qt::Key_J);
  ASSERT_TRUE(WaitFor([&] { return window_->jobLogDialog() != nullptr && window_->jobLogDialog()->isVisible(); }));
  QTest::keyClick(window_->jobLogDialog(), Qt::Key_Escape);
  EXPECT_TRUE(WaitFor([&] { return !window_->jobLogDialog()->isVisible(); }));

  // Alt+H, A: About.
  prefix->setFocus(Qt::OtherFocusReason);
  Press(Qt::Key_H, Qt::AltModifier);
  ASSERT_TRUE(WaitFor([&] { return OpenPopup() == Menu("helpMenu"); }));
  Press(Qt::Key_A);
  EXPECT_TRUE(WaitFor([&] {
    return !messages_.shown.empty() && messages_.shown.back().caption == QStringLiteral("About the program");
  }));
  EXPECT_EQ(prefix->text(), QStringLiteral("ABC"));
}

TEST_F(WindowKeyboardTest, F10OpensTheFirstMenuAndTheArrowsGoOn) {
  FocusedPrefix(QStringLiteral("X"));
  Press(Qt::Key_F10);
  ASSERT_TRUE(WaitFor([&] { return OpenPopup() == Menu("sensorMenu"); }));
  Press(Qt::Key_Right);  // the next menu of the bar
  EXPECT_TRUE(WaitFor([&] { return OpenPopup() == Menu("languageMenu"); }));
  Press(Qt::Key_Escape);
  CloseMenus();
  EXPECT_EQ(Edit(IDC_PREFIX)->text(), QStringLiteral("X"));
}

TEST_F(WindowKeyboardTest, ShortcutsRunTheirCommandsFromAnEditBox) {
  const struct {
    int id;
    int key;
    Qt::KeyboardModifiers modifiers;
  } shortcuts[] = {
      {ID_LOAD_FROM_SENSOR, Qt::Key_F5, Qt::NoModifier},
      {ID_SAVE_TO_SENSOR, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier},
      {ID_SAVE_TO_FILE, Qt::Key_S, Qt::ControlModifier},
      {ID_LOAD_FROM_FILE, Qt::Key_O, Qt::ControlModifier},
      {ID_ABOUT, Qt::Key_F1, Qt::NoModifier},
  };
  QLineEdit* prefix = FocusedPrefix(QStringLiteral("KEEP"));
  for (const auto& s : shortcuts) {
    SCOPED_TRACE(window_->MenuAction(s.id)->text().toStdString());
    QSignalSpy triggered(window_->MenuAction(s.id), &QAction::triggered);
    prefix->setFocus(Qt::OtherFocusReason);
    Press(s.key, s.modifiers);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(prefix->text(), QStringLiteral("KEEP"));
  }
  // What they ran, as far as a window without a sensor gets.
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Pls select the config file")));
  EXPECT_EQ(messages_.shown.back().caption, QStringLiteral("About the program"));
  EXPECT_TRUE(messages_.SawFirstLine(
      QStringLiteral("Load the settings from the sensor first (Sensor > Load Config > From Sensor): the password you "
                     "type is checked against the one read from the sensor.")));
}

TEST_F(WindowKeyboardTest, TheCalibrationTableIsOneTabStopAndArrowsMoveInside) {
  link_->records.Edit([](RecordData& d) {
    d.params.calib.pointCount = 12;
    for (int i = 0; i < 12; ++i)
      d.params.calib.points[static_cast<std::size_t>(i)] = {static_cast<std::uint16_t>(10 * i),
                                                            static_cast<std::uint16_t>(100 + 300 * i)};
  });
  pages::CCalibrationTablePage* page = window_->calibrationPage();
  window_->sheet()->setCurrentWidget(page);
  auto* tabs = window_->sheet()->findChild<QTabBar*>();
  tabs->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(WaitFor([&] { return tabs->hasFocus(); }));

  auto isCell = [&](const QWidget* w) {
    const int id = w->objectName().toInt();
    return w->parentWidget() == page && id >= pages::IDC_CELL_FIRST && id <= pages::IDC_CELL_LAST;
  };
  // Once round the window's Tab chain, from the tab bar back to it.
  std::vector<QWidget*> stops;
  for (int i = 0; i < 200; ++i) {
    Press(Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    if (focus == tabs) break;
    stops.push_back(focus);
  }
  ASSERT_EQ(QApplication::focusWidget(), tabs) << "Tab never came back to the tab bar";
  std::vector<QWidget*> cells;
  for (QWidget* w : stops)
    if (isCell(w)) cells.push_back(w);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(std::count(stops.begin(), stops.end(), page->Control(pages::IDC_CALIB_CHART)), 0) << "the chart is a stop";
  EXPECT_EQ(page->model().CellAt(cells[0]->objectName().toInt()), (pages::TableCell{0, pages::CellColumn::Liters}));

  // In the table the arrows go from point to point, scrolling past the last editor row.
  cells[0]->setFocus(Qt::TabFocusReason);
  auto focused = [&] { return page->model().CellAt(QApplication::focusWidget()->objectName().toInt()); };
  for (int i = 0; i < 11; ++i) Press(Qt::Key_Down);
  EXPECT_EQ(focused(), (pages::TableCell{11, pages::CellColumn::Liters}));
  Press(Qt::Key_Down);  // the last point: the cursor stays
  EXPECT_EQ(focused(), (pages::TableCell{11, pages::CellColumn::Liters}));
  Press(Qt::Key_Right);
  EXPECT_EQ(focused(), (pages::TableCell{11, pages::CellColumn::Data}));
  EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), QStringLiteral("3400"));
  // Inside a value being typed the arrows move the cursor; at its start Left goes to the liters.
  Press(Qt::Key_End);
  Press(Qt::Key_Left);
  EXPECT_EQ(focused(), (pages::TableCell{11, pages::CellColumn::Data}));
  Press(Qt::Key_Home);
  Press(Qt::Key_Left);
  EXPECT_EQ(focused(), (pages::TableCell{11, pages::CellColumn::Liters}));
  Press(Qt::Key_Up);
  EXPECT_EQ(focused(), (pages::TableCell{10, pages::CellColumn::Liters}));
  EXPECT_EQ(link_->records.Snapshot().params.calib.points[10].liters, 100) << "moving changes no value";

  // Tab leaves the table, Shift+Tab comes back to the cell it left.
  QWidget* left = QApplication::focusWidget();
  Press(Qt::Key_Tab);
  EXPECT_FALSE(isCell(QApplication::focusWidget()));
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), left);
}

}  // namespace
}  // namespace naru::app
