/*
 * Checks how TEmailSettings become the XML record, how that record is enciphered into upper-case
 * hex with a passphrase and read back, and how reading handles missing attributes and malformed
 * input. Sample holds values that need escaping or character references. ExpectSame compares every
 * field, so a round trip proves nothing was lost.
 */
#include "rules/email_settings.h"

#include <gtest/gtest.h>

#include "platform/system/dec_cipher.h"

namespace kalvex {
namespace {

TEmailSettings Sample() {
  TEmailSettings s;
  s.Server = "mail.example.com";
  s.Port = 587;
  s.Auth = false;
  s.User = "alarm";
  s.Psw = "p&ss<\"w'>";
  s.Sender = "monitor@example.com";
  s.To = "a@example.com,b@example.com";
  s.Subject = "Alarm {DATE}";
  s.Text = "Drive {DEVICE}\r\nHealth: {HEALTH} % – Grüße";
  return s;
}

void ExpectSame(const TEmailSettings& a, const TEmailSettings& b) {
  EXPECT_EQ(a.Server, b.Server);
  EXPECT_EQ(a.Port, b.Port);
  EXPECT_EQ(a.Auth, b.Auth);
  EXPECT_EQ(a.User, b.User);
  EXPECT_EQ(a.Psw, b.Psw);
  EXPECT_EQ(a.Sender, b.Sender);
  EXPECT_EQ(a.To, b.To);
  EXPECT_EQ(a.Subject, b.Subject);
  EXPECT_EQ(a.Text, b.Text);
}

TEST(EmailSettings, RecordIsWrittenInTheSystemsTextForm) {
  // Attributes keep a fixed order, reserved characters become entities, characters beyond ASCII
  // become hexadecimal references, and the text is the element's content. A true Auth is written
  // as -1, and an empty text gives a self-closing element.
  EXPECT_EQ(EmailSettingsToXml(Sample()),
            "<emailsettings Server=\"mail.example.com\" Port=\"587\" Auth=\"0\" User=\"alarm\" "
            "Psw=\"p&amp;ss&lt;&quot;w&apos;&gt;\" Sender=\"monitor@example.com\" "
            "To=\"a@example.com,b@example.com\" Subject=\"Alarm {DATE}\">Drive {DEVICE}\r\n"
            "Health: {HEALTH} % &#x2013; Gr&#xFC;&#xDF;e</emailsettings>\r\n");
  TEmailSettings empty;
  empty.Port = 25;
  EXPECT_EQ(EmailSettingsToXml(empty),
            "<emailsettings Server=\"\" Port=\"25\" Auth=\"-1\" User=\"\" Psw=\"\" Sender=\"\" "
            "To=\"\" Subject=\"\"/>\r\n");
}

TEST(EmailSettings, EncipheredRecordReadsBackUnchanged) {
  const std::string hex = EncipherEmailSettings(Sample(), kEmailSettingsPassphrase);
  // Enciphering keeps the record's length and each byte becomes two hex digits, so 100 record
  // bytes give 200 characters.
  EXPECT_EQ(hex.size(), EmailSettingsToXml(Sample()).size() * 2);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  TEmailSettings read;
  ASSERT_TRUE(DecipherEmailSettings(hex, kEmailSettingsPassphrase, read));
  ExpectSame(read, Sample());
}

TEST(EmailSettings, EncipheredFormIsTheCipherOfTheAnsiText) {
  // The record's text is plain ASCII (references stand for the rest), so the
  // ANSI bytes equal the text.
  const std::string text = EmailSettingsToXml(Sample());
  EXPECT_EQ(EncipherEmailSettings(Sample(), kEmailSettingsPassphrase),
            BytesToHex(DecEncipher(kEmailSettingsPassphrase, text)));
}

TEST(EmailSettings, LowerCaseHexReadsLikeUpperCase) {
  std::string hex = EncipherEmailSettings(Sample(), kEmailSettingsPassphrase);
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  TEmailSettings read;
  ASSERT_TRUE(DecipherEmailSettings(hex, kEmailSettingsPassphrase, read));
  EXPECT_EQ(read.Server, "mail.example.com");
}

TEST(EmailSettings, UnreadableParametersAreRefused) {
  const std::string hex = EncipherEmailSettings(Sample(), kEmailSettingsPassphrase);
  struct Case {
    const char* name;
    std::string hex;
    std::string passphrase;
  };
  // Each case breaks one thing: a blank inside the hex, an odd digit count, a 33-character
  // passphrase, or a passphrase other than the one used.
  const Case cases[] = {
      {"blank inside", hex.substr(0, 10) + " " + hex.substr(10),
       std::string(kEmailSettingsPassphrase)},
      {"odd length", hex.substr(1), std::string(kEmailSettingsPassphrase)},
      {"key too long", hex, std::string(33, 'k')},
      {"wrong key", hex, "another"},
  };
  for (const Case& c : cases) {
    TEmailSettings read;
    EXPECT_FALSE(DecipherEmailSettings(c.hex, c.passphrase, read)) << c.name;
  }
}

TEST(EmailSettings, MissingAttributesTakeTheReadingDefaults) {
  TEmailSettings s;
  // Absent attributes read as an empty server, port -1, Auth on and no text.
  ASSERT_TRUE(EmailSettingsFromXml("<emailsettings/>", s));
  EXPECT_EQ(s.Server, "");
  EXPECT_EQ(s.Port, -1);
  EXPECT_TRUE(s.Auth);
  EXPECT_EQ(s.Text, "");
  // Attribute names match in any case and the element may have any name; a port that is not a
  // number also reads as -1.
  ASSERT_TRUE(
      EmailSettingsFromXml("<any SERVER=\"h\" port=\"x\" auth=\"0\" subject=\"s\">body</any>", s));
  EXPECT_EQ(s.Server, "h");
  EXPECT_EQ(s.Port, -1);
  EXPECT_FALSE(s.Auth);
  EXPECT_EQ(s.Subject, "s");
  EXPECT_EQ(s.Text, "body");
  // An unterminated tag is refused.
  EXPECT_FALSE(EmailSettingsFromXml("<emailsettings", s));
}

}  // namespace
}  // namespace kalvex
