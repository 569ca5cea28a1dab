/*
 * The C interface of the communications library (libVMAPI32A.so).
 *
 * Exports return 1 (or a non-null pointer) on success and 0 on failure unless stated
 * otherwise, and never let an exception escape. After a failure the caller reads the
 * reason with Velmora_GetLastError, Velmora_GetLastErrorEx and
 * Velmora_GetLastErrorContext: errors are kept per connection of a handle, or, when
 * no connection is at hand, in a per-thread last-error value with one library-wide
 * context text.
 *
 * A handle and its connection are used by one thread at a time; distinct handles may
 * be used from distinct threads. The progress callback runs on the calling thread and
 * may call exports on the same handle, Velmora_CloseDevice included: a handle closed
 * from inside a callback fails every later check at once and is freed when the
 * outermost call on it returns.
 */
#ifndef VELMORA_VMAPI_H
#define VELMORA_VMAPI_H

#include "vmapi_base.h"
#include "vmapi_errors.h"
#include "vmapi_records.h"
#include "vmapi_library.h"
#include "vmapi_device.h"
#include "vmapi_files.h"
#include "vmapi_templates.h"
#include "vmapi_users.h"

VMAPI_BEGIN_C

/* ---- Progress callback --------------------------------------------------------- */

/* Notification codes passed to the progress callback. A nonzero answer stops the
 * running operation with VMAPI_ERR_CANCELLED (except where noted). */
#define VMAPI_NOTIFY_PUMP 0          /* never reaches the callback: pumps messages */
#define VMAPI_NOTIFY_SENDING 1       /* before each request is sent */
#define VMAPI_NOTIFY_RETRY 2         /* value: attempts made; 0 starts a new round */
#define VMAPI_NOTIFY_STEP 3          /* value: steps done since the last report */
#define VMAPI_NOTIFY_TRANSFER 4      /* value: bytes still expected or still to send */
#define VMAPI_NOTIFY_START 5         /* value: total steps that will follow */
#define VMAPI_NOTIFY_STATISTICS 0x1000 /* value: address of the port statistics; answer ignored */

/* callback(code, value, user data) -> 0 to go on, nonzero to stop. */
typedef int32_t (VMAPI_CALL* VMAPI_PROGRESS_CALLBACK)(uint32_t code, intptr_t value,
                                                      intptr_t userData);

/* The host's message pump, called on the waiting thread whenever the library waits
 * or reports progress without a callback. The desktop program registers one that
 * processes its GUI events when called on the GUI thread. */
typedef void (VMAPI_CALL* VMAPI_MESSAGE_PUMP)(void);

/* ---- Handles ------------------------------------------------------------------- */

/* A new handle with the given owner value, no connection and no device; null when
 * memory is exhausted (no error is recorded). */
VMAPI_EXPORT DEVICE_HANDLE* VMAPI_CALL Velmora_CreateDeviceEx(intptr_t owner);
/* The same with owner 0. */
VMAPI_EXPORT DEVICE_HANDLE* VMAPI_CALL Velmora_CreateDevice(void);
/* Frees the handle with its device and connection; an invalid handle is ignored. */
VMAPI_EXPORT void VMAPI_CALL Velmora_CloseDevice(DEVICE_HANDLE* handle);
/* Drops the identified device (the connection stays); the next device function
 * identifies again. 1 for a valid handle, else 0. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_ResetDevice(DEVICE_HANDLE* handle);

/* ---- Errors -------------------------------------------------------------------- */

/* The connection's error code; without a valid handle or connection the thread's
 * last-error value, or VMAPI_ERR_INVALID_HANDLE when that is 0. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetLastError(DEVICE_HANDLE* handle);
/* The connection's extended value; 0 without a valid handle or connection. */
VMAPI_EXPORT uint32_t VMAPI_CALL Velmora_GetLastErrorEx(DEVICE_HANDLE* handle);
/* Copies at most size - 1 characters of the context text and a NUL; nothing for
 * size 0. Without a valid handle or connection: the library-wide text. */
VMAPI_EXPORT void VMAPI_CALL Velmora_GetLastErrorContext(DEVICE_HANDLE* handle, char* buffer,
                                                         uint32_t size);

/* ---- Connection ---------------------------------------------------------------- */

/* Sets the progress callback (null allowed) and its user data. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_InitCallback(DEVICE_HANDLE* handle,
                                                     VMAPI_PROGRESS_CALLBACK callback,
                                                     intptr_t userData);
/* Gives the handle a new serial connection on COM<port> (the port opens when the
 * device is first identified). An earlier connection's callback, user data and
 * identify order are kept, and the callback arguments are then ignored; the
 * identified device and the given passwords are dropped. Returns 0 for port 0. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_InitSerialConnection(DEVICE_HANDLE* handle, uint32_t port,
                                                             VMAPI_PROGRESS_CALLBACK callback,
                                                             intptr_t userData);
/* Detaches the connection (callback cleared); device functions fail until a new
 * connection is set up. 0 without a connection or for a template handle. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_CloseConnection(DEVICE_HANDLE* handle);
/* The product types identification tries, in order; count 0 or a null list: 1 to 15.
 * At most 65535 entries. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SetIdentifyOrder(DEVICE_HANDLE* handle,
                                                         const uint32_t* list, uint32_t count);
/* Marks password levels as given (state nonzero) or withdrawn (state 0) for the first
 * device the connection knows. */
VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SetPasswordState(DEVICE_HANDLE* handle, uint16_t levels,
                                                         int32_t state);
/* Registers the host's message pump (null removes it). The pump belongs to the thread
 * that registers it (the host's GUI thread): the library's waits and progress reports
 * run it on that thread only, never on a worker thread calling the library. */
VMAPI_EXPORT void VMAPI_CALL Velmora_SetMessagePump(VMAPI_MESSAGE_PUMP pump);

VMAPI_END_C

#endif /* VELMORA_VMAPI_H */
