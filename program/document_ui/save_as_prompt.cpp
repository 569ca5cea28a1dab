/*
 * Answers a Save As request with a plain Qt dialog and keeps the pointer that decides which prompt
 * is in use. GetSaveAsPrompt returns the installed prompt, or g_plain while the pointer is null.
 * The plain prompt fills its dialog from the request and writes the choice only after the user
 * accepts.
 */
#include "program/document_ui/save_as_prompt.h"

#include <QFileDialog>

#include <atomic>

#include "program/binding/app_settings.h"

namespace {

class CPlainSaveAsPrompt : public CSaveAsPrompt {
 public:
  bool Ask(const SaveAsRequest& request, SaveAsChoice& choice, QWidget* parent) override {
    QStringList filters;
    for (const SaveAsFilter& f : request.filters) filters << QStringLiteral("%1 (%2)").arg(f.text, f.pattern);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(filters);
    // Filter indexes count from 1, so index 2 selects filters[1]; an index outside the list
    // selects nothing here.
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
      dialog.selectNameFilter(filters[request.filterIndex - 1]);
    if (!request.initialFolder.isEmpty()) dialog.setDirectory(request.initialFolder);
    if (!request.initialName.isEmpty()) dialog.selectFile(request.initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    choice = SaveAsChoice{};
    choice.path = dialog.selectedFiles().front();
    choice.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    // indexOf gives -1 for an unknown filter, which becomes 0 above and is raised to the first
    // filter.
    if (choice.filterIndex < 1) choice.filterIndex = 1;
    choice.language = DefaultReportLanguage();
    return true;
  }
};

CPlainSaveAsPrompt g_plain;
std::atomic<CSaveAsPrompt*> g_prompt{nullptr};

}  // namespace

CSaveAsPrompt& GetSaveAsPrompt() {
  CSaveAsPrompt* prompt = g_prompt.load();
  return prompt != nullptr ? *prompt : g_plain;
}

void SetSaveAsPrompt(CSaveAsPrompt* prompt) { g_prompt.store(prompt); }

uint16_t DefaultReportLanguage() {
  // Czech, German, English, Spanish, French, Italian, Japanese, Dutch, Polish.
  static constexpr uint16_t kReportLanguages[] = {0x05, 0x07, 0x09, 0x0A, 0x0C, 0x10, 0x11, 0x13, 0x15};
  CAppSettings* settings = GetAppSettings();
  if (settings == nullptr) return 0x09;
  // The low ten bits of a Windows language id are the primary language: 0x0407 becomes 0x07, which
  // is in the table.
  const uint16_t primary = settings->m_wDisplayLanguage & 0x3FF;
  for (uint16_t id : kReportLanguages) {
    if (id == primary) return id;
  }
  return 0x09;
}
