#pragma once
// The e-mail settings record "emailsettings" and its enciphered hexadecimal
// form, which the e-mail action carries as its parameter.

#include <string>
#include <string_view>

namespace kalvex {

// The passphrase both programs encipher the e-mail settings with.
inline constexpr std::string_view kEmailSettingsPassphrase = "Tq7#mWv!pLe2&Rb9$Hs4@Nk8%Jd3*Gf6";

struct TEmailSettings {
  std::string Server;
  int Port = -1;
  bool Auth = true;
  std::string User;
  std::string Psw;
  std::string Sender;
  std::string To;
  std::string Subject;
  std::string Text;  // the message body; may hold placeholders
};

// The record as one element in the system's XML text form.
std::string EmailSettingsToXml(const TEmailSettings& settings);
// Reads one element (its name is not checked); missing attributes take the
// record's defaults. False when the text does not parse.
bool EmailSettingsFromXml(std::string_view xml, TEmailSettings& settings);

// The record's text in the ANSI code page, enciphered, as upper-case hexadecimal text.
// Raises Exception when the passphrase is longer than 32 bytes.
std::string EncipherEmailSettings(const TEmailSettings& settings, std::string_view passphrase);
// False when the text is not hexadecimal, the passphrase is too long or the record does not parse.
bool DecipherEmailSettings(std::string_view hex, std::string_view passphrase,
                           TEmailSettings& settings);

}  // namespace kalvex
