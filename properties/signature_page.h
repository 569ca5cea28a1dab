// The signature page of a data file's properties: who signed the file, with which
// meaning and when, in the order the signatures were added.
#pragma once

#include <QWidget>

#include <vector>

#include "properties/data_file_properties.h"

class QTreeWidget;

class CSignaturePage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kList = 30;

  explicit CSignaturePage(const std::vector<FileSignature>& signatures, QWidget* parent = nullptr);

  QTreeWidget* List() const { return list_; }

 private:
  QTreeWidget* list_;
};
