/*
 * Defines the base destructor that CDevice overrides, with no explicit cleanup.
 */
#include "devicelib/core/lib_object.h"

CLibObject::~CLibObject() = default;
