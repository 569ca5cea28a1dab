// What the document subsystem gives the application: the document of every template and
// the window each view type opens with, the close of the live loggers when the main
// window goes, the dialogs through which the document asks the user, and the opening of
// a document for a logger a wizard has just downloaded.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class CBrenicDoc;
class CLogger;
namespace fw {
class CView;
}

// Installs the document classes into the application's templates and the document's
// dialogs (before start-up).
void InstallDocumentClasses();
// The view a view type opens with, given by the layer that makes it; a type that none
// gave opens with the plain logger window.
void RegisterViewClass(uint32_t viewType, std::function<fw::CView*()> make);

// A new document for a downloaded logger (path empty) showing every sensor, titled after
// the logger's default file name in the settings' file location; or, with a path, the
// open document of that file (brought to the front) or a newly opened one. A path may
// come quoted, relative or as a link, which is followed to its file. View type 0: the
// settings' default. Null when no document could be made.
CBrenicDoc* OpenLoggerDocument(const QString& path, CLogger* logger, uint32_t viewType, bool visible = true);
