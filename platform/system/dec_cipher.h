#pragma once
// The Rijndael cipher in the feedback mode the system's enciphered files and
// settings use (AES from libcrypto as the block primitive):
// - key: the key bytes zero-filled to 16, 24 or 32 bytes, whichever first holds
//   them; longer key material raises "Keymaterial is too large for use (Security Issue)";
// - the feedback register F starts as E(sixteen 0xFF bytes);
// - each full block: C = E(P xor F), F = F xor C (deciphering: P = D(C) xor F, F = F xor C);
// - a tail of 1..15 bytes, byte by byte: B = E(F); out = in xor B[0]; F shifts one byte
//   toward its start, F[15] keeps its value and is then xored with the ciphertext byte.
// Output is exactly as long as the input; every call starts from the same F.

#include <string>
#include <string_view>

namespace kalvex {

std::string DecEncipher(std::string_view keyBytes, std::string_view plain);
std::string DecDecipher(std::string_view keyBytes, std::string_view cipher);

// Two upper-case hexadecimal digits per byte, no separators.
std::string BytesToHex(std::string_view bytes);
// Accepts both letter cases; false on an odd length or any other character.
bool HexToBytes(std::string_view hex, std::string& bytes);

}  // namespace kalvex
