/*
 * Keeps the program's one session pointer in an atomic and answers the logon questions from it.
 * The session is not owned here, so it must be unset before it is destroyed.
 */
#include "program/document/signature_session.h"

#include <atomic>

namespace {
std::atomic<CSignatureSession*> g_session{nullptr};
}

CSignatureSession* GetSignatureSession() { return g_session.load(); }
void SetSignatureSession(CSignatureSession* session) { g_session.store(session); }

bool IsUserLoggedOn() {
  // Loaded once, so that the null test and the calls use the same pointer.
  CSignatureSession* session = GetSignatureSession();
  return session != nullptr && !session->UserName().empty();
}

bool IsLogonRequired() {
  CSignatureSession* session = GetSignatureSession();
  return session != nullptr && (session->PolicyFlags() & CSignatureSession::kLogonRequired) != 0;
}

bool MayUseDocuments() { return IsUserLoggedOn() || !IsLogonRequired(); }
