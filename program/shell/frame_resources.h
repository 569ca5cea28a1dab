// The main frame's menus and toolbar: which commands they hold, in which order, and the
// pictures of the toolbar buttons.
#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <vector>

class QMenuBar;

namespace fw {
class CMDIFrameWnd;
}

// One entry of a menu: a command (0 for a separator), or a popup with its items. Every
// caption is a string of the display language, by id.
struct MenuItem {
  int id;         // command id; 0 separator; -1 popup; -2 the recent-file list; -3 the open windows
  int captionId;  // string id of the caption (commands and popups)
  std::vector<MenuItem> items;
};

// The menus of the main frame (110) and of the document templates' frames (112, 113,
// 114, 115, 117, 118, 120): eight menu sets. A template without a menu of its own (119)
// takes the statistics' set (118).
inline constexpr int kMenuResources[] = {110, 112, 113, 114, 115, 117, 118, 120};
const std::vector<MenuItem>& MenuResource(int resourceId);

// Fills a menu bar from a menu resource with the frame's command actions.
void BuildMenuBar(QMenuBar* bar, int resourceId, fw::CMDIFrameWnd* frame);

// The keys of a command (none for most).
QList<QKeySequence> CommandShortcut(int id);
// The status-bar prompt of a command (the part before the line break).
QString CommandPrompt(int id);

// The buttons of the "File" toolbar, 0 for a separator.
const std::vector<int>& DefaultToolbarButtons();
// The picture of a toolbar command.
QIcon ToolbarIcon(int id);
