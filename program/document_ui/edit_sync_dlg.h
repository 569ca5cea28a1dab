// CEditSyncDlg, "Synchronisation Settings" (Edit Links): the loggers of a document with the
// first reading of each trip and the time it is shown from, and, for the selected logger,
// its offset twice: as a reading number and as the date and time of that reading. The
// selection's offsets change only when the dialog ends with OK.
//
// The two controls keep in step as CReadingTimeLink says (a logger without readings offers
// no reading number; the time stays within what a 32-bit offset can reach).
#pragma once

#include <cstdint>
#include <vector>

#include "program/binding/sys_time.h"
#include "program/controls/dialog_ex.h"

class CLoggerSelection;
class CMyListCtrl;
class CReadingTimeLink;
class CNumberEdit;
class CUpDownCtrl;
class SECDateTimeCtrlEx;
class QTreeWidgetItem;
struct SELECTION_ENTRY;

class CEditSyncDlg : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 8680;
  static constexpr int kIdList = 8681;
  static constexpr int kIdReading = 8682;
  static constexpr int kIdSpin = 8683;
  static constexpr int kIdDateTime = 8684;

  CEditSyncDlg(CLoggerSelection& selection, QWidget* parent = nullptr);

  // The offset row `row` holds now (seconds); 0 for no such row.
  int32_t RowOffset(int row) const;
  CMyListCtrl* List() const { return list_; }
  CNumberEdit* ReadingEdit() const { return reading_; }
  CUpDownCtrl* Spin() const { return spin_; }
  SECDateTimeCtrlEx* DateTime() const { return dateTime_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct SyncItem {
    SELECTION_ENTRY* entry;
    int32_t offset;     // the edited offset
    CSysTime first;     // the first reading, local time
    uint32_t interval;  // seconds; 0 without readings
  };
  void Load();
  int RowOf(const QTreeWidgetItem* item) const;
  // The controls show row `row` (none: both disabled).
  void ShowSelected(int row);
  // The date and time shown become row `row`'s offset.
  void StoreSelected(int row);
  void SizeColumns();

  CLoggerSelection& selection_;
  std::vector<SyncItem> items_;
  int shown_ = -1;
  CMyListCtrl* list_;
  CNumberEdit* reading_;
  CUpDownCtrl* spin_;
  SECDateTimeCtrlEx* dateTime_;
  CReadingTimeLink* link_;
};
