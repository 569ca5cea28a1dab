/*
 * Builds the property dialogs of a device, whose rows are created only when the dialog is first
 * made visible. The base class owns the layout, the caption and the buttons and calls the virtual
 * Fill, in which each dialog puts together its rows from the shared helpers. A logger with an
 * overheat text also gets a warning that a timer makes blink. MakeDevicePropDlg chooses the dialog
 * from the device class first and the product type second.
 */
#include "program/document_ui/device_prop_dialogs.h"

#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

#include "program/document_ui/document_sheet.h"
#include "program/document_ui/document_text_ids.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/binding/product_type_facts.h"
#include "program/binding/resource_module.h"

namespace {

// Half a blink: the warning is visible for 500 ms and invisible for 500 ms, one full cycle a
// second.
constexpr int kFlashMs = 500;

QString Qs(const std::string& text) { return QString::fromStdString(text); }

QString Field(const char* text, size_t size) { return Qs(LibraryText(text, size)); }

// The description, followed by why the logger cannot be programmed when it cannot.
QString DescriptionWithReason(const CLogger& logger) {
  std::string text = logger.GetDescriptionText(true);
  if ((logger.TripState() & CLogger::kTripCannotProgram) != 0) {
    const std::string reason = logger.GetCannotProgramText();
    if (!reason.empty()) text += " " + reason;
  }
  return Qs(text);
}

}  // namespace

CDevicePropDlg::CDevicePropDlg(uint32_t templateId, CLogger* logger, QWidget* parent)
    : fw::CDialogBase(templateId, parent), logger_(logger), form_(new QFormLayout()) {
  auto* layout = new QVBoxLayout(this);
  // Wrapped texts need their height for the width the window gets: never less.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  // form_ was created without a parent; adding it here hands its ownership to the dialog's layout.
  layout->addLayout(form_);
  captionFormat_ = DisplayText(doctext::kPropertiesCaption);
  // Without a caption text the device family alone becomes the title.
  if (captionFormat_.isEmpty()) captionFormat_ = QStringLiteral("%s");
}

void CDevicePropDlg::setVisible(bool visible) {
  if (visible && !filled_) {
    // Fill is pure virtual, so the base constructor could not call it. The flag stays set: hiding
    // and showing the dialog again neither adds the rows twice nor reads the logger anew.
    filled_ = true;
    // Fill and its helpers use logger_ without a test, so with a null logger they are skipped and
    // the dialog has only its buttons.
    if (logger_ != nullptr) {
      setWindowTitle(QString(captionFormat_).replace(QStringLiteral("%s"), Qs(logger_->GetDeviceFamilyText())));
      Fill();
    }
    // Added after Fill, so that the buttons come below everything Fill appended to the layout. The
    // cast relies on the QVBoxLayout made in the constructor.
    static_cast<QVBoxLayout*>(layout())->addWidget(MakeDialogButtons(this, false));
    // As small as the fields allow; the description grows with the window.
    resize(minimumSizeHint());
  }
  fw::CDialogBase::setVisible(visible);
}

QLabel* CDevicePropDlg::AddRow(uint32_t labelId, int controlId, const QString& value) {
  auto* label = new QLabel(value, this);
  SetControlId(label, controlId);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form_->addRow(DisplayText(labelId), label);
  return label;
}

QPlainTextEdit* CDevicePropDlg::AddDescription(int controlId, const QString& text) {
  auto* edit = new QPlainTextEdit(text, this);
  SetControlId(edit, controlId);
  edit->setReadOnly(true);
  edit->setMinimumSize(380, 110);
  // The stretch of 1 gives the description the extra height when the window grows.
  static_cast<QVBoxLayout*>(layout())->addWidget(edit, 1);
  return edit;
}

// ---- loggers ----------------------------------------------------------------------------

CLoggerPropDlg::CLoggerPropDlg(CLogger* logger, QWidget* parent) : CDevicePropDlg(kTemplateId, logger, parent) {}

bool CLoggerPropDlg::IsFlashing() const { return flash_ != nullptr && flash_->isActive(); }

// Uses four consecutive ids, or five with the instrument row, and the callers' other ids depend on
// that. From 5032 the rows take 5032 to 5035 and the trip rows follow at 5036; from 5072 with the
// instrument row they take 5072 to 5076 and the trip rows follow at 5077.
void CDevicePropDlg::AddIdentityRows(int firstId, bool instrument) {
  const LOGGER_INFO& info = logger_->Info();
  int id = firstId;
  AddRow(doctext::kSerialLabel, id++, Field(info.serial, sizeof info.serial));
  if (instrument) {
    // A product type whose id is not always shown still gets the row, with an empty value, so the
    // ids after it do not shift.
    const bool shown = ProductTypeFacts::Of(logger_->ProductType()).instrumentId == InstrumentId::kAlways;
    AddRow(doctext::kInstrumentLabel, id++, Qs(shown ? logger_->GetIdentityText() : std::string()));
  }
  AddRow(doctext::kDescriptionLabel, id++, Field(info.description, sizeof info.description));
  AddRow(doctext::kProductCodeLabel, id++, Field(info.modelCode, sizeof info.modelCode));
  AddRow(doctext::kBatteryLabel, id++, Qs(logger_->GetBatteryText(true)));
}

void CDevicePropDlg::AddTripRows(int firstId) {
  AddRow(doctext::kReadingsTakenLabel, firstId, Qs(FormatSettingsNumber(logger_->ReadingCount(), 0, false)));
  AddRow(doctext::kSensorsActiveLabel, firstId + 1, QString::number(logger_->CountEnabledSensors()));
}

void CLoggerPropDlg::Fill() {
  AddIdentityRows(5032, false);
  AddTripRows(5036);
  AddDescription(5039, DescriptionWithReason(*logger_));

  // The label is made even when there is no warning, but then it stays hidden and flash_ stays
  // null, which IsFlashing reports as false.
  std::string overheat;
  logger_->GetOverheatText(overheat, true);
  warning_ = new QLabel(Qs(overheat), this);
  SetControlId(warning_, kWarningId);
  warning_->setWordWrap(true);
  warning_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
  static_cast<QVBoxLayout*>(layout())->addWidget(warning_);
  warning_->hide();
  if (!overheat.empty()) {
    warning_->show();
    flash_ = new QTimer(this);
    flash_->setInterval(kFlashMs);
    // The text stays in the layout while it blinks, so nothing around it moves.
    connect(flash_, &QTimer::timeout, this, [this] {
      // The property records whether the text is visible now; each tick reverses it and sets the
      // matching colour.
      const bool shown = warning_->property("flashOn").toBool();
      warning_->setProperty("flashOn", !shown);
      warning_->setStyleSheet(!shown ? QStringLiteral("color: #b00000; font-weight: bold;")
                                     : QStringLiteral("color: transparent; font-weight: bold;"));
    });
    // Must agree with the red style set above. An unset property reads as false, so the first tick
    // would paint red again and the first visible phase would last twice as long.
    warning_->setProperty("flashOn", true);
    flash_->start();
  }
}

// ---- product type 4 ---------------------------------------------------------------------

CFennickPropDlg::CFennickPropDlg(CLogger* logger, QWidget* parent) : CDevicePropDlg(kTemplateId, logger, parent) {}

void CFennickPropDlg::Fill() {
  AddIdentityRows(5072, true);
  AddTripRows(5077);
  AddDescription(5079, DescriptionWithReason(*logger_));
}

// ---- readers ----------------------------------------------------------------------------

CReaderPropDlg::CReaderPropDlg(CLogger* logger, QWidget* parent) : CDevicePropDlg(kTemplateId, logger, parent) {}

CReaderPropDlg::CReaderPropDlg(uint32_t templateId, CLogger* logger, QWidget* parent)
    : CDevicePropDlg(templateId, logger, parent) {}

void CReaderPropDlg::Fill() {
  AddIdentityRows(5052, false);
  AddRow(doctext::kDataBlocksLabel, 5056, QString::number(logger_->Info().limit));
  AddDescription(5057, QString());
}

CTeskPropDlg::CTeskPropDlg(CLogger* logger, QWidget* parent) : CReaderPropDlg(kTemplateId, logger, parent) {}

void CTeskPropDlg::Fill() {
  // The reader's rows come first. The frequency row added below still appears above the
  // description box, because it joins the form, which lies higher in the layout.
  CReaderPropDlg::Fill();
  uint16_t frequency = 0;
  // The frequency is the 16-bit number at bytes 22 and 23, hence the minimum size of 24. Without
  // it the value stays 0 and the row is shown empty. Copying the bytes avoids any demand on their
  // alignment.
  if (logger_->Extended() != nullptr && logger_->Extended()->size >= 24)
    std::memcpy(&frequency, reinterpret_cast<const uint8_t*>(logger_->Extended()) + 22, 2);
  QString text;
  if (frequency != 0) {
    char buffer[64];
    const std::string pattern = LoadDisplayString(doctext::kFrequencyFormat);
    // The loaded text serves as the format, so a translation must keep exactly one conversion that
    // suits a 16-bit unsigned number.
    std::snprintf(buffer, sizeof buffer, pattern.empty() ? "%hu MHz" : pattern.c_str(), frequency);
    text = QString::fromUtf8(buffer);
  }
  AddRow(doctext::kFrequencyLabel, 5062, text);
}

CDevicePropDlg* MakeDevicePropDlg(CLogger* logger, QWidget* parent) {
  if (logger == nullptr) return nullptr;
  // The device class decides before the product type: a device of class 5 with product type 4 gets
  // the reader dialog.
  switch (logger->DeviceClass()) {
    case 15: return new CTeskPropDlg(logger, parent);
    case 5: case 9: case 11: return new CReaderPropDlg(logger, parent);
    default:
      if (logger->ProductType() == 4) return new CFennickPropDlg(logger, parent);
      return new CLoggerPropDlg(logger, parent);
  }
}
