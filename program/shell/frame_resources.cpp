/*
 * Turns fixed tables of command and caption ids into the frame's menu bar, and paints the
 * toolbar's pictures in code. The table of menu sets is built once; MenuResource picks a set by
 * resource id, and BuildMenuBar walks it, with AddItems going down into the popups. The tables
 * hold ids only, and the captions are looked up while a bar is being filled. The entries are
 * actions obtained from the frame, so text, keys and visibility set here belong to the command,
 * not to one menu. ToolbarIcon stands apart: it runs Draw once for each pixel size and gathers the
 * results in one icon.
 */
#include "program/shell/frame_resources.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>

#include "program/framework/frame_wnd.h"
#include "program/controls/command_ids.h"
#include "program/binding/resource_module.h"

namespace {

using cmd::kAbout;

// String ids of the menus' captions.
namespace menustr {
// Some names here are also names of commands, such as kProgram: the menustr one is the caption's
// string id, the cmd one the command. A MenuItem takes the command first and the caption second;
// both are plain ints, so the compiler does not notice a swap.
constexpr int kFile = 62200, kEdit = 62201, kView = 62202, kAction = 62203, kWindow = 62204, kHelp = 62205;
constexpr int kOpen = 62210, kClose = 62211, kCloseAll = 62212, kSave = 62213, kSaveAs = 62214,
              kProperties = 62215, kSignatures = 62216, kSend = 62217, kPrint = 62218, kPrintPreview = 62219,
              kPrintSetup = 62220, kLogOn = 62221, kLogOff = 62222, kChangeDetails = 62223, kExit = 62224,
              kCopy = 62225, kOptions = 62226, kToolbar = 62227, kStatusBar = 62228, kViewManager = 62229,
              kUnzoom = 62230, kReport = 62231, kProgram = 62232, kRestart = 62233, kDownload = 62234,
              kCurrentReadings = 62235, kNewWindow = 62236, kCascade = 62237, kTile = 62238,
              kArrange = 62239, kSplit = 62240, kUnsplit = 62241, kHelpTopics = 62242, kTipOfDay = 62243,
              kHomePage = 62244, kCheckNewVersion = 62245, kAbout = 62246, kCustomiseGraph = 62740,
              kMoreWindows = 62350;
}  // namespace menustr

// AddItems tests only the id 0 here; the caption id is not looked up.
const MenuItem kSeparator = {0, 0, {}};

// The -1 makes the entry a popup: AddItems would read its caption and nested items, and no command
// is tied to the entry itself.
MenuItem ActionPopup() {
  return {-1, menustr::kAction, {
      {cmd::kProgram, menustr::kProgram, {}},
      {cmd::kRestart, menustr::kRestart, {}},
      {cmd::kDownload, menustr::kDownload, {}},
      {cmd::kCurrentReadings, menustr::kCurrentReadings, {}},
  }};
}

// Shared by the main and the document menus, so an entry added here shows in every menu set. The
// bare kAbout is the command, brought in by the using-declaration above.
MenuItem HelpPopup() {
  return {-1, menustr::kHelp, {
      {cmd::kHelpFinder, menustr::kHelpTopics, {}},
      kSeparator,
      {cmd::kTipOfDay, menustr::kTipOfDay, {}},
      {cmd::kHomePage, menustr::kHomePage, {}},
      {cmd::kCheckNewVersion, menustr::kCheckNewVersion, {}},
      kSeparator,
      {kAbout, menustr::kAbout, {}},
  }};
}

// Both File menus put these between two separators, so the list must neither begin nor end with
// one.
std::vector<MenuItem> UserItems() {
  return {{cmd::kLogOn, menustr::kLogOn, {}},
          {cmd::kLogOff, menustr::kLogOff, {}},
          {cmd::kChangeDetails, menustr::kChangeDetails, {}}};
}

// For the main frame this is the whole View menu; a document adds a separator and the commands of
// its view after it.
std::vector<MenuItem> BarItems() {
  return {{cmd::kViewToolbar, menustr::kToolbar, {}},
          {cmd::kViewStatusBar, menustr::kStatusBar, {}},
          {cmd::kViewManagerBar, menustr::kViewManager, {}}};
}

// Also the set that MenuResource falls back to. It has no Window menu, so a bar built from it
// holds none of the window-list commands.
std::vector<MenuItem> MainMenu() {
  std::vector<MenuItem> file = {{cmd::kFileOpen, menustr::kOpen, {}}, {cmd::kPrintSetup, menustr::kPrintSetup, {}},
                                kSeparator};
  for (const MenuItem& item : UserItems()) file.push_back(item);
  // The -2 entry grows into the whole range of recent-file commands. While they are hidden their
  // own separator is hidden too, which leaves a single separator between the user commands and
  // Exit.
  file.insert(file.end(), {kSeparator, {-2, 0, {}}, {cmd::kAppExit, menustr::kExit, {}}});
  return {{-1, menustr::kFile, file},
          {-1, menustr::kEdit, {{cmd::kOptions, menustr::kOptions, {}}}},
          {-1, menustr::kView, BarItems()},
          ActionPopup(),
          HelpPopup()};
}

// A document's menus; `viewItems` are the commands of its kind of view.
std::vector<MenuItem> DocumentMenu(const std::vector<MenuItem>& viewItems) {
  std::vector<MenuItem> file = {
      {cmd::kFileOpen, menustr::kOpen, {}},
      {cmd::kClose, menustr::kClose, {}},
      {cmd::kCloseAll, menustr::kCloseAll, {}},
      {cmd::kFileSave, menustr::kSave, {}},
      {cmd::kFileSaveAs, menustr::kSaveAs, {}},
      kSeparator,
      {cmd::kFileProperties, menustr::kProperties, {}},
      {cmd::kDigitalSignatures, menustr::kSignatures, {}},
      {cmd::kFileSendMail, menustr::kSend, {}},
      kSeparator,
      {cmd::kFilePrint, menustr::kPrint, {}},
      {cmd::kFilePrintPreview, menustr::kPrintPreview, {}},
      {cmd::kPrintSetup, menustr::kPrintSetup, {}},
      kSeparator,
  };
  for (const MenuItem& item : UserItems()) file.push_back(item);
  file.insert(file.end(), {kSeparator, {-2, 0, {}}, {cmd::kAppExit, menustr::kExit, {}}});
  // A graph's View menu becomes the three bar commands, a separator, Unzoom and Customise graph;
  // the other documents have Report in place of the last two.
  std::vector<MenuItem> view = BarItems();
  view.push_back(kSeparator);
  view.insert(view.end(), viewItems.begin(), viewItems.end());
  return {{-1, menustr::kFile, file},
          {-1, menustr::kEdit, {{cmd::kEditCopy, menustr::kCopy, {}}, kSeparator, {cmd::kOptions, menustr::kOptions, {}}}},
          {-1, menustr::kView, view},
          ActionPopup(),
          {-1, menustr::kWindow, {
              {cmd::kWindowNew, menustr::kNewWindow, {}},
              {cmd::kWindowCascade, menustr::kCascade, {}},
              {cmd::kWindowTile, menustr::kTile, {}},
              {cmd::kWindowArrange, menustr::kArrange, {}},
              {cmd::kWindowSplit, menustr::kSplit, {}},
              {cmd::kUnsplit, menustr::kUnsplit, {}},
              {-3, 0, {}},
          }},
          HelpPopup()};
}

// Built on the first call and kept until the program ends, so the references MenuResource hands
// out stay valid. The header lists the same ids by hand in kMenuResources; a new menu set has to
// be entered in both.
const std::map<int, std::vector<MenuItem>>& Menus() {
  static const std::map<int, std::vector<MenuItem>> menus = [] {
    const std::vector<MenuItem> report = {{cmd::kCustomiseReport, menustr::kReport, {}}};
    const std::vector<MenuItem> graph = {{cmd::kUnzoom, menustr::kUnzoom, {}},
                                         {cmd::kCustomiseGraph, menustr::kCustomiseGraph, {}}};
    std::map<int, std::vector<MenuItem>> m;
    m[cmd::kMainFrameResource] = MainMenu();
    m[112] = DocumentMenu(report);  // reading list
    m[113] = DocumentMenu(report);  // reading report
    m[114] = DocumentMenu(graph);   // line graph
    m[115] = DocumentMenu(graph);   // step graph
    m[117] = DocumentMenu(report);  // statistics summary
    m[118] = DocumentMenu(report);  // statistics
    m[120] = DocumentMenu(report);  // out-of-specification report
    return m;
  }();
  return menus;
}

QString Caption(int stringId) { return stringId != 0 ? DisplayText(static_cast<uint32_t>(stringId)) : QString(); }

// Calls itself for popups, so menus may nest to any depth. A menu does not own the frame's actions
// put into it: when it is deleted, only the separators and submenus it made itself go with it.
void AddItems(QMenu* menu, const std::vector<MenuItem>& items, fw::CMDIFrameWnd* frame) {
  for (const MenuItem& item : items) {
    if (item.id == 0) {
      menu->addSeparator();
    } else if (item.id == -1) {
      QMenu* sub = menu->addMenu(Caption(item.captionId));
      AddItems(sub, item.items, frame);
    } else if (item.id == -2) {
      // The recent files take the commands after the first one; hidden while unused.
      for (int id = cmd::kFileMru1; id <= cmd::kFileMru16; ++id) {
        QAction* action = frame->CommandAction(id);
        action->setVisible(false);
        menu->addAction(action);
      }
      QAction* mruSeparator = menu->addSeparator();
      // A separator has no command id, so the object name is the mark by which it can be found and
      // shown once the list has entries.
      mruSeparator->setObjectName(QStringLiteral("mruSeparator"));
      mruSeparator->setVisible(false);
    } else if (item.id == -3) {
      // The open windows take the commands after the first one; hidden while unused.
      QAction* windowSeparator = menu->addSeparator();
      // This separator comes before its list, unlike the one of the recent files, because the
      // windows end their menu and need a line only above them.
      windowSeparator->setObjectName(QStringLiteral("windowListSeparator"));
      windowSeparator->setVisible(false);
      for (int id = cmd::kWindowFirstChild; id <= cmd::kWindowLastChild; ++id) {
        QAction* action = frame->CommandAction(id);
        action->setVisible(false);
        menu->addAction(action);
      }
      QAction* more = frame->CommandAction(cmd::kWindowMoreWindows, Caption(menustr::kMoreWindows));
      more->setVisible(false);
      menu->addAction(more);
    } else {
      QAction* action = frame->CommandAction(item.id);
      action->setText(Caption(item.captionId));
      action->setStatusTip(CommandPrompt(item.id));
      // An empty list is not passed on, since setShortcuts would then take away keys the action
      // already has from elsewhere.
      const QList<QKeySequence> keys = CommandShortcut(item.id);
      if (!keys.isEmpty()) action->setShortcuts(keys);
      menu->addAction(action);
    }
  }
}

}  // namespace

// An id without a set, say 116, gets the main frame's menus, so the caller always receives a
// usable set. The reference points into the static table and needs no copy.
const std::vector<MenuItem>& MenuResource(int resourceId) {
  const auto& menus = Menus();
  if (resourceId == 119) resourceId = 118;  // it has no menu of its own
  auto found = menus.find(resourceId);
  return found != menus.end() ? found->second : menus.at(cmd::kMainFrameResource);
}

// May be called again on a bar in use, to change to another set. Each popup is named by its
// caption's string id, so File can be found as "62200" whatever the display language.
void BuildMenuBar(QMenuBar* bar, int resourceId, fw::CMDIFrameWnd* frame) {
  // The menus of the set shown before go with it (the commands' actions are the frame's).
  for (QAction* action : bar->actions()) {
    // clear() takes the actions off the bar but leaves the popups alive as its children, where
    // they would pile up with each change of set. deleteLater waits for the event loop, so a
    // change started from one of these popups does not destroy it while it is still at work.
    if (QMenu* menu = action->menu(); menu != nullptr && menu->parent() == bar) menu->deleteLater();
  }
  bar->clear();
  // Every top-level entry is taken as a popup; its id is not tested, so a plain command must not
  // stand at this level.
  for (const MenuItem& popup : MenuResource(resourceId)) {
    QMenu* menu = bar->addMenu(Caption(popup.captionId));
    menu->setObjectName(QString::number(popup.captionId));
    AddItems(menu, popup.items, frame);
    // Runs each time a top-level popup is about to open, before the user sees its entries. With
    // the frame as context object, the connection ends when the frame is destroyed.
    QObject::connect(menu, &QMenu::aboutToShow, frame, [frame] { frame->UpdateCommandUI(); });
  }
}

// Qt's list for a standard key can hold several sequences, the main one first, or be empty on a
// desktop that defines none. Callers have to treat an empty list as normal.
QList<QKeySequence> CommandShortcut(int id) {
  // Every key the desktop gives the standard command (Close is Ctrl+W and Ctrl+F4).
  switch (id) {
    case cmd::kFileOpen: return QKeySequence::keyBindings(QKeySequence::Open);
    case cmd::kFileSave: return QKeySequence::keyBindings(QKeySequence::Save);
    case cmd::kFilePrint: return QKeySequence::keyBindings(QKeySequence::Print);
    case cmd::kEditCopy: return QKeySequence::keyBindings(QKeySequence::Copy);
    case cmd::kClose: return QKeySequence::keyBindings(QKeySequence::Close);
    case cmd::kAppExit: return QKeySequence::keyBindings(QKeySequence::Quit);
    case cmd::kHelp: return QKeySequence::keyBindings(QKeySequence::HelpContents);
    default: return {};
  }
}

// The prompt's string id is the command id itself. A text such as "Opens a file\nOpen" gives
// "Opens a file"; one without a line break comes back whole.
QString CommandPrompt(int id) { return DisplayText(static_cast<uint32_t>(id)).section('\n', 0, 0); }

// Each command here has a case in Draw; one added without a case gets a fully transparent picture.
// The zeros only part the groups, so a caller has to test for them before asking for an icon.
const std::vector<int>& DefaultToolbarButtons() {
  static const std::vector<int> buttons = {
      cmd::kFileOpen, cmd::kFileSave, cmd::kFilePrint, 0,
      cmd::kLogOn, cmd::kLogOff, cmd::kDigitalSignatures, 0,
      cmd::kRestart, cmd::kProgram, cmd::kDownload, cmd::kCurrentReadings, 0,
      cmd::kEditCopy, 0, cmd::kUnzoom, 0,
      cmd::kHomePage, kAbout, cmd::kContextHelp};
  return buttons;
}

// ---- toolbar pictures -------------------------------------------------------------------
// Drawn on a 24-unit grid in a few flat colours, so that every button has the same weight.

namespace {

const QColor kInk(0x33, 0x3d, 0x4a);
const QColor kPaper(0xfd, 0xfd, 0xfb);
const QColor kBlue(0x2f, 0x6f, 0xb6);
const QColor kGreen(0x2e, 0x8b, 0x57);
const QColor kRed(0xc0, 0x39, 0x2b);
const QColor kYellow(0xe8, 0xb3, 0x2e);

// A sheet with its top right corner cut off by 5 units. It uses the pen that is set and leaves the
// paper brush behind, so the next filled shape must set its own.
void Page(QPainter& p, QRectF r) {
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - 5, r.top());
  path.lineTo(r.right(), r.top() + 5);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setBrush(kPaper);
  p.drawPath(path);
}

void Logger(QPainter& p) {
  p.setBrush(QColor(0xdf, 0xe6, 0xee));
  p.drawRoundedRect(QRectF(5, 3, 14, 18), 3, 3);
  p.setBrush(QColor(0x9f, 0xd3, 0xa8));
  p.drawRect(QRectF(8, 6, 8, 5));
}

// The helper line runs from the tip back to the tail, and setLength and setAngle keep its first
// point, so both barbs start at the tip. For the log-on arrow, (15,17) to (22,17), its angle is
// 180 degrees and the barbs, at 220 and 140, end near (18.2, 20.2) and (18.2, 13.8). The thin ink
// pen is put back at the end, whatever pen was set before.
void Arrow(QPainter& p, QPointF from, QPointF to, QColor colour) {
  QPen pen(colour, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.drawLine(from, to);
  QLineF line(to, from);
  QLineF a = line;
  a.setLength(5);
  a.setAngle(line.angle() + 40);
  QLineF b = line;
  b.setLength(5);
  b.setAngle(line.angle() - 40);
  p.drawLine(a);
  p.drawLine(b);
  p.setPen(QPen(kInk, 1.2));
}

void Person(QPainter& p, QColor colour) {
  p.setBrush(colour);
  p.drawEllipse(QRectF(6, 3, 8, 8));
  p.drawRoundedRect(QRectF(3, 12, 14, 9), 4, 4);
}

// Each picture starts with the thin ink pen, and the painter serves one picture only, so a case
// need not restore what it changes at its end. Within a case later shapes cover earlier ones, so
// the order of the calls matters.
void Draw(QPainter& p, int id) {
  p.setPen(QPen(kInk, 1.2));
  switch (id) {
    case cmd::kFileOpen: {
      p.setBrush(kYellow.lighter(120));
      p.drawRect(QRectF(2, 6, 18, 14));
      p.setBrush(kYellow);
      QPolygonF lid({QPointF(5, 11), QPointF(22, 11), QPointF(19, 20), QPointF(2, 20)});
      p.drawPolygon(lid);
      break;
    }
    case cmd::kFileSave:
      p.setBrush(kBlue);
      p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
      p.setBrush(kPaper);
      p.drawRect(QRectF(6, 3, 12, 7));
      p.setBrush(QColor(0xdf, 0xe6, 0xee));
      p.drawRect(QRectF(7, 14, 10, 7));
      break;
    case cmd::kFilePrint:
      // One page is drawn before the body and one after it, so the body hides the foot of the
      // first and the second hangs out in front.
      Page(p, QRectF(7, 2, 10, 8));
      p.setBrush(QColor(0x8a, 0x96, 0xa3));
      p.drawRoundedRect(QRectF(2, 9, 20, 9), 2, 2);
      Page(p, QRectF(6, 14, 12, 8));
      break;
    case cmd::kLogOn:
      Person(p, kGreen);
      Arrow(p, QPointF(15, 17), QPointF(22, 17), kGreen.darker(130));
      break;
    case cmd::kLogOff:
      Person(p, QColor(0x8a, 0x96, 0xa3));
      // The end points of the log-on arrow swapped, so the head points left, at the figure.
      Arrow(p, QPointF(22, 17), QPointF(15, 17), kRed);
      break;
    case cmd::kDigitalSignatures:
      Page(p, QRectF(3, 2, 14, 19));
      p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(6, 15), QPointF(9, 12));
      p.drawLine(QPointF(9, 12), QPointF(11, 16));
      // Without this the polygon would be outlined with the thick blue pen of the strokes.
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(kYellow);
      p.drawPolygon(QPolygonF({QPointF(13, 19), QPointF(21, 8), QPointF(23, 10), QPointF(15, 21)}));
      break;
    case cmd::kRestart: {
      Logger(p);
      QPen pen(kGreen, 2.2, Qt::SolidLine, Qt::RoundCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock: this one
      // starts at 60 degrees and sweeps 270, to 330, which leaves the gap on the right. Its start,
      // near (19, 10.8), is covered by the arrowhead drawn next.
      p.drawArc(QRectF(10, 10, 12, 12), 60 * 16, 270 * 16);
      p.setBrush(kGreen);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(17, 8), QPointF(22, 11), QPointF(17, 14)}));
      break;
    }
    case cmd::kProgram:
      Logger(p);
      // y grows downwards, so going from 23 to 13 makes the arrow point up; kDownload goes the
      // other way.
      Arrow(p, QPointF(19, 23), QPointF(19, 13), kBlue);
      break;
    case cmd::kDownload:
      Logger(p);
      Arrow(p, QPointF(19, 12), QPointF(19, 23), kGreen);
      break;
    case cmd::kCurrentReadings:
      p.setBrush(kPaper);
      p.drawRoundedRect(QRectF(9, 2, 6, 15), 3, 3);
      p.setBrush(kRed);
      p.drawEllipse(QRectF(7, 14, 10, 9));
      // Without an outline, the column, which reaches y 16, runs into the bulb that begins at 14,
      // and the two red shapes join.
      p.setPen(Qt::NoPen);
      p.drawRect(QRectF(11, 7, 2, 9));
      break;
    case cmd::kEditCopy:
      Page(p, QRectF(3, 2, 12, 15));
      Page(p, QRectF(9, 7, 12, 15));
      break;
    case cmd::kUnzoom:
      p.setBrush(kPaper);
      p.drawEllipse(QRectF(3, 3, 13, 13));
      p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(15, 15), QPointF(21, 21));
      p.setPen(QPen(kRed, 2));
      p.drawLine(QPointF(6, 9.5), QPointF(13, 9.5));
      break;
    case cmd::kHomePage:
      p.setBrush(kPaper);
      p.drawRect(QRectF(5, 11, 14, 10));
      p.setBrush(kRed);
      p.drawPolygon(QPolygonF({QPointF(2, 12), QPointF(12, 3), QPointF(22, 12)}));
      p.setBrush(kBlue);
      p.drawRect(QRectF(10, 15, 4, 6));
      break;
    case kAbout:
      p.setBrush(kBlue);
      p.drawEllipse(QRectF(2, 2, 20, 20));
      p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12, 11), QPointF(12, 17));
      // A point drawn with a round-capped pen comes out as a dot as wide as the pen, here 2.6
      // units.
      p.drawPoint(QPointF(12, 7));
      break;
    case cmd::kContextHelp: {
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(3, 2), QPointF(3, 17), QPointF(7, 13), QPointF(10, 20),
                               QPointF(12, 19), QPointF(9, 12), QPointF(14, 12)}));
      QFont font = p.font();
      // The size is in grid units, as the painter's scale applies to text too: 13 becomes 26
      // pixels on the large picture.
      font.setPixelSize(13);
      font.setBold(true);
      p.setFont(font);
      p.setPen(kBlue);
      p.drawText(QRectF(12, 2, 12, 14), Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
    default:
      break;
  }
}

}  // namespace

// The 48-pixel picture is drawn anew at scale 2, not enlarged from the small one, so its lines
// stay sharp. Pixmaps need a running QGuiApplication, so this cannot be called before there is
// one.
QIcon ToolbarIcon(int id) {
  QIcon icon;
  for (int size : {24, 48}) {
    QPixmap pixmap(size, size);
    // A new pixmap's pixels are undefined, and Draw covers only part of them.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    Draw(p, id);
    // The painter has to let go of the pixmap before the icon takes its copy.
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}
