// The property dialogs of a device just found by a search: one for loggers, one for
// product type 4, one for readers and one for the Tesk device. They only show what the
// logger object knows.
#pragma once

#include <QString>

#include "program/framework/dialog_base.h"

class CLogger;
class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QTimer;

class CDevicePropDlg : public fw::CDialogBase {
  Q_OBJECT

 public:
  CLogger* Logger() const { return logger_; }

 protected:
  CDevicePropDlg(uint32_t templateId, CLogger* logger, QWidget* parent);
  // The fields are made when the dialog is first shown, before its window is, so that
  // the window is sized for them.
  void setVisible(bool visible) override;
  // The fields; each dialog adds its rows.
  virtual void Fill() = 0;

  QLabel* AddRow(uint32_t labelId, int controlId, const QString& value);
  // Serial, (instrument id,) description, product code and battery, with consecutive ids.
  void AddIdentityRows(int firstId, bool instrument);
  // Readings taken and sensors active.
  void AddTripRows(int firstId);
  QPlainTextEdit* AddDescription(int controlId, const QString& text);

  CLogger* logger_;
  QFormLayout* form_;
  QString captionFormat_;
  bool filled_ = false;
};

class CLoggerPropDlg : public CDevicePropDlg {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 5031;
  static constexpr int kWarningId = 5038;
  CLoggerPropDlg(CLogger* logger, QWidget* parent);
  // The over-temperature warning flashes while its text is not empty.
  bool IsFlashing() const;

 protected:
  void Fill() override;

 private:
  QLabel* warning_ = nullptr;
  QTimer* flash_ = nullptr;
};

class CFennickPropDlg : public CDevicePropDlg {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 5071;
  CFennickPropDlg(CLogger* logger, QWidget* parent);

 protected:
  void Fill() override;
};

class CReaderPropDlg : public CDevicePropDlg {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 5051;
  CReaderPropDlg(CLogger* logger, QWidget* parent);

 protected:
  CReaderPropDlg(uint32_t templateId, CLogger* logger, QWidget* parent);
  void Fill() override;
};

class CTeskPropDlg : public CReaderPropDlg {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 5061;
  CTeskPropDlg(CLogger* logger, QWidget* parent);

 protected:
  void Fill() override;
};

// The dialog of the logger's kind: by device class 15 Tesk, 5, 9 and 11 reader, else the
// product type 4 dialog or the logger dialog. The caller owns it.
CDevicePropDlg* MakeDevicePropDlg(CLogger* logger, QWidget* parent);
