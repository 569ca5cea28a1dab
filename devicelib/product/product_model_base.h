// The first layer of every product model: the owner connection and one version triple
// (major, minor, sub code) with the answers that need nothing else. Every model is one of
// these and also holds a second one as its secondary version (a memory-layout or hardware
// version some product types report next to the firmware version).
#pragma once

#include <cstdint>

#include "devicelib/base/lib_object.h"
#include "devicelib/product/capabilities.h"

class CConnection;
class CDataFile;

// The words of a saved image part: two single-byte transfers each, low byte first.
// Nothing is recorded here on a stream failure (the stream records it); the answer is
// false then and a failed read leaves out as it was.
bool ReadImageWord(CDataFile& stream, uint16_t& out);
bool WriteImageWord(CDataFile& stream, uint16_t value);

class CProductModelBase : public CLibObject {
 public:
  CProductModelBase(CConnection* owner, uint16_t major, uint16_t minor, uint16_t subCode)
      : owner_(owner), major_(major), minor_(minor), subCode_(subCode) {}
  ~CProductModelBase() override;

  // The sub code.
  virtual uint16_t GetSubCode() const;
  // The revision letter; 0 for none.
  virtual char GetRevisionLetter() const;
  // "major.minor". When the text and its terminator do not fit in size, nothing is
  // written and the answer is false (nothing is recorded).
  virtual bool GetFirmwareVersionText(char* buffer, uint32_t size) const;
  // 0 here; every product model answers its product type OR 0x10000.
  virtual uint32_t GetProductId() const;
  // Codes kCapRevisionLetter to kCapMinorVersion; any other code records
  // VMAPI_ERR_UNSUPPORTED on the owner and answers false. out may be null.
  virtual bool GetCapability(uint32_t code, void* out) const;
  // False, nothing changed.
  virtual bool SetCapability(uint32_t code, const void* value);
  // The model's part of a saved data file: here the image header (LoadImageHeader,
  // SaveImageHeader). A product type's own overrides call them first, then handle their
  // memory images.
  virtual bool LoadImage(CDataFile& stream);
  virtual bool SaveImage(CDataFile& stream);

  // The image header: major, minor and sub code, each little-endian as two single-byte
  // transfers, low byte first (6 bytes). Nothing is recorded here on a stream failure (the
  // stream records it); the answer is false then, and a failed load keeps the old values.
  bool LoadImageHeader(CDataFile& stream);
  bool SaveImageHeader(CDataFile& stream) const;

  CConnection* Owner() const { return owner_; }
  uint16_t MajorVersion() const { return major_; }
  uint16_t MinorVersion() const { return minor_; }
  // The stored sub code (GetSubCode may answer otherwise in a product type).
  uint16_t SubCode() const { return subCode_; }
  void SetVersion(uint16_t major, uint16_t minor) {
    major_ = major;
    minor_ = minor;
  }
  void SetSubCode(uint16_t subCode) { subCode_ = subCode; }

 protected:
  // The capability answers of this layer; product models end their capability chain here.
  bool GetBaseCapability(uint32_t code, void* out) const;
  // A firmware check's refusals, recorded on the owner, each answering false: a firmware
  // version the product type does not know (VMAPI_ERR_FIRMWARE_VERSION, the text of
  // GetFirmwareVersionText), and a hardware or initial version it does not accept
  // (VMAPI_ERR_INIT_VERSION, the version in decimal).
  bool RefuseFirmwareVersion() const;
  bool RefuseInitVersion(uint16_t version) const;

 private:
  CConnection* owner_;
  uint16_t major_;
  uint16_t minor_;
  uint16_t subCode_;
};
