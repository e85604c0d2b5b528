/*
 * Converts the e-mail settings record to and from one XML element, and wraps that text for the
 * e-mail action's parameter. Enciphering converts the XML to the ANSI code page, enciphers it with
 * the passphrase and writes it as hexadecimal. Deciphering undoes these steps in reverse order and
 * parses the result.
 */
#include "rules/email_settings.h"

#include "platform/base/errors.h"
#include "platform/system/dec_cipher.h"
#include "platform/text/text_convert.h"
#include "rules/xml_reading.h"
#include "rules/xml_text.h"

namespace kalvex {

std::string EmailSettingsToXml(const TEmailSettings& s) {
  TXmlElement e;
  e.Name = "emailsettings";
  // Auth is written as -1 or 0, the same form the rules XML uses for booleans.
  e.Attributes = {{"Server", s.Server},
                  {"Port", std::to_string(s.Port)},
                  {"Auth", s.Auth ? "-1" : "0"},
                  {"User", s.User},
                  {"Psw", s.Psw},
                  {"Sender", s.Sender},
                  {"To", s.To},
                  {"Subject", s.Subject}};
  e.Text = s.Text;
  return XmlElementText(e);
}

bool EmailSettingsFromXml(std::string_view xml, TEmailSettings& settings) {
  pugi::xml_document doc;
  if (!ParseXmlText(xml, doc)) return false;
  const pugi::xml_node e = doc.document_element();
  // Reading into a fresh record makes missing attributes take the defaults instead of the caller's
  // old values, and settings changes only once parsing has succeeded.
  TEmailSettings s;
  s.Server = XmlAttribute(e, "Server").value_or("");
  s.Port = XmlIntAttribute(e, "Port", -1);
  s.Auth = XmlBoolAttribute(e, "Auth", true);
  s.User = XmlAttribute(e, "User").value_or("");
  s.Psw = XmlAttribute(e, "Psw").value_or("");
  s.Sender = XmlAttribute(e, "Sender").value_or("");
  s.To = XmlAttribute(e, "To").value_or("");
  s.Subject = XmlAttribute(e, "Subject").value_or("");
  // The body is the element's text content, where EmailSettingsToXml put Text.
  s.Text = e.child_value();
  settings = std::move(s);
  return true;
}

std::string EncipherEmailSettings(const TEmailSettings& settings, std::string_view passphrase) {
  const std::string plain = Utf8ToAnsi(EmailSettingsToXml(settings));
  return BytesToHex(DecEncipher(Utf8ToAnsi(passphrase), plain));
}

bool DecipherEmailSettings(std::string_view hex, std::string_view passphrase,
                           TEmailSettings& settings) {
  std::string bytes;
  // Text that is not hexadecimal fails before any deciphering is tried.
  if (!HexToBytes(hex, bytes)) return false;
  std::string plain;
  try {
    // Deciphering reports failure by raising Exception, which is turned into false here.
    plain = DecDecipher(Utf8ToAnsi(passphrase), bytes);
  } catch (const Exception&) {
    return false;
  }
  return EmailSettingsFromXml(AnsiToUtf8(plain), settings);
}

}  // namespace kalvex
