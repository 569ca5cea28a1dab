// The pictures of the View Manager bar, drawn by the program: the three tabs' icons, the
// images of the Views pane's catalogue (the line, step and report views and their
// groups) and those of the Analysis pane's values. Each is drawn for the screen's scale, so that it stays sharp at 2x and 3x.
#pragma once

#include <QIcon>

// The icon of tab 0 (Views), 1 (Links) or 2 (Analysis); null for any other tab.
QIcon PaneTabIcon(int tab);

// The Views pane's images, by their place in its strip.
enum class ViewImage { kList = 0, kGraphs = 1, kLine = 2, kStep = 6, kReport = 7 };
QIcon ViewTypeIcon(ViewImage image);

// The Analysis pane's images, by their place in its strip.
enum class CalcImage { kValues = 0, kValue = 1, kDewPoint = 2, kPhi = 3, kMkt = 4, kUser = 7 };
QIcon CalcTypeIcon(CalcImage image);
