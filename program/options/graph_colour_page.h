// CGraphColourPropPage: the "Colours" page of a graph's own sheet: the border (while the
// border colours are user defined), comment and legend colours and the colours of the
// grid lines, each with a foreground and, where it has one, a background colour.
#pragma once

#include <array>
#include <cstdint>

#include "program/options/colours_page.h"

class CGraphView;
class QCheckBox;

class CGraphColourPropPage : public CColoursPropPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9210;
  static constexpr int kSetAsDefaultBox = 9211;
  // The entries: 1 border, 2 comment, 3 legend, 4 X grid, 5 Y grid.
  static constexpr int kBorder = 1;
  static constexpr int kEntries = 5;
  static constexpr int kGraphsGroup = 0;

  // An entry: which colours the user may change, and the colours.
  struct Entry {
    static constexpr uint8_t kBackEditable = 0x04;
    static constexpr uint8_t kForeEditable = 0x08;
    uint8_t flags = 0;
    uint32_t back = 0xFFFFFF;
    uint32_t fore = 0;
  };

  CGraphColourPropPage(CGraphData* graph, CGraphView* view);

  bool OnApply() override;
  intptr_t OnQuerySiblings(intptr_t code, void* data) override;
  const Entry& EntryAt(int entry) const { return entries_[static_cast<size_t>(entry)]; }
  bool BorderShown() const;

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;
  void FillTree(CMyTreeCtrl& tree) override;
  void GetItemColours(int entry, bool& hasText, bool& hasBack, uint32_t& textColour, uint32_t& backColour) override;
  void SetItemColours(int entry, uint32_t textColour, uint32_t backColour) override;

 private:
  void ShowBorder(bool shown);
  // The entries written into `graph`.
  void WriteInto(CGraphData& graph) const;

  CGraphData* graph_;
  CGraphView* view_;
  QCheckBox* defaultBox_;
  std::array<Entry, kEntries + 1> entries_{};
  bool setAsDefault_ = false;
};
