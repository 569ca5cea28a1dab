/*
 * Base definitions of the communications library's C interface: calling and export
 * macros, the C/C++ bracket, the UTF-16 character type and SYSTEMTIME.
 *
 * The header is plain C and C++. In C++ SYSTEMTIME is the platform layer's type
 * (platform/systemtime.h, so the platform directory must be on the include path);
 * in C the header declares the same 16-byte layout itself.
 */
#ifndef VELMORA_VMAPI_BASE_H
#define VELMORA_VMAPI_BASE_H

#include <stdint.h>

/* The exports once used a callee-cleans convention; on x86-64 Linux there is one
 * calling convention, so the marker is empty and stays only to mark the boundary. */
#define VMAPI_CALL

/* Everything in the library is hidden except what carries this marker. */
#define VMAPI_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define VMAPI_BEGIN_C extern "C" {
#define VMAPI_END_C }
#else
#define VMAPI_BEGIN_C
#define VMAPI_END_C
#endif

/* UTF-16 text units. */
#ifdef __cplusplus
typedef char16_t VMAPI_CHAR16;
#else
typedef uint16_t VMAPI_CHAR16;
#endif

#ifdef __cplusplus
#include "platform/systemtime.h"
using plat::SYSTEMTIME;
#define VELMORA_SYSTEMTIME_DEFINED 1
#endif

#ifndef VELMORA_SYSTEMTIME_DEFINED
#define VELMORA_SYSTEMTIME_DEFINED 1
/* Eight 16-bit fields; day of week counts from Sunday = 0. */
typedef struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
} SYSTEMTIME;
#endif

/* Library objects that records point to; opaque to callers. */
#ifdef __cplusplus
class CConnection;
class CDevice;
class CChannelSet;
#else
typedef struct CConnection CConnection;
typedef struct CDevice CDevice;
typedef struct CChannelSet CChannelSet;
#endif

#endif /* VELMORA_VMAPI_BASE_H */
