// The properties of one data file in a window of their own: the summary page when the
// file has a summary and the signature page when it has signatures, behind tabs named in
// the library's report language, and a Close button.
#pragma once

#include <QDialog>
#include <QString>

#include "properties/data_file_properties.h"

class QTabWidget;

class CPropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  CPropertiesDialog(const QString& path, const CDataFileProperties& properties, QWidget* parent = nullptr);

  QTabWidget* Pages() const { return pages_; }

 private:
  QTabWidget* pages_;
};
