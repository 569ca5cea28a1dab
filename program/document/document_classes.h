// What the document subsystem gives the application: the document of every template and
// the window each view type opens with, the close of the live loggers when the main
// window goes, and the opening of a document for a logger a wizard has just downloaded.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class CBrenicDoc;
class CLogger;
namespace fw {
class CView;
}

// The view a view type opens with, for the views that live above the document layer;
// types without one open with the plain logger window.
void RegisterViewClass(uint32_t viewType, std::function<fw::CView*()> make);

// Installs the document classes into the application's templates (before start-up).
void InstallDocumentClasses();

// A new document for a downloaded logger (path empty) showing every sensor, titled after
// the logger's default file name in the settings' file location; or, with a path, the
// open document of that file or a newly opened one. View type 0: the settings' default.
// Null when no document could be made.
CBrenicDoc* OpenLoggerDocument(const QString& path, CLogger* logger, uint32_t viewType);
