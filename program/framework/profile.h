// Where the program keeps its settings in the registry: "Software\<company>\<program>",
// below the current user's hive (a few values go below the local machine's).
//
// The program name here is fixed and never follows the title the program shows: the
// title comes from the language library and may change between runs, and settings read
// at start-up must be written back to the same key at exit.
#pragma once

#include <string>

namespace fw {

// The company word; empty until start-up sets it. Without it nothing is read or written.
const std::string& ProfileCompanyName();
void SetProfileCompanyName(const std::string& company);

// The program word of the key ("Velmora").
const std::string& ProfileProgramName();

}  // namespace fw
