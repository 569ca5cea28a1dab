// The "Readings Shown" page: the first and last reading a report view covers, chosen
// within the logger's readings, for a document of one logger. With "Update all report
// displays" every report view of the document takes the range.
#pragma once

#include "program/framework/property_sheet.h"
#include "program/binding/sys_time.h"

#include <memory>

class CReportData;
class CReportView;
class QCheckBox;
class QLabel;
class CMyPropertySheet;
class SECDateTimeCtrl;

class CReportRangePropPage : public fw::CPropertyPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 9310;
  static constexpr int kFirstId = 9531;
  static constexpr int kLastId = 9533;
  static constexpr int kValidTextId = 9535;
  static constexpr int kUpdateAllId = 9464;

  CReportRangePropPage(CReportData& data, CReportView* view);

  const CSysTime& ValidStart() const { return validStart_; }
  const CSysTime& ValidEnd() const { return validEnd_; }
  bool OnApply() override;

 protected:
  bool OnInitDialog() override;
  bool DoDataExchange(bool saveAndValidate) override;

 private:
  CReportData& data_;
  CReportView* view_;
  int32_t offset_ = 0;  // minutes between the stored and the shown times
  CSysTime validStart_;
  CSysTime validEnd_;
  CSysTime first_;
  CSysTime last_;
  bool updateAll_ = false;
  QString format_;
  SECDateTimeCtrl* firstCtrl_;
  SECDateTimeCtrl* lastCtrl_;
  QLabel* valid_;
  QCheckBox* all_;
};

// The page alone on a sheet captioned "List Report Options".
std::unique_ptr<CMyPropertySheet> MakeReportRangeSheet(CReportData& data, CReportView* view);
// Shows that sheet modally; the sheet's result.
int RunReportRangeSheet(CReportData& data, CReportView* view);
