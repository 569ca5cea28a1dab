#include "program/document/document_prompts.h"

#include <atomic>

#include "program/framework/message_box.h"

namespace {

class CNoPrompts : public CDocumentPrompts {
 public:
  bool AskFilePassword(const QString&, char*, size_t) override { return false; }
  int AskSaveChanges(const QString&) override { return fw::kIdCancel; }
  bool AskSaveAs(const SaveAsRequest&, SaveAsChoice&) override { return false; }
  void ShowProperties(CBrenicDoc&) override {}
  void ShowSignatures(CBrenicDoc&) override {}
  bool CanSendMail() override { return false; }
  void SendMail(CBrenicDoc&) override {}
  bool SynchroniseTrip(CLogger&, CLoggerSelection&) override { return false; }
  bool EditSynchronisation(CLoggerSelection&) override { return false; }
};

CNoPrompts g_none;
// The atomic covers the pointer alone: a reference handed out earlier still names the old prompts
// after a replacement.
std::atomic<CDocumentPrompts*> g_prompts{nullptr};

}  // namespace

CDocumentPrompts& GetDocumentPrompts() {
  // Loaded once, so the null test and the dereference see the same pointer.
  CDocumentPrompts* prompts = g_prompts.load();
  return prompts != nullptr ? *prompts : g_none;
}

void SetDocumentPrompts(CDocumentPrompts* prompts) { g_prompts.store(prompts); }
