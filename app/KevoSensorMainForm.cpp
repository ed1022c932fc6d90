// The settings form of the main window: reading, showing, enabling and its labels.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/KevoSensorMain.h"
#include "link/Codes.h"
#include "pages/SensorOutputPage.h"

namespace naru::app {
namespace {

// Converts between the std::string fields of FormTexts and the text of the Qt controls, in both
// directions.
std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Takes a raw snapshot of every control without parsing or checking anything. Edits give their
// typed text, combo boxes give their current index, and the radio group gives its checked id,
// which QButtonGroup reports as -1 when no button is checked. ReadForm in FormToParams turns this
// into values.
FormTexts CKevoSensorMain::ReadControls() const {
  FormTexts t;
  t.levelMin = Text(levelMin_);
  t.levelMax = Text(levelMax_);
  t.filterTime = Text(filterTime_);
  t.prefix = Text(prefix_);
  t.postfix = Text(postfix_);
  t.messageInterval = Text(interval_);
  t.actualLength = Text(length_);
  t.address = Text(address_);
  t.outputType = outputType_->currentIndex();
  t.transmissionMode = mode_->currentIndex();
  t.autocalib = autocalib_->currentIndex();
  t.parameterSelection = radioGroup_->checkedId();
  t.baudIndex = baud_->currentIndex();
  return t;
}

// An index inside radios_ checks that button, and the exclusive group unchecks the rest. Any other
// index, for example -1 or radios_.size(), leaves every button unchecked.
void CKevoSensorMain::SelectRadio(int index) {
  if (index >= 0 && index < static_cast<int>(radios_.size())) {
    radios_[static_cast<std::size_t>(index)]->setChecked(true);
    return;
  }
  // No radio button for the value: none is checked.
  radioGroup_->setExclusive(false);
  for (QRadioButton* r : radios_) r->setChecked(false);
  radioGroup_->setExclusive(true);
}

// Does the reverse of ReadControls: writes the texts that ShowForm derives from values_ into the
// controls. A negative baud index leaves the baud list on its current entry, whereas an
// out-of-range parameter selection clears the radio group through SelectRadio.
void CKevoSensorMain::ShowValues() {
  const FormTexts t = ShowForm(values_);
  levelMin_->setText(Q(t.levelMin));
  levelMax_->setText(Q(t.levelMax));
  filterTime_->setText(Q(t.filterTime));
  prefix_->setText(Q(t.prefix));
  postfix_->setText(Q(t.postfix));
  interval_->setText(Q(t.messageInterval));
  length_->setText(Q(t.actualLength));
  address_->setText(Q(t.address));
  outputType_->setCurrentIndex(t.outputType);
  mode_->setCurrentIndex(t.transmissionMode);
  autocalib_->setCurrentIndex(t.autocalib);
  SelectRadio(t.parameterSelection);
  if (t.baudIndex >= 0) baud_->setCurrentIndex(t.baudIndex);
}

// Maps a validation error's field to the control that gets focus. The parameter selection is stood
// for by its first radio button, because the button group is not a widget.
QWidget* CKevoSensorMain::FieldControl(FormField field) const {
  switch (field) {
    case FormField::LevelMin: return levelMin_;
    case FormField::LevelMax: return levelMax_;
    case FormField::OutputType: return outputType_;
    case FormField::FilterTime: return filterTime_;
    case FormField::TransmissionMode: return mode_;
    case FormField::Prefix: return prefix_;
    case FormField::Postfix: return postfix_;
    case FormField::MessageInterval: return interval_;
    case FormField::ActualLength: return length_;
    case FormField::Address: return address_;
    case FormField::Autocalib: return autocalib_;
    case FormField::ParameterSelection: return radios_[0];
    case FormField::BaudRate: return baud_;
  }
  return nullptr;
}

// The warning is shown first, then focus moves to the field's control. For a line edit the whole
// text is selected, so the next typing replaces it.
void CKevoSensorMain::ShowValidationError(const FormError& error) {
  messages_.Show(this, QString::fromUtf8(kApplicationTitle), Q(error.message), gui::MsgIcon::Warning,
                 gui::MsgButtons::Ok);
  QWidget* control = FieldControl(error.field);
  control->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

// Parses the controls into a copy of values_ and stores the result in the shared record only when
// there is no error. After a successful store, ShowValues shows values_ again as ShowForm formats
// them, and the active page gets OnOK.
bool CKevoSensorMain::FormToParams() {
  FormValues read = values_;
  const auto error = ReadForm(ReadControls(), read);
  values_ = read;  // the fields read before a failure keep what was read, as the form always did
  if (error) {
    ShowValidationError(*error);
    return false;
  }
  // Edit runs the lambda on the shared RecordData, and StoreForm copies values_ into its params.
  link_.records.Edit([this](RecordData& d) { StoreForm(values_, d.params); });
  ShowValues();
  if (auto* page = ActivePage()) page->OnOK();
  return true;
}

// Loads values_ from a snapshot of the record's params and shows it, then notifies the active page
// through OnSetActive.
void CKevoSensorMain::ParamsToForm() {
  const RecordData d = link_.records.Snapshot();
  LoadForm(d.params, values_);
  ShowValues();
  if (auto* page = ActivePage()) page->OnSetActive();
}

// Sets only the enabled state of the edits and combo boxes. The radio buttons and the baud list
// are left alone here; the baud list is handled in EnableControlsForSensorType.
void CKevoSensorMain::ApplyEnables(const FieldEnables& e) {
  levelMin_->setEnabled(e.levelMin);
  levelMax_->setEnabled(e.levelMax);
  outputType_->setEnabled(e.outputType);
  mode_->setEnabled(e.transmissionMode);
  autocalib_->setEnabled(e.autocalib);
  prefix_->setEnabled(e.prefix);
  postfix_->setEnabled(e.postfix);
  interval_->setEnabled(e.messageInterval);
  filterTime_->setEnabled(e.filterTime);
  length_->setEnabled(e.actualLength);
  address_->setEnabled(e.address);
}

// When EnablesForSensorType gives no value for this sensor type and mode, the enables stay as they
// are. The baud lock is sticky: baudLocked_ is set here and not cleared here, so the list is
// disabled again on every later call.
void CKevoSensorMain::EnableControlsForSensorType(std::uint8_t sensorType) {
  if (const auto enables = EnablesForSensorType(sensorType, mode_->currentIndex())) {
    ApplyEnables(*enables);
    if (sensorType == SENSOR_TYPE_AF) UpdateLevelLabels();
  }
  // Firmware 1.0.x cannot change its line speed; once seen, the list stays locked for the run.
  if (BaudListLocked(link_.records.Snapshot().params.fwVersion)) baudLocked_ = true;
  if (baudLocked_) baud_->setEnabled(false);
}

// The message interval applies in every mode except kModeOff, and prefix and postfix apply only in
// kModeAsciiExt. For example, in kModeOff all three are disabled.
void CKevoSensorMain::ApplyModeRule() {
  const int mode = mode_->currentIndex();
  interval_->setEnabled(mode != kModeOff);
  prefix_->setEnabled(mode == kModeAsciiExt);
  postfix_->setEnabled(mode == kModeAsciiExt);
}

// Output type index 1 selects the second set of level label texts. Each label is looked up by id
// and skipped if it is not a QLabel.
void CKevoSensorMain::UpdateLevelLabels() {
  const LevelLabels texts = LevelLabelTexts(language_, outputType_->currentIndex() == 1);
  if (auto* l = qobject_cast<QLabel*>(Control(IDC_STATIC_LEVEL_MIN))) l->setText(QString::fromUtf8(texts.levelMin));
  if (auto* l = qobject_cast<QLabel*>(Control(IDC_STATIC_LEVEL_MAX))) l->setText(QString::fromUtf8(texts.levelMax));
}

// Relabels every label and group-box title in MainWindowLabels, then the output page. In English
// the level labels are first set to the analog texts. UpdateLevelLabels then replaces them with
// the texts for the current output type, which is why language_ is assigned before that call.
void CKevoSensorMain::SetLanguage(Language language) {
  for (const LabelText& label : MainWindowLabels()) {
    const QString text = QString::fromUtf8(label.In(language));
    QWidget* control = Control(label.id);
    if (auto* l = qobject_cast<QLabel*>(control)) l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(control)) g->setTitle(text);
  }
  if (language == Language::English) {
    const LevelLabels analog = LevelLabelTexts(Language::English, false);
    qobject_cast<QLabel*>(Control(IDC_STATIC_LEVEL_MIN))->setText(QString::fromUtf8(analog.levelMin));
    qobject_cast<QLabel*>(Control(IDC_STATIC_LEVEL_MAX))->setText(QString::fromUtf8(analog.levelMax));
    outputPage_->ApplyEnglishLabels();
  } else {
    outputPage_->ApplyVietnameseLabels();
  }
  language_ = language;
  UpdateLevelLabels();
}

}  // namespace naru::app
