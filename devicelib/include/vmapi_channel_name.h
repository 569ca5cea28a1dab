/*
 * The name of a device's sensor channel as people read it, one rule wherever it is shown:
 * the program's lists, reports, graphs and printouts, and the library's exports. A
 * channel that carries a description of its own is shown by that description; this rule
 * names the others.
 *
 * By product type the channels are named from their kind, where they sit (the location
 * word: 1 internal, 2 external) and their neighbours:
 *   1      humidity; pulse; a temperature before a humidity channel measures the air;
 *          else by location: internal, or, beside an internal one, external; beside an
 *          external one, external right; before another channel, external left; else
 *          external
 *   10     as 1, but the air is channel 0 when channel 1 or 2 measures humidity
 *   2      by the colour code of the channel's position (flags bits 2-9): a second
 *          humidity; internal red or green; external red to black (a code beyond the
 *          eight colours names no colour: no name)
 *   3      internal, external, or (any other location) detected by the logger
 *   4      external at location 2, else internal
 *   13, 14 external
 *   others no name
 */
#ifndef VELMORA_VMAPI_CHANNEL_NAME_H
#define VELMORA_VMAPI_CHANNEL_NAME_H

#include <stddef.h>
#include <stdint.h>

#include "vmapi_records.h"

/* The names; VMAPI_NAME_EXT_RED to VMAPI_NAME_EXT_BLACK are VMAPI_NAME_INT_GREEN + the
 * colour code of the channel's position (1 red ... 8 black). */
enum {
  VMAPI_NAME_NONE = 0,
  VMAPI_NAME_INTERNAL = 1,
  VMAPI_NAME_EXTERNAL = 2,
  VMAPI_NAME_EXTERNAL_LEFT = 3,
  VMAPI_NAME_EXTERNAL_RIGHT = 4,
  VMAPI_NAME_AUTO_DETECT = 5,
  VMAPI_NAME_AIR_TEMP = 6,
  VMAPI_NAME_HUMIDITY = 7,
  VMAPI_NAME_HUMIDITY_2 = 8,
  VMAPI_NAME_PULSE_1 = 9,
  VMAPI_NAME_INT_RED = 10,
  VMAPI_NAME_INT_GREEN = 11,
  VMAPI_NAME_EXT_RED = 12,
  VMAPI_NAME_EXT_BLACK = 19
};

/* How a product type names its channels (the table above). */
enum {
  VMAPI_NAMING_NONE = 0,
  VMAPI_NAMING_BY_NEIGHBOURS = 1,    /* type 1 */
  VMAPI_NAMING_BY_FIRST_CHANNEL = 2, /* type 10 */
  VMAPI_NAMING_BY_COLOUR_CODE = 3,   /* type 2 */
  VMAPI_NAMING_INTERNAL_EXTERNAL_AUTO = 4,
  VMAPI_NAMING_INTERNAL_EXTERNAL = 5,
  VMAPI_NAMING_EXTERNAL = 6
};

static inline int VMAPI_ChannelNamingOf(uint32_t productType) {
  switch (productType) {
    case 1: return VMAPI_NAMING_BY_NEIGHBOURS;
    case 2: return VMAPI_NAMING_BY_COLOUR_CODE;
    case 3: return VMAPI_NAMING_INTERNAL_EXTERNAL_AUTO;
    case 4: return VMAPI_NAMING_INTERNAL_EXTERNAL;
    case 10: return VMAPI_NAMING_BY_FIRST_CHANNEL;
    case 13:
    case 14: return VMAPI_NAMING_EXTERNAL;
    default: return VMAPI_NAMING_NONE;
  }
}

/* Channel kinds of a record's selected kind word. */
#define VMAPI_NAME_KIND_ANALOGUE 0x01
#define VMAPI_NAME_KIND_HUMIDITY 0x02
#define VMAPI_NAME_KIND_PULSE 0x04
#define VMAPI_NAME_KIND_TEMPERATURE 0x08
#define VMAPI_NAME_KIND_THERMOCOUPLE 0x10

/* The name of channel `index` of a device of `productType` whose `count` channel records
 * (16 as the program and the exports read them) start at `records`; *airPartner (may be
 * null) becomes 1 when the channel measures the air beside a humidity channel, else 0. */
static inline int VMAPI_ChannelName(uint32_t productType, const CHANNEL_RECORD* records, int count, int index,
                                    int* airPartner) {
  const CHANNEL_RECORD* self = &records[index];
  const CHANNEL_RECORD* prev = index > 0 ? &records[index - 1] : NULL;
  const CHANNEL_RECORD* next = index + 1 < count && index <= 14 ? &records[index + 1] : NULL;
  const uint16_t kind = self->kindSelected;
  const uint16_t location = self->optionsSelected;
  int air = 0;
  int name = VMAPI_NAME_NONE;
  int byLocation;
  if (next != NULL && next->kindSelected == 0) next = NULL;
  if (location == 1) {
    byLocation = VMAPI_NAME_INTERNAL;
  } else if (prev != NULL && prev->optionsSelected == 1) {
    byLocation = VMAPI_NAME_EXTERNAL;
  } else if (prev != NULL && prev->optionsSelected == 2) {
    byLocation = VMAPI_NAME_EXTERNAL_RIGHT;
  } else if (next != NULL) {
    byLocation = VMAPI_NAME_EXTERNAL_LEFT;
  } else {
    byLocation = VMAPI_NAME_EXTERNAL;
  }
  switch (VMAPI_ChannelNamingOf(productType)) {
    case VMAPI_NAMING_BY_NEIGHBOURS:
    case VMAPI_NAMING_BY_FIRST_CHANNEL: {
      int airHere;
      if (VMAPI_ChannelNamingOf(productType) == VMAPI_NAMING_BY_NEIGHBOURS) {
        airHere = next != NULL && next->kindSelected == VMAPI_NAME_KIND_HUMIDITY;
      } else {
        airHere = index == 0 && ((count > 1 && records[1].kindSelected == VMAPI_NAME_KIND_HUMIDITY) ||
                                 (count > 2 && records[2].kindSelected == VMAPI_NAME_KIND_HUMIDITY));
      }
      if (kind == VMAPI_NAME_KIND_HUMIDITY) {
        name = VMAPI_NAME_HUMIDITY;
      } else if (kind == VMAPI_NAME_KIND_PULSE) {
        name = VMAPI_NAME_PULSE_1;
      } else if (airHere) {
        air = 1;
        name = VMAPI_NAME_AIR_TEMP;
      } else {
        name = byLocation;
      }
      break;
    }
    case VMAPI_NAMING_BY_COLOUR_CODE: {
      const int colour = (self->flags >> 2) & 0xFF;
      if (kind == VMAPI_NAME_KIND_HUMIDITY) {
        name = colour != 0 ? VMAPI_NAME_HUMIDITY_2 : VMAPI_NAME_HUMIDITY;
      } else if (kind == VMAPI_NAME_KIND_PULSE) {
        name = VMAPI_NAME_PULSE_1;
      } else if (kind == VMAPI_NAME_KIND_ANALOGUE || kind == VMAPI_NAME_KIND_TEMPERATURE ||
                 kind == VMAPI_NAME_KIND_THERMOCOUPLE) {
        if (kind == VMAPI_NAME_KIND_TEMPERATURE && next != NULL && next->kindSelected == VMAPI_NAME_KIND_HUMIDITY) {
          air = 1;
        }
        if (location == 1) {
          name = colour == 1 ? VMAPI_NAME_INT_RED : (colour == 3 ? VMAPI_NAME_INT_GREEN : VMAPI_NAME_INTERNAL);
        } else if (colour == 0) {
          name = VMAPI_NAME_EXT_BLACK;
        } else if (colour <= VMAPI_NAME_EXT_BLACK - VMAPI_NAME_INT_GREEN) {
          name = VMAPI_NAME_INT_GREEN + colour;
        }
      }
      break;
    }
    case VMAPI_NAMING_INTERNAL_EXTERNAL_AUTO:
      name = location == 1 ? VMAPI_NAME_INTERNAL : (location == 2 ? VMAPI_NAME_EXTERNAL : VMAPI_NAME_AUTO_DETECT);
      break;
    case VMAPI_NAMING_INTERNAL_EXTERNAL:
      name = location == 2 ? VMAPI_NAME_EXTERNAL : VMAPI_NAME_INTERNAL;
      break;
    case VMAPI_NAMING_EXTERNAL:
      name = VMAPI_NAME_EXTERNAL;
      break;
    default:
      break;
  }
  if (airPartner != NULL) *airPartner = air;
  return name;
}

#endif /* VELMORA_VMAPI_CHANNEL_NAME_H */
