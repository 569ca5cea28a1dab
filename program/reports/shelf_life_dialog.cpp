/*
 * Lets the user pick a product, its days left and the part of the trip to count, and applies them
 * on OK. A choice in the tree goes to OnSelection, which sets product_ and calls TakeValues; that
 * shows the product's data and either resets the trip from the first logger or, once a date has
 * changed, only adjusts the date limits. The other methods read product_, so it is set before they
 * run. OnOK stores and saves the choice, sets the logger's analysis range and then notifies the
 * documents.
 */
#include "program/reports/shelf_life_dialog.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/document/sensor_units.h"
#include "program/document/shelf_life_products.h"
#include "program/reports/report_text_ids.h"
#include "program/binding/app_settings.h"
#include "program/controls/date_time_ctrl.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/binding/registry_key.h"
#include "program/binding/resource_module.h"

namespace {

// Product items carry their plain index, so the table must stay below 65536 entries for this bit
// to tell the two apart: group 2 is 0x10002, product 2 is 2.
constexpr int kGroupFlag = 0x10000;  // item data of a group: its number with this bit

CLogger* FirstLogger(CBrenicDoc* doc) { return doc != nullptr && doc->LoggerCount() > 0 ? doc->Logger(0) : nullptr; }

QString UnitSymbol(uint16_t scale) {
  return DisplayText(scale == kUnitFahrenheit ? 14021 : scale == kUnitKelvin ? 14022 : 14020);
}

// Whole seconds between two times, rounded to the nearest second.
int64_t SecondsBetween(const CSysTime& later, const CSysTime& earlier) { return later.DiffSeconds64(earlier); }

}  // namespace

void SaveShelfLifeSelection(const CAppSettings& settings) {
  CRegistryKey key("Settings", CRegistryKey::kWriteAccess);
  key.WriteDword("ProductId", static_cast<uint32_t>(settings.m_nShelfLifeSelection));
  CRegistryKey days("Settings\\Shelf Life\\Max Days", CRegistryKey::kWriteAccess);
  // Each product's text is written, not just the chosen one's. In memory the index pairs text and
  // product, while the registry value goes by the product's name.
  for (int i = 0; i < kShelfLifeProductCount; ++i) {
    const std::string& text = settings.m_shelfLifeMaxDays[static_cast<size_t>(i)];
    days.WriteString(GetShelfLifeProduct(i)->name, text.c_str());
  }
}

CShelfLifeDlg::CShelfLifeDlg(QWidget* parent)
    : CDialogEx(kTemplateId, parent),
      tree_(new QTreeWidget(this)),
      days_(new QLineEdit(this)),
      start_(new SECDateTimeCtrl(this)),
      end_(new SECDateTimeCtrl(this)),
      firstText_(new QLabel(this)),
      lastText_(new QLabel(this)),
      estimated_(new QLabel(this)),
      optimal_(new QLabel(this)),
      freezing_(new QLabel(this)),
      freezingLabel_(new QLabel(DisplayText(reporttext::kShelfFreezing), this)) {
  setWindowTitle(DisplayText(reporttext::kShelfCaption));
  SetControlId(tree_, kTreeId);
  SetControlId(days_, kDaysId);
  SetControlId(start_, kStartId);
  SetControlId(end_, kEndId);
  SetControlId(firstText_, kFirstTextId);
  SetControlId(lastText_, kLastTextId);
  SetControlId(estimated_, kEstimatedId);
  SetControlId(optimal_, kOptimalId);
  SetControlId(freezing_, kFreezingId);
  tree_->setHeaderHidden(true);
  tree_->setMinimumSize(260, 260);
  auto* layout = new QGridLayout(this);
  layout->addWidget(tree_, 0, 0, 2, 1);
  auto* right = new QFormLayout();
  right->addRow(DisplayText(reporttext::kShelfDaysLeft), days_);
  right->addRow(DisplayText(reporttext::kShelfFirstReading), firstText_);
  right->addRow(DisplayText(reporttext::kShelfLastReading), lastText_);
  right->addRow(DisplayText(reporttext::kShelfStart), start_);
  right->addRow(DisplayText(reporttext::kShelfEnd), end_);
  right->addRow(DisplayText(reporttext::kShelfEstimated), estimated_);
  right->addRow(DisplayText(reporttext::kShelfOptimal), optimal_);
  right->addRow(freezingLabel_, freezing_);
  layout->addLayout(right, 0, 1);
  layout->setRowStretch(1, 1);
  layout->addLayout(MakeButtonRow({kIdOk, kIdCancel}), 2, 0, 1, 2);

  // The groups at the top, sorted by name, each holding its products in table order.
  QTreeWidgetItem* groups[3];
  for (int g = 0; g < 3; ++g) {
    groups[g] = new QTreeWidgetItem(QStringList(DisplayText(reporttext::kShelfGroup0 + static_cast<uint32_t>(g))));
    groups[g]->setData(0, Qt::UserRole, kGroupFlag | g);
  }
  for (int i = 0; i < kShelfLifeProductCount; ++i) {
    const CShelfLifeProduct* product = GetShelfLifeProduct(i);
    // The remainder keeps the index within the three groups: a group number of 4 would land in
    // group 1. The group given as parent owns the item, and addTopLevelItems later hands the
    // groups to the tree.
    auto* item = new QTreeWidgetItem(groups[product->group % 3], QStringList(QString::fromUtf8(product->name)));
    item->setData(0, Qt::UserRole, i);
  }
  QList<QTreeWidgetItem*> top(std::begin(groups), std::end(groups));
  std::sort(top.begin(), top.end(),
            [](QTreeWidgetItem* a, QTreeWidgetItem* b) { return a->text(0).localeAwareCompare(b->text(0)) < 0; });
  tree_->addTopLevelItems(top);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { OnSelection(item); });
  // The flag goes up before TakeValues, which looks at it to keep the dates instead of resetting
  // them to the whole trip.
  connect(start_, &SECDateTimeCtrl::changed, this, [this] {
    datesChanged_ = true;
    TakeValues();
  });
  connect(end_, &SECDateTimeCtrl::changed, this, [this] {
    datesChanged_ = true;
    TakeValues();
  });
}

bool CShelfLifeDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  const CAppSettings* settings = GetAppSettings();
  const int index = settings != nullptr ? settings->m_nShelfLifeSelection : -1;
  if (GetShelfLifeProduct(index) == nullptr) {
    product_ = kNoProduct;
    days_->clear();
    days_->setEnabled(false);
    EnableTrip(false);
    ShowProductInfo(false);
    return true;
  }
  product_ = index;
  // The text must be in place before setCurrentItem below, which runs OnSelection at once.
  days_->setText(QString::fromStdString(settings->m_shelfLifeMaxDays[static_cast<size_t>(index)]));
  settings->ParseNumber(daysValue_, days_->text().toStdString());
  for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = tree_->topLevelItem(g);
    for (int c = 0; c < group->childCount(); ++c) {
      if (group->child(c)->data(0, Qt::UserRole).toInt() == index) {
        group->setExpanded(true);
        tree_->setCurrentItem(group->child(c));  // the first selection keeps the days text
      }
    }
  }
  ShowProductInfo(true);
  InitTripDates();
  return true;
}

// Runs when the current item changes; the item is null when none is current any more. A group
// heading counts as no product, so it clears the days and disables the trip.
void CShelfLifeDlg::OnSelection(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const int data = item->data(0, Qt::UserRole).toInt();
  if ((data & kGroupFlag) != 0) {
    product_ = kNoProduct;
    ShowProductInfo(false);
    days_->clear();
    days_->setEnabled(false);
    EnableTrip(false);
    return;
  }
  product_ = data;
  if (firstSelection_) {
    const CAppSettings* settings = GetAppSettings();
    if (settings != nullptr) days_->setText(QString::fromStdString(settings->m_shelfLifeMaxDays[static_cast<size_t>(data)]));
  }
  firstSelection_ = true;
  TakeValues();
}

// Until a date is changed, a product choice puts the trip back to its full length; afterwards the
// chosen dates stay and only their limits move.
void CShelfLifeDlg::TakeValues() {
  ShowProductInfo(GetShelfLifeProduct(product_) != nullptr);
  if (datesChanged_) {
    // Neither control passes the other.
    start_->SetRange(tripFirst_, end_->GetDateTime());
    // Each date is the other's limit: in a trip from day 1 to day 10 with the end moved to day 6,
    // the start may run from 1 to 6 and the end from the start to 10.
    end_->SetRange(start_->GetDateTime(), tripLast_);
    return;
  }
  days_->setEnabled(GetShelfLifeProduct(product_) != nullptr);
  InitTripDates();
}

void CShelfLifeDlg::EnableTrip(bool on) {
  start_->setEnabled(on);
  end_->setEnabled(on);
}

void CShelfLifeDlg::ShowProductInfo(bool shown) {
  const CShelfLifeProduct* product = GetShelfLifeProduct(product_);
  estimated_->setVisible(shown && product != nullptr);
  optimal_->setVisible(shown && product != nullptr);
  if (!shown || product == nullptr) {
    freezing_->hide();
    freezingLabel_->hide();
    return;
  }
  const CAppSettings* settings = GetAppSettings();
  const uint16_t scale = settings != nullptr ? settings->m_wTempScale : kUnitCelsius;
  const QString unit = UnitSymbol(scale);
  // The table's values are in Celsius and come out in the scale of the settings, whose symbol is
  // shown beside them; without settings they stay in Celsius.
  const double low = ConvertTemperatureUnits(product->idealLow, scale, kUnitCelsius);
  const double high = ConvertTemperatureUnits(product->idealHigh, scale, kUnitCelsius);
  if (product->minDays == product->maxDays) {
    estimated_->setText(QString::fromStdString(
        FormatString(LoadDisplayString(reporttext::kShelfMaximumDays).c_str(), static_cast<int>(product->minDays))));
  } else {
    estimated_->setText(QString::fromStdString(FormatString(LoadDisplayString(reporttext::kShelfDayRange).c_str(),
                                                            static_cast<int>(product->minDays),
                                                            static_cast<int>(product->maxDays))));
  }
  const std::string u = unit.toStdString();
  // Both ends went through the same conversion, so equal table values are still exactly equal here
  // and the test needs no tolerance.
  if (low != high) {
    optimal_->setText(QString::fromStdString(
        FormatString(LoadDisplayString(reporttext::kShelfTemperatureRange).c_str(), low, high, u.c_str())));
  } else {
    optimal_->setText(
        QString::fromStdString(FormatString(LoadDisplayString(reporttext::kShelfTemperature).c_str(), low, u.c_str())));
  }
  const bool freezes = product->HasFreezingPoint();
  freezing_->setVisible(freezes);
  freezingLabel_->setVisible(freezes);
  if (freezes) {
    const double f = ConvertTemperatureUnits(product->freezing, scale, kUnitCelsius);
    freezing_->setText(
        QString::fromStdString(FormatString(LoadDisplayString(reporttext::kShelfTemperature).c_str(), f, u.c_str())));
  }
}

void CShelfLifeDlg::InitTripDates() {
  // Disabled first, so that the early return for no logger or no readings leaves the dates out of
  // reach; they are enabled again further down, and then only for a chosen product.
  EnableTrip(false);
  CLogger* logger = FirstLogger(ActiveDocument());
  if (logger == nullptr || logger->ReadingCount() == 0) return;
  const CAppSettings* settings = GetAppSettings();
  const std::string date = settings != nullptr ? settings->GetDateFormatPattern() : "yyyy-MM-dd";
  const std::string time = settings != nullptr ? settings->GetTimeFormatPattern(true) : "HH:mm:ss";
  const QString picture = QString::fromStdString(date + "  " + time);
  CSysTime first(logger->Readings().firstReadingTime);
  first.wDayOfWeek = 0;
  CSysTime last = logger->LastReadingTime();
  last.wDayOfWeek = 0;
  tripFirst_ = first;
  tripLast_ = last;
  for (SECDateTimeCtrl* control : {start_, end_}) {
    control->SetFormat(picture);
    // The full range goes in before the dates, replacing the narrower one that TakeValues may have
    // left.
    control->SetRange(first, last);
  }
  start_->SetDateTime(first);
  end_->SetDateTime(last);
  // Lowered after both dates are set, so that a change the controls report while being filled does
  // not pass for the user's.
  datesChanged_ = false;
  EnableTrip(GetShelfLifeProduct(product_) != nullptr);
  firstText_->setText(QString::fromStdString(FormatDateTime(first, true)));
  lastText_->setText(QString::fromStdString(FormatDateTime(last, true)));
}

void CShelfLifeDlg::OnOK() {
  CAppSettings* settings = GetAppSettings();
  double days = 0.0;
  if (settings != nullptr) settings->ParseNumber(days, days_->text().toStdString());
  // A chosen product needs a number of days other than zero. Returning without the base OnOK keeps
  // the dialog open, with nothing stored and the text selected for retyping.
  if (GetShelfLifeProduct(product_) != nullptr && days == 0.0) {
    ShowMessage(DisplayText(20132), fw::MsgIcon::Exclamation);
    days_->selectAll();
    days_->setFocus();
    return;
  }
  if (settings != nullptr) {
    settings->m_nShelfLifeSelection = product_;
    if (const CShelfLifeProduct* product = GetShelfLifeProduct(product_)) {
      // The text is kept as typed, not as the parsed number. A name longer than its buffer is cut
      // by snprintf, which still ends it with a null.
      settings->m_shelfLifeMaxDays[static_cast<size_t>(product_)] = days_->text().toStdString();
      std::snprintf(settings->m_szShelfLifeProduct, sizeof settings->m_szShelfLifeProduct, "%s", product->name);
    }
    SaveShelfLifeSelection(*settings);
  }
  if (CLogger* logger = FirstLogger(ActiveDocument())) {
    // An interval of zero would divide by zero below.
    const uint32_t interval = logger->Interval() > 0 ? logger->Interval() : 1;
    CSysTime first(logger->Readings().firstReadingTime);
    first.wDayOfWeek = 0;
    const int64_t fromStart = SecondsBetween(start_->GetDateTime(), first);
    const int64_t toEnd = SecondsBetween(end_->GetDateTime(), first);
    // Seconds become reading indexes counted from the first reading and rounded down; the second
    // argument is one past the reading at or before the end. At an interval of 600 s, a start 1200
    // s and an end 3700 s after the first reading give 2 and 6 + 1 = 7.
    logger->SetAnalysisRange(static_cast<int32_t>(fromStart / interval), static_cast<int32_t>(toEnd / interval + 1));
    // Sent after the settings and the range are in place, so that whatever recomputes on the hint
    // reads the new values.
    NotifyAllDocuments(nullptr, hint::kShelfLife, nullptr);
  }
  CDialogEx::OnOK();
}
