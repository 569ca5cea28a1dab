// The link unit of libVMAPI32A.so: every export lives in the folder libraries that are
// linked in whole. The library starts when it is loaded, so that its options, comm
// profiles and default report language are in force before the first call, and stops
// when it is unloaded (the context's own teardown).
#include "devicelib/context/library_context.h"

namespace {

__attribute__((constructor)) void StartLibrary() {
  try {
    GetLibraryContext();
  } catch (...) {
    // A context that cannot start now is made again on first use.
  }
}

}  // namespace
