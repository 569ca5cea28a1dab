// CColoursPropPage: the base of the pages that edit colour settings: a tree of colour
// entries, a foreground and a background colour well, and a sample drawn in the two
// colours. Subclasses say which entries there are and where their colours live; the
// Colours page of the option sheet edits the list report's cell colours and the colours
// of the default 2D graph.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

#include "program/options/option_page.h"
#include "program/reports/report_data.h"

class CColourWell;
class CGraphData;
class CMyTreeCtrl;
class QLabel;
class QPainter;
class QRect;
class QTreeWidgetItem;
class QVBoxLayout;

class CColoursPropPage : public COptionPage {
  Q_OBJECT

 public:
  static constexpr int kTree = 9201;
  static constexpr int kForegroundLabel = 9202;
  static constexpr int kBackgroundLabel = 9203;
  static constexpr int kForegroundWell = 9204;
  static constexpr int kBackgroundWell = 9205;
  static constexpr int kSample = 9206;

  // Without the standard layout (the tree beside the two wells and the sample) the page
  // lays out the tree and the foreground well itself; the background well and the sample
  // stay hidden.
  CColoursPropPage(uint32_t templateId, uint32_t captionId, bool standardLayout = true);

  // Shows the selected entry (or the first child of the first root) in the controls.
  void UpdateControlsForSelection();
  CColourWell* ForegroundWell() const { return fore_; }
  CColourWell* BackgroundWell() const { return back_; }
  CMyTreeCtrl* Tree() const { return tree_; }
  // The entry shown in the controls now.
  int ShownEntry() const { return shown_; }

 protected:
  // Fills `rect` with the back colour and writes the sample centred in the text colour.
  virtual void DrawSample(QPainter& painter, const QRect& rect, uint32_t textColour, uint32_t backColour);
  // Adds the colour entries (item data: the entry number; 0 and below mark groups).
  virtual void FillTree(CMyTreeCtrl& /*tree*/) {}
  // Which colours an entry has, and what they are.
  virtual void GetItemColours(int entry, bool& hasText, bool& hasBack, uint32_t& textColour, uint32_t& backColour);
  virtual void SetItemColours(int /*entry*/, uint32_t /*textColour*/, uint32_t /*backColour*/) {}
  // The selection leaves an entry.
  virtual void OnLeaveItem(int /*entry*/) {}
  // An entry is now shown in the controls (0: none).
  virtual void OnEntryShown(int /*entry*/) {}
  QLabel* ForegroundLabel() const { return foreLabel_; }
  // The column beside the tree in the standard layout, for a page's own controls.
  QVBoxLayout* SideLayout() const { return side_; }

  bool OnInitDialog() override;
  void LoadControls() override {}
  bool SaveControls() override { return true; }

  static int EntryOf(const QTreeWidgetItem* item);
  QTreeWidgetItem* AddEntry(QTreeWidgetItem* parent, int entry, const QString& text, int position = -1);

 private:
  class Sample;
  void ShowEntry(int entry);
  void OnWellChanged();

  QString sampleText_;
  CMyTreeCtrl* tree_;
  CColourWell* fore_;
  CColourWell* back_;
  QLabel* foreLabel_;
  QLabel* backLabel_;
  Sample* sample_;
  QVBoxLayout* side_ = nullptr;
  int shown_ = 0;
  bool initialised_ = false;
};

class COptionsColoursPropPage : public CColoursPropPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9200;
  static constexpr int kEntries = 25;
  static constexpr int kBorderEntry = 11;
  static constexpr int kGraphGroup = -10;
  // Sibling questions of the 2D graph page: its working settings (answered by it) and
  // the news that its border colours changed.
  static constexpr intptr_t kQueryGraphSettings = 11;
  static constexpr intptr_t kGraphBorderChanged = 12;

  COptionsColoursPropPage();

  bool OnApply() override;
  intptr_t OnQuerySiblings(intptr_t code, void* data) override;
  const CColourItem& Item(int entry) const { return items_[static_cast<size_t>(entry)]; }
  bool BorderShown() const { return (flags_ & kBorderInTree) != 0; }

 protected:
  bool OnInitDialog() override;
  void FillTree(CMyTreeCtrl& tree) override;
  void GetItemColours(int entry, bool& hasText, bool& hasBack, uint32_t& textColour, uint32_t& backColour) override;
  void SetItemColours(int entry, uint32_t textColour, uint32_t backColour) override;

 private:
  static constexpr uint8_t kBorderInTree = 0x01;
  QTreeWidgetItem* GraphGroup() const;
  QTreeWidgetItem* AddBorder();

  std::array<CColourItem, kEntries + 1> items_{};
  int borderEntry_ = -1;
  uint8_t flags_ = 0;
};
