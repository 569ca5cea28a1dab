/*
 * Error codes of the communications library. Library codes are 0x20000000 + NN; the
 * desktop program shows its string 18000 + NN for them. Codes of the user-database
 * library (0x200020NN) pass through the user functions unchanged.
 */
#ifndef VELMORA_VMAPI_ERRORS_H
#define VELMORA_VMAPI_ERRORS_H

/* Success; also the descriptor kind of a connection opened on a reader's data group. */
#define VMAPI_SUCCESS                     0x20000000
#define VMAPI_ERR_GENERAL                 0x20000001
#define VMAPI_ERR_PORT_INIT               0x20000003
#define VMAPI_ERR_PASSWORD_CORRUPT        0x20000004
#define VMAPI_ERR_UNEXPECTED_RESPONSE     0x20000005
#define VMAPI_ERR_PORT_CLOSE              0x20000007
#define VMAPI_ERR_FILE_CORRUPT            0x20000009
#define VMAPI_ERR_NO_LOG_CYCLE            0x2000000a
#define VMAPI_ERR_FILE_ACCESS             0x2000000c
#define VMAPI_ERR_NO_LOG_DATA             0x2000000d
#define VMAPI_ERR_FILE_FORMAT             0x2000000e
#define VMAPI_ERR_FILE_VERSION            0x2000000f
#define VMAPI_ERR_FILE_NO_PASSWORD        0x20000010
#define VMAPI_ERR_INVALID_RESPONSE        0x20000011
#define VMAPI_ERR_BAD_TIMES               0x20000012
#define VMAPI_ERR_PARAMETER               0x20000013
#define VMAPI_ERR_HUMIDITY_CAL_BROKEN     0x20000014
#define VMAPI_ERR_HUMIDITY_CAL            0x20000015
#define VMAPI_ERR_INIT_REGION_CORRUPT     0x20000016
#define VMAPI_ERR_INIT_REGION_INVALID     0x20000017
#define VMAPI_ERR_MEMORY_ERRORS           0x20000018
#define VMAPI_ERR_LINKAGE                 0x20000019
#define VMAPI_ERR_SENSOR_UNSUPPORTED      0x2000001a
#define VMAPI_ERR_SENSOR_CONFIG           0x2000001b
#define VMAPI_ERR_DIFFERENT_DEVICE        0x2000001d /* raised by the program only */
#define VMAPI_ERR_MEMORY_CORRUPT          0x2000001f
#define VMAPI_ERR_NO_RESPONSE             0x20000021
#define VMAPI_ERR_COMMUNICATION           0x20000022 /* a port exchange failed */
#define VMAPI_ERR_AUTHORITY               0x20000023
#define VMAPI_ERR_CANCELLED               0x20000024
#define VMAPI_ERR_COUNTER_OVERFLOW        0x20000025
#define VMAPI_ERR_SELF_TEST               0x20000026
#define VMAPI_ERR_SENSOR_VALUES           0x20000027
#define VMAPI_ERR_PORT_IN_USE             0x20000028
#define VMAPI_ERR_INCOMPLETE_OBJECT       0x20000029
#define VMAPI_ERR_INVALID_HANDLE          0x2000002b
#define VMAPI_ERR_HUMIDITY_UNCALIBRATED   0x2000002c
#define VMAPI_ERR_HUMIDITY_SERIES         0x2000002d
#define VMAPI_ERR_HUMIDITY_POINTS         0x2000002e
#define VMAPI_ERR_FIRMWARE_VERSION        0x2000002f
#define VMAPI_ERR_DATA_SEGMENT_VERSION    0x20000030
#define VMAPI_ERR_HUMIDITY_CAL_VERSION    0x20000031
#define VMAPI_ERR_MEMORY_SEGMENT_VERSION  0x20000032
#define VMAPI_ERR_INIT_VERSION            0x20000033
#define VMAPI_ERR_INTERFACE               0x20000034
#define VMAPI_ERR_NO_DEVICE               0x20000035
#define VMAPI_ERR_UNSUPPORTED             0x20000036
#define VMAPI_ERR_DEVICE_UNSUPPORTED      0x20000037
#define VMAPI_ERR_PROTOCOL                0x20000038 /* known to the program, not raised */
#define VMAPI_ERR_CHECKSUM                0x20000039
#define VMAPI_ERR_RESPONSE_SIZE           0x2000003a
#define VMAPI_ERR_TOO_HOT                 0x2000003d
#define VMAPI_ERR_DATA_BLOCK_CORRUPT      0x2000003e
#define VMAPI_ERR_DATA_BLOCK_MISSING      0x2000003f
#define VMAPI_ERR_RESET_REQUIRED          0x20000040
#define VMAPI_ERR_OUT_OF_MEMORY           0x20000041 /* extended value: bytes asked for */
#define VMAPI_ERR_UNSAVED_DATA            0x20000042
#define VMAPI_ERR_MODULE_OUTDATED         0x20000043
#define VMAPI_ERR_HARDWARE_VERSION        0x20000044
#define VMAPI_ERR_PORT_SPEED              0x20000045
#define VMAPI_ERR_TEMPLATE_CONNECTION     0x20000046
#define VMAPI_ERR_OFFLINE_UPDATE          0x2000004a
#define VMAPI_ERR_READINGS_LOST           0x2000004b
#define VMAPI_ERR_FILE_PASSWORD           0x2000004d
#define VMAPI_ERR_PROGRAMMING_REFUSED     0x2000004e
/* A running logger wrote over its ring faster than the ring could be read while it logs:
 * no one state of its readings could be read. */
#define VMAPI_ERR_LOGGING_TOO_FAST        0x20000050
/* The device changed what it holds while it was read, and again when it was read anew (a
 * logger began another trip twice; a station moved or dropped a stored logger's record
 * each time it was read): no one state of it could be read. */
#define VMAPI_ERR_CHANGED_WHILE_READ      0x20000051
/* The device holds what the caller has not read: a clear of a station's stored loggers
 * found that the station collected (or collected again) loggers since the caller read
 * them, and erased nothing. */
#define VMAPI_ERR_COLLECTED_SINCE_READ    0x20000052

/* Internal: a product type did not answer during identification. Never returned to
 * callers; the identify loop turns it into VMAPI_ERR_NO_DEVICE. */
#define VMAPI_ERR_NO_ANSWER               0x21000001

/* The operating-system code for an invalid handle, which the device check leaves in
 * the thread's last-error value (the plain check leaves VMAPI_ERR_INVALID_HANDLE). */
#define VMAPI_OS_ERROR_INVALID_HANDLE     6

#endif /* VELMORA_VMAPI_ERRORS_H */
