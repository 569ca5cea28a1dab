// Who a device is and which trip it holds, and the trip a read of a logger fixed.
//
// A running logger goes on logging while it is read. A device's memory images hold what
// the device last sent; the trip a read of its trip fixed (the count, the pointers, the
// newest reading's time, the start and the interval as that read found them, the blocks
// the trip's readings came from, and the model and channel set decoded from them) is kept
// apart in a HELD_TRIP, which the readings walk, the records a save writes and the saved
// image read.
#pragma once

#include <cstdint>
#include <memory>

#include "devicelib/memory/memory_image.h"
#include "platform/systemtime.h"

class CChannelSet;
class CProductModel;

// Who a device is and which trip it holds, as a decode of its information gave them: the
// product type and serial number, and (when the readings record was decoded) what fixes
// the trip and how far it has come.
struct TRIP_IDENTITY {
  bool knowsDevice = false;
  bool knowsTrip = false;
  uint32_t productType = 0;
  char serial[16] = {};
  uint32_t channelMask = 0;
  uint32_t interval = 0;
  plat::SYSTEMTIME firstReadingTime{};
  plat::SYSTEMTIME startTime{};
  uint32_t readingCount = 0;
  // The trip number of the types that count their trips (its bytes as the logger keeps
  // them; length 0 for a type that keeps none): a logger restarted with the same settings
  // in the same minute is on another trip.
  uint8_t tripNumber[4] = {};
  uint8_t tripNumberLength = 0;
};

// The same device: product type and serial number.
bool SameDevice(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b);
// The same trip: what stays fixed while it runs is unchanged (its start, its interval, the
// channels it logs and, where the type keeps one, its number). The count grows, and on a
// full ring the first reading moves on with every reading logged.
bool SameTrip(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b);
// The same trip, logged on: more readings, or the oldest written over.
bool LoggedOn(const TRIP_IDENTITY& a, const TRIP_IDENTITY& b);
// The readings a logger logged on its trip between two decodes of it, `before` and
// `now`: 0 when the trip did not move, UINT32_MAX when it is not the same trip (or
// either is not known).
uint32_t LoggedSince(const TRIP_IDENTITY& before, const TRIP_IDENTITY& now);

// The trip a read of a logger's trip fixed: an object of its own beside what the device
// holds now. Its image, model and channel set are the trip's, decoded from one another
// whenever the trip is taken (CDevice::HoldTrip), so that whoever reads the trip (through
// CDevice::TripView) finds it decoded, and nothing the device says afterwards changes it.
struct HELD_TRIP {
  HELD_TRIP();
  ~HELD_TRIP();
  HELD_TRIP(const HELD_TRIP&) = delete;
  HELD_TRIP& operator=(const HELD_TRIP&) = delete;

  bool held = false;
  TRIP_IDENTITY identity;
  // The working image as the read that fixed the trip left it, and the reading memory
  // read for the trip since.
  CMemoryImage image;
  // The model and channel set as a decode of the trip's image leaves them: its identity,
  // status and readings record, its channels and where its ring stands (and the logger's
  // clock as the read that found the trip knew it).
  std::unique_ptr<CProductModel> model;
  std::unique_ptr<CChannelSet> channels;
  // While a TripView lives, the device works on the trip's image, model and channel set,
  // and these three hold the device's own.
  bool inPlace = false;
};
