/*
 * Records exchanged with the communications library.
 *
 * Every record starts with a u32 size that the caller sets to the size of the memory
 * it provides. The library checks it against a minimum where one is given, never
 * writes past it, and clears everything after the size field before it fills a
 * record. Records are little-endian; texts are NUL-terminated 8-bit texts in the
 * system code page (a field of n bytes holds at most n - 1 characters); times are
 * SYSTEMTIME; temperature scales are 1 Celsius, 2 Fahrenheit, 8 Kelvin.
 *
 * Records without pointers have fixed sizes and offsets on every platform.
 *
 * Records with pointers keep their field order with native pointers, so on a 64-bit
 * machine they are larger than their 32-bit forms. Their 64-bit sizes, which the
 * size checks use, are:
 *
 *   record                  32-bit   64-bit   constant
 *   DEVICE_HANDLE               44       72   DEVICE_HANDLE_SIZE64
 *   INFO_REQUEST                64      104   INFO_REQUEST_SIZE64
 *   READINGS_REQUEST            48       56   READINGS_REQUEST_SIZE64
 *   READINGS_REQUEST_KIND2      42       48   READINGS_REQUEST_KIND2_SIZE64
 *   EXTENDED_REQUEST            36       48   EXTENDED_REQUEST_SIZE64
 *   STORED_READING              44       64   STORED_READING_SIZE64
 *   FILE_ITEM                   34       48   FILE_ITEM_SIZE64
 *
 * The progress callback's value and user data are intptr_t (they may carry a pointer).
 */
#ifndef VELMORA_VMAPI_RECORDS_H
#define VELMORA_VMAPI_RECORDS_H

#include "vmapi_base.h"

#define DEVICE_HANDLE_SIZE64 72
#define INFO_REQUEST_SIZE64 104
#define READINGS_REQUEST_SIZE64 56
#define READINGS_REQUEST_KIND2_SIZE64 48
#define EXTENDED_REQUEST_SIZE64 48
#define STORED_READING_SIZE64 64
/* Items 0 and 1 of type 7 / kind 2 stop before the corrective-action text. */
#define STORED_READING_SHORT_SIZE64 56
#define FILE_ITEM_SIZE64 48

VMAPI_BEGIN_C

/* ---- Device handle ------------------------------------------------------------- */

#define DEVICE_HANDLE_VERSION 1
/* Flags: the device data came from a data file (cleared when identified again). */
#define DEVICE_HANDLE_FLAG_FROM_FILE 0x0001
/* Flags: the handle holds a template. */
#define DEVICE_HANDLE_FLAG_TEMPLATE 0x0002
/* A handle with any flag outside these is invalid. */
#define DEVICE_HANDLE_FLAGS_ALLOWED 0x0003

/* The record behind every handle; opaque to callers, who only pass it back. */
typedef struct DEVICE_HANDLE {
  uint32_t size;             /* DEVICE_HANDLE_SIZE64 */
  uint32_t version;          /* DEVICE_HANDLE_VERSION */
  uint16_t productType;      /* 0 until identified or loaded; 0xF000 for a template */
  uint16_t flags;            /* DEVICE_HANDLE_FLAG_* */
  intptr_t owner;            /* the caller's parameter given at creation (may carry a pointer) */
  CConnection* connection;   /* null until a function needs one */
  CDevice* device;           /* null until identified, loaded or created */
  uint32_t itemBlockLength;  /* bytes at itemBlock; 0 when none */
  uint8_t* itemBlock;        /* heap copy (malloc) of the item block of a data file */
  SYSTEMTIME* itemTime;      /* heap copy (malloc) of the item block's time stamp */
  int32_t itemTimeBias;      /* time-zone bias of itemTime, minutes */
  int16_t itemTimeDaylight;  /* daylight-time flag of itemTime */
} DEVICE_HANDLE;

/* ---- Information request (built inside the library, never passed by callers) ---- */

/* Reading kinds: width of the entries of a readings read. */
#define READING_KIND_VALUES 0        /* double */
#define READING_KIND_VALUE_STATUS 1  /* READING_VALUE_STATUS */
#define READING_KIND_TIMED 2         /* READING_ENTRY */

typedef struct ABOUT_INFO ABOUT_INFO;
typedef struct GENERAL_INFO GENERAL_INFO;
typedef struct LOGGING_INFO LOGGING_INFO;
typedef struct READINGS_INFO READINGS_INFO;
typedef struct CHANNEL_RECORD CHANNEL_RECORD;
typedef struct DISPLAY_INFO DISPLAY_INFO;
typedef struct EXTENDED_INFO EXTENDED_INFO;
typedef struct READINGS_REQUEST READINGS_REQUEST;
typedef struct CURRENT_READING CURRENT_READING;

typedef struct INFO_REQUEST {
  ABOUT_INFO* about;             /* or null: the device uses a temporary one */
  GENERAL_INFO* general;
  LOGGING_INFO* logging;         /* reading it from a device needs password level bit 0 */
  READINGS_INFO* readingsInfo;   /* needs password level bit 1 */
  CHANNEL_RECORD* channels;      /* channelCount self-sized records */
  DISPLAY_INFO* display;
  EXTENDED_INFO* extended;
  READINGS_REQUEST* readings;    /* a readings read; needs password level bit 1 */
  CURRENT_READING* currentReadings;
  uint16_t channelCount;
  uint16_t readingKind;          /* READING_KIND_* */
  uint32_t channelMask;          /* readings: 1 << channel; current values: in/out mask */
  int32_t recentCount;           /* readings: latest n, or -1 to use first and last */
  uint32_t first;
  uint32_t last;
  uint32_t dataGroup;            /* filled by the device */
  CChannelSet* channelSet;       /* filled by the device */
} INFO_REQUEST;

/* ---- Identity ------------------------------------------------------------------ */

#define ABOUT_INFO_SIZE 152
struct ABOUT_INFO {
  uint32_t size;
  uint32_t productType;
  char serial[16];          /* with the product type, identifies the device */
  char description[128];
};

/* An 18-byte record gets offsets 4 to 17; the sub codes only when size > 18. */
#define VERSION_INFO_SIZE 22
#define VERSION_INFO_SHORT_SIZE 18
#pragma pack(push, 1)
typedef struct VERSION_INFO {
  uint32_t size;
  uint32_t productType;
  uint16_t firmwareMajor;
  uint16_t firmwareMinor;
  uint8_t revision;          /* letter, 0 when none */
  uint16_t secondaryMajor;   /* unaligned */
  uint16_t secondaryMinor;   /* unaligned */
  uint8_t secondaryRevision;
  uint16_t subCode;
  uint16_t secondarySubCode;
} VERSION_INFO;
#pragma pack(pop)

/* ---- Information sub-records --------------------------------------------------- */

/* A record of 164 to 263 bytes has the older form: a 32-byte description, the model
 * code text at offset 100 and the limit at offset 164 (present when size > 164). */
#define GENERAL_INFO_SIZE 264
#define GENERAL_INFO_OLD_SIZE 164
#define GENERAL_INFO_OLD_DESCRIPTION_LENGTH 32
#define GENERAL_INFO_OLD_MODEL_CODE_OFFSET 100
#define GENERAL_INFO_OLD_LIMIT_OFFSET 164
/* General flags; bits 1, 8 and 13 belong to the product types. */
#define GENERAL_FLAG_CONDITION 0x0001      /* ready to be programmed, or a good battery (type's) */
#define GENERAL_FLAG_LOGGING 0x0004
#define GENERAL_FLAG_START_PENDING 0x0008
#define GENERAL_FLAG_CLOCK_MODE 0x0030     /* how programming sets the clock, */
#define GENERAL_CLOCK_MODE_SHIFT 4         /* one of: */
#define GENERAL_CLOCK_KEEP 0               /* leave the device's clock as it runs */
#define GENERAL_CLOCK_LOCAL 1              /* the computer's local time */
#define GENERAL_CLOCK_UTC 2                /* the computer's UTC time */
#define GENERAL_CLOCK_GIVEN 3              /* the time at clock */
#define GENERAL_FLAG_SUPPORTS_OPTION 0x0040
#define GENERAL_FLAG_OPTION 0x0080
#define GENERAL_FLAG_SUPPORTS_LIMIT 0x0200 /* the device takes the limit */
#define GENERAL_FLAG_NO_TIME_ZONE 0x0800
#define GENERAL_FLAG_ZONE_DAYLIGHT 0x1000  /* the recorded zone was in daylight time */
#define GENERAL_FLAG_ZONE_RECORDED 0x4000
struct GENERAL_INFO {
  uint32_t size;
  uint32_t productType;      /* input of template reads */
  uint16_t resolution;       /* bits of the raw codes */
  uint16_t channelCount;
  uint32_t channelMask;
  uint32_t productValue;
  uint32_t memoryCapacity;
  uint16_t flags;            /* GENERAL_FLAG_* */
  uint16_t readyPercent;     /* 100 with GENERAL_FLAG_CONDITION */
  SYSTEMTIME clock;
  int32_t timeZoneOffset;    /* seconds */
  uint16_t maxDescriptionLength;
  uint16_t maxTextLength2;
  char serial[16];
  char description[128];
  char modelCode[64];
  uint32_t limit;
};

/* Accepted smaller forms: at least 58 bytes, and 66 bytes. */
#define LOGGING_INFO_SIZE 74
#define LOGGING_INFO_MIN_SIZE 58
#define LOGGING_INFO_MID_SIZE 66
/* Logging flags; the other bits belong to the product types. */
#define LOGGING_FLAG_LOGGING 0x0001
#define LOGGING_FLAG_START_CONDITION 0x0002 /* a start is pending, or (programming) is given */
#define LOGGING_FLAG_NOT_READY 0x0004       /* the device cannot be programmed now */
#define LOGGING_FLAG_START_TIME_GIVEN 0x0008 /* a template supplied the start time */
#define LOGGING_FLAG_LIMIT_PERCENT 0x0020   /* the limit is limitPercent, not readingLimit */
#pragma pack(push, 2)
struct LOGGING_INFO {
  uint32_t size;
  uint32_t memoryCapacity;
  uint16_t optionsSupported;
  uint16_t optionsSelected;
  uint32_t longestInterval;    /* seconds */
  uint32_t shortestInterval;   /* seconds */
  uint32_t interval;           /* seconds */
  uint16_t startMode;
  uint16_t startModesSupported;
  uint16_t flags;              /* LOGGING_FLAG_* */
  uint32_t readingLimit;
  uint32_t limitCapacity;      /* readings the percentage refers to */
  SYSTEMTIME startTime;
  int32_t startTimeZoneOffset; /* seconds */
  uint32_t productValue1;      /* size > 58 */
  uint32_t productValue2;      /* size > 58 */
  double limitPercent;         /* size > 66 */
};
#pragma pack(pop)

#define READINGS_INFO_SIZE 56
/* Readings-information flags; the other bits belong to the product types. */
#define READINGS_FLAG_LOGGING 0x0001
#define READINGS_FLAG_WRAPPED 0x0002        /* the memory has wrapped */
#define READINGS_FLAG_NO_TIME_ZONE 0x0004
struct READINGS_INFO {
  uint32_t size;
  uint16_t flags;              /* READINGS_FLAG_* */
  uint16_t enabledChannels;
  uint32_t channelMask;
  uint32_t readingCount;
  uint32_t interval;           /* seconds */
  SYSTEMTIME firstReadingTime;
  SYSTEMTIME startTime;
  int32_t timeZoneOffset;      /* seconds */
};

#define DISPLAY_INFO_SIZE 106
/* Display flags: bit 0 is the product type's; bits 1 to 3 go with value1 to value3. */
#define DISPLAY_FLAG_PRODUCT_TYPE 0x0001
#define DISPLAY_FLAG_VALUE1 0x0002
#define DISPLAY_FLAG_VALUE2 0x0004
#define DISPLAY_FLAG_VALUE3 0x0008
#pragma pack(push, 2)
struct DISPLAY_INFO {
  uint32_t size;
  uint16_t flags;              /* DISPLAY_FLAG_* */
  uint16_t channelOptionMask;
  uint16_t unitMask;
  uint16_t templateValue;
  double value1;
  double value2;
  double value3;
  uint8_t productFields[70];   /* offsets 36 to 105 */
};
#pragma pack(pop)

/* ---- Channels ------------------------------------------------------------------ */

#define MEASUREMENT_BLOCK_SIZE 108
#define MEASUREMENT_BLOCK_COUNT 16
/* Measurement block flags; the other bits belong to the product types. */
#define MEASUREMENT_FLAG_LIMITS_VALID 0x0001
#pragma pack(push, 2)
typedef struct MEASUREMENT_BLOCK {
  uint16_t flags;              /* MEASUREMENT_FLAG_* */
  uint16_t unit;               /* unit of the doubles below */
  double alarmA;
  double alarmB;
  double lowLimit;             /* readings below: status bit 3 */
  double highLimit;            /* readings above: status bit 1 */
  double alarmC;
  double rangeCLow;
  double rangeCHigh;
  double rangeDLow;
  double rangeDHigh;
  double lowThreshold;         /* readings at or below: status bit 2 */
  double highThreshold;        /* readings at or above: status bit 0 */
  double rangeFLow;            /* the channel's full range */
  double rangeFHigh;
} MEASUREMENT_BLOCK;
#pragma pack(pop)

/* The desktop program passes 16 records in one 30,016-byte buffer. */
#define CHANNEL_RECORD_SIZE 1876
/* Channel record flags; bit 10 belongs to the product types. */
#define CHANNEL_FLAG_ENABLED 0x0001
#define CHANNEL_FLAG_CALIBRATION_OLD 0x0002    /* humidity calibration over 365 days old */
#define CHANNEL_FLAG_POSITION 0x03FC           /* channels of a template and a device match */
#define CHANNEL_FLAG_CALIBRATION_RECORD 0x0800 /* calibration holds a humidity record */
#pragma pack(push, 2)
struct CHANNEL_RECORD {
  uint32_t size;
  uint16_t kindsSupported;     /* channel kind bits; 0 = no channel */
  uint16_t kindSelected;       /* one bit of kindsSupported */
  uint16_t flags;              /* CHANNEL_FLAG_* */
  uint16_t productValue10;     /* types 1, 3, 4 and 12: the channel's sensor code; type 2:
                                  its display unit */
  uint16_t optionsSupported;
  uint16_t optionsSelected;
  uint16_t decimals;
  uint16_t resolution;
  uint16_t firstValidReading;
  uint16_t channelOptions;
  uint16_t alarmOptionsSupported;
  uint16_t alarmOptionsEnabled;
  uint16_t alarmDelay1Max;
  uint16_t alarmDelay1;
  uint16_t alarmDelay2Max;
  uint16_t alarmDelay2;
  uint16_t counterTemplateValue;
  uint32_t counterValue;       /* limited by counterValueMax */
  uint32_t counterValueMax;
  uint32_t counterValue2Max;
  uint32_t productValue50;     /* type 2's temperature channels: the sensor code of their
                                  curve (VMAPI_THERMISTOR_TYPE2_CODES, 0xFFFF: none) */
  uint32_t counterValue2;      /* limited by counterValue2Max */
  double counterTemplateValue2;
  MEASUREMENT_BLOCK blocks[MEASUREMENT_BLOCK_COUNT];
  uint16_t displayUnit;
  uint16_t maxTextBLength;
  uint16_t maxTextALength;
  uint16_t productValue1800;
  uint16_t maxTextCLength;
  char textA[32];
  char textB[8];
  char sensorCode[8];
  char textC[8];               /* the unit text readings carry */
  uint8_t calibration[16];     /* when flag bit 11 is set */
};
#pragma pack(pop)

/* ---- Readings ------------------------------------------------------------------ */

/* Kinds 0 and 1. The plain readings exports require size >= READINGS_REQUEST_SIZE64. A
 * readings range runs from its first index up to but not including its last: count =
 * last - first, cut at the newest reading held (see Velmora_GetReadings). */
struct READINGS_REQUEST {
  uint32_t size;
  uint32_t count;              /* out: entries written */
  uint32_t interval;           /* out: seconds */
  uint16_t unit;               /* in: asked for; out: used */
  uint16_t isCounter;          /* out */
  SYSTEMTIME firstTime;        /* out */
  uint32_t zero;
  char unitText[8];            /* out */
  void* entries;               /* double[] or READING_VALUE_STATUS[] */
};

/* Kind 2; the kind-taking exports do not check the size. */
typedef struct READINGS_REQUEST_KIND2 {
  uint32_t size;
  uint32_t count;              /* out: entries written */
  uint16_t unit;               /* in: asked for; out: used */
  SYSTEMTIME firstTime;        /* out */
  uint32_t zero;
  char unitText[8];            /* out */
  void* entries;               /* READING_ENTRY[] */
} READINGS_REQUEST_KIND2;

/* Reading status bits. */
#define READING_AT_HIGH_THRESHOLD 0x0001
#define READING_ABOVE_HIGH_LIMIT 0x0002
#define READING_AT_LOW_THRESHOLD 0x0004
#define READING_BELOW_LOW_LIMIT 0x0008
#define READING_BEFORE_FIRST_VALID 0x4000

#pragma pack(push, 2)
/* Entry of kind 1 (10 bytes). */
typedef struct READING_VALUE_STATUS {
  double value;
  uint16_t status;
} READING_VALUE_STATUS;

/* Entry of kind 2 (26 bytes). */
typedef struct READING_ENTRY {
  double value;
  uint16_t status;
  SYSTEMTIME time;
} READING_ENTRY;
#pragma pack(pop)

#define CURRENT_READING_SIZE 24
struct CURRENT_READING {
  uint32_t size;
  uint16_t kind;               /* sensor kind of the channel */
  uint16_t unit;               /* in: asked for (0 = display unit); out: used */
  char unitText[8];
  double value;
};

/* ---- Passwords ----------------------------------------------------------------- */

#define PASSWORD_INFO_SIZE 16
/* Password description flags; bit 0 is the product type's. */
#define PASSWORD_FLAG_CASE_SENSITIVE 0x0002
typedef struct PASSWORD_INFO {
  uint32_t size;
  uint16_t capability;
  uint16_t levelsSet;          /* levels of this password that currently have one */
  uint16_t levelsCovered;
  uint16_t flags;              /* PASSWORD_FLAG_* */
  uint16_t maxLength;
  uint16_t maxLength2;         /* same value as maxLength */
} PASSWORD_INFO;

/* ---- Extended information ------------------------------------------------------ */

/* Built inside the library by the extended-information exports and by templates. */
typedef struct EXTENDED_REQUEST {
  uint32_t productType;        /* must equal the device's */
  uint32_t kind;
  uint32_t item;               /* 1 to 0xFFFFFF */
  void* buffer;
  uint32_t bufferSize;
  uint32_t sizeNeeded;         /* out; 0 after a failure */
  uint32_t secondResult;       /* out; 0 after a failure */
  uint32_t dataGroup;          /* filled by the device */
  CChannelSet* channelSet;     /* filled by the device */
} EXTENDED_REQUEST;

/* The header; the product type's body follows. */
#define EXTENDED_INFO_HEADER_SIZE 8
struct EXTENDED_INFO {
  uint32_t size;
  uint32_t productType;
};

/* The whole size of each product type's extended record, header included; a product type
 * not named here has none. Readers 5, 9 and 11 share one layout, so do types 12 to 14, and
 * a type 3 device of the type 4 kind fills type 4's layout. */
#define EXTENDED_INFO_TYPE1_SIZE 36
#define EXTENDED_INFO_TYPE2_SIZE 2132
#define EXTENDED_INFO_TYPE3_SIZE 52
#define EXTENDED_INFO_TYPE4_SIZE 52
#define EXTENDED_INFO_TYPE5_SIZE 1178
#define EXTENDED_INFO_TYPE7_SIZE 46
#define EXTENDED_INFO_TYPE9_SIZE 1178
#define EXTENDED_INFO_TYPE10_SIZE 60
#define EXTENDED_INFO_TYPE11_SIZE 1178
#define EXTENDED_INFO_TYPE12_SIZE 34
#define EXTENDED_INFO_TYPE13_SIZE 34
#define EXTENDED_INFO_TYPE14_SIZE 34
#define EXTENDED_INFO_TYPE15_SIZE 32

/* Fields of the extended records, as offsets from the record's start.
 * The trip number (u16) of the loggers that count their trips: */
#define EXTENDED_INFO_TYPE1_TRIP_OFFSET 12
#define EXTENDED_INFO_TYPE3_TRIP_OFFSET 12
#define EXTENDED_INFO_TYPE4_TRIP_OFFSET 12
#define EXTENDED_INFO_TYPE10_TRIP_OFFSET 12
#define EXTENDED_INFO_TYPE12_TRIP_OFFSET 32          /* types 12 to 14 */
/* Type 1: the electronics' two internal temperatures (doubles, A and B), the u16 whose bits
 * 0 and 1 say that A and B are present, and the u16 unit of both. */
#define EXTENDED_INFO_TYPE1_INTERNAL_FLAGS_OFFSET 16
#define EXTENDED_INFO_TYPE1_INTERNAL_UNIT_OFFSET 18
#define EXTENDED_INFO_TYPE1_INTERNAL_A_OFFSET 20
#define EXTENDED_INFO_TYPE1_INTERNAL_B_OFFSET 28
/* Type 2: the battery voltage (double) and the label entries: their number (u16), then
 * entries of 132 bytes, each with a NUL-terminated text of at most 128 bytes 4 bytes in. */
#define EXTENDED_INFO_TYPE2_BATTERY_OFFSET 8
#define EXTENDED_INFO_TYPE2_LABEL_COUNT_OFFSET 18
#define EXTENDED_INFO_TYPE2_LABELS_OFFSET 20
#define EXTENDED_INFO_TYPE2_LABEL_SIZE 132
#define EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET 4
#define EXTENDED_INFO_TYPE2_LABEL_TEXT_LENGTH 128
/* Type 4 (and type 3 devices of its kind): the instrument id, a NUL-terminated text of at
 * most 32 bytes, and the u16 that is nonzero when the device keeps one. */
#define EXTENDED_INFO_TYPE4_INSTRUMENT_COUNT_OFFSET 18
#define EXTENDED_INFO_TYPE4_INSTRUMENT_OFFSET 20
#define EXTENDED_INFO_TYPE4_INSTRUMENT_LENGTH 32
/* Readers 5, 9 and 11: the battery voltage (double). */
#define EXTENDED_INFO_TYPE5_BATTERY_OFFSET 76
/* Type 10: the battery's rated hours (u16, 0 when the firmware keeps none), the request to
 * reset the battery counters when the logger is programmed (u16, nonzero) and the seconds
 * of battery life left (u32). */
#define EXTENDED_INFO_TYPE10_BATTERY_HOURS_OFFSET 52
#define EXTENDED_INFO_TYPE10_BATTERY_RESET_OFFSET 54
#define EXTENDED_INFO_TYPE10_BATTERY_LEFT_OFFSET 56

/* Elements of the extended-information lists that are exchanged as arrays with texts
 * behind them (readers 5, 9 and 11: kind 1; type 7: kinds 1 and 4). A null text pointer
 * stands for an empty text. */
typedef struct EXTENDED_READER_ENTRY {   /* 5, 9, 11 / kind 1 / item 1 */
  uint8_t data[24];
  const char* text;
} EXTENDED_READER_ENTRY;
typedef struct EXTENDED_POINT_ENTRY {    /* 7 / kind 1 / items 1 and 2 */
  uint16_t words[4];
  const char* textA;
  const char* textB;
  double valueA;
  double valueB;
} EXTENDED_POINT_ENTRY;
typedef struct EXTENDED_POINT_ENTRY_WITH_LIST {  /* 7 / kind 1 / item 3 */
  EXTENDED_POINT_ENTRY entry;
  const char* textList;        /* texts one after the other, ended by an empty text */
} EXTENDED_POINT_ENTRY_WITH_LIST;
typedef struct EXTENDED_CHANNEL_TEXTS {  /* 7 / kind 4 / item 1 */
  uint32_t value;
  const char* a;
  const char* b;
  const char* c;
} EXTENDED_CHANNEL_TEXTS;
/* Items 2 and 3 of type 7 kind 1 put this header in front of their elements. */
typedef struct EXTENDED_POINT_LIST_HEADER {
  uint32_t length;             /* the header's own length, at least its size */
  uint32_t second;
  uint32_t third;
  void* elements;              /* the first element, right behind the header */
} EXTENDED_POINT_LIST_HEADER;

/* One reading the hand-held instrument stored (7 / kind 2): its value in the unit the
 * record names, rounded to a tenth, whether it was outside its item's limits, when it was
 * taken and what it was taken for. Texts follow the records in the caller's buffer. */
typedef struct STORED_READING {          /* 7 / kind 2 / items 1 and 2 */
  double value;
  uint16_t flags;              /* READING_ABOVE_HIGH_LIMIT, READING_BELOW_LOW_LIMIT */
  uint16_t unit;
  SYSTEMTIME time;
  const char* itemText;        /* the group name when the checklist names groups first */
  const char* groupName;       /* the item text when the checklist names groups first */
  const char* userName;
  const char* actionText;      /* the chosen corrective action (item 2 only) */
} STORED_READING;

/* ---- Templates ----------------------------------------------------------------- */

typedef struct TEMPLATE_CHANNEL_FIELDS {
  uint16_t channelFields;
  uint16_t reserved;
  uint16_t blockFields;        /* measurement-block field bits */
} TEMPLATE_CHANNEL_FIELDS;

/* Set A: the fields to apply (in a result: applied); set B: the fields the product
 * type supports. A field is taken only when its bit is set in both. */
#define TEMPLATE_INFO_SIZE 216
#define TEMPLATE_CHANNELS 16
typedef struct TEMPLATE_INFO {
  uint32_t size;
  uint16_t displayFieldsA;
  uint16_t displayFieldsB;
  uint16_t generalFieldsA;
  uint16_t generalFieldsB;
  uint16_t loggingFieldsA;
  uint16_t loggingFieldsB;
  TEMPLATE_CHANNEL_FIELDS channelsA[TEMPLATE_CHANNELS];
  TEMPLATE_CHANNEL_FIELDS channelsB[TEMPLATE_CHANNELS];
  uint32_t extendedKindsA;
  uint32_t extendedKindsB;
} TEMPLATE_INFO;

/* ---- Files --------------------------------------------------------------------- */

#define FILE_SAVE_INFO_SIZE 148
#define FILE_TYPE_UTF16_TEXT 0x1000
typedef struct FILE_SAVE_INFO {
  uint32_t size;
  uint32_t fileType;           /* kind in the low 12 bits, version in the high 16 */
  int32_t timeZoneBias;        /* minutes; replaces the computer's bias */
  uint8_t exportSettings[132]; /* offsets 12 to 143: settings of the export writers */
  uint16_t exportUnit;         /* temperature unit of exports */
  uint16_t language;           /* report language, a primary language id */
} FILE_SAVE_INFO;

/* An array of these is followed in the caller's buffer by the texts they point to. */
typedef struct FILE_ITEM {
  uint32_t size;
  char* firstText;             /* the signer; null when empty */
  char* secondText;            /* the meaning; null when empty */
  int32_t timeZoneBias;        /* minutes */
  uint16_t daylight;           /* 1 standard time, 2 daylight time, 0 neither */
  SYSTEMTIME time;             /* UTC; day of week and milliseconds 0 */
} FILE_ITEM;

#define DATAFILE_ATTRIBUTES_SIZE 16
typedef struct DATAFILE_ATTRIBUTES {
  uint32_t size;
  uint16_t passwordFlags;
  uint16_t passwordLength;     /* 32 for compact files */
  uint32_t fileType;
  uint32_t logCycles;
} DATAFILE_ATTRIBUTES;

VMAPI_END_C

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(ABOUT_INFO) == ABOUT_INFO_SIZE);
static_assert(sizeof(VERSION_INFO) == VERSION_INFO_SIZE);
static_assert(sizeof(GENERAL_INFO) == GENERAL_INFO_SIZE);
static_assert(sizeof(LOGGING_INFO) == LOGGING_INFO_SIZE);
static_assert(sizeof(READINGS_INFO) == READINGS_INFO_SIZE);
static_assert(sizeof(DISPLAY_INFO) == DISPLAY_INFO_SIZE);
static_assert(sizeof(MEASUREMENT_BLOCK) == MEASUREMENT_BLOCK_SIZE);
static_assert(sizeof(CHANNEL_RECORD) == CHANNEL_RECORD_SIZE);
static_assert(sizeof(READING_VALUE_STATUS) == 10);
static_assert(sizeof(READING_ENTRY) == 26);
static_assert(sizeof(CURRENT_READING) == CURRENT_READING_SIZE);
static_assert(sizeof(PASSWORD_INFO) == PASSWORD_INFO_SIZE);
static_assert(sizeof(EXTENDED_INFO) == EXTENDED_INFO_HEADER_SIZE);
static_assert(sizeof(TEMPLATE_INFO) == TEMPLATE_INFO_SIZE);
static_assert(sizeof(FILE_SAVE_INFO) == FILE_SAVE_INFO_SIZE);
static_assert(sizeof(DATAFILE_ATTRIBUTES) == DATAFILE_ATTRIBUTES_SIZE);
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(DEVICE_HANDLE) == DEVICE_HANDLE_SIZE64);
static_assert(sizeof(INFO_REQUEST) == INFO_REQUEST_SIZE64);
static_assert(sizeof(READINGS_REQUEST) == READINGS_REQUEST_SIZE64);
static_assert(sizeof(READINGS_REQUEST_KIND2) == READINGS_REQUEST_KIND2_SIZE64);
static_assert(sizeof(EXTENDED_REQUEST) == EXTENDED_REQUEST_SIZE64);
static_assert(sizeof(FILE_ITEM) == FILE_ITEM_SIZE64);
static_assert(sizeof(STORED_READING) == STORED_READING_SIZE64);
static_assert(offsetof(STORED_READING, actionText) == STORED_READING_SHORT_SIZE64);
#endif
#endif

#endif /* VELMORA_VMAPI_RECORDS_H */
