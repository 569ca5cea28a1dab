/*
 * Device functions of the communications library: identity and configuration,
 * extended information, stored and current readings, device passwords, the caller's
 * custom data, and the loggers a reader holds.
 *
 * Every function checks its handle first. On a serial connection without an
 * identified device the device is identified (the identify order of the connection)
 * and then asked whether it still answers; on a handle loaded from a data file or
 * opened as a data group the functions answer from the data held. A failure returns 0
 * (Velmora_HasPassword: -1 for a bad handle) and leaves its code with the handle.
 */
#ifndef VELMORA_VMAPI_DEVICE_H
#define VELMORA_VMAPI_DEVICE_H

#include "vmapi_base.h"
#include "vmapi_records.h"

VMAPI_BEGIN_C

/* A length whose low 16 bits are all set means "up to the terminating NUL". */
#define VMAPI_TEXT_LENGTH_AUTO 0xFFFFu

/* Flag of the information and readings functions (the flags argument below): read from
 * the device itself. Without it a connected device is answered from what the handle
 * last read of it, and only what it never read is asked on the wire. A read from the
 * device takes everything it reads afresh (the readings functions read the count and
 * the trip they depend on first); when it finds another device or another trip, the
 * handle forgets what it held from before that read.
 *
 * A read of a logger's readings record fixes the trip the handle holds: the readings,
 * the records read with the readings record without this flag, and a saved file are of
 * that trip, while the logger logs on. Where a running logger writes over readings of it while they are
 * read, the trip moves on to the logger's state at that moment and the places it wrote
 * are read again; one that writes over its whole ring faster than the ring can be read
 * ends the read with VMAPI_ERR_LOGGING_TOO_FAST. A call that programs the device lets go
 * of the trip and compares what it writes with what the device holds, read in that
 * call. */
#define VMAPI_READ_FROM_DEVICE 0x0001u

/* ---- Identity and configuration ------------------------------------------------ */

/* record: at least ABOUT_INFO_SIZE bytes, or null. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetAboutInfo(DEVICE_HANDLE* handle, ABOUT_INFO* record,
                                                     uint32_t flags);
/* record: at least VERSION_INFO_SIZE bytes; null only checks that the device answers. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetVersionInfo(DEVICE_HANDLE* handle,
                                                       VERSION_INFO* record);
/* Any record may be null; channelCount (low 16 bits) self-sized CHANNEL_RECORDs. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetInfo(DEVICE_HANDLE* handle, GENERAL_INFO* general,
                                                LOGGING_INFO* logging,
                                                READINGS_INFO* readingsInfo,
                                                uint32_t channelCount, CHANNEL_RECORD* channels,
                                                DISPLAY_INFO* display, EXTENDED_INFO* extended,
                                                uint32_t flags);
/* Programs the device with the records given. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SetInfo(DEVICE_HANDLE* handle, GENERAL_INFO* general,
                                                LOGGING_INFO* logging,
                                                READINGS_INFO* readingsInfo,
                                                uint32_t channelCount, CHANNEL_RECORD* channels,
                                                DISPLAY_INFO* display, EXTENDED_INFO* extended,
                                                uint32_t flags);

/* ---- Extended information ------------------------------------------------------ */

/* item: 1 to 0xFFFFFF. The size needed and the second result go to the out pointers
 * that are not null. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetExtendedInfo(DEVICE_HANDLE* handle,
                                                        uint32_t productType, uint32_t kind,
                                                        uint32_t item, void* buffer,
                                                        uint32_t bufferSize,
                                                        uint32_t* sizeNeeded,
                                                        uint32_t* secondResult,
                                                        uint32_t flags);
/* item: 0 to 0xFFFFFF. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SetExtendedInfo(DEVICE_HANDLE* handle,
                                                        uint32_t productType, uint32_t kind,
                                                        uint32_t item, const void* buffer,
                                                        uint32_t bufferSize,
                                                        uint32_t secondValue, uint32_t flags);

/* ---- Readings ------------------------------------------------------------------ */

/* The readings of one channel as doubles, by index (0 the oldest held): from first up to
 * but not including last, so last - first of them; last 0xFFFFFFFF: up to and including
 * the newest. A range past the newest reading ends at it (and first past it gives none):
 * nothing is delivered that the device does not hold. The caller's array has room for
 * last - first entries. request: at least READINGS_REQUEST_SIZE64 bytes. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetReadings(DEVICE_HANDLE* handle,
                                                    READINGS_REQUEST* request,
                                                    uint32_t channel, uint32_t first,
                                                    uint32_t last, uint32_t flags);
/* The newest count readings of one channel as doubles. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetRecentReadings(DEVICE_HANDLE* handle,
                                                          READINGS_REQUEST* request,
                                                          uint32_t channel, uint32_t count,
                                                          uint32_t flags);
/* As above with a reading kind (READING_KIND_*): request is a READINGS_REQUEST for
 * kinds 0 and 1 and a READINGS_REQUEST_KIND2 for kind 2; its size is not checked. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetReadingsEx(DEVICE_HANDLE* handle, uint32_t kind,
                                                      void* request, uint32_t channel,
                                                      uint32_t first, uint32_t last,
                                                      uint32_t flags);
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetRecentReadingsEx(DEVICE_HANDLE* handle, uint32_t kind,
                                                            void* request, uint32_t channel,
                                                            uint32_t count, uint32_t flags);
/* Current values of the channels in *channelMask (in: asked; out: delivered). */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetCurrentReadings(DEVICE_HANDLE* handle,
                                                           CURRENT_READING* readings,
                                                           uint32_t* channelMask);

/* ---- Device passwords ---------------------------------------------------------- */

/* The levels the device's passwords protect now (bit n = level n + 1); 0xFFFF when the
 * state is not known; -1 for a bad handle. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_HasPassword(DEVICE_HANDLE* handle);
/* 1 when the device has passwords at all. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_PasswordCount(DEVICE_HANDLE* handle);
/* Describes password number (0-based). */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_PasswordProtection(DEVICE_HANDLE* handle,
                                                           PASSWORD_INFO* record,
                                                           uint32_t number);
/* Gives the password for levels; 1 when accepted, and the levels stay granted on this
 * connection. A wrong password gives 0. length: VMAPI_TEXT_LENGTH_AUTO allowed. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_ConfirmPassword(DEVICE_HANDLE* handle, const char* text,
                                                        uint32_t length, uint32_t levels);
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SetPassword(DEVICE_HANDLE* handle, const char* text,
                                                    uint32_t length, uint32_t levels,
                                                    uint32_t flags);
/* size: low 16 bits. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetPassword(DEVICE_HANDLE* handle, char* buffer,
                                                    uint32_t size, uint32_t levels);
/* Both arguments go to the device unchanged; the low 16 bits of its answer. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_LogOn(DEVICE_HANDLE* handle, intptr_t a, intptr_t b);

/* ---- Custom data --------------------------------------------------------------- */

/* Copies the caller's block kept with the device (or, without one, the 4-byte value 4)
 * into buffer, zero-filling the rest; returns the bytes placed. Without buffer or size:
 * the stored size (4 without a block). */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetCustomData(DEVICE_HANDLE* handle, void* buffer,
                                                      uint32_t size);
/* Replaces the block (null or length 0 clears it). */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SetCustomData(DEVICE_HANDLE* handle, const void* data,
                                                      uint32_t length);

/* ---- Loggers held by a reader -------------------------------------------------- */

/* Opens logger group + 1 of the reader as a handle of its own (*out; null on failure).
 * a and b go to the reader unchanged. The new handle answers from the reader's data. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetDataGroup(DEVICE_HANDLE* handle, DEVICE_HANDLE** out,
                                                     uint32_t group, intptr_t a, intptr_t b);

VMAPI_END_C

#endif /* VELMORA_VMAPI_DEVICE_H */
