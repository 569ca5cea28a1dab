// The shelf-life dialog: the user chooses a product of the shelf-life table, enters how
// many days of shelf life were left before the trip and the part of the trip that counts;
// the choice goes into the settings and every document recomputes its statistics.
#pragma once

#include "program/document/shelf_life_products.h"
#include "program/controls/dialog_ex.h"
#include "program/binding/sys_time.h"

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class SECDateTimeCtrl;
class CAppSettings;

class CShelfLifeDlg : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 30026;
  static constexpr int kTreeId = 30175;
  static constexpr int kDaysId = 30176;
  static constexpr int kStartId = 30177;
  static constexpr int kEndId = 30179;
  static constexpr int kFirstTextId = 30192;
  static constexpr int kLastTextId = 30193;
  static constexpr int kEstimatedId = 30189;
  static constexpr int kOptimalId = 30190;
  static constexpr int kFreezingId = 30191;

  // The product index that means none: the first past the table, as the settings store it.
  static constexpr int kNoProduct = kShelfLifeProductCount;

  explicit CShelfLifeDlg(QWidget* parent = nullptr);

  int ProductIndex() const { return product_; }
  // Hides or shows and fills the product's characteristics.
  void ShowProductInfo(bool shown);
  // Fills the date-time controls and texts from the active document's first logger.
  void InitTripDates();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnSelection(QTreeWidgetItem* item);
  void TakeValues();
  void EnableTrip(bool on);

  QTreeWidget* tree_;
  QLineEdit* days_;
  SECDateTimeCtrl* start_;
  SECDateTimeCtrl* end_;
  QLabel* firstText_;
  QLabel* lastText_;
  QLabel* estimated_;
  QLabel* optimal_;
  QLabel* freezing_;
  QLabel* freezingLabel_;
  int product_ = kNoProduct;
  CSysTime tripFirst_;
  CSysTime tripLast_;
  double daysValue_ = 0.0;
  bool datesChanged_ = false;
  bool firstSelection_ = false;
};

// Writes the settings' chosen product ("ProductId" of "Settings") and the days-left text
// of every product (subkey "Shelf Life\Max Days", one value named after each product).
void SaveShelfLifeSelection(const CAppSettings& settings);
