// The sparse image in memory: how writes merge into valid ranges, what strict and span
// reads see, discards, the buffer's unwritten bytes, and the edges of the address space.
#include "devicelib/memory/sparse_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelib/base/error_reporting.h"
#include "tests/support/byte_text.h"
#include "vmapi_errors.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;

struct Op {
  char kind;  // 'w' write (length bytes of a pattern), 'd' discard
  uint32_t address;
  uint32_t length;
};

// The ranges are printed in the order the image holds them, which is not sorted by address: a
// write below the span gives "(10,4) (2,4)". The expected texts therefore pin that order too.
std::string RangesText(const CSparseImage& image) {
  std::string text;
  for (const IMAGE_RANGE& r : image.Ranges()) {
    if (!text.empty()) text += " ";
    text += "(" + std::to_string(r.address) + "," + std::to_string(r.length) + ")";
  }
  return text;
}

// A failed ASSERT_TRUE in here leaves this helper, not the calling test, which goes on with the
// image as it then is.
void Apply(CSparseImage& image, const std::vector<Op>& ops) {
  uint32_t seed = 1;
  for (const Op& op : ops) {
    if (op.kind == 'w') {
      // The seed moves on with each write, so two writes in one case do not ask for the same
      // pattern.
      const Bytes bytes = testsupport::LcgBytes(op.length, seed++);
      ASSERT_TRUE(image.Write(bytes.data(), op.address, op.length));
    } else {
      image.Discard(op.address, op.length);
    }
  }
}

TEST(SparseImageTest, WritesAndDiscardsShapeTheValidRanges) {
  struct Case {
    const char* what;
    std::vector<Op> ops;
    std::string ranges;
    uint32_t spanStart;
    uint32_t spanLength;
  };
  // The span runs from the lowest to the highest address written: 10..13 and 20..23 give start 10,
  // length 14. A write joins a range it touches exactly, but one that partly overlaps is kept
  // beside it, so ranges may overlap: (10,4) (12,4). A write that fills a gap joins the range
  // before it and leaves the next one separate. Discards cut ranges and leave the span alone,
  // unless the discard covers the whole span and more, as in the case from 0, which resets it to
  // 0.
  const Case cases[] = {
      {"adjacent after", {{'w', 10, 4}, {'w', 14, 4}}, "(10,8)", 10, 8},
      {"adjacent after, then apart", {{'w', 10, 4}, {'w', 14, 4}, {'w', 20, 4}},
       "(10,8) (20,4)", 10, 14},
      {"adjacent before", {{'w', 10, 4}, {'w', 6, 4}}, "(6,8)", 6, 8},
      {"below the span", {{'w', 10, 4}, {'w', 2, 4}}, "(10,4) (2,4)", 2, 12},
      {"rewrite of valid bytes", {{'w', 10, 8}, {'w', 12, 2}}, "(10,8)", 10, 8},
      {"partly new, not adjacent", {{'w', 10, 4}, {'w', 12, 4}}, "(10,4) (12,4)", 10, 6},
      {"gap filled", {{'w', 10, 4}, {'w', 20, 4}, {'w', 14, 6}}, "(10,10) (20,4)", 10, 14},
      {"discard the middle", {{'w', 10, 8}, {'d', 12, 2}}, "(10,2) (14,4)", 10, 8},
      {"discard an end", {{'w', 10, 8}, {'d', 16, 10}}, "(10,6)", 10, 8},
      {"discard a whole range", {{'w', 10, 4}, {'w', 20, 4}, {'d', 19, 6}}, "(10,4)", 10, 14},
      {"discard to the end of memory", {{'w', 10, 4}, {'w', 20, 4}, {'d', 12, 0xFFFFFFFFu}},
       "(10,2)", 10, 14},
      {"discard everything", {{'w', 10, 4}, {'d', 0, 0xFFFFFFFFu}}, "", 0, 0},
      {"discard the last range keeps the span", {{'w', 10, 4}, {'d', 10, 4}}, "", 10, 4},
      {"write after everything was discarded", {{'w', 10, 4}, {'d', 10, 4}, {'w', 30, 2}},
       "(30,2)", 30, 2},
      {"top of the address space", {{'w', 0xFFFFFFFCu, 4}}, "(4294967292,4)", 0xFFFFFFFCu, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSparseImage image;
    Apply(image, c.ops);
    EXPECT_EQ(RangesText(image), c.ranges);
    EXPECT_EQ(image.SpanStart(), c.spanStart);
    EXPECT_EQ(image.SpanLength(), c.spanLength);
    if (c.spanLength != 0) {
      // The buffer may be larger than the span but must enclose it. The ends are added in 64 bits
      // because 0xFFFFFFFC + 4 does not fit in 32.
      EXPECT_LE(image.BufferBase(), image.SpanStart());
      EXPECT_GE(uint64_t{image.BufferBase()} + image.BufferSize(),
                uint64_t{image.SpanStart()} + image.SpanLength());
    }
  }
}

TEST(SparseImageTest, StrictReadsNeedValidBytesAndSpanReadsSeeZeroGaps) {
  CSparseImage image;
  // The high digit of a byte names its write and the low digit its place in that write, so the
  // expected texts show where each byte came from.
  const Bytes a = {0xA0, 0xA1, 0xA2, 0xA3};
  const Bytes b = {0xB0, 0xB1, 0xB2, 0xB3};
  const Bytes c = {0xC0, 0xC1, 0xC2, 0xC3};
  ASSERT_TRUE(image.Write(a.data(), 10, 4));
  ASSERT_TRUE(image.Write(b.data(), 14, 4));
  ASSERT_TRUE(image.Write(c.data(), 20, 4));

  struct Case {
    uint32_t address;
    uint32_t length;
    int mode;
    bool ok;
    std::string bytes;
  };
  // The strict read at 12 crosses from the first write into the second, which works because the
  // two touch and form one range, 10..17. A span read must lie wholly within 10..23: the one at 22
  // would reach 25. A read of length 0 succeeds even at 99, outside everything.
  const Case cases[] = {
      {18, 4, kImageReadStrict, false, ""},
      // Bytes 18 and 19 were never written: zero, not whatever the heap held.
      {18, 4, kImageReadSpan, true, "00 00 C0 C1"},
      {12, 4, kImageReadStrict, true, "A2 A3 B0 B1"},
      {20, 4, kImageReadStrict, true, "C0 C1 C2 C3"},
      {22, 4, kImageReadSpan, false, ""},  // past the span
      {8, 4, kImageReadSpan, false, ""},   // before it
      {99, 0, kImageReadStrict, true, ""},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(::testing::Message() << t.address << "+" << t.length << " mode " << t.mode);
    // The filler 0xEE would show in the text if a successful read left a byte unwritten, which
    // matters for the gap at 18 and 19.
    Bytes out(t.length, 0xEE);
    EXPECT_EQ(image.Read(out.data(), t.address, t.length, t.mode), t.ok);
    if (t.ok) {
      EXPECT_EQ(Hex(out), t.bytes);
    }
  }

  // A write far below the span moves the bytes to their addresses in a wider buffer.
  const Bytes d = {0xD0};
  ASSERT_TRUE(image.Write(d.data(), 2, 1));
  // The span now runs from 2 to 23, which is 22 bytes: the new byte, seven zeros for 3..9, then
  // the earlier writes at their old addresses.
  Bytes all(22);
  ASSERT_TRUE(image.Read(all.data(), 2, 22, kImageReadSpan));
  EXPECT_EQ(Hex(all), "D0 00 00 00 00 00 00 00 A0 A1 A2 A3 B0 B1 B2 B3 00 00 C0 C1 C2 C3");
}

TEST(SparseImageTest, WritesBeyondWhatTheImageCanHoldAreRefused) {
  struct Case {
    const char* what;
    uint32_t address;
    uint32_t length;
    bool outOfMemory;
  };
  // The first write would end at 2^32 + 2 and is refused without an error code; the two that are
  // merely too wide report out of memory. In the second case the image already starts at 0x10, so
  // one byte at 0x10 + kSparseImageMaxSpan makes the span one byte too wide.
  const Case cases[] = {
      {"past the top of the address space", 0xFFFFFFFEu, 4, false},
      {"span wider than an image holds", 0x10 + kSparseImageMaxSpan, 1, true},
      {"one write wider than an image holds", 0, kSparseImageMaxSpan + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSparseImage image;
    const Bytes first = {1, 2, 3, 4};
    ASSERT_TRUE(image.Write(first.data(), 0x10, 4));
    // The error is cleared so that a code left by an earlier case cannot be taken for this one's.
    SetThreadLastError(0);
    Bytes bytes(1, 0x55);
    // Only the first byte is ever looked at before the refusal.
    EXPECT_FALSE(image.Write(bytes.data(), c.address, c.length));
    EXPECT_EQ(GetThreadLastError(), c.outOfMemory ? VMAPI_ERR_OUT_OF_MEMORY : 0);
    // A refused write must leave the image as it was: the same range, the same span and the same
    // bytes.
    EXPECT_EQ(RangesText(image), "(16,4)");
    EXPECT_EQ(image.SpanLength(), 4u);
    Bytes back(4);
    ASSERT_TRUE(image.Read(back.data(), 0x10, 4, kImageReadStrict));
    EXPECT_EQ(back, first);
  }
  CSparseImage image;
  // A null source is refused when there are bytes to copy. With length 0 it is accepted and adds
  // no range.
  EXPECT_FALSE(image.Write(nullptr, 0, 1));
  EXPECT_TRUE(image.Write(nullptr, 0, 0));
  EXPECT_TRUE(image.IsEmpty());
}

TEST(SparseImageTest, ReserveKeepsTheSpanAndZeroesTheRest) {
  CSparseImage image;
  const Bytes bytes = {7, 8, 9};
  ASSERT_TRUE(image.Write(bytes.data(), 100, 3));
  // Four bytes are asked for at 90, but the buffer must also hold the span 100..102, so it covers
  // 90..102, which is 13 bytes.
  ASSERT_TRUE(image.Reserve(90, 4));
  EXPECT_EQ(image.BufferBase(), 90u);
  EXPECT_EQ(image.BufferSize(), 13u);
  ASSERT_TRUE(image.Reserve(95, 2));  // already covered: nothing changes
  EXPECT_EQ(image.BufferSize(), 13u);
  Bytes back(3);
  ASSERT_TRUE(image.Read(back.data(), 100, 3, kImageReadStrict));
  EXPECT_EQ(back, bytes);

  // A freed buffer under a span is rebuilt by the next write; the span's old bytes are
  // gone and read as zero, never as stale memory.
  ASSERT_TRUE(image.Reserve(0, 0));
  EXPECT_EQ(image.BufferSize(), 0u);
  // The span is still 100..102 here, but no buffer stands behind it, so even a span read must
  // fail.
  EXPECT_FALSE(image.Read(back.data(), 100, 3, kImageReadSpan));
  const Bytes more = {1};
  // The new byte stretches the span to 100..104, five bytes, of which only the last has been
  // written since the buffer was freed.
  ASSERT_TRUE(image.Write(more.data(), 104, 1));
  Bytes span(5);
  ASSERT_TRUE(image.Read(span.data(), 100, 5, kImageReadSpan));
  EXPECT_EQ(Hex(span), "00 00 00 00 01");
}

TEST(SparseImageTest, AssignCopiesRangesSpanAndBytes) {
  CSparseImage source;
  Apply(source, {{'w', 40, 8}, {'w', 60, 4}, {'d', 42, 2}});
  ASSERT_TRUE(source.Reserve(0, 4));  // the copy's buffer is exactly the span
  CSparseImage copy;
  const Bytes old = {1};
  // The copy starts with content of its own at 7. If Assign merged instead of replacing, the span
  // would start at 7 and not at 40.
  ASSERT_TRUE(copy.Write(old.data(), 7, 1));
  ASSERT_TRUE(copy.Assign(source));
  EXPECT_EQ(RangesText(copy), RangesText(source));
  // The writes cover 40..47 and 60..63, so the span is 24 bytes from 40; the discard at 42 does
  // not shorten it.
  EXPECT_EQ(copy.SpanStart(), 40u);
  EXPECT_EQ(copy.SpanLength(), 24u);
  EXPECT_EQ(copy.BufferBase(), 40u);
  EXPECT_EQ(copy.BufferSize(), 24u);
  Bytes a(24), b(24);
  ASSERT_TRUE(source.Read(a.data(), 40, 24, kImageReadSpan));
  ASSERT_TRUE(copy.Read(b.data(), 40, 24, kImageReadSpan));
  EXPECT_EQ(a, b);

  CSparseImage empty;
  // Assigning an empty image also gives up the buffer, so nothing of the former content can be
  // read.
  ASSERT_TRUE(copy.Assign(empty));
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(copy.BufferSize(), 0u);
}

}  // namespace
