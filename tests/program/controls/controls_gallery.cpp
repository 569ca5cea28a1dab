// Shows the shell's dialogs and a dialog holding each common control, one after the
// other, and saves what the display shows of each as a PNG, so that people can look at
// them (run under Xvfb, at QT_SCALE_FACTOR=1 and 2).
//
//   controls_gallery <output folder> <program folder>
#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <clocale>
#include <cstdio>
#include <memory>

#include "platform/module.h"
#include "program/binding/app_settings.h"
#include "program/controls/check_states.h"
#include "program/controls/combo_box.h"
#include "program/controls/date_time_ctrl.h"
#include "program/controls/dialog_ex.h"
#include "program/controls/list_ctrl.h"
#include "program/binding/locale_formats.h"
#include "program/controls/logon_dialogs.h"
#include "program/controls/mask_edit.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/controls/progress_bar.h"
#include "program/controls/property_sheet_ex.h"
#include "program/binding/resource_module.h"
#include "program/controls/static_text.h"
#include "program/controls/tree_ctrl.h"
#include "program/binding/user_session.h"
#include "tests/program/gallery_support.h"

namespace {

// Builds one window after another and photographs each. main hands its arguments to a Gallery,
// installs the settings that the controls read, then gives each dialog its own block: construct,
// show, Shoot, destroy. ControlsDialog fills a parentless dialog with a grid of four cells (list,
// tree, input fields, bars and texts) and leaves its ownership to main. The controls take their
// number and date formats from the installed settings, so SetAppSettings has to come before the
// first dialog and is undone after the last.
QWidget* ControlsDialog() {
  auto* dialog = new CDialogEx(100);
  dialog->setWindowTitle("Common controls");
  auto* grid = new QGridLayout(dialog);

  auto* list = new CCheckListCtrl(dialog);
  list->InsertColumn(0, "Description", 150);
  list->InsertColumn(1, "Serial Num", 90);
  const int codes[] = {0, 1, 2, 3, 4, 5, 8, 9, 10};
  for (int code : codes) {
    // The index that InsertItem returns is used for the calls below, not the code, because the two
    // part ways: 6 and 7 are missing from the codes, so code 8 goes in at position 6.
    int i = list->InsertItem(list->GetItemCount(), QString("Logger state %1").arg(code));
    list->SetItemText(i, 1, QString("S%1").arg(1000 + code));
    list->SetCheckState(i, code);
  }
  list->SetItemState(1, CMyListCtrl::kStateSelected, CMyListCtrl::kStateSelected);
  grid->addWidget(list, 0, 0);

  auto* tree = new CCheckTreeCtrl(dialog);
  tree->setColumnCount(2);
  tree->setHeaderHidden(false);
  tree->setHeaderLabels({"Name", "Range"});
  auto* port = new QTreeWidgetItem(tree, QStringList{"COM1", ""});
  for (int n = 1; n <= 3; ++n) {
    auto* item = new QTreeWidgetItem(port, QStringList{QString("Logger %1").arg(n), "-40 to 85"});
    tree->SetCheckState(item, n == 2 ? 1 : 0);
  }
  tree->SetCheckState(port, 8);
  auto* port2 = new QTreeWidgetItem(tree, QStringList{"COM2", ""});
  tree->SetCheckState(port2, 9);
  // Expanding acts on the items already in the tree, so it comes after they are all added; in a
  // collapsed branch the three loggers would not be drawn.
  tree->expandAll();
  tree->setColumnWidth(0, 160);
  grid->addWidget(tree, 0, 1);

  // The layout starts without a parent and gets one from addLayout below. The widgets in it are
  // created as children of the dialog, which deletes them.
  auto* form = new QFormLayout;
  auto* combo = new CMyComboBox(dialog);
  combo->AddString("None", 0);
  combo->AddString("Sensor port", 1);
  combo->AddString("Sensor type", 3);
  // Selects by the data value, not by the position: "Sensor type" is at index 2 but carries 3.
  combo->SelectData(1);
  form->addRow("Group by:", combo);
  auto* mask = new CMaskEdit(dialog);
  mask->SetAllowedClasses(CMaskEdit::kDigit);
  mask->setText("12345");
  form->addRow("Digits only:", mask);
  auto* number = new CNumberEdit(dialog);
  number->SetUnitFormat("%s min");
  number->SetValue(1234.5, 1, true);
  form->addRow("Interval:", number);
  auto* date = new SECDateTimeCtrlEx(dialog);
  // main looks this control up by its object name to open its calendar. The two other date
  // controls of the same type have no name, so the search can't confuse them.
  date->setObjectName("9488");
  date->SetFormat("dd/MM/yyyy HH:mm:ss");
  date->SetDateTime(CSysTime(2026, 3, 15, 10, 30, 0));
  form->addRow("Start:", date);
  auto* longDate = new SECDateTimeCtrlEx(dialog);
  longDate->SetFormat("dddd, MMMM d, yyyy h:mm tt");
  // 21:05 comes out as 9:05 with the afternoon mark, since the picture has the 12-hour h and tt.
  longDate->SetDateTime(CSysTime(2026, 11, 28, 21, 5, 0));
  form->addRow("Finish:", longDate);
  auto* partial = new SECDateTimeCtrlEx(dialog);
  partial->SetFormat("dd/MM/yyyy");
  partial->SetPartialDateMode(true);
  // The order is year, month, day, and 0 marks a part that is not set, so only April is filled in.
  partial->SetPartialDate({0, 4, 0});
  form->addRow("Partial date:", partial);
  grid->addLayout(form, 1, 0);

  auto* right = new QVBoxLayout;
  auto* solid = new CMyProgressBar(dialog);
  solid->SetRange(10, 20);
  // 15 lies halfway between 10 and 20; a bar that ignored the lower limit would stand at three
  // quarters.
  solid->SetPos(15);
  right->addWidget(solid);
  auto* segmented = new CMyProgressBar(dialog);
  segmented->SetRange(0, 20);
  segmented->SetPos(9);
  segmented->SetSegments(2, 80);
  right->addWidget(segmented);
  for (uint32_t edge : {CStaticText::kEdgeSunken, CStaticText::kEdgeRaised, CStaticText::kEdgeEtched}) {
    auto* text = new CStaticText(dialog);
    text->SetEdgeStyle(edge);
    text->SetTextStyle(edge == CStaticText::kEdgeRaised ? CStaticText::kStyleLeft : 0);
    text->SetText(QString("Static text, edge %1").arg(edge));
    text->setMinimumHeight(26);
    right->addWidget(text);
  }
  auto* flash = new CFlashStatic(dialog);
  flash->setText("Searching COM port ...");
  flash->StartFlashing();
  right->addWidget(flash);
  auto* message = new CLocateMessageBtn(dialog);
  message->SetMessageId(1511);
  right->addWidget(message);
  grid->addLayout(right, 1, 1);
  return dialog;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  gallery::Gallery g(argc, argv, "controls_gallery", false);
  // Nothing is installed yet at this point, so an early return has nothing to undo.
  if (g.ExitCode() != 0) return g.ExitCode();
  CAppSettings settings;
  settings.ReadLocaleFormats();
  SetAppSettings(&settings);
  fw::SetMessageTitle("Velmora");

  CUserSession session;
  {
    // The block destroys the dialog before the next one opens, so that no earlier window is left
    // on the display when the next picture is taken.
    CLogonDlg logon(session);
    logon.show();
    g.Shoot(&logon, "logon");
  }
  {
    CUserPasswordDlg change(session);
    change.show();
    g.Shoot(&change, "change_password");
  }
  {
    // The dialog gets the buffer together with its size. It is declared first so that it outlives
    // the dialog.
    char buffer[16] = {};
    CConfirmPassword confirm(nullptr, {"Cold room 3, rack B", "S/N 00012345", "VL-TH-2"}, buffer, sizeof buffer, 0);
    confirm.show();
    g.Shoot(&confirm, "logger_password");
  }
  {
    char name[21] = {};
    char password[17] = {};
    CConfirmPassword logOn(nullptr, {"Kitchen A", "00007051", ""}, password, sizeof password, 0, nullptr, name,
                           sizeof name);
    logOn.show();
    g.Shoot(&logOn, "instrument_logon");
  }
  {
    // The dialog has no parent to delete it, so the unique_ptr does, along with all the controls
    // in it.
    std::unique_ptr<QWidget> controls(ControlsDialog());
    controls->show();
    g.Shoot(controls.get(), "controls");
    auto* date = controls->findChild<SECDateTimeCtrlEx*>("9488");
    date->DropDown();
    // Calendar() gives the calendar only while it is dropped down, so this comes between DropDown
    // and CloseDropDown.
    g.Shoot(controls.get(), "controls_calendar", date->Calendar());
    date->CloseDropDown();
  }
  {
    CMyPropertySheet sheet(QStringLiteral("Options"));
    auto* page = new CMyPropertyPageEx(9100, 0);
    page->SetCaption("General");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel("A page of the options sheet.", page));
    sheet.AddPage(page);
    sheet.show();
    g.Shoot(&sheet, "property_sheet");
  }
  // The installed pointer refers to a local of main, so it is cleared before that object goes
  // away.
  SetAppSettings(nullptr);
  SetDisplayModule(nullptr);
  return 0;
}
