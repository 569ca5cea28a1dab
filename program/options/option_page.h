// COptionPage: the rules every page of the option sheet follows. A page copies the
// settings it shows into working fields when it opens, fills its controls from them
// (the load exchange), marks itself modified on every edit the user makes (never while
// it fills its controls itself), reads its controls back when it is left or applied (the
// save exchange, which may keep the user on the page), and writes the working fields to
// the settings only in its apply step.
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>

#include "program/framework/message_box.h"
#include "program/controls/property_sheet_ex.h"

class QWidget;

// A text of the string table with its printf placeholders ("%s", "%hu", "%lu" ...) filled
// in turn with `texts` and "%%" written as '%'. A placeholder without a text is left out;
// the table's text never reads more than it is given.
QString FillPlaceholders(const QString& pattern, std::initializer_list<QString> texts);

class COptionPage : public CMyPropertyPageEx {
  Q_OBJECT

 public:
  COptionPage(uint32_t templateId, uint32_t captionId);

 protected:
  // An edit of the user: the page holds changes that are not applied. Nothing while the
  // page fills its controls.
  void MarkModified();
  bool Filling() const { return filling_; }

  // The load exchange: the controls show the working fields.
  virtual void LoadControls() = 0;
  // The save exchange: the working fields from the controls; false keeps the user on
  // the page (the page has put the focus on the field at fault).
  virtual bool SaveControls() = 0;
  // The common end of an apply: the page holds no changes any more.
  bool EndApply();

  // A message box with the program's title.
  int ShowMessage(const QString& text, fw::MsgIcon icon, int buttons = fw::kMbOk);
  // Gives `widget` the control id `id` and returns it.
  template <typename W>
  W* Named(W* widget, int id) {
    Name(widget, id);
    return widget;
  }

 private:
  static void Name(QWidget* widget, int id);
  bool DoDataExchange(bool save) final;

  bool filling_ = false;
};
