// What the document needs of the logged-on user's session: who is logged on, the groups
// whose names are the meanings a signature may carry, the user policy, and a check of the
// user's password through the library. The session itself belongs to the shell; it makes
// itself known here. Without a session nobody is logged on, no logon is required and the
// user database is not reachable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSignatureSession {
 public:
  // Policy flags.
  static constexpr uint32_t kLogonRequired = 0x1;
  static constexpr uint32_t kSigningNeedsPassword = 0x2;
  static constexpr uint32_t kOfferAfterDownload = 0x4;

  virtual ~CSignatureSession() = default;
  // Bound to the library and given a user-database path.
  virtual bool IsBound() const = 0;
  // The logged-on user's name (the 8-bit copy); empty when nobody is logged on.
  virtual std::string UserName() const = 0;
  virtual std::vector<std::string> GroupNames() const = 0;
  virtual uint32_t PolicyFlags() const = 0;
  // The policy's limit of wrong passwords; 0 means 3.
  virtual uint16_t WrongPasswordLimit() const = 0;
  // Checks the logged-on user's password through the library: 0 when it is right, else
  // the user database's code (-1 when the library is not bound). The caller wipes its
  // copy afterwards.
  virtual int32_t VerifyPassword(const std::string& password) = 0;
  // Wrong passwords typed into the signing dialogs since the user logged on or last
  // typed the right one. The session keeps the count, so that closing and opening a
  // dialog gives no fresh guesses.
  virtual int FailedSignaturePasswords() const = 0;
  virtual void SetFailedSignaturePasswords(int count) = 0;
};

CSignatureSession* GetSignatureSession();
void SetSignatureSession(CSignatureSession* session);

// A user is logged on.
bool IsUserLoggedOn();
// Bit 0 of the policy: the program may be used only by a logged-on user.
bool IsLogonRequired();
// The rule of the document's commands: a user is logged on or no logon is required.
bool MayUseDocuments();
