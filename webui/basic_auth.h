#pragma once
// HTTP Basic authentication of the Remote Monitor: the password of a request's
// credentials and the digest form the service stores and compares.

#include <string>
#include <string_view>

namespace kalvex {

// The password of an "Authorization: Basic ..." header value (the part after the
// first ":" of the decoded credentials); empty for no, another or malformed credentials.
// The bytes are returned as sent.
std::string BasicAuthPassword(std::string_view authorization);

// MD5 of the password's Windows-1252 text as 32 upper-case hex digits. Bytes that are
// not UTF-8 are taken as Windows-1252 already, as older browsers send them.
std::string PasswordDigest(std::string_view password);

// The challenge header value for a realm: Basic realm="<realm>".
std::string BasicChallenge(const std::string& realm);

}  // namespace kalvex
