// Keeps the columns of a list or tree in a dialog, sheet or wizard readable: a column is
// never narrower than its widest entry (of the rows shown) and its title, so that no text
// is cut off; the list scrolls sideways instead. Widths the dialog gives its columns stand
// where they are wider, and a column the user narrows by hand stays as the user left it.
// (The lists of the main window's panes keep the widths their user gave them.)
#pragma once

class QTreeView;

// For the life of `view`, whatever rows and widths it is given.
void KeepColumnsReadable(QTreeView* view);
