/*
 * Binds the library's names to the bank's letters, tables and type 2 codes by reference, while the
 * asserts stop the build if the dimensions differ.
 */
#include "devicelib/channels/thermistor_tables.h"

#include "vmapi_thermistor_tables.h"

static_assert(kThermistorTableCount == VMAPI_THERMISTOR_TABLE_COUNT);
static_assert(kThermistorTableLength == VMAPI_THERMISTOR_TABLE_LENGTH);

const char (&kThermistorLetters)[kThermistorTableCount] = VMAPI_THERMISTOR_LETTERS;
const int16_t (&kThermistorTables)[kThermistorTableCount][kThermistorTableLength] = VMAPI_THERMISTOR_TABLES;
const uint16_t (&kThermistorType2Codes)[kThermistorTableCount] = VMAPI_THERMISTOR_TYPE2_CODES;
