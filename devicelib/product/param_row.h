// The one vocabulary of the product types' parameters. A row says where a parameter lies
// (block key, address, length and the mask of a field within its one byte), how its bytes
// read and are written (its form) and how it is accessed (which ways, the byte order, the
// width of a number written through the pointer form, and how a text is trimmed and filled).
// One routine reads and writes every shared form; a type adds the few forms that are its own
// through its model's hooks (CProductModel::GetOwnParam and SetOwnParam).
//
// A type states its rows at their ids (ParamRowsAreSound checks a table at compile time);
// its model moves a row's place where the versions or the argument say (PlaceParam).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// How a parameter's bytes read (what GetParameter gives out) and are written (what the
// pointer form SetParameterData takes in). The number of a place is the unsigned value of
// its bytes in the row's byte order, or of the field under the mask when it is one byte.
enum class ParamForm : uint8_t {
  kNone,         // no value: a read gives nothing out, a write changes nothing
  kU8,           // the number as u8
  kU16,          // the number as u16
  kU32,          // the number as u32 (of one to four bytes)
  kI16,          // the number as two's complement of its width (the field's or the bytes'), i16
  kI32,          // the same, i32
  kBit,          // u32 1 when a bit under the mask is set, else 0; written: a value other than
                 // 0 sets the masked bits, 0 clears them
  kZone,         // i16 of the low five bits with the sign in bit 5 (half hours of a zone);
                 // written: the value's low five bits and bit 5 for a negative value, bits 6
                 // and 7 kept
  kUnitBit,      // u16 2 when the masked bit is set, else 1; written: 2 sets it, another clears it
  kTenths,       // double: the number as two's complement x 0.1; written: rounded to whole
                 // tenths and held to what the bytes hold
  kUTenths,      // double: the number x 0.1; written: whole tenths cut, held to 0 and to what
                 // the bytes hold
  kText,         // the place's characters with a NUL behind them (length + 1 bytes out);
                 // written: up to length characters, a NUL behind a shorter text
  kCountedText,  // a count byte and the characters it counts (at most the place's length - 1),
                 // given out with a NUL; written: the count, the characters, blanks to the end
  kRaw,          // the place's bytes, copied either way
  // The forms a type names for itself (OwnParamForm): its model reads and writes them.
  kOwn0 = 0x80, kOwn1, kOwn2, kOwn3, kOwn4, kOwn5, kOwn6, kOwn7,
  kOwn8, kOwn9, kOwn10, kOwn11, kOwn12, kOwn13, kOwn14, kOwn15,
};

// A type's own form n (0 to 15).
constexpr ParamForm OwnParamForm(uint8_t n) {
  return static_cast<ParamForm>(static_cast<uint8_t>(ParamForm::kOwn0) + n);
}
constexpr bool IsOwnParamForm(ParamForm form) { return form >= ParamForm::kOwn0; }

// How a parameter is accessed (ParamRow::access, a set of these bits).
inline constexpr uint16_t kParamRead = 0x0001;          // GetParameter reads it
inline constexpr uint16_t kParamWrite = 0x0002;         // SetParameterData writes it
inline constexpr uint16_t kParamWriteIgnored = 0x0004;  // a write is taken, nothing changes
inline constexpr uint16_t kParamBitInverted = 0x0008;   // a bit stored inverted: clear reads 1
inline constexpr uint16_t kParamBigEndian = 0x0010;     // a number of two or more bytes, high
                                                        // byte first
inline constexpr uint16_t kParamTrimBlanks = 0x0020;    // a text read without trailing blanks
inline constexpr uint16_t kParamPadBlanks = 0x0040;     // a text written blank-filled to the
                                                        // place's end
inline constexpr uint16_t kParamPadZeros = 0x0080;      // a text written zero-filled to the
                                                        // place's end
// The width SetParameterData reads a number in at, and SetParameter narrows its value to;
// none: SetParameter refuses the parameter (VMAPI_ERR_PARAMETER).
inline constexpr uint16_t kParamIn8 = 0x0100;
inline constexpr uint16_t kParamIn16 = 0x0200;
inline constexpr uint16_t kParamIn32 = 0x0300;
inline constexpr uint16_t kParamInMask = 0x0300;
inline constexpr uint16_t kParamReadWrite = kParamRead | kParamWrite;
// A number read and written, taken in at 8, 16 or 32 bits.
inline constexpr uint16_t kParamReadWrite8 = kParamReadWrite | kParamIn8;
inline constexpr uint16_t kParamReadWrite16 = kParamReadWrite | kParamIn16;
inline constexpr uint16_t kParamReadWrite32 = kParamReadWrite | kParamIn32;

// The length of a counted text whose count byte alone says how far it reaches.
inline constexpr int32_t kParamCounted = -1;

// One parameter: its id (the row's index in its table), where it lies, its form and access.
struct ParamRow {
  uint32_t id;
  int32_t key;
  uint32_t address;
  int32_t length;  // 0: not in this device
  uint8_t mask;    // the field within the one byte of a place of length 1 (0xFF: all of it)
  ParamForm form;
  uint16_t access;
};

// The bytes from a place on that a read or write of the row takes: its length, or the count
// byte and the characters of a counted text; 0 when `bytes` (what a block holds from the
// place on) cannot hold them.
size_t ParamBytesTaken(const ParamRow& row, std::span<const uint8_t> bytes);

// True when the row may be read (written) and `bytes` hold all of its place.
bool ParamReadable(const ParamRow& row, std::span<const uint8_t> bytes);
bool ParamWritable(const ParamRow& row, std::span<const uint8_t> bytes);

// Reads the row's value from `bytes` into out as its form gives it out; out null only checks.
// False, out untouched, when the row is not read or the bytes do not hold its place, and
// for a value of a type's own form. Never reads past `bytes`.
bool ReadParamValue(const ParamRow& row, std::span<const uint8_t> bytes, void* out);
// Writes in, read as the row's form takes it, into `bytes`; in null only checks, and a write
// the row ignores is taken. False, the bytes unchanged, when the row is not written or the
// bytes do not hold its place, and for a value of a type's own form. Never writes past
// `bytes`.
bool WriteParamValue(const ParamRow& row, std::span<uint8_t> bytes, const void* in);

// ---- soundness of a table ----

// The forms that are numbers: read from a place of one to four bytes, written through the
// width of the row's access.
constexpr bool IsNumberParamForm(ParamForm form) {
  switch (form) {
    case ParamForm::kU8:
    case ParamForm::kU16:
    case ParamForm::kU32:
    case ParamForm::kI16:
    case ParamForm::kI32:
    case ParamForm::kBit:
    case ParamForm::kZone:
    case ParamForm::kUnitBit: return true;
    default: return false;
  }
}

// True when a place of this length and mask can hold a value of the form: numbers, tenths
// of one to four bytes (the bit forms of one), a mask only on one byte and not empty, a text
// or bytes of some length, a counted text of at least its count byte.
constexpr bool PlaceFitsForm(ParamForm form, int32_t length, uint8_t mask) {
  if (mask == 0 || (length != 1 && mask != 0xFF)) return false;
  switch (form) {
    case ParamForm::kBit:
    case ParamForm::kZone:
    case ParamForm::kUnitBit: return length == 1;
    case ParamForm::kU8:
    case ParamForm::kU16:
    case ParamForm::kU32:
    case ParamForm::kI16:
    case ParamForm::kI32:
    case ParamForm::kTenths:
    case ParamForm::kUTenths: return length >= 1 && length <= 4;
    case ParamForm::kCountedText: return length == kParamCounted || length >= 2;
    default: return length >= 0 && form <= ParamForm::kOwn15;
  }
}

// True when a row is sound: its place fits its form (or it has none), a number written says
// the width it is written at, only a number, an own form or a value whose writes change
// nothing says one, only a text is trimmed or filled, and only a bit is inverted.
constexpr bool ParamRowIsSound(const ParamRow& row) {
  if (row.length != 0 && !PlaceFitsForm(row.form, row.length, row.mask)) return false;
  const bool number = IsNumberParamForm(row.form);
  const uint16_t in = row.access & kParamInMask;
  if (number && (row.access & kParamWrite) != 0 && in == 0) return false;
  if (in != 0 && !number && !IsOwnParamForm(row.form) && row.form != ParamForm::kNone &&
      (row.access & kParamWriteIgnored) == 0) {
    return false;
  }
  if ((row.access & (kParamTrimBlanks | kParamPadBlanks | kParamPadZeros)) != 0 &&
      row.form != ParamForm::kText && row.form != ParamForm::kCountedText) {
    return false;
  }
  return (row.access & kParamBitInverted) == 0 || row.form == ParamForm::kBit;
}

// The rows of a type's richer table (each entry with its ParamRow in `row`), by id.
template <typename Entry, size_t N>
constexpr std::array<ParamRow, N> RowsOf(const Entry (&entries)[N]) {
  std::array<ParamRow, N> rows{};
  for (size_t i = 0; i < N; ++i) rows[i] = entries[i].row;
  return rows;
}

// True when every row of a table sits at its id and is sound.
constexpr bool ParamRowsAreSound(std::span<const ParamRow> rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id != i || !ParamRowIsSound(rows[i])) return false;
  }
  return true;
}
