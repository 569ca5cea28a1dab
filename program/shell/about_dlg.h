// The About box: the program's description, copyright and version and those of the
// communications library, then the contact data of the distributor that supplied it.
#pragma once

#include <string>

#include "program/controls/dialog_ex.h"

struct DISTRIBUTOR_INFO;

class CAboutDlg : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 100;
  static constexpr int kIdDescription = 180;
  static constexpr int kIdCopyright = 181;
  static constexpr int kIdVersions = 182;
  static constexpr int kIdFirm = 183;
  static constexpr int kIdAddress = 184;
  // Up to four further contact lines: labels 185 to 188, values 189 to 192.
  static constexpr int kIdFirstLabel = 185;
  static constexpr int kIdFirstValue = 189;
  static constexpr int kContactLines = 4;

  // `libraryPath`: the communications library's file, empty when none is loaded;
  // `distributor` may be null.
  CAboutDlg(const std::string& libraryPath, const DISTRIBUTOR_INFO* distributor, QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  std::string libraryPath_;
  const DISTRIBUTOR_INFO* distributor_;
};
