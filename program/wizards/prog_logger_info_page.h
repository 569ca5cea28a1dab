// The description pages of the program wizard: one description for every checked logger,
// the upgraded data format, and the password button; for the Dravik loggers (type 2) also
// the additional shipping information ("Sent By", "Consigned To"), shown as ten fields or
// grouped into one text, and written into each logger's extended record.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "program/wizards/task_wizard.h"

class CLogger;
class CTaskCommWizData;
class QCheckBox;
struct PROGRAM_SETTINGS;

// The most characters any description or item field holds.
inline constexpr int kLoggerTextField = 128;

// Additional-information items of a type 2 logger.
struct InfoItem {
  QString text;
  int limit = 0;
};
// The items joined into one text: each item that is not empty, its trailing control
// characters removed, followed by CR LF unless it is the last.
QString JoinInfoItems(const std::vector<InfoItem>& items);
// The text cut into the items in order, each taking at most its limit (the rest of a
// longer line begins the next item); the items the text does not reach become empty.
void SplitInfoItems(const QString& text, std::vector<InfoItem>& items);

// The description limit of loggers (upgraded: by the upgraded limit), bounded by the field.
int DescriptionLimit(const CLogger& logger, bool upgraded);

class CWizPage_ProgLoggerInfo : public CWizardPage {
  Q_OBJECT

 public:
  CWizPage_ProgLoggerInfo(uint32_t templateId, int idDescription, int idUpgrade, int idPassword,
                          CTaskCommWizData* list, QWidget* parent);
  bool UpdateData(bool save) override;

 protected:
  std::vector<CLogger*> Checked() const;
  // The description limit shown for the upgrade check's state.
  virtual int Limit(Qt::CheckState state) const;
  virtual void LeaveExtra() {}
  CTaskCommWizData* list_;
  QWidget* form_;
  QCheckBox* upgrade_;
  int idDescription_;
};

class CWizPage_ProgLoggerInfoPk : public CWizPage_ProgLoggerInfo {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5160;
  static constexpr int kIdDescription = 5161;
  static constexpr int kIdUpgrade = 5162;
  static constexpr int kIdPassword = 5163;

  CWizPage_ProgLoggerInfoPk(CTaskCommWizData* list, QWidget* parent = nullptr);
};

class CWizPage_ProgLoggerInfoZq : public CWizPage_ProgLoggerInfo {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5460;
  static constexpr int kIdDescription = 5461;
  static constexpr int kIdFormat = 5462;
  static constexpr int kIdFirstItem = 5470;
  static constexpr int kIdGroupedLabel = 5480;
  static constexpr int kIdGrouped = 5481;
  static constexpr int kIdUpgrade = 5482;
  static constexpr int kIdPassword = 5483;
  static constexpr int kItems = 10;

  CWizPage_ProgLoggerInfoZq(CTaskCommWizData* list, PROGRAM_SETTINGS* settings, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;
  // Shows the items as ten fields (0) or one text (1).
  void ShowFormat(int format);
  const std::vector<InfoItem>& Items() const { return items_; }

 protected:
  int Limit(Qt::CheckState state) const override;
  void LeaveExtra() override;

 private:
  void LoadItems();
  void TakeEdits();

  PROGRAM_SETTINGS* settings_;
  std::vector<InfoItem> items_;
  int count_ = 0;
  int format_ = 0;
  std::vector<QWidget*> fieldWidgets_;
};
