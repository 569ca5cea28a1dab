// Errors that have no connection to go to: a per-thread last-error value and one
// library-wide context text. The text is shared by the whole process, so with several
// threads failing without a connection at once the last writer wins.
#pragma once

#include <cstdint>

class CConnection;

void SetThreadLastError(int32_t code);
int32_t GetThreadLastError();

// Copies at most 127 characters of context into the library-wide text; null stores
// an empty text.
void SetGlobalErrorContext(const char* context);
// Copies the library-wide text out, as CopyContextText does.
void CopyGlobalErrorContext(char* buffer, uint32_t size);

// Records an error on behalf of an object working for connection: into the
// connection's error record, or, when the connection is bad, into the thread's
// last-error value (the extended value is then lost) and the library-wide text.
void SetError(CConnection* connection, int32_t code, uint32_t extended, const char* context);
