#pragma once
// The service passphrase: the key of the attribute database the drive objects read
// and the build tool enciphers it with.
// (The e-mail settings passphrase is kEmailSettingsPassphrase in rules/email_settings.h.)

#include <string_view>

namespace kalvex {

inline constexpr std::string_view kServicePassphrase = "Wm4$Rk9!Hv2@Lp7&Qz5*Bn3%Xt8#Jc6^";

}  // namespace kalvex
