/*
 * Library-level exports of the communications library: its version, its parameters,
 * the report languages it carries, the serial timing profiles of every product type and
 * the interface registry.
 *
 * The parameters and profiles live in the settings store under HKEY_LOCAL_MACHINE
 * "Software\Ombrelo". A setter that changes them in memory but cannot write them back
 * keeps the change for this process and returns 0.
 */
#ifndef VELMORA_VMAPI_LIBRARY_H
#define VELMORA_VMAPI_LIBRARY_H

#include "vmapi_base.h"

VMAPI_BEGIN_C

/* ---- Version ------------------------------------------------------------------- */

/* The version record of DllGetVersion; the caller sets cbSize to 20. */
typedef struct DLLVERSIONINFO {
  uint32_t cbSize;
  uint32_t dwMajorVersion;
  uint32_t dwMinorVersion;
  uint32_t dwBuildNumber;
  uint32_t dwPlatformID; /* 1 */
} DLLVERSIONINFO;

/* Fills the record with 2.5.68, platform 1, and returns 0; a null record or one whose
 * cbSize is not 20 gives 1 and is left alone. */
VMAPI_EXPORT int32_t VMAPI_CALL DllGetVersion(DLLVERSIONINFO* info);

/* ---- Parameters ---------------------------------------------------------------- */

#define API_PARAMS_SIZE 8
#define LIB_PARAMS_SIZE 552
#define LIB_PARAMS_PATH_SIZE 260

/* Temperature scales. */
#define VMAPI_TEMP_CELSIUS 1
#define VMAPI_TEMP_FAHRENHEIT 2
#define VMAPI_TEMP_KELVIN 8

typedef struct API_PARAMS {
  uint32_t size;                /* 8 */
  uint16_t ProductIdRetryCount; /* rounds of identification; default 5 */
  uint16_t TempScale;           /* VMAPI_TEMP_*; default: the user's locale's scale */
} API_PARAMS;

/* Option bits of LIB_PARAMS. */
#define LIB_OPTION_VERIFY_CHECKSUMS 0x0001 /* verify running checksums of files and images */

typedef struct LIB_PARAMS {
  uint32_t localeId;                               /* formats of reports; 1024: the user's */
  uint32_t options;                                /* LIB_OPTION_*; default VERIFY_CHECKSUMS */
  double humidityTemperature;                      /* degC assumed without a reading; 15.0 */
  uint32_t reserved1;
  char LogCycleCatalogue[LIB_PARAMS_PATH_SIZE];    /* NUL-terminated path */
  char FieldActiveLog[LIB_PARAMS_PATH_SIZE];       /* NUL-terminated path */
  uint32_t reserved2;
  double maxProgrammingTemperature;                /* degC; default 40.0 */
} LIB_PARAMS;

/* Copies the 8 bytes of the parameters, size field included (the caller provides 8
 * bytes); 0 for a null record or a size field of 0. */
VMAPI_EXPORT int32_t VMAPI_CALL GetApiParams(API_PARAMS* params);
/* Takes the 8 bytes (size field included) and stores them; 0 for a null record, a size
 * below 8 or a temperature scale other than 1, 2 or 8 (nothing changes then), and 0
 * when the store could not be written. */
VMAPI_EXPORT int32_t VMAPI_CALL SetApiParams(const API_PARAMS* params);
/* Copies the 552 bytes of LIB_PARAMS; 0 for a null record. */
VMAPI_EXPORT int32_t VMAPI_CALL GetLibParams(intptr_t reserved, LIB_PARAMS* params);
/* Takes 552 bytes (each path is cut to 259 characters) and stores the two paths; 0 for
 * a null record, and 0 when the store could not be written. Only the paths, the retry
 * count and the temperature scale outlive the process. */
VMAPI_EXPORT int32_t VMAPI_CALL SetLibParams(intptr_t reserved, const LIB_PARAMS* params);

/* ---- Report languages ---------------------------------------------------------- */

/* 1 when the low 16 bits are one of the primary language ids the reports come in:
 * 5 Czech, 0x13 Dutch, 9 English, 0xC French, 7 German, 0x10 Italian, 0x11 Japanese,
 * 0x15 Polish, 0xA Spanish. A full language id such as 0x409 is not accepted. */
VMAPI_EXPORT int32_t VMAPI_CALL IsLanguageSupported(uint32_t languageId);

/* ---- Comm profiles ------------------------------------------------------------- */

#define COMM_PROFILE_SIZE 304
#define COMM_PROFILE_DELAYS 127
#define COMM_KIND_SERIAL 1

/* The serial timing of one product type; times in milliseconds. */
typedef struct COMM_PROFILE {
  uint16_t ConnectionKind; /* COMM_KIND_SERIAL */
  uint16_t RetryCount;
  uint16_t TxDelay;
  uint16_t TxIncrement;
  uint16_t TxMultiplier;
  uint16_t TxMsgConstant;
  uint16_t TxMsgIncrement;
  uint16_t RxDelay;
  uint16_t RxIncrement;
  uint16_t RxMultiplier;
  uint16_t RxMsgIncrement;
  uint16_t Tx2RxDelayCount; /* entries of Tx2RxDelay in use, at most 127 */
  uint16_t Tx2RxDelay[COMM_PROFILE_DELAYS];
  uint16_t PreMessageDelay;
  uint16_t PostMessageDelay;
  uint16_t RetryDelay;
  uint16_t RetryIncrement;
  uint16_t StartupDelay;
  uint16_t WakeupDelay;
  uint16_t reserved1;
  uint32_t RxMaxIdlePeriod;
  uint32_t BaudRate;
  uint8_t DataBits; /* 8 */
  uint8_t StopBits; /* 0: one stop bit */
  uint8_t Parity;   /* 0: none */
  uint8_t reserved2;
} COMM_PROFILE;

/* Profiles exist for product types 1 to 15 with kind COMM_KIND_SERIAL. The reserved
 * argument must be nonzero. */

/* Copies the profile of (productType, kind); 0 for an invalid pair, leaving the
 * record as it was. */
VMAPI_EXPORT int32_t VMAPI_CALL GetCommProfile(intptr_t reserved, COMM_PROFILE* profile,
                                               uint32_t productType, uint32_t kind,
                                               uint32_t unused);
/* Replaces the profile of (productType, the profile's ConnectionKind) and stores it;
 * a Tx2RxDelayCount above 127 is taken as 127. 0 for a null profile or an invalid pair
 * (nothing changes), and 0 when the store could not be written. */
VMAPI_EXPORT int32_t VMAPI_CALL SetCommProfile(intptr_t reserved, const COMM_PROFILE* profile,
                                               uint32_t productType);
/* Puts the built-in profile of (productType, kind) in place for this process; the
 * stored one returns at the next start. 0 for an invalid pair. */
VMAPI_EXPORT int32_t VMAPI_CALL RestoreCommProfileDefaults(intptr_t reserved,
                                                           uint32_t productType,
                                                           uint32_t kind, uint32_t unused);

/* ---- Interface registry -------------------------------------------------------- */

/* Registers an interface name (case-sensitive) with its data text (may be null);
 * 0 for a null or empty name. */
VMAPI_EXPORT int32_t VMAPI_CALL AddInterface(const char* name, const char* data);
/* Accepted without effect: 1 for a non-empty name, else 0. */
VMAPI_EXPORT int32_t VMAPI_CALL CreateInterface(const char* name, intptr_t arg1, intptr_t arg2);
VMAPI_EXPORT int32_t VMAPI_CALL ExportInterface(const char* name);
VMAPI_EXPORT int32_t VMAPI_CALL ImportInterface(const char* name);
/* Always 0; with a nonzero flag the buffer becomes an empty text. */
VMAPI_EXPORT int32_t VMAPI_CALL GetRegisteredInterface(char* buffer, int32_t flag, intptr_t arg1,
                                                       intptr_t arg2, intptr_t arg3);
/* Copies at most size - 1 bytes of the folder of the interface registration file and a
 * NUL; 0 for a null buffer or size 0. */
VMAPI_EXPORT int32_t VMAPI_CALL GetInterfaceRegistrationPath(char* buffer, uint32_t size);
/* Stores the folder (null or empty: the default folder); 0 for a folder longer than 260
 * bytes or when the store could not be written. */
VMAPI_EXPORT int32_t VMAPI_CALL SetInterfaceRegistrationPath(const char* folder);

VMAPI_END_C

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(DLLVERSIONINFO) == 20);
static_assert(sizeof(API_PARAMS) == API_PARAMS_SIZE);
static_assert(offsetof(API_PARAMS, TempScale) == 6);
static_assert(sizeof(LIB_PARAMS) == LIB_PARAMS_SIZE);
static_assert(offsetof(LIB_PARAMS, humidityTemperature) == 8);
static_assert(offsetof(LIB_PARAMS, reserved1) == 16);
static_assert(offsetof(LIB_PARAMS, LogCycleCatalogue) == 20);
static_assert(offsetof(LIB_PARAMS, FieldActiveLog) == 280);
static_assert(offsetof(LIB_PARAMS, reserved2) == 540);
static_assert(offsetof(LIB_PARAMS, maxProgrammingTemperature) == 544);
static_assert(sizeof(COMM_PROFILE) == COMM_PROFILE_SIZE);
static_assert(offsetof(COMM_PROFILE, Tx2RxDelayCount) == 22);
static_assert(offsetof(COMM_PROFILE, Tx2RxDelay) == 24);
static_assert(offsetof(COMM_PROFILE, PreMessageDelay) == 278);
static_assert(offsetof(COMM_PROFILE, StartupDelay) == 286);
static_assert(offsetof(COMM_PROFILE, WakeupDelay) == 288);
static_assert(offsetof(COMM_PROFILE, RxMaxIdlePeriod) == 292);
static_assert(offsetof(COMM_PROFILE, BaudRate) == 296);
static_assert(offsetof(COMM_PROFILE, DataBits) == 300);
static_assert(offsetof(COMM_PROFILE, reserved2) == 303);
#endif

#endif /* VELMORA_VMAPI_LIBRARY_H */
