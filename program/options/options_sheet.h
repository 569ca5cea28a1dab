// The option sheet (command 819, Options): the General, File, Date, Time, Time Zone, 2D
// Graphs, Legend, Products, Communications, Languages, Colours and Advanced pages in one
// sheet. Pages
// change the settings only when applied (OK or Apply); whatever closes the sheet, the
// settings and records that changed are then saved and every document hears that the
// settings changed, so that open views redraw.
#pragma once

#include "program/binding/app_settings.h"

class QWidget;
class CMyPropertySheet;

// Adds the option pages, in their order, to `sheet`.
void AddOptionPages(CMyPropertySheet& sheet);
// Runs the option sheet modally over `parent`, then FinishOptionsSheet. The sheet's result.
int RunOptionsSheet(QWidget* parent);
// After the sheet: saves what any change mark names (the settings, the wizards' records,
// the report and default 2D graph records), lets open graphs take the default graph
// settings when they changed, and notifies every document with hint 4.
void FinishOptionsSheet();
// Saves what any change mark names, as above; true when the default 2D graph changed.
bool SaveChangedSettings();

// Gives the program its option sheet (command 819), the graphs' own sheet (Customise
// Graph) and its save-file dialog (the document's Save As and export). Called once before
// the application starts.
void InstallOptions();
