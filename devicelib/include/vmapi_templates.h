/*
 * Templates through the communications library: a template is a handle that holds a
 * device configuration without a device (product type 0xF000). It is made empty or
 * derived from a connected device, saved and loaded like a data file (Velmora_SaveFileEx
 * writes a template handle as a template file, VMAPI_FILE_TEMPLATE; Velmora_LoadFile of
 * such a file makes the handle a template handle), and applied to connected devices.
 * A template handle has no port: Velmora_InitSerialConnection and Velmora_CloseConnection
 * refuse it with VMAPI_ERR_TEMPLATE_CONNECTION.
 *
 * Which fields a template applies is chosen in its TEMPLATE_INFO (vmapi_records.h): set A
 * holds the fields to apply, set B the fields a product type supports (filled in whenever
 * the record is read from a template). A field is applied only when its bit is in both.
 *
 * The extended records of some product types are chosen by a mask record instead: a
 * self-sized record (its first u32 is its length) with its field bits from offset 4.
 * Product type 2: 38 bytes (bit 0 of byte 4 + 2n chooses label text n); 4 and 7: 6 bytes
 * (a u16 of field bits at 4); 5, 9 and 11: 24 bytes (a u16 of field bits at 4, and bit 0
 * of byte 6 + 2k for message line k). Other product types have none.
 */
#ifndef VELMORA_VMAPI_TEMPLATES_H
#define VELMORA_VMAPI_TEMPLATES_H

#include "vmapi_base.h"
#include "vmapi_records.h"

VMAPI_BEGIN_C

/* A new template handle with the given owner value: an empty template, not connected to a
 * port. Null when it cannot be made; everything made on the way is freed. */
VMAPI_EXPORT DEVICE_HANDLE* VMAPI_CALL Velmora_CreateTemplate(intptr_t owner);

/* The template's TEMPLATE_INFO with set B filled in for productType (0: the template's
 * own product type), at most record->size bytes; a record above 216 bytes is cleared
 * after its size first. mask (or null) receives the stored mask record, at most its own
 * size, its size field kept. Either record may be null. 0, without an error code, for a
 * handle that holds no template. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetTemplateInfo(DEVICE_HANDLE* handle,
                                                        uint32_t productType,
                                                        TEMPLATE_INFO* record, void* mask);

/* Stores record (a record below 216 bytes clears the stored one first) and a copy of the
 * mask record; a null argument leaves that part as it was. productType is not used. 0,
 * without an error code, for a handle that holds no template. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SetTemplateInfo(DEVICE_HANDLE* handle,
                                                        uint32_t productType,
                                                        const TEMPLATE_INFO* record,
                                                        const void* mask);

/* A new template handle (owner value as given) holding the whole configuration of the
 * device behind handle: its display, general, logging, channel and extended records, read
 * with every password level granted for the duration, and the extended-information lists
 * templates keep for its product type (type 5, 9 and 11: kind 1; type 7: kinds 1 and 4).
 * Null on failure, with the reason on the device handle. */
VMAPI_EXPORT DEVICE_HANDLE* VMAPI_CALL Velmora_DeriveTemplate(intptr_t owner,
                                                              DEVICE_HANDLE* handle);

/* Merges the template's configuration into the connected device's (field by field, within
 * the device's limits) and programs the device with it; flags as for Velmora_SetInfo.
 * result (at least TEMPLATE_INFO_SIZE bytes, else VMAPI_ERR_PARAMETER in the thread's
 * last-error value) is cleared after its size and receives at set A's positions the
 * fields that were applied. extendedResult (or null) has the device's mask-record layout,
 * is self-sized like a mask record, is cleared after its size and receives the bits of
 * the extended fields applied, as far as its size reaches.
 * The device must be connected (not a file or a template) and a password of level 0x1
 * must have been confirmed for it (else VMAPI_ERR_AUTHORITY, before anything is read). */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_ApplyTemplate(DEVICE_HANDLE* handle,
                                                      DEVICE_HANDLE* templ,
                                                      TEMPLATE_INFO* result,
                                                      void* extendedResult, uint32_t flags);

VMAPI_END_C

#endif /* VELMORA_VMAPI_TEMPLATES_H */
