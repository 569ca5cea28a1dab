/*
 * Defines the family's destructor once here, out of line; the header's constructor sets the
 * framing.
 */
#include "devicelib/loggers/type12/family_type12.h"

CFamilyType12::~CFamilyType12() = default;
