#include "program/reports/report_range_page.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstring>

#include "platform/clock.h"
#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/reports/report_data.h"
#include "program/reports/report_text_ids.h"
#include "program/reports/report_view.h"
#include "program/binding/app_settings.h"
#include "program/controls/date_time_ctrl.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/controls/property_sheet_ex.h"
#include "program/binding/locale_formats.h"
#include "program/binding/resource_module.h"

namespace {

CSysTime Shifted(CSysTime t, int32_t minutes) {
  t.AddMinutes(minutes);
  return t;
}

// The explanation's room, in characters and lines.
constexpr int kValidTextColumns = 56;
constexpr int kValidTextLines = 3;

bool SameRecord(const CSysTime& a, const CSysTime& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

CReportRangePropPage::CReportRangePropPage(CReportData& data, CReportView* view)
    : fw::CPropertyPage(kTemplateId, DisplayText(reporttext::kRangeCaption)),
      data_(data),
      view_(view),
      firstCtrl_(new SECDateTimeCtrl(this)),
      lastCtrl_(new SECDateTimeCtrl(this)),
      valid_(new QLabel(this)),
      all_(new QCheckBox(DisplayText(reporttext::kRangeUpdateAll), this)) {
  firstCtrl_->setObjectName(QString::number(kFirstId));
  lastCtrl_->setObjectName(QString::number(kLastId));
  valid_->setObjectName(QString::number(kValidTextId));
  all_->setObjectName(QString::number(kUpdateAllId));
  valid_->setWordWrap(true);
  // A wrapped label in a tab asks for too little height: it gets room for the range's
  // two dates and times on three lines, so that nothing of it is cut off.
  const QFontMetrics metrics(valid_->font());
  valid_->setMinimumWidth(metrics.averageCharWidth() * kValidTextColumns);
  valid_->setMinimumHeight(metrics.lineSpacing() * kValidTextLines);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  form->addRow(DisplayText(reporttext::kRangeFirst), firstCtrl_);
  form->addRow(DisplayText(reporttext::kRangeLast), lastCtrl_);
  layout->addLayout(form);
  layout->addWidget(valid_);
  layout->addWidget(all_);
  layout->addStretch(1);
  format_ = DisplayText(reporttext::kRangeValid);
  CBrenicDoc* doc = view_ != nullptr ? view_->Doc() : nullptr;
  CLogger* logger = doc != nullptr && doc->LoggerCount() == 1 ? doc->Logger(0) : nullptr;
  if (logger != nullptr) {
    if ((logger->StatusFlags() & CLogger::kStatusTimesLocal) == 0)
      offset_ = doc->GetTimeZoneBias() - logger->GetTimeZoneMinutes();
    CSysTime first(logger->Readings().firstReadingTime);
    first.wDayOfWeek = 0;
    CSysTime last = logger->LastReadingTime();
    last.wDayOfWeek = 0;
    validStart_ = Shifted(first, -offset_);
    validEnd_ = Shifted(last, -offset_);
  }
  connect(firstCtrl_, &SECDateTimeCtrl::changed, this, [this] { SetModified(true); });
  connect(lastCtrl_, &SECDateTimeCtrl::changed, this, [this] { SetModified(true); });
  connect(all_, &QCheckBox::clicked, this, [this] { SetModified(true); });
}

bool CReportRangePropPage::OnInitDialog() {
  const CAppSettings* settings = GetAppSettings();
  const std::string date = settings != nullptr ? settings->GetDateFormatPattern() : "yyyy-MM-dd";
  const std::string time = settings != nullptr ? settings->GetTimeFormatPattern(true) : "HH:mm:ss";
  const QString picture = QString::fromStdString(date + "  " + time);
  firstCtrl_->SetFormat(picture);
  lastCtrl_->SetFormat(picture);
  updateAll_ = false;
  CBrenicDoc* doc = view_ != nullptr ? view_->Doc() : nullptr;
  if (doc == nullptr || doc->LoggerCount() != 1) {
    first_ = last_ = CSysTime(plat::LocalNow());
  } else if ((data_.flags & CReportData::kRangeSelected) != 0) {
    first_ = Shifted(data_.rangeStart, -offset_);
    last_ = Shifted(data_.rangeEnd, -offset_);
  } else {
    first_ = validStart_;
    last_ = validEnd_;
  }
  return UpdateData(false);
}

bool CReportRangePropPage::DoDataExchange(bool save) {
  if (!save) {
    all_->setChecked(updateAll_);
    firstCtrl_->SetDateTime(first_);
    lastCtrl_->SetDateTime(last_);
    const QString start = QString::fromStdString(FormatDateTime(validStart_, true));
    const QString end = QString::fromStdString(FormatDateTime(validEnd_, true));
    QString text = format_;
    const int at = text.indexOf(QStringLiteral("%s"));
    if (at >= 0) text.replace(at, 2, start);
    const int second = text.indexOf(QStringLiteral("%s"));
    if (second >= 0) text.replace(second, 2, end);
    valid_->setText(text);
    return true;
  }
  updateAll_ = all_->isChecked();
  const CSysTime first = firstCtrl_->GetDateTime();
  const CSysTime last = lastCtrl_->GetDateTime();
  if (first.IsBefore(validStart_)) {
    firstCtrl_->setFocus();
    return false;
  }
  if (last.IsLater(validEnd_)) {
    lastCtrl_->setFocus();
    return false;
  }
  if (first.IsLater(last)) {
    firstCtrl_->setFocus();
    return false;
  }
  first_ = first;
  last_ = last;
  return true;
}

bool CReportRangePropPage::OnApply() {
  if (!fw::CPropertyPage::OnApply()) return false;
  CSysTime first = first_;
  CSysTime last = last_;
  first.wDayOfWeek = last.wDayOfWeek = 0;
  const bool whole = SameRecord(first, validStart_) && SameRecord(last, validEnd_);
  if (whole) {
    data_.flags = static_cast<uint16_t>(data_.flags & ~CReportData::kRangeSelected);
  } else {
    data_.flags |= CReportData::kRangeSelected;
  }
  data_.rangeStart = Shifted(first, offset_);
  data_.rangeEnd = Shifted(last, offset_);
  if (view_ != nullptr) {
    view_->Rebuild();
    if (updateAll_) {
      if (CBrenicDoc* doc = view_->Doc()) doc->Notify(view_, hint::kReportRange, &data_);
    }
  }
  return true;
}

std::unique_ptr<CMyPropertySheet> MakeReportRangeSheet(CReportData& data, CReportView* view) {
  auto sheet = std::make_unique<CMyPropertySheet>(9401, view);
  sheet->AddPage(new CReportRangePropPage(data, view));
  return sheet;
}

int RunReportRangeSheet(CReportData& data, CReportView* view) { return MakeReportRangeSheet(data, view)->DoModal(); }
