// Sending a document's loggers as mail attachments through the desktop's mail program
// (xdg-email). A logger with unsaved changes, or without a file, is attached as a native
// copy saved into a folder of the program's own that only this user can read.
#pragma once

#include <QString>
#include <QStringList>

class CBrenicDoc;

// True when the desktop's mail command is installed.
bool IsMailAvailable();
// The mail command's path; empty when it is not installed.
QString MailCommand();

// Attaches every logger of the document and hands them to the mail program; the messages
// 61840 (with what to do, 61843) when the desktop has no mail program, and 61842 when
// the mail program fails, report what goes wrong.
void SendDocumentByMail(CBrenicDoc& document);
