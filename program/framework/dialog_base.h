// The base of the program's dialogs. A dialog is named by its template id (its
// objectName), and a control by its control id: GetDlgItem finds the child whose
// objectName is that id in decimal. Layouts are Qt layouts built by each dialog.
#pragma once

#include <QDialog>

#include <cstdint>

namespace fw {

class CDialogBase : public QDialog {
  Q_OBJECT

 public:
  explicit CDialogBase(uint32_t templateId, QWidget* parent = nullptr);

  uint32_t TemplateId() const { return templateId_; }
  // Runs the dialog modally: QDialog::Accepted (1) for OK, Rejected (0) for Cancel.
  int DoModal();
  // The control with id `id`, or null.
  QWidget* GetDlgItem(int id) const;
  // Marks a widget as control `id`.
  static void SetControlId(QWidget* control, int id);

 protected:
  // Once, before the dialog first shows; false keeps the focus where Qt puts it.
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { QDialog::accept(); }
  virtual void OnCancel() { QDialog::reject(); }
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }
  void showEvent(QShowEvent* event) override;

 private:
  uint32_t templateId_;
  bool initialised_ = false;
};

}  // namespace fw
