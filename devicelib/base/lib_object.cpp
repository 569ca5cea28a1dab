/*
 * Gives the root class's virtual destructor its one out-of-line definition.
 */
#include "devicelib/base/lib_object.h"

CLibObject::~CLibObject() = default;
