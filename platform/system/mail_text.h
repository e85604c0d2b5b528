#pragma once
// The text of a plain mail message as it travels through SMTP.

#include <string>
#include <string_view>
#include <vector>

#include "platform/system/smtp_client.h"

namespace kalvex {

std::string Base64Encode(std::string_view bytes);

// Blank-separated words, empty ones dropped.
std::vector<std::string> SplitWords(std::string_view text);

// The bare address of "Name <a@b>" or "a@b", blanks trimmed and control characters
// removed, so an address can never add a line to an SMTP command.
std::string MailAddress(std::string_view entry);
// The bare addresses of a comma-separated list, empty entries dropped.
std::vector<std::string> SplitAddressList(std::string_view list);

// Headers (From, To, Subject, Date, MIME) and body, lines ending in CR LF. A
// subject that is not plain ASCII is sent as an encoded word; a body that is not
// plain ASCII in Base64.
std::string ComposeMailText(const MailMessage& message);

// Doubles a leading "." on every line, as the DATA command requires.
std::string DotStuffed(std::string_view text);

}  // namespace kalvex
