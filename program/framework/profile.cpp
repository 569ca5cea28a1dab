/*
 * Holds the company word in one process-wide string, which callers read by reference and so see
 * later changes to it.
 */
#include "program/framework/profile.h"

namespace fw {

namespace {
std::string& CompanyStorage() {
  static std::string company;
  return company;
}
}  // namespace

const std::string& ProfileCompanyName() { return CompanyStorage(); }

void SetProfileCompanyName(const std::string& company) { CompanyStorage() = company; }

const std::string& ProfileProgramName() {
  static const std::string name = "Velmora";
  return name;
}

}  // namespace fw
