// The main frame's menus and toolbar: which commands they hold, in which order, and the
// pictures of the toolbar buttons.
#pragma once

#include <QIcon>
#include <QString>

#include <vector>

class QMenuBar;

namespace fw {
class CMDIFrameWnd;
}

// One entry of a menu: a command (0 for a separator), or a popup with its items.
struct MenuItem {
  int id;              // command id; 0 separator; -1 popup; -2 the recent-file list
  int captionId;       // string id of a popup's caption (popups only)
  const char* builtIn; // English text used when the language library lacks one
  std::vector<MenuItem> items;
};

// The menu of the main frame (110) and of each document template's frame (112 to 120).
const std::vector<MenuItem>& MenuResource(int resourceId);

// Fills a menu bar from a menu resource with the frame's command actions.
void BuildMenuBar(QMenuBar* bar, int resourceId, fw::CMDIFrameWnd* frame);

// The caption of a command in menus: the tooltip part of its string ("prompt\ntooltip"),
// else the built-in text.
QString CommandCaption(int id, const char* builtIn);
// The status-bar prompt of a command (the part before the line break).
QString CommandPrompt(int id);

// The buttons of the "File" toolbar, 0 for a separator.
const std::vector<int>& DefaultToolbarButtons();
// The picture of a toolbar command.
QIcon ToolbarIcon(int id);
