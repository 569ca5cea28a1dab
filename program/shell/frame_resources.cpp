#include "program/shell/frame_resources.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "program/framework/frame_wnd.h"
#include "program/shell/command_ids.h"
#include "program/shell/resource_module.h"

namespace {

using cmd::kAbout;

// The popups both menus carry.
MenuItem LoggerPopup() {
  return {-1, 30004, "&Logger", {
      {cmd::kProgram, 0, "&Program...", {}},
      {cmd::kRestart, 0, "&Restart...", {}},
      {cmd::kDownload, 0, "&Download...", {}},
      {cmd::kCurrentReadings, 0, "Show &Current Readings...", {}},
  }};
}

MenuItem HelpPopup() {
  return {-1, 30006, "&Help", {
      {cmd::kTipOfDay, 0, "&Tip of the Day...", {}},
      {cmd::kHomePage, 0, "&Home Page", {}},
      {cmd::kCheckNewVersion, 0, "&Check for New Version...", {}},
      {0, 0, nullptr, {}},
      {kAbout, 0, "&About...", {}},
  }};
}

// Captions of popups and of the framework's own commands, which the string table does not
// carry. The language library's text of the same id wins when it has one.
const std::vector<MenuItem> kMainMenu = {
    {-1, 30001, "&File", {
        {cmd::kFileOpen, 0, "&Open...", {}},
        {cmd::kPrintSetup, 0, "P&rint Setup...", {}},
        {0, 0, nullptr, {}},
        {cmd::kLogOn, 0, "Log O&n...", {}},
        {cmd::kLogOff, 0, "Log O&ff", {}},
        {cmd::kChangeDetails, 0, "Change &Details...", {}},
        {0, 0, nullptr, {}},
        {-2, 0, nullptr, {}},
        {cmd::kAppExit, 0, "E&xit", {}},
    }},
    {-1, 30002, "&Edit", {
        {cmd::kOptions, 0, "&Options...", {}},
    }},
    {-1, 30003, "&View", {
        {cmd::kViewToolbar, 0, "&Toolbar", {}},
        {cmd::kViewStatusBar, 0, "&Status Bar", {}},
        {cmd::kViewManagerBar, 0, "&View Manager", {}},
    }},
    LoggerPopup(),
    HelpPopup(),
};

const std::vector<MenuItem> kDocumentMenu = {
    {-1, 30001, "&File", {
        {cmd::kFileOpen, 0, "&Open...", {}},
        {cmd::kClose, 0, "&Close", {}},
        {cmd::kCloseAll, 0, "Close A&ll", {}},
        {cmd::kFileSave, 0, "&Save", {}},
        {cmd::kFileSaveAs, 0, "Save &As...", {}},
        {0, 0, nullptr, {}},
        {cmd::kFileProperties, 0, "Propert&ies...", {}},
        {cmd::kDigitalSignatures, 0, "Digital &Signatures...", {}},
        {cmd::kFileSendMail, 0, "Sen&d...", {}},
        {0, 0, nullptr, {}},
        {cmd::kFilePrint, 0, "&Print...", {}},
        {cmd::kPrintSetup, 0, "P&rint Setup...", {}},
        {0, 0, nullptr, {}},
        {cmd::kLogOn, 0, "Log O&n...", {}},
        {cmd::kLogOff, 0, "Log O&ff", {}},
        {cmd::kChangeDetails, 0, "Change &Details...", {}},
        {0, 0, nullptr, {}},
        {-2, 0, nullptr, {}},
        {cmd::kAppExit, 0, "E&xit", {}},
    }},
    {-1, 30002, "&Edit", {
        {cmd::kEditCopy, 0, "&Copy", {}},
        {0, 0, nullptr, {}},
        {cmd::kOptions, 0, "&Options...", {}},
    }},
    {-1, 30003, "&View", {
        {cmd::kViewToolbar, 0, "&Toolbar", {}},
        {cmd::kViewStatusBar, 0, "&Status Bar", {}},
        {cmd::kViewManagerBar, 0, "&View Manager", {}},
        {0, 0, nullptr, {}},
        {cmd::kUnzoom, 0, "&Unzoom", {}},
    }},
    LoggerPopup(),
    {-1, 30005, "&Window", {
        {cmd::kWindowNew, 0, "&New Window", {}},
        {cmd::kWindowCascade, 0, "&Cascade", {}},
        {cmd::kWindowTile, 0, "&Tile", {}},
        {cmd::kWindowArrange, 0, "&Arrange Icons", {}},
        {cmd::kWindowSplit, 0, "S&plit", {}},
        {cmd::kUnsplit, 0, "&Unsplit", {}},
    }},
    HelpPopup(),
};

QString Caption(int stringId, const char* builtIn) {
  QString text = stringId != 0 ? DisplayText(static_cast<uint32_t>(stringId)) : QString();
  return text.isEmpty() ? QString::fromUtf8(builtIn != nullptr ? builtIn : "") : text;
}

void AddItems(QMenu* menu, const std::vector<MenuItem>& items, fw::CMDIFrameWnd* frame) {
  for (const MenuItem& item : items) {
    if (item.id == 0) {
      menu->addSeparator();
    } else if (item.id == -1) {
      QMenu* sub = menu->addMenu(Caption(item.captionId, item.builtIn));
      AddItems(sub, item.items, frame);
    } else if (item.id == -2) {
      // The recent files take the commands after the first one; hidden while unused.
      for (int id = cmd::kFileMru1; id <= cmd::kFileMru16; ++id) {
        QAction* action = frame->CommandAction(id);
        action->setVisible(false);
        menu->addAction(action);
      }
      QAction* mruSeparator = menu->addSeparator();
      mruSeparator->setObjectName(QStringLiteral("mruSeparator"));
      mruSeparator->setVisible(false);
    } else {
      QAction* action = frame->CommandAction(item.id);
      action->setText(CommandCaption(item.id, item.builtIn));
      action->setStatusTip(CommandPrompt(item.id));
      menu->addAction(action);
    }
  }
}

}  // namespace

const std::vector<MenuItem>& MenuResource(int resourceId) {
  return resourceId == cmd::kMainFrameResource ? kMainMenu : kDocumentMenu;
}

void BuildMenuBar(QMenuBar* bar, int resourceId, fw::CMDIFrameWnd* frame) {
  bar->clear();
  for (const MenuItem& popup : MenuResource(resourceId)) {
    QMenu* menu = bar->addMenu(Caption(popup.captionId, popup.builtIn));
    menu->setObjectName(QString::number(popup.captionId));
    AddItems(menu, popup.items, frame);
    QObject::connect(menu, &QMenu::aboutToShow, frame, [frame] { frame->UpdateCommandUI(); });
  }
}

QString CommandCaption(int id, const char* builtIn) {
  (void)id;
  // Menu captions carry their own mnemonics; the string table's tooltips do not, so the
  // built-in menu text is kept while the table has no menu captions.
  return QString::fromUtf8(builtIn != nullptr ? builtIn : "");
}

QString CommandPrompt(int id) { return DisplayText(static_cast<uint32_t>(id)).section('\n', 0, 0); }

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
      Arrow(p, QPointF(22, 17), QPointF(15, 17), kRed);
      break;
    case cmd::kDigitalSignatures:
      Page(p, QRectF(3, 2, 14, 19));
      p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(6, 15), QPointF(9, 12));
      p.drawLine(QPointF(9, 12), QPointF(11, 16));
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(kYellow);
      p.drawPolygon(QPolygonF({QPointF(13, 19), QPointF(21, 8), QPointF(23, 10), QPointF(15, 21)}));
      break;
    case cmd::kRestart: {
      Logger(p);
      QPen pen(kGreen, 2.2, Qt::SolidLine, Qt::RoundCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(10, 10, 12, 12), 60 * 16, 270 * 16);
      p.setBrush(kGreen);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(17, 8), QPointF(22, 11), QPointF(17, 14)}));
      break;
    }
    case cmd::kProgram:
      Logger(p);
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
      p.drawPoint(QPointF(12, 7));
      break;
    case cmd::kContextHelp: {
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(3, 2), QPointF(3, 17), QPointF(7, 13), QPointF(10, 20),
                               QPointF(12, 19), QPointF(9, 12), QPointF(14, 12)}));
      QFont font = p.font();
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

QIcon ToolbarIcon(int id) {
  QIcon icon;
  for (int size : {24, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    Draw(p, id);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}
