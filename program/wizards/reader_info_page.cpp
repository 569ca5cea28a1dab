/*
 * Shows the description, asset number and message lines of the configured readers merged into one
 * form, and writes them back to each reader. Loading gathers the texts of all the readers and the
 * largest limit for each text, so an edit is filled only when the readers agree. Storing goes
 * reader by reader, fits each non-empty text to that reader's own limit and then commits its
 * records. OnInitDialog does the first load, and UpdateData serves both directions.
 */
#include "program/wizards/reader_info_page.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "program/binding/resource_module.h"
#include "program/controls/mask_edit.h"
#include "program/document/logger.h"
#include "program/wizards/device_password_dialogs.h"
#include "program/wizards/reader_config_records.h"
#include "program/wizards/reader_layout.h"
#include "program/wizards/reader_multi_rule.h"
#include "program/wizards/reader_text_ids.h"

using namespace readerlayout;

namespace {

constexpr size_t kDescriptionField = sizeof(LOGGER_INFO::description);

// Unlike the asset number and the lines, whose limits lie in the extended record, the description
// has both its limits in the information record. A result of 0 makes storing skip the description
// for this device.
uint16_t DescriptionLimit(const CLogger& device) {
  return ApplyingLimit(device, device.Info().maxDescriptionLength, device.Info().maxTextLength2);
}

// The edit takes the largest limit of the readers, never more than the field holds.
void LimitEdit(CMaskEdit* edit, size_t largest, size_t field) {
  // With a field of 128, a largest limit of 200 gives 127 and one of 40 stays 40. The field size
  // must be at least 1, since the subtraction is unsigned.
  edit->setMaxLength(static_cast<int>(std::min(largest, field - 1)));
}

}  // namespace

CWizPage_ProgReaderInfo::CWizPage_ProgReaderInfo(CTaskCommWizData* list, QWidget* parent)
    : CWizardPage(kTemplate, parent), list_(list) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto edit = [this](int id) {
    auto* e = new CMaskEdit(this);
    SetControlId(e, id);
    return e;
  };
  description_ = edit(kIdDescription);
  asset_ = edit(kIdAsset);
  auto label = [this](int text, QWidget* buddy) {
    auto* l = new QLabel(DisplayText(static_cast<uint32_t>(text)), this);
    l->setBuddy(buddy);
    return l;
  };
  form->addRow(label(readertext::kDescription, description_), description_);
  form->addRow(label(readertext::kAssetNumber, asset_), asset_);
  layout->addLayout(form);
  auto* messages = new QGroupBox(DisplayText(readertext::kPrintableMessages), this);
  auto* lines = new QFormLayout(messages);
  for (int n = 0; n < kLines; ++n) {
    // The ids and the label texts both count up from their first line, so they must stay
    // consecutive. The ids end at 5566, just before the password button's 5567, which leaves no
    // room for a fifth line.
    lines_[n] = edit(kIdLine1 + n);
    lines->addRow(label(readertext::kLine1 + n, lines_[n]), lines_[n]);
  }
  layout->addWidget(messages);
  auto* password = new QPushButton(DisplayText(readertext::kChangePassword), this);
  SetControlId(password, kIdChangePassword);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(password);
  layout->addLayout(row);
  layout->addStretch(1);
  connect(password, &QPushButton::clicked, this, [this] {
    CWizPage_ProgReaderPassword dialog(list_, this);
    dialog.DoModal();
  });
}

bool CWizPage_ProgReaderInfo::OnInitDialog() {
  CWizardPage::OnInitDialog();
  UpdateData(false);
  return true;
}

bool CWizPage_ProgReaderInfo::UpdateData(bool save) {
  const std::vector<CLogger*> devices = ConfiguredDevices(list_);
  // Without a list there is nothing to load or store, so the whole page is disabled and both
  // directions report success.
  if (list_ == nullptr) {
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(false);
    return true;
  }
  if (!save) {
    CMultiText description, asset, lines[kLines];
    // The limits start at 0, so with no readers the edits accept no text. Taking the largest lets
    // the roomiest reader be filled: with limits of 20 and 40 the edit takes 40, and the first
    // reader still gets its text with a limit of 20 when storing.
    size_t descriptionMost = 0, assetMost = 0, lineMost[kLines] = {};
    for (CLogger* device : devices) {
      const CConfigRecords records(device);
      description.Add(LibraryText(device->Info().description, kDescriptionField));
      descriptionMost = std::max<size_t>(descriptionMost, DescriptionLimit(*device));
      asset.Add(records.Text(kAsset, kAssetField));
      assetMost = std::max<size_t>(assetMost, FieldLimit(records, AssetField()));
      for (int n = 0; n < kLines; ++n) {
        lines[n].Add(records.Text(LineField(n).text, kLineField));
        lineMost[n] = std::max<size_t>(lineMost[n], FieldLimit(records, LineField(n)));
      }
    }
    // The limit is set before the text, because an edit cuts a new text to the limit in force, and
    // a smaller one from an earlier load would shorten it.
    LimitEdit(description_, descriptionMost, kDescriptionField);
    ShowMultiText(description_, description);
    LimitEdit(asset_, assetMost, kAssetField);
    ShowMultiText(asset_, asset);
    for (int n = 0; n < kLines; ++n) {
      LimitEdit(lines_[n], lineMost[n], kLineField);
      ShowMultiText(lines_[n], lines[n]);
    }
    return true;
  }
  // Each reader takes what it keeps of a text: its own limit, within its own field. A
  // reader that states no room for a text keeps the one it has.
  const std::string description = description_->text().toStdString();
  const std::string asset = asset_->text().toStdString();
  for (CLogger* device : devices) {
    CConfigRecords records(device);
    // An empty edit also stands for readers whose texts differ, so it writes nothing and each
    // reader keeps its own text. The asset number and the lines follow the same rule.
    if (!description.empty() && DescriptionLimit(*device) != 0)
      PutFieldText(records.Info().description, kDescriptionField, description, DescriptionLimit(*device));
    if (const uint16_t limit = FieldLimit(records, AssetField()); !asset.empty() && limit != 0)
      records.SetText(kAsset, kAssetField, asset, limit);
    for (int n = 0; n < kLines; ++n) {
      const std::string line = lines_[n]->text().toStdString();
      const uint16_t limit = FieldLimit(records, LineField(n));
      if (!line.empty() && limit != 0) records.SetText(LineField(n).text, kLineField, line, limit);
    }
    // One commit per reader, after all its texts are set.
    records.Commit();
  }
  return true;
}
