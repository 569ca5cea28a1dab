// The link unit of libVMAPI32A.so: every export lives in the folder libraries that are
// linked in whole; this file only gives the shared library a translation unit of its own.
