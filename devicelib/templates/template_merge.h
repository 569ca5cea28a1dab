// Applying a template to a device, as pure functions over the records: the device's
// configuration as read (display, general, logging, channel and extended records) takes the
// template's fields that the template record selects, field by field, with the device's
// limits and supported options applied, and a result record tells which fields were taken.
//
// A field is taken only when its bit is set in both sets of the template record (set A: the
// template applies it; set B: the product type supports it). The result record reports at
// set A's positions.
#pragma once

#include <cstdint>

#include "vmapi.h"

// The mask record of a product type's extended record: self-sized (its first u32 is its
// length), its field bits from offset 4. 0 for product types without one.
uint32_t TemplateMaskSize(uint32_t productType);
// The largest mask record of any product type.
uint32_t LargestTemplateMaskSize();

// What a channel's merge takes from the rest of the device's configuration.
struct TemplateChannelLimits {
  uint16_t resolution = 0;         // the general record's largest channel resolution
  uint16_t channelOptionMask = 0;  // the display record's channel option bits
  uint16_t unitMask = 0;           // the display record's unit codes
  uint16_t defaultScale = 0;       // replaces a display unit that the mask leaves 0
};

// Each merges the fields whose bits are set in `fields` (the template record's sets A and B
// together) and returns the report bits.
uint16_t MergeTemplateDisplay(DISPLAY_INFO& device, const DISPLAY_INFO& templ, uint16_t fields);
uint16_t MergeTemplateGeneral(GENERAL_INFO& device, const GENERAL_INFO& templ, uint16_t fields);
uint16_t MergeTemplateLogging(LOGGING_INFO& device, const LOGGING_INFO& templ, uint16_t fields);

// The template channel that corresponds to a device channel: the first whose position code
// (flags bits 2-9) equals the device channel's and whose selected kind the device channel
// supports. Null when none does.
const CHANNEL_RECORD* FindTemplateChannel(const CHANNEL_RECORD& device,
                                          const CHANNEL_RECORD* templ, uint16_t count);

// One channel: its fields, then the measurement block of its selected kind. Block values
// given in another temperature scale than the device block's are converted into the device
// block's scale; the device block keeps its unit code. The report has the layout of a
// template record's channel entry.
TEMPLATE_CHANNEL_FIELDS MergeTemplateChannel(CHANNEL_RECORD& device, const CHANNEL_RECORD& templ,
                                             uint16_t channelFields, uint16_t blockFields,
                                             const TemplateChannelLimits& limits);

// The extended record of the product types that have a mask record (2, 4, 5, 9, 11 and 7),
// when both records are at least the product type's size. Fields are chosen by the mask
// record; report (or null) has its layout and receives the same bits, within reportSize
// bytes. longTexts: the general flags bit 7 that selects the second maximum text length.
// False when nothing could be merged.
bool MergeTemplateExtended(uint32_t productType, EXTENDED_INFO& device,
                           const EXTENDED_INFO& templ, const uint8_t* mask, uint32_t maskSize,
                           uint8_t* report, uint32_t reportSize, bool longTexts);

// The whole merge, record by record: display, general, logging, the channels present in the
// device, and the extended record (only when both sides have one), each taken from the two
// information requests (device: the records changed; templ: only read; a null record is
// left out). productType is the device's; it chooses the extended record's rules. result
// must have been cleared; its set-A positions receive the report bits.
void MergeTemplate(const TEMPLATE_INFO& fields, uint32_t productType, const INFO_REQUEST& device,
                   const INFO_REQUEST& templ, const uint8_t* mask, uint32_t maskSize,
                   uint16_t defaultScale, TEMPLATE_INFO& result, uint8_t* extendedReport,
                   uint32_t extendedReportSize);
