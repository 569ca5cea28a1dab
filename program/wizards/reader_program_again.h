// Programming further readers or base stations with the same settings: the settings the
// pages gave the first device, taken into a further device's own records the way a page
// stores them (a bit only where the device offers it, a number only within its bounds, a
// text cut to what it keeps). The device keeps its identity, description and whatever it
// cannot take.
#pragma once

class CLogger;

// The wizard's copy of the first device keeps its reader or station settings (its
// extended record), which the copy of a device does not otherwise carry.
void KeepReaderSettings(CLogger* device, CLogger* copy);

// Gives `device` the reader or station settings of `source` (devices of one product
// type). Nothing happens unless both hold an extended record.
void TakeReaderSettings(CLogger* source, CLogger* device);
