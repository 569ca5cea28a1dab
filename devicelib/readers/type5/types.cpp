// The three reader types: their rows of type5.h, their model-name codes and the loggers
// each keeps in its data area.
#include "devicelib/readers/type5/model.h"

using namespace type5;

// Binds each reader type to its row and supplies the answers that need code: the model code, and
// the logger type behind a stored record's class. Type 11 also remaps a class byte by firmware
// major before the logger type is looked up.
CModelType5::CModelType5(CConnection* owner) : CReaderModel(owner, kType5Row) {}

uint32_t CModelType5::StoredLoggerType(uint8_t mappedClass) const {
  return mappedClass == kClassA5 ? 1 : 0;
}

CModelType9::CModelType9(CConnection* owner) : CReaderModel(owner, kType9Row) {}

const char* CModelType9::ModelCode() const {
  return HardwareCode() == 1 || HardwareCode() == 2 ? "QG" : "??";
}

uint32_t CModelType9::StoredLoggerType(uint8_t mappedClass) const {
  return mappedClass == kClassA5 ? 4 : 0;
}

CModelType11::CModelType11(CConnection* owner) : CReaderModel(owner, kType11Row) {}

// Below major 4, class byte 1 becomes class 8 and so yields logger type 3.
uint8_t CModelType11::MapRecordClass(uint8_t classByte) const {
  return classByte == kClassA5 && MajorVersion() < 4 ? kClassType3 : classByte;
}

const char* CModelType11::ModelCode() const { return MajorVersion() > 3 ? "NW" : "NP"; }

uint32_t CModelType11::StoredLoggerType(uint8_t mappedClass) const {
  switch (mappedClass) {
    case kClassType4: return 4;
    case kClassType3: return 3;
    case kClassType14: return 14;
    default: return 0;
  }
}
