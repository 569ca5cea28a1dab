// CMyPropertyPageEx and CMyPropertySheet: the bases of every property page and sheet of
// the program. Over the framework's page and sheet they add the background texture of
// the options (the sheet holds the texture its pages take over when they are shown),
// small functions for page items and combo boxes, an etched separator line, the
// program's texts on the sheet's buttons and the sheet's help context.
#pragma once

#include <QString>

#include <cstdint>

#include "program/framework/property_sheet.h"
#include "program/controls/control_notify.h"
#include "program/controls/dialog_texture.h"

class QPainter;
class QRect;

class CMyPropertyPageEx : public fw::CPropertyPage, public INotifyTarget {
  Q_OBJECT

 public:
  // The caption is the display-language text of `captionId` (none for 0).
  explicit CMyPropertyPageEx(uint32_t templateId = 0, uint32_t captionId = 0);

  // Texture `texture` (0: none) in `mode`; the static texts take its text colour.
  void SetBackground(uint32_t texture, int mode = CDialogTexture::kTiled);
  const CDialogTexture& Texture() const { return texture_; }

  // Takes the sheet's texture, then the framework's activation.
  bool OnSetActive() override;

  void EnableItem(int id, bool enable);
  void SetItemFocus(int id);
  void ShowItem(int id, bool show);
  // The index of the entry of combo box `id` whose item data is `value`; -1 when none.
  int FindComboData(int id, intptr_t value) const;
  // Saving: `value` becomes the data of the selected entry and its index is returned (-1,
  // and `value` unchanged, when none is selected). Loading: the entry with `value` is
  // selected and its index returned (-1 and no change when none has it).
  int ExchangeComboData(bool saving, int id, intptr_t& value);
  void LimitItemText(int id, int characters);
  // Repaints item `id` with its background.
  void RedrawItem(int id);
  // An etched line: along the top of `rect` (horizontal), or around it.
  static void DrawEtchedLine(QPainter& painter, const QRect& rect, bool horizontal);

  intptr_t OnNotify(NotifyRecord& /*record*/) override { return 0; }

 protected:
  bool OnInitDialog() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  CDialogTexture texture_;
};

class CMyPropertySheet : public fw::CPropertySheet {
  Q_OBJECT

 public:
  // Help contexts of the sheet's Help button.
  static constexpr uint32_t kHelpContextGraph = 0x224E0;
  static constexpr uint32_t kHelpContextOptions = 0x2238C;

  explicit CMyPropertySheet(uint32_t captionId, QWidget* parent = nullptr);
  explicit CMyPropertySheet(const QString& caption, QWidget* parent = nullptr);

  // Remembers the texture for the pages (the sheet itself draws no picture).
  void SetBackground(uint32_t texture, int mode = CDialogTexture::kTiled);
  uint32_t TextureId() const { return texture_.Texture(); }
  const CDialogTexture& Texture() const { return texture_; }
  // The graph options sheet's help: its one topic, for the Help button and for F1
  // wherever the focus is in the sheet.
  void SetGraphHelp();
  uint32_t HelpContext() const { return graphHelp_ ? kHelpContextGraph : kHelpContextOptions; }

 signals:
  // The Help button was pressed; the help of `context` is wanted.
  void helpRequested(uint32_t context);

 protected:
  void OnHelp() override;

 private:
  void Init();

  CDialogTexture texture_;
  bool graphHelp_ = false;
};
