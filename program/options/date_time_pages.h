// The Date, Time and Time Zone pages of the option sheet. The Date and Time pages choose
// between the locale's formats and a custom picture and show a live sample of today's
// date or the time now; the Time Zone page picks the zone in which readings are shown
// from the machine's time zones (it also serves a graph's own sheet, where it sets the
// zone of one document and can make it the default).
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "program/document/brenic_doc.h"
#include "program/options/option_page.h"

class CBrenicDoc;
class CCheckListCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// What the Date and Time pages share: a choice among the locale's formats (radio
// buttons) or a custom picture typed into an edit, and a live sample of the choice.
// Typing a picture chooses it.
class CPatternPropPage : public COptionPage {
  Q_OBJECT

 public:
  static constexpr int kPatternLength = 128;
  // The sample as it is shown now.
  QString SampleText() const { return MakeSample(); }

 protected:
  struct Radio {
    int id;
    uint32_t textId;
  };
  CPatternPropPage(uint32_t templateId, uint32_t captionId, uint32_t groupId, std::initializer_list<Radio> fixed,
                   int customId, int editId, int sampleId);

  // The sample of the choice the controls show.
  virtual QString MakeSample() const = 0;
  void UpdateSample();
  // The picture typed, at most one character short of the field that keeps it.
  std::string TypedPattern() const;
  // Shows the working picture and checks `radio`, then the sample.
  void ShowChoice(QRadioButton* radio);
  bool OnInitDialog() override;

  std::vector<QRadioButton*> fixed_;
  QRadioButton* customRadio_;
  QLineEdit* patternEdit_;
  QLabel* sample_;
  QString pattern_;

 private:
  void OnCustomClicked();
  bool busy_ = false;
};

class COptionsDatePropPage : public CPatternPropPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9920;
  static constexpr int kShortRadio = 9921;
  static constexpr int kLongRadio = 9922;
  static constexpr int kCustomRadio = 9923;
  static constexpr int kPatternEdit = 9924;
  static constexpr int kSample = 9925;

  COptionsDatePropPage();

  bool OnApply() override;

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;
  QString MakeSample() const override;

 private:
  uint32_t choice_ = 1;
};

class COptionsTimePropPage : public CPatternPropPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9950;
  static constexpr int kDefaultRadio = 9951;
  static constexpr int kCustomRadio = 9952;
  static constexpr int kPatternEdit = 9953;
  static constexpr int kSample = 9954;

  COptionsTimePropPage();

  bool OnApply() override;

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;
  QString MakeSample() const override;

 private:
  uint32_t choice_ = 0;
};

class COptionsTimeZonePropPage : public COptionPage, public CTimeZoneChoice {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9240;
  static constexpr int kZoneList = 9241;
  static constexpr int kSetAsDefaultBox = 9242;
  static constexpr int kUpdateAllBox = 9243;
  static constexpr int kDaylightBox = 9244;
  // State bits.
  static constexpr uint8_t kSetAsDefault = 0x01;
  static constexpr uint8_t kOptionsMode = 0x02;
  static constexpr uint8_t kDaylight = 0x04;

  // In the option sheet both are null; a graph's sheet names its view and document.
  COptionsTimeZonePropPage(QWidget* owner = nullptr, CBrenicDoc* document = nullptr);

  bool OnApply() override;
  intptr_t OnNotify(NotifyRecord& record) override;

  // What the receivers of the page's notification read; a caller that edits one
  // document's zone sets both before the sheet runs and reads them after.
  int ZoneIndex() const override { return zoneIndex_; }
  bool Daylight() const override { return (state_ & kDaylight) != 0; }
  void SetZone(int index, bool daylight);
  uint8_t State() const { return state_; }

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;

 private:
  void OnCurrentRowChanged(int current, int previous);
  bool ZoneHasDaylight(int zone) const;

  CCheckListCtrl* list_;
  QCheckBox* daylightBox_;
  QCheckBox* defaultBox_;
  QCheckBox* updateAllBox_;
  int zoneIndex_ = 0;
  QWidget* owner_;
  CBrenicDoc* document_;
  uint8_t state_ = 0;
};
