// The specification and alarm pages of the program wizard for the single-sensor loggers:
// one description, the specification limits and summary step of the sensor, the alarm
// conditions and counts, the out-of-specification display and the display unit, for every
// checked logger at once. The Fennick loggers (type 4) and the Kestrel loggers (types 3, 13
// and 14, which add the sensor mode) share one page; their differences are a table.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "program/wizards/task_wizard.h"

class CLogger;
class CTaskCommWizData;
class CSensorCheck;
class QCheckBox;

// ---- the checks made on leaving, without the controls -------------------------------

// The control a refusal puts the focus on.
enum class SpecField : uint8_t { kNone, kUpper, kLower, kStep, kConsecutive, kTotal };

// What the user left on the page.
struct SpecEntry {
  std::optional<double> upper, lower, step;  // none: the text is not a number
  QString consecutive, total;                // the count edits' texts
  bool alarmOn = false;                      // alarm above or below checked or undecided
};
// What the checked loggers allow.
struct SpecLimits {
  int decimals = 0;
  double low = 0, high = 0;  // the range the limits must lie in
  QString unit;
  uint16_t maxConsecutive = 0, maxTotal = 0;
};
// The page's words for its three values ("upper", "lower", "summary step" ...).
struct SpecWords {
  QString upper, lower, step;
};
// A refusal (message and control), or none with the counts to write.
struct SpecVerdict {
  QString message;
  SpecField focus = SpecField::kNone;
  uint16_t consecutive = 0, total = 0;
};
SpecVerdict CheckSpecEntry(const SpecEntry& entry, const SpecLimits& limits, const SpecWords& words);
// The number at the start of a count edit: 0 when the text does not start with a digit.
uint32_t LeadingCount(const QString& text);

// ---- the page ------------------------------------------------------------------------

// How the two pages differ.
struct SpecPageDesign {
  uint32_t templateId;
  int idDescription, idRange, idUpper, idLower, idStep;  // each number edit's spin is id + 1
  int idMode, idModeLabel;                               // 0: no sensor mode
  int idShowOut, idAbove, idBelow, idByHand, idUnitLabel, idUnit, idBack;
  int idTotalLabel, idTotal, idConsecutiveLabel, idConsecutive;  // each count's spin is id + 1
  int idPassword;
  uint32_t upperLabel, lowerLabel, stepLabel;  // texts beside the three values
  uint32_t aboveText, belowText, byHandText;
  SpecWords words;
  bool fifthSteps;           // the values step by 1/5 of their last decimal (else by 0.5)
  bool unitNeedsDisplay;     // the display unit is written only to a logger with display options
  bool countsSayNone;        // a count of 0 shows the text of string 14399
};

class CWizPage_ProgLoggerSpec : public CWizardPage {
  Q_OBJECT

 public:
  CWizPage_ProgLoggerSpec(const SpecPageDesign& design, CTaskCommWizData* list, QWidget* parent);
  bool UpdateData(bool save) override;
  // The limits the page found for the checked loggers.
  const SpecLimits& Limits() const { return limits_; }
  void UpdateEnabling();

 private:
  std::vector<CLogger*> Checked() const;
  void Load();
  bool Store();
  bool Refuse(const QString& text, int focus);
  void StepValue(int id, int delta);
  void StepCount(int id, int delta, uint16_t most);
  void ShowCount(int id, uint32_t count, bool same);
  QCheckBox* Box(int id) const;
  int IdOf(SpecField field) const;

  SpecPageDesign d_;
  CTaskCommWizData* list_;
  SpecLimits limits_;
  uint16_t alarmMask_ = 0;    // the alarm options any sensor has
  uint16_t unitChoices_ = 0;  // the display units every logger offers
  bool shared_ = false;       // a sensor with a type was found
};

class CWizPage_ProgLoggerInfoQG : public CWizPage_ProgLoggerSpec {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5310;
  static constexpr int kIdDescription = 5311;
  static constexpr int kIdRange = 5312;
  static constexpr int kIdUpper = 5313;
  static constexpr int kIdLower = 5315;
  static constexpr int kIdStep = 5317;
  static constexpr int kIdBelow = 5319;
  static constexpr int kIdAbove = 5320;
  static constexpr int kIdByHand = 5321;
  static constexpr int kIdBack = 5322;
  static constexpr int kIdTotalLabel = 5323;
  static constexpr int kIdTotal = 5324;
  static constexpr int kIdConsecutiveLabel = 5326;
  static constexpr int kIdConsecutive = 5327;
  static constexpr int kIdUnitLabel = 5329;
  static constexpr int kIdUnit = 5330;
  static constexpr int kIdShowOut = 5331;
  static constexpr int kIdPassword = 5332;

  explicit CWizPage_ProgLoggerInfoQG(CTaskCommWizData* list, QWidget* parent = nullptr);
};

class CWizPage_ProgLoggerInfoPb : public CWizPage_ProgLoggerSpec {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5360;
  static constexpr int kIdDescription = 5361;
  static constexpr int kIdRange = 5362;
  static constexpr int kIdUpper = 5363;
  static constexpr int kIdLower = 5365;
  static constexpr int kIdStep = 5367;
  static constexpr int kIdBelow = 5369;
  static constexpr int kIdAbove = 5370;
  static constexpr int kIdByHand = 5371;
  static constexpr int kIdBack = 5372;
  static constexpr int kIdTotalLabel = 5373;
  static constexpr int kIdTotal = 5374;
  static constexpr int kIdConsecutiveLabel = 5376;
  static constexpr int kIdConsecutive = 5377;
  static constexpr int kIdUnitLabel = 5379;
  static constexpr int kIdUnit = 5380;
  static constexpr int kIdShowOut = 5381;
  static constexpr int kIdModeLabel = 5382;
  static constexpr int kIdMode = 5383;
  static constexpr int kIdPassword = 5384;

  explicit CWizPage_ProgLoggerInfoPb(CTaskCommWizData* list, QWidget* parent = nullptr);
};
