// Check states of the program's check lists and check trees: a small code per item,
// kept as state-image bits (mask 0xF000) and drawn as a state image.
//
// Codes: 0 unchecked, 1 checked, 2 to 5 and 9, 10 further states, 8 fixed (the user
// cannot toggle it). The list numbers its state images from 1 and the tree from 0, so
// the same code has different bits in each, but both show image n + 1 for code n = 0
// to 5 and images 7 to 9 for codes 8 to 10.
#pragma once

#include <QPixmap>

#include <cstdint>

inline constexpr uint32_t kStateImageMask = 0xF000;
inline constexpr int kCheckUnchecked = 0;
inline constexpr int kCheckChecked = 1;
inline constexpr int kCheckFixed = 8;
// The wizards' rows of devices at work: waiting (fixed while the task runs), then
// succeeded or failed.
inline constexpr int kCheckWaiting = kCheckFixed;
inline constexpr int kCheckSucceeded = 9;
inline constexpr int kCheckFailed = 10;

// Code to bits and back; an unknown code gives 0 bits, unknown bits code 0.
uint32_t CheckStateToImageMask(int code);
int ImageMaskToCheckState(uint32_t bits);
uint32_t TreeCheckStateToMask(int code);
int TreeMaskToCheckState(uint32_t bits);

// The number of the state image that list bits and tree bits show (0: none).
inline int ListStateImage(uint32_t bits) {
  int n = static_cast<int>((bits & kStateImageMask) >> 12);
  return n > 0 ? n - 1 : 0;
}
inline int TreeStateImage(uint32_t bits) { return static_cast<int>((bits & kStateImageMask) >> 12); }

// Side of a state image in device-independent pixels.
inline constexpr int kStateImageSize = 16;
// State image `number` (1 to 9): 1 an empty box, 2 a ticked box, 3 a greyed ticked box,
// 4 a crossed box (code 3: the item cannot take part), 5 a box crossed in dark red, 6 a
// greyed crossed box, 7 waiting, 8 done, 9 failed. Any other number gives a null pixmap.
QPixmap CheckStateImage(int number, qreal devicePixelRatio = 1.0);
