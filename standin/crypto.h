// Small wrappers over OpenSSL for what the stand-in needs: random bytes,
// hashes, HMAC, base64url and password hashing. Byte strings are std::string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin::crypto {

// Throws std::runtime_error when the system has no randomness to give.
std::string randomBytes(std::size_t count);

std::string toHex(std::string_view bytes);
std::string base64url(std::string_view bytes);  // no padding
// Strict: only the base64url alphabet, optional trailing '=' padding.
std::optional<std::string> fromBase64url(std::string_view text);

std::string sha256(std::string_view data);  // raw 32 bytes
std::string hmacSha256(std::string_view key, std::string_view data);

// Time depends only on the lengths, never on where the texts differ.
bool equal(std::string_view a, std::string_view b);

// "pbkdf2_sha256$<iterations>$<salt>$<hash>", salt and hash in base64url.
std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, std::string_view stored);

}  // namespace standin::crypto
