// A block of a device exchange or a piece of a device's memory image: a fixed header
// that says where the bytes belong in the device (key, address, length), how the port
// must treat them (product type, checksum kind, baud rate, timing items, flags) and
// where the payload starts inside the frame, followed by an owned byte buffer with an
// explicit capacity.
//
// The buffer holds `Capacity()` bytes of which the first `DataLength()` are in use. The
// payload is the part of the used bytes behind the header and prefix bytes. Bytes of a
// buffer that were never written are zero.
//
// Every operation that grows the buffer returns false with the block unchanged when the
// memory cannot be had; the thread's last error is then VMAPI_ERR_OUT_OF_MEMORY. A
// capacity above kMemBlockMaxCapacity counts as such a failure, so that a bad length
// can never ask for a huge buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Memory keys of the memory image: main memory, tagged items, eight sections.
inline constexpr int32_t kMemKeyNone = 0;  // in a request: nothing to send
inline constexpr int32_t kMemKeyMain = 1;
inline constexpr int32_t kMemKeyTagged = 2;
inline constexpr int32_t kMemKeyFirstSection = 3;
inline constexpr int32_t kMemKeyLastSection = 10;

// Range length of a block or location whose end is open.
inline constexpr int32_t kMemLengthOpen = -1;

// Block flags.
// The image neither serves nor stores the block.
inline constexpr uint16_t kMemBlockNotInImage = 0x0001;
// Read from the device even when the image could serve it.
inline constexpr uint16_t kMemBlockReadFromDevice = 0x0002;
// The model's port-speed check approves the request before it is sent.
inline constexpr uint16_t kMemBlockCheckPortSpeed = 0x0040;
// The length field named by the length descriptor is little-endian (else big-endian).
inline constexpr uint16_t kMemBlockLengthLittleEndian = 0x0100;
// A reply as long as the device makes it: at least the block's length, ended by the
// frame length it announces, a checksum that holds or a pause in the line.
inline constexpr uint16_t kMemBlockVariableLengthReply = 0x0200;
// A request that counts as done when all its attempts brought no valid reply.
inline constexpr uint16_t kMemBlockNoReplyNeeded = 0x0400;
// A request that changes what the device holds (a write, or a command carried by a read
// plan): whatever the running call asked the device before it may no longer hold.
inline constexpr uint16_t kMemBlockWrites = 0x2000;
// A command that acts each time it arrives (a restart, a clear, the opening or closing of
// an update): a bad reply or none does not say whether the device took it, so it is
// never sent again before what the device holds tells (CDevice::CheckCommand). It writes
// too (kMemBlockWrites).
inline constexpr uint16_t kMemBlockSendOnce = 0x4000;
// Set by BuildReadRequestList from its second flag; the product types give it their own
// meaning (type 1: the reply may replace the reading count the model holds).
inline constexpr uint16_t kMemBlockReadListFlagB = 0x1000;

// Transfer control word.
inline constexpr uint16_t kTransferBackStepCountMask = 0x003F;   // bits 0-5
inline constexpr uint16_t kTransferBackStepBudgetMask = 0x03C0;  // bits 6-9
inline constexpr int kTransferBackStepBudgetShift = 6;
inline constexpr uint16_t kTransferCoveredEntriesMask = 0xFC00;  // bits 10-15
inline constexpr int kTransferCoveredEntriesShift = 10;

// Timing items of a block.
inline constexpr uint16_t kMemBlockMaxItems = 32;
inline constexpr uint16_t kMemBlockNoItem = 0xFFFF;  // AddItems appends nothing

// The largest buffer a block takes.
inline constexpr uint32_t kMemBlockMaxCapacity = 0x04000000;  // 64 MiB

class CMemBlock {
 public:
  // The header: copied as one unit.
  struct Header {
    int32_t key = 0;
    uint32_t address = 0;
    int32_t length = 0;              // device range; kMemLengthOpen: open-ended
    uint32_t baudRate = 0;           // 0: the comm profile's rate
    uint8_t headerLength = 0;        // bytes before the prefix
    uint8_t prefixLength = 0;        // bytes between header and payload
    uint16_t productType = 0;        // selects the comm profile while receiving
    uint16_t transferControl = 0;    // kTransfer* fields
    uint16_t lengthDescriptor = 0;   // see GetDataLength
    uint16_t checksumKind = 0;       // CCheckSum kind of the frame
    uint16_t flags = 0;              // kMemBlock* flags
    uint16_t extraReceiveTime = 0;   // ms added to the receive timeout
    int16_t extraPostWait = 0;       // ms added to the post-message delay
    uint16_t extraPreWait = 0;       // ms added to the pre-message delay
    uint16_t itemCount = 0;          // 0..kMemBlockMaxItems
    uint16_t items[kMemBlockMaxItems] = {};  // indices into the profile's timing entries
    uint32_t dataLength = 0;         // bytes used in the buffer
  };

  // A new block: header zero, capacity 0, no buffer.
  CMemBlock() = default;
  // Copies are deep (Assign); a copy that cannot get its buffer ends empty.
  CMemBlock(const CMemBlock& other);
  CMemBlock& operator=(const CMemBlock& other);
  CMemBlock(CMemBlock&& other) noexcept;
  CMemBlock& operator=(CMemBlock&& other) noexcept;
  ~CMemBlock() = default;

  // ---- header ----
  const Header& GetHeader() const { return header_; }
  int32_t Key() const { return header_.key; }
  uint32_t Address() const { return header_.address; }
  int32_t Length() const { return header_.length; }
  void SetKey(int32_t key) { header_.key = key; }
  void SetAddress(uint32_t address) { header_.address = address; }
  // Stores key, address and range length; the buffer is left as it is.
  void SetRange(int32_t key, uint32_t address, int32_t length);
  // Stores the three fields and grows the capacity to at least length (an open or
  // negative length leaves the buffer unchanged). False when the buffer cannot grow;
  // the fields are stored in any case.
  bool SetKeyAndRange(int32_t key, uint32_t address, int32_t length);

  uint32_t BaudRate() const { return header_.baudRate; }
  void SetBaudRate(uint32_t rate) { header_.baudRate = rate; }
  uint8_t HeaderLength() const { return header_.headerLength; }
  void SetHeaderLength(uint8_t n) { header_.headerLength = n; }
  uint8_t PrefixLength() const { return header_.prefixLength; }
  void SetPrefixLength(uint8_t n) { header_.prefixLength = n; }
  // Header plus prefix: where the payload starts in the buffer.
  uint32_t PayloadOffset() const {
    return static_cast<uint32_t>(header_.headerLength) + header_.prefixLength;
  }
  uint16_t ProductType() const { return header_.productType; }
  void SetProductType(uint16_t type) { header_.productType = type; }
  uint16_t TransferControl() const { return header_.transferControl; }
  void SetTransferControl(uint16_t word) { header_.transferControl = word; }
  uint16_t LengthDescriptor() const { return header_.lengthDescriptor; }
  void SetLengthDescriptor(uint16_t descriptor) { header_.lengthDescriptor = descriptor; }
  uint16_t ChecksumKind() const { return header_.checksumKind; }
  void SetChecksumKind(uint16_t kind) { header_.checksumKind = kind; }
  uint16_t Flags() const { return header_.flags; }
  void SetFlags(uint16_t flags) { header_.flags = flags; }
  bool TestFlags(uint16_t mask) const { return (header_.flags & mask) != 0; }
  uint16_t ExtraReceiveTime() const { return header_.extraReceiveTime; }
  void SetExtraReceiveTime(uint16_t ms) { header_.extraReceiveTime = ms; }
  int16_t ExtraPostWait() const { return header_.extraPostWait; }
  void SetExtraPostWait(int16_t ms) { header_.extraPostWait = ms; }
  uint16_t ExtraPreWait() const { return header_.extraPreWait; }
  void SetExtraPreWait(uint16_t ms) { header_.extraPreWait = ms; }

  uint16_t ItemCount() const { return header_.itemCount; }
  // Item i, or kMemBlockNoItem for an index at or past the count.
  uint16_t Item(uint16_t i) const {
    return i < header_.itemCount ? header_.items[i] : kMemBlockNoItem;
  }
  // Stores product type, checksum kind and request word (the baud rate field), empties
  // the item list and adds `count` times `item`.
  void SetRequest(uint16_t productType, uint16_t checksumKind, uint32_t requestWord,
                  uint16_t item, uint32_t count);
  // Appends item count times, stopping when the list is full; kMemBlockNoItem appends
  // nothing.
  void AddItems(uint16_t item, uint32_t count);

  // The payload length a frame announces, from the packed length descriptor: bits 0-5 a
  // constant, bits 6-11 the buffer offset of the length field, bits 12-15 its byte count.
  // Without length bytes the constant; else the length bytes (big-endian, or
  // little-endian with kMemBlockLengthLittleEndian, then at most four bytes count) plus
  // the constant. Only bytes inside the data length are read: a field that reaches past
  // them is cut to the bytes present.
  uint32_t GetDataLength() const;

  // ---- buffer ----
  uint32_t Capacity() const { return capacity_; }
  uint32_t DataLength() const { return header_.dataLength; }
  // Null while the capacity is 0.
  uint8_t* Data() { return buffer_.get(); }
  const uint8_t* Data() const { return buffer_.get(); }
  // Payload byte n (buffer offset PayloadOffset() + n); null when that lies past the
  // capacity (the end of the buffer itself is allowed).
  uint8_t* GetDataAt(uint32_t n);
  const uint8_t* GetDataAt(uint32_t n) const;
  // Bytes of the payload in use: the data length beyond header and prefix (0 when the
  // data length does not reach past them).
  uint32_t PayloadLength() const;

  // Makes the capacity exactly n, keeping the first min(old, n) bytes; a data length
  // above n becomes n.
  bool Reserve(uint32_t n);
  // Frees the buffer: capacity and data length 0.
  void FreeData();
  // Grows the capacity to at least n, then sets the data length to n.
  bool SetLength(uint32_t n);
  bool AppendByte(uint8_t b);
  bool Append(const void* bytes, uint32_t n);
  // pos must not exceed the data length (false otherwise); the bytes from pos move up.
  bool InsertByte(uint8_t b, uint32_t pos);
  // Stores b at pos; the data length becomes at least pos + 1.
  bool SetByte(uint8_t b, uint32_t pos);
  // Copies n bytes to pos; the data length becomes at least pos + n.
  bool Write(const void* bytes, uint32_t n, uint32_t pos);
  // Sets n bytes from pos to b when they lie within the capacity (it never grows); the
  // data length is unchanged.
  bool Fill(uint8_t b, uint32_t n, uint32_t pos);
  // Removes n bytes at pos when they lie within the data length (false otherwise).
  bool Erase(uint32_t pos, uint32_t n);
  // Replaces the used bytes: data length = count (capacity grown as needed).
  bool SetData(const uint8_t* bytes, size_t count);

  // Copies other's header (data length included) and its whole buffer (capacity
  // bytes; the capacity grows to at least other's). When the buffer cannot be had the
  // block ends with no buffer, capacity 0 and data length 0, and false.
  bool Assign(const CMemBlock& other);

  // Back to a new block: header zero, no buffer.
  void Clear();
  // Header zero (data length included); the buffer and its capacity stay.
  void ClearHeader() { header_ = Header{}; }

 private:
  // Makes the capacity at least n.
  bool Grow(uint64_t n);

  Header header_;
  uint32_t capacity_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
};
