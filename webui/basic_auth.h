#pragma once
// HTTP Basic authentication of the Remote Monitor: the password of a request's
// credentials and the digest form the service stores and compares.

#include <string>
#include <string_view>

#include "platform/text/password_digest.h"  // the digest a request's password is checked by

namespace kalvex {

// The password of an "Authorization: Basic ..." header value (the part after the
// first ":" of the decoded credentials); empty for no, another or malformed credentials.
// The bytes are returned as sent.
std::string BasicAuthPassword(std::string_view authorization);

// The challenge header value for a realm: Basic realm="<realm>".
std::string BasicChallenge(const std::string& realm);

}  // namespace kalvex
