/*
 * Data files through the communications library: saving a device into a data file and
 * loading it back, file passwords, attributes, items (digital signatures) and log
 * cycles. The records FILE_SAVE_INFO, FILE_ITEM and DATAFILE_ATTRIBUTES are in
 * vmapi_records.h.
 *
 * Password levels: bit 1 (2) guards opening the file, bit 0 (1) guards changing it;
 * saving over an existing file asks for both (3). A level-2 password also guards level 1.
 */
#ifndef VELMORA_VMAPI_FILES_H
#define VELMORA_VMAPI_FILES_H

#include "vmapi_base.h"
#include "vmapi_records.h"

/* File type codes of the data files (kind in the low 12 bits, version in the high 16). */
#define VMAPI_FILE_COMPACT 0x100001
#define VMAPI_FILE_TEMPLATE 0x200001

/* DATAFILE_ATTRIBUTES.passwordFlags */
#define DATAFILE_CAN_APPEND 0x0001
#define DATAFILE_IS_TEMPLATE 0x0004
#define DATAFILE_OPEN_PROTECTED 0x0020

/* Password levels. */
#define VMAPI_FILE_LEVEL_CHANGE 0x1
#define VMAPI_FILE_LEVEL_OPEN 0x2

/* What a data file tells about its first log cycle (for the file's summary pages). */
#define FILE_SUMMARY_SIZE 316
typedef struct FILE_SUMMARY {
  uint32_t productType;
  char serialNumber[16];
  char productCode[64];
  char description[128];
  char hardwareVersion[32];
  char instrumentId[32];       /* product type 4 only */
  SYSTEMTIME start;            /* first reading */
  SYSTEMTIME finish;           /* last reading */
  uint32_t interval;           /* seconds between readings; 0 for product type 7 */
  uint32_t readingCount;
} FILE_SUMMARY;

VMAPI_BEGIN_C

/* Loads log cycle `logCycle` of the data file at path into the handle (its old device
 * is dropped); the handle then holds data from a file. The password must open the
 * file when it is protected (VMAPI_ERR_FILE_PASSWORD otherwise). The file's item block
 * and creation time go into the handle. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_LoadFile(DEVICE_HANDLE* handle, const char* path,
                                                 const char* password, uint32_t logCycle);
/* Velmora_SaveFileEx with a FILE_SAVE_INFO of this type code and bias, the rest 0. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SaveFile(DEVICE_HANDLE* handle, const char* path,
                                                 const char* password, uint32_t fileType,
                                                 int32_t timeZoneBias);
/* Saves the handle's device. An existing file that is protected is replaced only when
 * the password opens it at both levels; it is never touched before the new file has
 * been written completely beside it, so a failed save leaves the old file as it was. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SaveFileEx(DEVICE_HANDLE* handle, const char* path,
                                                   const char* password,
                                                   const FILE_SAVE_INFO* settings);
/* Sets (or, with a null or empty new password, clears) the password of the levels. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SetFilePassword(DEVICE_HANDLE* handle, const char* path,
                                                        uint32_t levels,
                                                        const char* oldPassword,
                                                        const char* newPassword);
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetFileAttributes(DEVICE_HANDLE* handle,
                                                          const char* path,
                                                          DATAFILE_ATTRIBUTES* attributes);
/* Fills buffer with FILE_ITEM records followed by their texts. With a null buffer or a
 * *size below what is needed: 1, *count 0 and the bytes needed in *size. A file
 * protected for opening answers only on a handle that opened it with its password
 * (Velmora_LoadFile). */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetFileItems(DEVICE_HANDLE* handle, const char* path,
                                                     FILE_ITEM* buffer, uint32_t* count,
                                                     uint32_t* size);
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_DeleteLogCycle(DEVICE_HANDLE* handle, const char* path,
                                                       const char* password, uint32_t logCycle);
/* Adds a signature item: two NUL-terminated texts within `length` bytes, the name of a
 * user logged on through this library and the meaning of the signature. The same
 * password rule as Velmora_GetFileItems. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_AddFileItem(DEVICE_HANDLE* handle, const char* path,
                                                    const char* item, uint32_t length);

VMAPI_END_C

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(FILE_SUMMARY) == FILE_SUMMARY_SIZE);
static_assert(offsetof(FILE_SUMMARY, productCode) == 20);
static_assert(offsetof(FILE_SUMMARY, description) == 84);
static_assert(offsetof(FILE_SUMMARY, hardwareVersion) == 212);
static_assert(offsetof(FILE_SUMMARY, instrumentId) == 244);
static_assert(offsetof(FILE_SUMMARY, start) == 276);
static_assert(offsetof(FILE_SUMMARY, finish) == 292);
static_assert(offsetof(FILE_SUMMARY, interval) == 308);
static_assert(offsetof(FILE_SUMMARY, readingCount) == 312);
#endif

#endif /* VELMORA_VMAPI_FILES_H */
