/*
 * Presents the readers' list and graph print flags as check boxes, all driven by one table that
 * ties each box to a bit, the word holding it and the word offering it. OnInitDialog enables the
 * boxes that at least one reader offers and then loads them. UpdateData merges the flags of all
 * readers for display, or writes the definite states back to each reader that offers the bit.
 */
#include "program/wizards/reader_print_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "program/binding/resource_module.h"
#include "program/wizards/reader_config_records.h"
#include "program/wizards/reader_layout.h"
#include "program/wizards/reader_multi_rule.h"
#include "program/wizards/reader_text_ids.h"

using namespace readerlayout;

namespace {

// Each box: its text, the word it sets and the word that offers it, its bit.
struct Box {
  int text;
  size_t word;
  size_t offered;
  uint16_t bit;
};
// The row index is also the index into boxes_ and the offset from the first control id, so
// reordering rows moves the ids with them. Rows on kListFlags go to the list group and the others
// to the graph group, each in table order.
constexpr Box kBoxTable[CWizPage_ProgReaderPrint::kBoxes] = {
    {readertext::kOnlyOutOfSpec, kListFlags, kListOffered, kListOutOfSpec},
    {readertext::kListLogCycle, kListFlags, kListOffered, kListLogCycle},
    {readertext::kReferenceLine, kGraphFlags, kGraphOffered, kGraphReference},
    {readertext::kSpecLines, kGraphFlags, kGraphOffered, kGraphSpecLines},
    {readertext::kSensorLabels, kGraphFlags, kGraphOffered, kGraphLabels},
    {readertext::kYAxisEachSection, kGraphFlags, kGraphOffered, kGraphYAxis},
    {readertext::kGraphLogCycle, kGraphFlags, kGraphOffered, kGraphLogCycle},
};

}  // namespace

CWizPage_ProgReaderPrint::CWizPage_ProgReaderPrint(CTaskCommWizData* list, QWidget* parent)
    : CWizardPage(kTemplate, parent), list_(list) {
  auto* layout = new QVBoxLayout(this);
  auto* lists = new QGroupBox(DisplayText(readertext::kListOptions), this);
  auto* graphs = new QGroupBox(DisplayText(readertext::kGraphOptions), this);
  auto* listLayout = new QVBoxLayout(lists);
  auto* graphLayout = new QVBoxLayout(graphs);
  for (int i = 0; i < kBoxes; ++i) {
    boxes_[i] = new QCheckBox(DisplayText(static_cast<uint32_t>(kBoxTable[i].text)), this);
    SetControlId(boxes_[i], kIdOutOfSpec + i);
    (kBoxTable[i].word == kListFlags ? listLayout : graphLayout)->addWidget(boxes_[i]);
  }
  layout->addWidget(lists);
  layout->addWidget(graphs);
  layout->addStretch(1);
}

bool CWizPage_ProgReaderPrint::OnInitDialog() {
  CWizardPage::OnInitDialog();
  if (list_ == nullptr) {
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(false);
    return true;
  }
  // The offers of all readers are combined with OR: if one offers 0x01 and another 0x02, the
  // result is 0x03 and both list boxes are enabled. With no readers both words stay 0 and every
  // box is disabled.
  uint16_t listOffered = 0, graphOffered = 0;
  for (CLogger* device : ConfiguredDevices(list_)) {
    const CConfigRecords records(device);
    listOffered = static_cast<uint16_t>(listOffered | records.U16(kListOffered));
    graphOffered = static_cast<uint16_t>(graphOffered | records.U16(kGraphOffered));
  }
  for (int i = 0; i < kBoxes; ++i)
    boxes_[i]->setEnabled(((kBoxTable[i].offered == kListOffered ? listOffered : graphOffered) & kBoxTable[i].bit) != 0);
  UpdateData(false);
  return true;
}

bool CWizPage_ProgReaderPrint::UpdateData(bool save) {
  if (list_ == nullptr) return true;
  const std::vector<CLogger*> devices = ConfiguredDevices(list_);
  if (!save) {
    CMultiFlag flags[kBoxes];
    for (CLogger* device : devices) {
      const CConfigRecords records(device);
      for (int i = 0; i < kBoxes; ++i) {
        const Box& b = kBoxTable[i];
        // A flag counts as set only if the reader also offers it. A reader that doesn't offer a
        // bit therefore counts as unchecked, and next to one that has it set the box shows the
        // third state.
        flags[i].Add((records.U16(b.offered) & records.U16(b.word) & b.bit) != 0);
      }
    }
    for (int i = 0; i < kBoxes; ++i) ShowMultiFlag(boxes_[i], flags[i]);
    return true;
  }
  for (CLogger* device : devices) {
    CConfigRecords records(device);
    for (int i = 0; i < kBoxes; ++i) {
      const Box& b = kBoxTable[i];
      // Several boxes share a word, so it is read afresh for each box to build on the bits just
      // stored. With list flags 0x01 and both bits offered, checking the out-of-spec box gives
      // 0x03, and unchecking the log cycle box then gives 0x02.
      uint16_t word = records.U16(b.word);
      StoreOfferedBit<uint16_t>(word, records.U16(b.offered), b.bit, CheckStateOf(boxes_[i]));
      records.SetU16(b.word, word);
    }
    // Committed once per reader, after the last box has been applied to both words.
    records.Commit();
  }
  return true;
}
