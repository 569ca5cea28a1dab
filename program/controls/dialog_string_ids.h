// String ids of the texts that the dialogs of the shell show around their controls:
// button captions, dialog captions and field labels.
#pragma once

namespace dlgstr {

inline constexpr int kOk = 62100;
inline constexpr int kCancel = 62101;
inline constexpr int kApply = 62102;
inline constexpr int kHelp = 62103;

inline constexpr int kLogonCaption = 62110;
inline constexpr int kLogonUserName = 62111;
inline constexpr int kLogonPassword = 62112;

inline constexpr int kPasswordCaption = 62120;
inline constexpr int kPasswordUserName = 62121;
inline constexpr int kPasswordCurrent = 62122;
inline constexpr int kPasswordNew = 62123;
inline constexpr int kPasswordConfirm = 62124;

inline constexpr int kConfirmCaption = 62130;
inline constexpr int kConfirmDescription = 62131;
inline constexpr int kConfirmSerialNumber = 62132;
inline constexpr int kConfirmProductCode = 62133;
inline constexpr int kConfirmPassword = 62134;
inline constexpr int kConfirmLogOnCaption = 62135;
inline constexpr int kConfirmUserName = 62136;

}  // namespace dlgstr
