/*
 * Edits the description of the checked loggers and, on the type 2 page, their
 * additional-information items, working on the library records each logger holds. Loading merges
 * the loggers' texts and shows one only where the loggers that have it agree. The common page does
 * the shared loading and saving and calls LeaveExtra() on saving, which the type 2 page uses to
 * store its items. There items_ stands behind two views, separate edits and one grouped text, and
 * TakeEdits() brings it up to date before a change of view or a save.
 */
#include "program/wizards/prog_logger_info_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "devicelib/include/vmapi_records.h"
#include "program/binding/resource_module.h"
#include "program/controls/combo_box.h"
#include "program/controls/mask_edit.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"
#include "program/wizards/prog_logger_password_dialog.h"
#include "program/wizards/program_wizard.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

// Both are bits of the same status flags: the first tells that a logger offers the option, the
// second that it is switched on. Saving changes the second only where the first is set.
constexpr uint16_t kOffersUpgrade = GENERAL_FLAG_SUPPORTS_OPTION;
constexpr uint16_t kUpgraded = GENERAL_FLAG_OPTION;
// A text field of the library's records holds its text and the NUL that ends it.
constexpr int kFieldText = kLoggerTextField - 1;
// Item i begins at kLabelsAt + kLabelSize * i in the extended record, with its 16-bit plain limit
// at 0, its upgraded limit at 2, and its text at EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET.
constexpr size_t kLabelsAt = EXTENDED_INFO_TYPE2_LABELS_OFFSET;
constexpr size_t kLabelSize = EXTENDED_INFO_TYPE2_LABEL_SIZE;

// Texts that differ only in case count as the same, and the first logger's spelling is then the
// one shown.
bool SameText(const QString& a, const QString& b) {
  return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

QString Description(const CLogger& logger) {
  return QString::fromStdString(LibraryText(logger.Info().description, sizeof logger.Info().description));
}

// Writes `text` into a library text field of `size` bytes, NUL-terminated, cut at `limit`.
void PutText(char* field, size_t size, const QString& text, int limit) {
  // The limit counts characters and the field size counts bytes, so the text is cut twice. For a
  // field of 33 bytes and a limit of 40, the first cut comes at 32 characters; if these convert to
  // more than 32 bytes, the next line cuts again. A negative limit counts as 0.
  std::string bytes = ToLibraryText(text.left(std::clamp(limit, 0, static_cast<int>(size) - 1)).toStdString());
  if (bytes.size() > size - 1) bytes.resize(size - 1);
  // Clearing the whole field supplies the ending NUL and removes the rest of a longer earlier
  // text.
  std::memset(field, 0, size);
  std::memcpy(field, bytes.data(), bytes.size());
}

// The additional-information items of a type 2 logger's extended record.
int ItemCount(const CLogger& logger) {
  const EXTENDED_INFO* x = logger.Extended();
  // A record shorter than this has no item table, and a count of 0 keeps the callers from reading
  // past its end. The cap below keeps an item's index inside items_, which has kItems entries.
  if (x == nullptr || x->size < EXTENDED_INFO_TYPE2_SIZE) return 0;
  return std::min<int>(logger.ExtendedU16(EXTENDED_INFO_TYPE2_LABEL_COUNT_OFFSET), CWizPage_ProgLoggerInfoZq::kItems);
}
int ItemLimit(const CLogger& logger, int i, bool upgraded) {
  const int limit = logger.ExtendedU16(kLabelsAt + kLabelSize * static_cast<size_t>(i) + (upgraded ? 2 : 0));
  return std::min(limit, kFieldText);
}
QString ItemText(const CLogger& logger, int i) {
  return QString::fromStdString(LibraryText(
      logger.ExtendedText(kLabelsAt + kLabelSize * static_cast<size_t>(i) + EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET,
                          EXTENDED_INFO_TYPE2_LABEL_TEXT_LENGTH)
          .c_str(),
      EXTENDED_INFO_TYPE2_LABEL_TEXT_LENGTH));
}

}  // namespace

// Puts CR LF between the items that have text. "A", empty, "B", empty gives "A", a line break and
// "B": last is 2, and the empty items add neither text nor a break. Control characters ending an
// item are dropped, so its own line break does not double the separator.
QString JoinInfoItems(const std::vector<InfoItem>& items) {
  QString out;
  int last = -1;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    if (!items[static_cast<size_t>(i)].text.isEmpty()) last = i;
  }
  for (int i = 0; i <= last; ++i) {
    QString text = items[static_cast<size_t>(i)].text;
    if (text.isEmpty()) continue;
    while (!text.isEmpty() && text.back().unicode() < 32) text.chop(1);
    out += text;
    if (i != last) out += QStringLiteral("\r\n");
  }
  return out;
}

// Fills the items in order, each up to its limit or the next control character. A line that is too
// long runs on into the next item: "ABCDEF" with limits 4 and 4 gives "ABCD" and "EF". Blank lines
// are skipped, items left over become empty, and text beyond the last item is dropped.
void SplitInfoItems(const QString& text, std::vector<InfoItem>& items) {
  qsizetype at = 0;
  for (InfoItem& item : items) {
    while (at < text.size() && text[at].unicode() < 32) ++at;
    qsizetype end = at;
    while (end < text.size() && text[end].unicode() >= 32 && end - at < item.limit) ++end;
    item.text = text.mid(at, end - at);
    at = end;
  }
}

int DescriptionLimit(const CLogger& logger, bool upgraded) {
  // A logger has a limit of its own for the upgraded format; either one is held to what the field
  // can take beside its NUL.
  const int limit = upgraded ? logger.Info().maxTextLength2 : logger.Info().maxDescriptionLength;
  return std::min(limit, kFieldText);
}

// ---- the common page ------------------------------------------------------------------------

CWizPage_ProgLoggerInfo::CWizPage_ProgLoggerInfo(uint32_t templateId, int idDescription, int idUpgrade, int idPassword,
                                                 CTaskCommWizData* list, QWidget* parent)
    : CWizardPage(templateId, parent), list_(list), idDescription_(idDescription) {
  auto* layout = new QVBoxLayout(this);
  auto* row = new QFormLayout;
  auto* description = new CMaskEdit(this);
  SetControlId(description, idDescription);
  row->addRow(DisplayText(wiztext::kProgDescription), description);
  layout->addLayout(row);
  // Stays empty on the common page; a derived page lays out its own fields in it.
  form_ = new QWidget(this);
  layout->addWidget(form_, 1);
  auto* bottom = new QHBoxLayout;
  upgrade_ = new QCheckBox(DisplayText(wiztext::kProgUpgradeFormat), this);
  // The third state stands for loggers that differ in the option; left so, saving does not touch
  // their flags.
  upgrade_->setTristate(true);
  SetControlId(upgrade_, idUpgrade);
  auto* password = new QPushButton(DisplayText(wiztext::kProgChangePassword), this);
  SetControlId(password, idPassword);
  connect(password, &QPushButton::clicked, this, [this] { RunLoggerPasswordDialog(list_, this); });
  bottom->addWidget(upgrade_);
  bottom->addStretch(1);
  bottom->addWidget(password);
  layout->addLayout(bottom);
  // clicked comes from the user only, so setting the state while loading does not run this.
  // setMaxLength cuts a text that is longer than the new limit.
  connect(upgrade_, &QCheckBox::clicked, this, [this] {
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(idDescription_))) edit->setMaxLength(std::max(1, Limit(upgrade_->checkState())));
  });
}

// Collected anew on each call, so the result follows the check marks as they stand. Devices that
// are not of a logger class are left out.
std::vector<CLogger*> CWizPage_ProgLoggerInfo::Checked() const {
  std::vector<CLogger*> out;
  if (list_ == nullptr) return out;
  for (const CTaskCommWizDataItem& item : list_->Items()) {
    if (item.CheckState() == 1 && item.Device() != nullptr && item.Device()->IsLoggerClass()) out.push_back(item.Device());
  }
  return out;
}

// The largest limit among the checked loggers, each judged by its own present flag and not by the
// check box. The type 2 page overrides this to follow the box.
int CWizPage_ProgLoggerInfo::Limit(Qt::CheckState /*state*/) const {
  int limit = 0;
  for (const CLogger* logger : Checked()) limit = std::max(limit, DescriptionLimit(*logger, (logger->StatusFlags() & kUpgraded) != 0));
  return limit;
}

bool CWizPage_ProgLoggerInfo::UpdateData(bool save) {
  auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(idDescription_));
  const std::vector<CLogger*> loggers = Checked();
  if (edit == nullptr) return true;
  if (!save) {
    QString shown;
    bool first = true;
    for (const CLogger* logger : loggers) {
      const QString text = Description(*logger);
      // Once two texts differ the edit stays empty: for "A", "B", "A" the second logger clears it,
      // and the third does not match the empty text.
      if (first) shown = text;
      else if (!SameText(shown, text)) shown.clear();
      first = false;
    }
    int with = 0, offers = 0;
    for (const CLogger* logger : loggers) {
      with += (logger->StatusFlags() & kUpgraded) != 0 ? 1 : 0;
      offers += (logger->StatusFlags() & kOffersUpgrade) != 0 ? 1 : 0;
    }
    // Zero is tested first so that an empty selection comes out unchecked; with and the number of
    // loggers are then both 0, which would otherwise read as checked. One logger of three gives
    // the partial state.
    const Qt::CheckState state = with == 0 ? Qt::Unchecked
                                 : with == static_cast<int>(loggers.size()) ? Qt::Checked
                                                                             : Qt::PartiallyChecked;
    upgrade_->setCheckState(state);
    upgrade_->setEnabled(offers > 0);
    edit->setMaxLength(std::max(1, Limit(state)));
    edit->setText(shown.left(edit->maxLength()));
    edit->setModified(false);
    return true;
  }
  // Comes before the early return below, so that a derived page's fields are stored even when the
  // description was left alone.
  LeaveExtra();
  // Differing descriptions are shown as an empty edit. If the user has not touched it, it must not
  // wipe the loggers' own texts; an edit the user has emptied is modified and does clear them.
  if (edit->text().isEmpty() && !edit->isModified()) return true;
  const Qt::CheckState state = upgrade_->checkState();
  for (CLogger* logger : loggers) {
    LOGGER_INFO& info = logger->EditInfo();
    if ((info.flags & kOffersUpgrade) != 0 && state != Qt::PartiallyChecked)
      info.flags = static_cast<uint16_t>(state == Qt::Checked ? info.flags | kUpgraded : info.flags & ~kUpgraded);
    PutText(info.description, sizeof info.description, edit->text(), edit->maxLength());
  }
  return true;
}

// ---- types 1 and 10 -------------------------------------------------------------------

CWizPage_ProgLoggerInfoPk::CWizPage_ProgLoggerInfoPk(CTaskCommWizData* list, QWidget* parent)
    : CWizPage_ProgLoggerInfo(kTemplate, kIdDescription, kIdUpgrade, kIdPassword, list, parent) {
  // The derived constructor makes this call because a virtual call from the base constructor would
  // reach only the base's own version.
  UpdateData(false);
}

// ---- type 2 -----------------------------------------------------------------------------

CWizPage_ProgLoggerInfoZq::CWizPage_ProgLoggerInfoZq(CTaskCommWizData* list, PROGRAM_SETTINGS* settings,
                                                     QWidget* parent)
    : CWizPage_ProgLoggerInfo(kTemplate, kIdDescription, kIdUpgrade, kIdPassword, list, parent), settings_(settings) {
  auto* grid = new QGridLayout(form_);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* format = new CMyComboBox(form_);
  SetControlId(format, kIdFormat);
  format->AddString(DisplayText(5461), 0);
  format->AddString(DisplayText(5462), 1);
  grid->addWidget(new QLabel(DisplayText(wiztext::kProgInfoFormat), form_), 0, 0);
  grid->addWidget(format, 0, 1, 1, 2);
  for (int column = 0; column < 2; ++column) {
    auto* group = new QLabel(DisplayText(static_cast<uint32_t>(column == 0 ? wiztext::kProgSentBy : wiztext::kProgConsignedTo)), form_);
    grid->addWidget(group, 1, column + 1);
    // fieldWidgets_ gathers what belongs to the separate view, so that ShowFormat can show or hide
    // it as a whole.
    fieldWidgets_.push_back(group);
  }
  for (int line = 0; line < 5; ++line) {
    auto* label = new QLabel(DisplayText(static_cast<uint32_t>(wiztext::kProgItemLabel + line)), form_);
    grid->addWidget(label, line + 2, 0);
    fieldWidgets_.push_back(label);
    for (int column = 0; column < 2; ++column) {
      auto* edit = new CMaskEdit(form_);
      SetControlId(edit, kIdFirstItem + column * 5 + line);
      grid->addWidget(edit, line + 2, column + 1);
      fieldWidgets_.push_back(edit);
    }
  }
  auto* groupedLabel = new QLabel(DisplayText(wiztext::kProgAdditionalInfo), form_);
  SetControlId(groupedLabel, kIdGroupedLabel);
  auto* grouped = new QPlainTextEdit(form_);
  SetControlId(grouped, kIdGrouped);
  grid->addWidget(groupedLabel, 7, 0);
  grid->addWidget(grouped, 8, 0, 1, 3);
  connect(format, &QComboBox::currentIndexChanged, this, [this, format](int index) {
    ShowFormat(static_cast<int>(format->GetItemDataAt(index)));
  });
  UpdateData(false);
}

int CWizPage_ProgLoggerInfoZq::Limit(Qt::CheckState state) const {
  int plain = 0, upgraded = 0;
  for (const CLogger* logger : Checked()) {
    plain = std::max(plain, DescriptionLimit(*logger, false));
    upgraded = std::max(upgraded, DescriptionLimit(*logger, true));
  }
  if (state == Qt::Unchecked) return plain;
  if (state == Qt::Checked) return upgraded;
  // While the state is undecided, the larger of the two limits applies.
  return std::max(plain, upgraded);
}

void CWizPage_ProgLoggerInfoZq::LoadItems() {
  items_.assign(kItems, InfoItem{});
  count_ = 0;
  const bool upgraded = upgrade_->checkState() == Qt::Checked;
  bool first = true;
  for (const CLogger* logger : Checked()) {
    const int n = ItemCount(*logger);
    for (int i = 0; i < n; ++i) {
      InfoItem& item = items_[static_cast<size_t>(i)];
      const QString text = ItemText(*logger, i);
      // count_ still holds the largest count of the earlier loggers, so i >= count_ means that
      // none of them had this item. If the first logger has 3 items and the second 5, items 3 and
      // 4 come from the second as they are.
      if (first || i >= count_) item.text = text;
      else if (!SameText(item.text, text)) item.text.clear();
      item.limit = std::max(item.limit, ItemLimit(*logger, i, upgraded));
    }
    count_ = std::max(count_, n);
    first = false;
  }
  int total = 0;
  for (int i = 0; i < kItems; ++i) {
    InfoItem& item = items_[static_cast<size_t>(i)];
    if (i >= count_) item = InfoItem{};
    item.text = item.text.left(item.limit);
    total += item.limit;
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kIdFirstItem + i))) {
      edit->setMaxLength(std::max(1, item.limit));
      edit->setText(item.text);
      edit->setEnabled(i < count_);
    }
  }
  if (auto* grouped = qobject_cast<QPlainTextEdit*>(GetDlgItem(kIdGrouped))) grouped->setProperty("limit", total);
}

void CWizPage_ProgLoggerInfoZq::TakeEdits() {
  // format_ names the view the user has been editing, so only that view is read.
  if (format_ == 0) {
    for (int i = 0; i < count_; ++i) items_[static_cast<size_t>(i)].text = GetItemText(kIdFirstItem + i).left(items_[static_cast<size_t>(i)].limit);
  } else if (auto* grouped = qobject_cast<QPlainTextEdit*>(GetDlgItem(kIdGrouped))) {
    QString text = grouped->toPlainText();
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // The copy carries the limits into the split and ends at count_, so no text goes to items that
    // none of the loggers has.
    std::vector<InfoItem> some(items_.begin(), items_.begin() + count_);
    SplitInfoItems(text, some);
    for (int i = 0; i < count_; ++i) items_[static_cast<size_t>(i)].text = some[static_cast<size_t>(i)].text;
  }
}

void CWizPage_ProgLoggerInfoZq::ShowFormat(int format) {
  if (format != 0 && format != 1) format = 0;
  // Must come before format_ changes; otherwise the view about to appear would be read and the
  // edits in the one being left would be lost.
  TakeEdits();
  format_ = format;
  for (QWidget* w : fieldWidgets_) {
    w->setVisible(format == 0);
  }
  // An edit is usable only in the separate view and only if at least one checked logger has that
  // item.
  for (int i = 0; i < kItems; ++i) {
    if (QWidget* edit = GetDlgItem(kIdFirstItem + i)) edit->setEnabled(format == 0 && i < count_);
  }
  if (QWidget* label = GetDlgItem(kIdGroupedLabel)) label->setVisible(format == 1);
  if (auto* grouped = qobject_cast<QPlainTextEdit*>(GetDlgItem(kIdGrouped))) {
    grouped->setVisible(format == 1);
    grouped->setEnabled(format == 1 && count_ > 0);
    if (format == 1) {
      QString joined = JoinInfoItems(items_);
      joined.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      grouped->setPlainText(joined);
    }
  }
  // The edits are filled again because splitting the grouped text may have moved text from one
  // item to another.
  for (int i = 0; i < kItems && format == 0; ++i) SetItemText(kIdFirstItem + i, items_[static_cast<size_t>(i)].text);
}

bool CWizPage_ProgLoggerInfoZq::UpdateData(bool save) {
  if (!save) {
    // Goes first because LoadItems reads the state of the check box, which this call sets.
    CWizPage_ProgLoggerInfo::UpdateData(false);
    LoadItems();
    auto* format = qobject_cast<CMyComboBox*>(GetDlgItem(kIdFormat));
    // ShowFormat begins by taking the edits back. With format_ at 0 it reads the separate edits
    // that LoadItems has just filled, not the grouped text, which may be empty or out of date.
    format_ = 0;
    const int stored = settings_ != nullptr ? settings_->descriptionFormat : 0;
    if (format != nullptr) {
      format->setEnabled(format->count() > 1);
      // Keeps the index change from running ShowFormat through its signal. The direct call below
      // runs it once, also when the index stays the same and no signal would come.
      const QSignalBlocker quiet(format);
      format->setCurrentIndex(std::max(0, format->FindItemData(stored)));
    }
    ShowFormat(stored);
    return true;
  }
  return CWizPage_ProgLoggerInfo::UpdateData(true);
}

void CWizPage_ProgLoggerInfoZq::LeaveExtra() {
  if (settings_ != nullptr) {
    const auto format = static_cast<uint8_t>(GetComboSelData(kIdFormat) == 1 ? 1 : 0);
    // Compared before the new value is stored, so that the settings are marked changed only when
    // the format really differs.
    if (settings_->descriptionFormat != format) settings_->flags |= PROGRAM_SETTINGS::kChanged;
    settings_->descriptionFormat = format;
  }
  TakeEdits();
  // The items go into each logger's own fields, within its own count and limits.
  for (CLogger* logger : Checked()) {
    EXTENDED_INFO* x = logger->EditExtended();
    // A logger without an extended record has a count of 0, so x is not used for it.
    const int n = ItemCount(*logger);
    const bool upgraded = (logger->StatusFlags() & kUpgraded) != 0;
    for (int i = 0; i < n && i < count_; ++i) {
      auto* entry = reinterpret_cast<char*>(x) + kLabelsAt + kLabelSize * static_cast<size_t>(i);
      PutText(entry + EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET, EXTENDED_INFO_TYPE2_LABEL_TEXT_LENGTH,
              items_[static_cast<size_t>(i)].text, ItemLimit(*logger, i, upgraded));
    }
  }
}
