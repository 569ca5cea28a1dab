/*
 * Gives the option pages their shared text filling and modified flag. DoDataExchange sets filling_
 * during a load, so that MarkModified ignores changes made by LoadControls. EndApply clears the
 * flag before the framework's own apply step.
 */
#include "program/options/option_page.h"

#include <QWidget>

QString FillPlaceholders(const QString& pattern, std::initializer_list<QString> texts) {
  QString out;
  auto next = texts.begin();
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    if (c != u'%' || i + 1 >= pattern.size()) {
      out += c;
      continue;
    }
    if (pattern[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // Flags, width, precision and length letters, then the conversion.
    qsizetype j = i + 1;
    while (j < pattern.size() && (QStringLiteral("-+ #0123456789.hlLqjzt").contains(pattern[j]))) ++j;
    if (j >= pattern.size()) {
      out += pattern.mid(i);
      break;
    }
    // A placeholder without a text left disappears: "%s (%d%%)" with the one text "A" gives "A
    // (%)".
    if (next != texts.end()) out += *next++;
    i = j;
  }
  return out;
}

COptionPage::COptionPage(uint32_t templateId, uint32_t captionId) : CMyPropertyPageEx(templateId, captionId) {}

void COptionPage::MarkModified() {
  if (!filling_) SetModified(true);
}

bool COptionPage::EndApply() {
  SetModified(false);
  return fw::CPropertyPage::OnApply();
}

int COptionPage::ShowMessage(const QString& text, fw::MsgIcon icon, int buttons) {
  return fw::ShowMessage(text, icon, buttons, this);
}

void COptionPage::Name(QWidget* widget, int id) { widget->setObjectName(QString::number(id)); }

bool COptionPage::DoDataExchange(bool save) {
  if (save) return SaveControls();
  const bool wasFilling = filling_;
  filling_ = true;
  LoadControls();
  // Restored, not cleared, so a load inside another leaves the outer one protected.
  filling_ = wasFilling;
  return true;
}
