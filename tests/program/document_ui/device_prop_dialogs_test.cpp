// The property dialogs of found devices: the dialog of each kind, the fields it shows,
// the reason a logger cannot be programmed after its description, the flashing warning
// of an overheated logger and the frequency of a Tesk device.
#include "program/document_ui/device_prop_dialogs.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "program/document/logger.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/document/logger_edit.h"

namespace {

// Builds loggers in memory, with no device or file behind them, and hands them to the dialogs. The
// tests read a dialog back through its child widgets, whose object names are the decimal control
// ids (5032, 5038 and so on), so renumbering a control breaks the lookups here.
class DevicePropDialogs : public ::testing::Test {
 protected:
  void SetUp() override { doctest::App(); }

  // The device class goes into the version record and the type into the info record, so a test can
  // set the two apart. The battery-good flag is on from the start; a test of a low battery has to
  // clear it.
  std::unique_ptr<CLogger> Make(uint32_t type, uint32_t deviceClass) {
    auto logger = std::make_unique<CLogger>();
    doctest::EditVersion(*logger, [&](VERSION_INFO& v) { v.productType = deviceClass; });
    doctest::EditInfo(*logger, [&](LOGGER_INFO& i) {
      i.productType = type;
      i.flags = CLogger::kStatusBatteryGood | CLogger::kStatusTimesLocal;
      std::strcpy(i.serial, "VT99");
      std::strcpy(i.description, "Freezer 2");
      std::strcpy(i.modelCode, "LCD-2-L");
      i.channelCount = 1;
    });
    doctest::EditSensor(*logger, 0, [&](SENSOR_RECORD& sensor) { sensor.ChannelFlags = 1; });
    // The values are picked for how they read when formatted: 12345 must gain a thousands
    // separator ("12,345"), and 600 seconds must come out as 10 minutes.
    doctest::EditReadings(*logger, [&](READINGS_INFO& r) {
      r.readingCount = 12345;
      r.interval = 600;
      r.firstReadingTime = CSysTime(2024, 1, 2, 3, 4, 5);
    });
    doctest::GiveExtended(*logger);
    return logger;
  }
  // qobject_cast passes a null pointer through as null, so an absent control falls to the last
  // line. The marker there keeps a missing control from passing as an empty field where a test
  // expects "".
  static QString Text(QWidget& dialog, int id) {
    QWidget* w = dialog.findChild<QWidget*>(QString::number(id));
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return edit->toPlainText();
    return QStringLiteral("<missing>");
  }

  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
};

TEST_F(DevicePropDialogs, EachKindOfDeviceGetsItsDialog) {
  // Several types share a template: 13 and 1 both expect 5031, 5 and 9 both expect 5051.
  struct Case {
    uint32_t type, deviceClass, templateId;
  } cases[] = {{13, 13, 5031}, {4, 4, 5071}, {5, 5, 5051}, {9, 9, 5051}, {15, 15, 5061}, {1, 1, 5031}};
  for (const Case& c : cases) {
    auto logger = Make(c.type, c.deviceClass);
    // The dialog has no parent widget, so the unique_ptr owns it. Being declared after the logger
    // it points to, it is destroyed first.
    std::unique_ptr<CDevicePropDlg> dialog(MakeDevicePropDlg(logger.get(), nullptr));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->TemplateId(), c.templateId) << c.type;
  }
  EXPECT_EQ(MakeDevicePropDlg(nullptr, nullptr), nullptr);
}

TEST_F(DevicePropDialogs, ALoggersFieldsAndWhyItCannotBeProgrammed) {
  auto logger = Make(13, 13);
  doctest::EditTrip(*logger, [&](TRIP_INFO& t) { t.flags = CLogger::kTripCannotProgram; });
  // Plain assignment replaces the flags Make set, which drops the battery-good bit and keeps the
  // local-times bit that the start time below is shown with.
  doctest::EditInfo(*logger, [&](LOGGER_INFO& i) {
    i.flags = CLogger::kStatusTimesLocal;  // battery low
  });
  CLoggerPropDlg dialog(logger.get(), nullptr);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Larrow Fennick LCD Properties");
  EXPECT_EQ(Text(dialog, 5032), "VT99");
  EXPECT_EQ(Text(dialog, 5033), "Freezer 2");
  EXPECT_EQ(Text(dialog, 5034), "LCD-2-L");
  EXPECT_EQ(Text(dialog, 5035), "100.0 %");
  EXPECT_EQ(Text(dialog, 5036), "12,345");
  EXPECT_EQ(Text(dialog, 5037), "1");
  const QString description = Text(dialog, 5039);
  EXPECT_TRUE(description.startsWith("Logger was started 2024-01-02  03:04:05, recorded readings every 10 Minutes"))
      << description.toStdString();
  // The description is one text with the trip at its front and the reason at its end; what stands
  // between is not pinned.
  EXPECT_TRUE(description.endsWith("The battery in the Larrow Fennick LCD is too low to sustain for recording another "
                                   "trip. Please have the battery in the logger replaced with a new one."));
  // Not overheated: the warning stays hidden and does not flash.
  EXPECT_FALSE(dialog.IsFlashing());
  // isHidden() reports the label's own state, so the result does not depend on whether the dialog
  // has reached the screen.
  EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("5038"))->isHidden());
  dialog.close();
}

TEST_F(DevicePropDialogs, AnOverheatedLoggerFlashesItsWarning) {
  auto logger = Make(13, 13);
  // Here the bit is added with |=, so the battery stays good and overheating is the one difference
  // from a plain logger.
  doctest::EditInfo(*logger, [&](LOGGER_INFO& i) { i.flags |= CLogger::kStatusOverheated; });
  CLoggerPropDlg dialog(logger.get(), nullptr);
  dialog.show();
  EXPECT_TRUE(dialog.IsFlashing());
  auto* warning = dialog.findChild<QLabel*>(QStringLiteral("5038"));
  EXPECT_FALSE(warning->isHidden());
  EXPECT_TRUE(warning->text().startsWith("The electronics of the logger have been exposed to a temperature above 125°C."));
  dialog.close();
}

TEST_F(DevicePropDialogs, ReadersTeskAndTheTypeFourDialog) {
  auto reader = Make(5, 5);
  doctest::EditInfo(*reader, [&](LOGGER_INFO& i) {
    i.limit = 7;
    i.readyPercent = 80;
  });
  CReaderPropDlg readerDialog(reader.get(), nullptr);
  readerDialog.show();
  EXPECT_EQ(Text(readerDialog, 5056), "7");
  EXPECT_TRUE(Text(readerDialog, 5055).startsWith("Excellent"));
  EXPECT_EQ(Text(readerDialog, 5057), "");
  readerDialog.close();

  auto tesk = Make(15, 15);
  CTeskPropDlg teskDialog(tesk.get(), nullptr);
  teskDialog.show();
  // Make puts in no entry 22 of its own, so the field is there but empty.
  EXPECT_EQ(Text(teskDialog, 5062), "");
  teskDialog.close();
  uint16_t mhz = 433;
  doctest::PutExtended(*tesk, 22, &mhz, 2);
  // A second dialog is built once the entry is in place; the two bytes of 433 must come out as
  // "433 MHz".
  CTeskPropDlg tuned(tesk.get(), nullptr);
  tuned.show();
  EXPECT_EQ(Text(tuned, 5062), "433 MHz");
  EXPECT_EQ(tuned.windowTitle(), "Velmora Tesk Properties");
  tuned.close();

  auto fennick = Make(4, 4);
  // Nine bytes are the eight characters of the text and its closing zero.
  doctest::PutExtended(*fennick, 20, "TRUCK-12", 9);
  CFennickPropDlg fennickDialog(fennick.get(), nullptr);
  fennickDialog.show();
  EXPECT_EQ(Text(fennickDialog, 5073), "TRUCK-12");
  EXPECT_EQ(Text(fennickDialog, 5072), "VT99");
  fennickDialog.close();
}

}  // namespace
