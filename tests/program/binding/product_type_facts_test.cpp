// The program's table of product-type facts against the library's own records: each type's
// extended record as the type's code lays it out and as the library allocates it, and where
// the record keeps the trip number; the facts of stored loggers, the live scan and the
// progress of a search and a download belong to the kinds of device that have them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "devicelib/base/api_records.h"
#include "devicelib/loggers/type1/type1.h"
#include "devicelib/loggers/type10/type10.h"
#include "devicelib/loggers/type12/type12.h"
#include "devicelib/loggers/type2/type2.h"
#include "devicelib/loggers/type3/type3.h"
#include "devicelib/loggers/type4/type4.h"
#include "devicelib/readers/type15/type15.h"
#include "devicelib/readers/type5/type5.h"
#include "devicelib/readers/type7/type7.h"
#include "program/binding/product_type_facts.h"

namespace {

// One product type as the library's code for it lays out its extended record.
struct Layout {
  uint32_t productType;
  size_t recordSize;  // 0: the type has no record
  size_t tripAt;      // 0: no trip number
};

const Layout kLayouts[] = {
    {0, 0, 0},
    {1, sizeof(type1::ExtendedInfo), offsetof(type1::ExtendedInfo, tripCounter)},
    {2, type2::kExtendedSize, 0},
    // A type 3 device of the type 4 kind fills type 4's layout; the others only its start.
    {3, sizeof(type4::ExtendedInfo), offsetof(type3::ExtendedInfo, trip)},
    {4, sizeof(type4::ExtendedInfo), offsetof(type4::ExtendedInfo, trip)},
    {5, sizeof(type5::ExtendedInfo), 0},
    {6, 0, 0},
    {7, sizeof(type7::TypeRecord), 0},
    {8, 0, 0},
    {9, sizeof(type5::ExtendedInfo), 0},
    {10, sizeof(type10::ExtendedInfo), offsetof(type10::ExtendedInfo, reference)},
    {11, sizeof(type5::ExtendedInfo), 0},
    {12, sizeof(type12::ExtendedInfo), offsetof(type12::ExtendedInfo, tripNumber)},
    {13, sizeof(type12::ExtendedInfo), offsetof(type12::ExtendedInfo, tripNumber)},
    {14, sizeof(type12::ExtendedInfo), offsetof(type12::ExtendedInfo, tripNumber)},
    {15, sizeof(type15::TypeRecord), 0},
    {16, 0, 0},
    {0xF000, 0, 0},
};

TEST(ProductTypeFacts, ExtendedRecordsAreTheLibrarys) {
  for (const Layout& l : kLayouts) {
    const ProductTypeFacts& facts = ProductTypeFacts::Of(l.productType);
    EXPECT_EQ(facts.extendedSize, l.recordSize) << "type " << l.productType;
    EXPECT_EQ(facts.tripNumberAt, l.tripAt) << "type " << l.productType;
    // The library makes records of the same size for itself, except the base station's,
    // which only a caller brings.
    const uint32_t allocated = ExtendedInfoSize(l.productType);
    EXPECT_EQ(allocated, l.productType == 15 ? 0u : facts.extendedSize) << "type " << l.productType;
  }
}

TEST(ProductTypeFacts, DeviceWorkFactsBelongToTheirKindOfDevice) {
  for (uint32_t type = 0; type <= 16; ++type) {
    const ProductTypeFacts& facts = ProductTypeFacts::Of(type);
    const bool reader = facts.kind == DeviceKind::kReader;
    const bool worked = facts.kind != DeviceKind::kOther;
    if (!reader) {
      EXPECT_FALSE(facts.reportsStoredCount) << "type " << type;
      EXPECT_FALSE(facts.deletesStoredLoggers) << "type " << type;
    }
    if (facts.showsCurrentReadings) {
      EXPECT_EQ(facts.kind, DeviceKind::kLogger) << "type " << type;
    }
    // What the wizards search for and download fills its progress bar by its own steps.
    EXPECT_EQ(facts.searchStep > 1 && facts.sharedSearchStep > 1, worked) << "type " << type;
    EXPECT_EQ(facts.downloadNotices.count != DownloadNotices::kNothing, worked) << "type " << type;
    EXPECT_EQ(facts.downloadNotices.count == DownloadNotices::kStoredLoggers, reader) << "type " << type;
    EXPECT_GT(facts.downloadNotices.per, 0) << "type " << type;
  }
  // Only the base station counts its stored loggers in its information record and deletes
  // them on request.
  for (uint32_t type : {5u, 9u, 11u}) EXPECT_FALSE(ProductTypeFacts::Of(type).deletesStoredLoggers) << type;
  EXPECT_TRUE(ProductTypeFacts::Of(15).reportsStoredCount);
  EXPECT_TRUE(ProductTypeFacts::Of(15).deletesStoredLoggers);
}

}  // namespace
