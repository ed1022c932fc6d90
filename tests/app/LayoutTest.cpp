// The window is laid out from dialog units with the font's metrics: no caption is cut off, in
// either language.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>

#include "gui/DialogUnits.h"
#include "pages/SensorOutputPage.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

class LayoutTest : public naru::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    OpenWindow();
  }

  /// Every caption that does not fit its control, as "name: text".
  static std::vector<std::string> Clipped(const QWidget* root) {
    std::vector<std::string> clipped;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
      const QFontMetrics metrics(w->font());
      int need = 0;
      QString text;
      if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->wordWrap()) {
          // A wrapping caption: all its lines fit in its height, and each word in its width.
          if (label->textFormat() == Qt::RichText || label->text().isEmpty()) continue;
          if (label->heightForWidth(w->width()) > w->height())
            clipped.push_back(w->objectName().toStdString() + " too low for its lines");
          for (const QString& word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (metrics.horizontalAdvance(word) > w->width())
              clipped.push_back(w->objectName().toStdString() + ": " + word.toStdString());
          continue;
        }
        text = label->text();
        need = metrics.horizontalAdvance(text);
        if (metrics.height() > w->height()) clipped.push_back(w->objectName().toStdString() + " too low");
      } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        text = button->text();
        need = button->sizeHint().width();
      } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        text = group->title();
        need = metrics.horizontalAdvance(text) + 20;
      } else {
        continue;
      }
      if (text.isEmpty()) continue;
      if (need > w->width()) clipped.push_back(w->objectName().toStdString() + ": " + text.toStdString());
    }
    return clipped;
  }

  /// Every list whose longest entry does not fit its closed box, as "name: entry needs N px, has M".
  static std::vector<std::string> ClippedValues(const QWidget* root) {
    std::vector<std::string> clipped;
    for (const QComboBox* list : root->findChildren<QComboBox*>()) {
      QString longest;
      int textWidth = 0;
      for (int i = 0; i < list->count(); ++i) {
        const int width = list->fontMetrics().horizontalAdvance(list->itemText(i));
        if (width > textWidth) {
          textWidth = width;
          longest = list->itemText(i);
        }
      }
      // The box around a text as the style draws it: frame, margins and the arrow.
      QStyleOptionComboBox option;
      option.initFrom(list);
      option.editable = list->isEditable();
      option.frame = list->hasFrame();
      const int need =
          list->style()
              ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(textWidth, list->fontMetrics().height()), list)
              .width();
      if (need > list->width())
        clipped.push_back(list->objectName().toStdString() + ": " + longest.toStdString() + " needs " +
                          std::to_string(need) + " px, has " + std::to_string(list->width()));
    }
    return clipped;
  }
};

TEST_F(LayoutTest, NoCaptionIsCutOffInEitherLanguage) {
  EXPECT_EQ(Clipped(window_.get()), std::vector<std::string>{});
  window_->RunCommand(ID_LANGUAGE_VIETNAMESE);
  EXPECT_EQ(Clipped(window_.get()), std::vector<std::string>{});
  qobject_cast<QComboBox*>(window_->Control(IDC_OUTPUT_TYPE))->setCurrentIndex(1);
  window_->UpdateLevelLabels();
  EXPECT_EQ(Clipped(window_.get()), std::vector<std::string>{});
}

TEST_F(LayoutTest, NoListCutsOffAValue) { EXPECT_EQ(ClippedValues(window_.get()), std::vector<std::string>{}); }

TEST_F(LayoutTest, GeometryFollowsTheDialogUnits) {
  const gui::DialogUnits du(window_->font());
  EXPECT_EQ(window_->Control(IDC_LEVEL_MIN)->geometry(), du.Rect(115, 26, 49, 12));
  EXPECT_EQ(window_->Control(IDC_STATIC_COM_PORT_SETTINGS)->geometry(), du.Rect(184, 7, 356, 38));
  EXPECT_EQ(window_->findChild<QWidget*>(QStringLiteral("panel"))->size(), du.Rect(0, 0, 547, 374).size());
  // The sheet lies between "Com Port Settings" and "Info device", in the right-hand column.
  const QRect sheet = window_->sheet()->geometry();
  EXPECT_GE(sheet.top(), window_->Control(IDC_STATIC_COM_PORT_SETTINGS)->geometry().bottom());
  EXPECT_LE(sheet.bottom(), window_->findChild<QWidget*>(QStringLiteral("infoDevice"))->geometry().top());
  EXPECT_GE(sheet.left(), du.X(184) - 1);
  // The Output page fits in the sheet.
  EXPECT_GE(window_->outputPage()->width(), du.X(352) - 1);
}

}  // namespace
}  // namespace naru::app
