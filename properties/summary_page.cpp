/*
 * Lays out a file summary as a form of labelled, read-only values. The constructor first collects
 * the fields for the product type in a vector and then makes two labels for each, so the vector's
 * order is the order on screen. The field id becomes the object name of the value label, and the
 * two lookup methods find their label again by that name instead of through stored pointers.
 */
#include "properties/summary_page.h"

#include <QFormLayout>
#include <QLabel>

#include <vector>

#include "properties/property_texts.h"

namespace {

// Labels of the string table.
constexpr uint32_t kSerialLabel = 63031;
constexpr uint32_t kProductCodeLabel = 63034;
constexpr uint32_t kHardwareLabel = 63048;
constexpr uint32_t kDescriptionLabel = 63033;
constexpr uint32_t kSupplierLabel = 63049;
constexpr uint32_t kInstrumentLabel = 63046;
constexpr uint32_t kStartedLabel = 63050;
constexpr uint32_t kFinishedLabel = 63051;
constexpr uint32_t kIntervalLabel = 63052;
constexpr uint32_t kFirstTakenLabel = 62760;
constexpr uint32_t kLastTakenLabel = 62761;
constexpr uint32_t kTotalTakenLabel = 62762;

// One row of the form before its widgets exist: the public field id, the string table id of its
// label and the finished text.
struct Field {
  int id;
  uint32_t label;
  QString text;
};

}  // namespace

CSummaryPage::CSummaryPage(const FILE_SUMMARY& s, QWidget* parent) : QWidget(parent) {
  const bool type4 = s.productType == 4;
  const bool type7 = s.productType == 7;
  // A year of 0 means that no time was recorded and gives an empty text. Seconds are shown for
  // type 7 alone.
  auto when = [type7](const plat::SYSTEMTIME& t) { return t.wYear != 0 ? LongDateTime(t, type7) : QString(); };
  // These four come first for all product types. A type 4 file changes the label of kDescription
  // but not its id, so FieldText(kDescription) works for it too.
  std::vector<Field> fields = {
      {kSerialNumber, kSerialLabel, FromLibraryText(s.serialNumber, sizeof s.serialNumber)},
      {kProductCode, kProductCodeLabel, FromLibraryText(s.productCode, sizeof s.productCode)},
      {kHardwareVersion, kHardwareLabel, FromLibraryText(s.hardwareVersion, sizeof s.hardwareVersion)},
      {kDescription, type4 ? kSupplierLabel : kDescriptionLabel, FromLibraryText(s.description, sizeof s.description)},
  };
  if (type4) fields.push_back({kInstrumentId, kInstrumentLabel, FromLibraryText(s.instrumentId, sizeof s.instrumentId)});
  // Type 7 reuses the ids kStarted and kFinished under other labels and has no kInterval, so
  // FieldText(kInterval) is empty there.
  if (type7) {
    fields.push_back({kStarted, kFirstTakenLabel, when(s.start)});
    fields.push_back({kFinished, kLastTakenLabel, when(s.finish)});
    fields.push_back({kTotalTaken, kTotalTakenLabel, QString::number(s.readingCount)});
  } else {
    fields.push_back({kStarted, kStartedLabel, when(s.start)});
    fields.push_back({kFinished, kFinishedLabel, when(s.finish)});
    // An interval of 0 leaves the value empty instead of showing a duration of nothing.
    fields.push_back({kInterval, kIntervalLabel, s.interval != 0 ? DurationText(s.interval) : QString()});
  }
  auto* form = new QFormLayout(this);
  form->setLabelAlignment(Qt::AlignLeft);
  for (const Field& field : fields) {
    auto* value = new QLabel(field.text, this);
    // FieldText and LabelText depend on these names: field 24 has its value in "24" and its label
    // in "label24".
    value->setObjectName(QString::number(field.id));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* label = new QLabel(TableText(field.label), this);
    label->setObjectName(QStringLiteral("label%1").arg(field.id));
    form->addRow(label, value);
  }
}

QString CSummaryPage::FieldText(int id) const {
  const auto* field = findChild<QLabel*>(QString::number(id));
  return field != nullptr ? field->text() : QString();
}

QString CSummaryPage::LabelText(int id) const {
  const auto* label = findChild<QLabel*>(QStringLiteral("label%1").arg(id));
  return label != nullptr ? label->text() : QString();
}
