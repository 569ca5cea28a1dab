// The refrigeration index: how many generations of bacteria a meat product is predicted
// to grow while it cools, from its recorded temperatures, with a square-root growth model
// whose constants depend on the product. The calculator accumulates the growth over the
// intervals between consecutive readings; the dialog chooses the product and whether
// cooling starts hot, and stores the choice under "RefrigerationIndex".
#pragma once

#include <cstdint>
#include <string>

#include "program/controls/dialog_ex.h"

class QRadioButton;

class CRefrigerationIndexCalc {
 public:
  static constexpr int kProducts = 6;

  struct Product {
    double pH;
    double lactate;
    double aw;
  };
  // The product's constants, held as their 32-bit float values.
  static const Product& ProductAt(int index);

  void Reset();
  // Resets and keeps min(index, 5) and the start (lag 5 generations when hot, else 0).
  void SetProduct(int index, bool hot);
  // "ProductID" (default 0) and "StartingTemp" (default 1: hot) of the registry key.
  void Load();
  void Save() const;
  // The interval of `seconds` between two temperatures in unit `unit`.
  void AddInterval(double first, double second, uint32_t seconds, uint16_t unit);
  // Generations per hour at `celsius` of the current product.
  double GrowthRate(double celsius) const;

  double GetPredicted() const { return predicted_; }
  double GetPredictedLog() const { return predictedLog_; }
  double GetCorrected() const { return corrected_; }
  double GetCorrectedLog() const { return correctedLog_; }
  double Hours() const { return hours_; }
  int ProductIndex() const { return product_; }
  bool IsHotStart() const { return hot_ != 0; }
  double LagGenerations() const { return lag_; }

  // 8256 "PH = %s, LAC = %s, Aw = %s" and 8255 "The starting temperature %s".
  std::string FormatProduct(bool display) const;
  std::string FormatStartingTemp(bool display) const;

 private:
  double hours_ = 0.0;
  double lastRate_ = 0.0;
  double lastGrowth_ = 0.0;
  double predicted_ = 0.0;
  double predictedLog_ = 0.0;
  double corrected_ = 0.0;
  double correctedLog_ = 0.0;
  int product_ = -1;
  int32_t hot_ = 1;
  double lag_ = 5.0;
};

// Dialog 30029: the product (radio buttons 30198 to 30203) and the hot start (30204 Yes,
// 30205 No); OK stores the choice.
class CRefrigerationIndexDlg : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 30029;
  static constexpr int kFirstProduct = 30198;
  static constexpr int kHotYes = 30204;
  static constexpr int kHotNo = 30205;

  explicit CRefrigerationIndexDlg(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QRadioButton* products_[CRefrigerationIndexCalc::kProducts];
  QRadioButton* yes_;
  QRadioButton* no_;
};
