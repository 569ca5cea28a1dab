// The graph's own sheet ("Graph Options", Customise Graph): the Data, Sensors, 2D Graphs,
// Zoom, Legend, Time Zone (for a graph of loggers that keep a zone) and Colours pages on
// one graph. The pages change the graph when applied; what they made the default, or the
// settings' own zone, is saved when the sheet closes.
#pragma once

class CGraph2DView;
class CMyPropertySheet;

// Adds the pages, in their order, for `view`.
void AddGraphOptionPages(CMyPropertySheet& sheet, CGraph2DView& view);
// Runs the sheet modally over `view`; true when the user closed it with OK.
bool RunGraphOptionsSheet(CGraph2DView& view);
