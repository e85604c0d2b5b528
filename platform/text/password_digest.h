#pragma once
// The stored form of the Remote Monitor's password, made alike where it is set and
// where it is checked: the MD5 digest of the password's bytes as 32 upper-case
// hexadecimal digits. Characters of Windows-1252 count as their Windows-1252 byte,
// every other character as its UTF-8 bytes, so no two passwords that differ only
// outside Windows-1252 share a digest.

#include <string>
#include <string_view>

namespace kalvex {

// The digest of a UTF-8 password. Bytes that are not UTF-8 are taken as Windows-1252
// already, as older browsers send them.
std::string PasswordDigest(std::string_view password);

// True for a stored digest that means "no password": the empty text, and the digest of
// the empty password (in either letter case). Such a digest never admits anyone.
bool IsNoPasswordDigest(std::string_view digest);

}  // namespace kalvex
