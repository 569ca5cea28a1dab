// The root of every object of the communications library. Objects are owned through
// pointers to their most-derived or a base type and destroyed through the virtual
// destructor; they are neither copied nor moved.
#pragma once

class CLibObject {
 public:
  CLibObject() = default;
  CLibObject(const CLibObject&) = delete;
  CLibObject& operator=(const CLibObject&) = delete;
  virtual ~CLibObject();
};
