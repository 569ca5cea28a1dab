#include "program/document_ui/mail_sender.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/framework/message_box.h"
#include "program/binding/resource_module.h"

namespace {

// Private folders of the copies sent in this run. The mail program may read an
// attachment only after the command returns, so they are removed when the program ends.
class CMailCopies {
 public:
  ~CMailCopies() {
    for (const std::string& folder : folders_) {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  }
  // A new folder that only this user can enter; empty when none can be made.
  std::string MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-mail-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    folders_.push_back(pattern);
    return pattern;
  }

 private:
  std::vector<std::string> folders_;
};

CMailCopies& Copies() {
  static CMailCopies copies;
  return copies;
}

class CBusyCursor {
 public:
  CBusyCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
      QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~CBusyCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::restoreOverrideCursor();
  }
};

// xdg-email's answer when no tool for mail could be found.
constexpr int kNoMailTool = 3;
// How long the question for the default mail program may take.
constexpr int kQueryMs = 5000;

// Whether the desktop names a program for mail. The question goes to xdg-mime, whose
// complaints about folders of the system are no business of the user's.
bool MailProgramSetUp() {
  const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  // Without the tool to ask, xdg-email itself finds out.
  if (query.isEmpty()) return true;
  QProcess process;
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(query, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
  if (!process.waitForFinished(kQueryMs)) {
    process.kill();
    process.waitForFinished();
    return true;
  }
  return !process.readAllStandardOutput().trimmed().isEmpty();
}

void ReportNoMailProgram() {
  fw::ShowMessage(DisplayText(61840) + QStringLiteral("\n\n") + DisplayText(61843), fw::MsgIcon::Stop);
}

}  // namespace

QString MailCommand() { return QStandardPaths::findExecutable(QStringLiteral("xdg-email")); }

bool IsMailAvailable() { return !MailCommand().isEmpty(); }

void SendDocumentByMail(CBrenicDoc& document) {
  if (document.LoggerCount() == 0) return;
  CBusyCursor busy;
  const QString command = MailCommand();
  if (command.isEmpty() || !MailProgramSetUp()) {
    ReportNoMailProgram();
    return;
  }
  QStringList attachments;
  std::string folder;
  for (int i = 0; i < document.LoggerCount(); ++i) {
    CLogger* logger = document.Logger(i);
    if (logger == nullptr) continue;
    QString path;
    if (logger->FilePath() != nullptr && logger->FilePath()[0] != '\0') {
      path = QFile::decodeName(logger->FilePath());
    } else {
      std::string name;
      if (!logger->GetDefaultFileName(name)) continue;
      path = QString::fromStdString(name);
    }
    const bool copy = logger->IsModified() || !QFileInfo::exists(path);
    if (!copy) {
      attachments << QFileInfo(path).absoluteFilePath();
      continue;
    }
    if (folder.empty()) folder = Copies().MakeFolder();
    if (folder.empty()) {
      fw::ShowMessage(DisplayText(61842), fw::MsgIcon::Stop);
      return;
    }
    const QString target = QDir(QString::fromStdString(folder)).filePath(QFileInfo(path).fileName());
    FILE_SAVE_INFO save{};
    save.size = FILE_SAVE_INFO_SIZE;
    save.fileType = CBrenicDoc::kNativeFile;
    const bool wasModified = logger->IsModified();
    const int saved = document.SaveLogger(target, save, i, false);
    // The copy is not the document's file: the document stays as modified as it was.
    logger->SetModified(wasModified);
    if (saved == 0) return;
    attachments << target;
  }
  if (attachments.isEmpty()) return;
  QStringList arguments;
  for (const QString& file : attachments) arguments << QStringLiteral("--attach") << file;
  QWidget* window = QApplication::activeWindow();
  if (window != nullptr) window->setEnabled(false);
  // Started directly with its arguments as a list: no shell reads the file names.
  const int result = QProcess::execute(command, arguments);
  if (window != nullptr) window->setEnabled(true);
  if (result == kNoMailTool) {
    ReportNoMailProgram();
  } else if (result != 0) {
    fw::ShowMessage(DisplayText(61842), fw::MsgIcon::Stop);
  }
}
