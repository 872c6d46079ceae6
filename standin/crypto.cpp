/*
 * Implements the server's cryptography on top of OpenSSL: random bytes, hex and unpadded base64url
 * coding, SHA-256, HMAC-SHA256, a constant-time compare, and password hashing. hashPassword draws
 * a salt, runs PBKDF2-HMAC-SHA256 and stores scheme, iteration count, salt and hash as one
 * "$"-separated string. verifyPassword parses that string, derives again with the stored salt and
 * count, and compares with equal. Both password paths share the private pbkdf2 and the base64url
 * coding, so stored strings stay verifiable only while those two agree.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <stdexcept>

namespace standin::crypto {

namespace {

// The URL-safe base64 alphabet; a character's index is its 6-bit value, and fromBase64url maps
// back with find.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view kScheme = "pbkdf2_sha256";
// Applies only to new hashes; verifyPassword reads each row's own count, so older rows keep
// working if this changes.
constexpr int kIterations = 120000;
// Refuse absurd counts from a damaged row instead of spinning for minutes.
constexpr long kMaxIterations = 10000000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
static_assert(kHashBytes == SHA256_DIGEST_LENGTH);

const unsigned char *bytes(std::string_view s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

// PBKDF2-HMAC-SHA256 of one block (32 bytes, all a hash keeps). OpenSSL's
// own copies its digest contexts on the heap twice per round, which under the
// sanitizers' allocator made every sign-in and every stand-in start cost about
// a second; here the keyed states are copied as plain values.
// (SHA256_Init and friends are deprecated in OpenSSL 3 but remain the only
// digest state that copies without an allocation.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string pbkdf2(std::string_view password, std::string_view salt, int iterations)
{
    // SHA-256's HMAC block is 64 bytes. Longer passwords are first hashed to 32 bytes, and shorter
    // keys keep the zero padding from key{}.
    constexpr std::size_t kBlock = 64;
    std::array<unsigned char, kBlock> key{};
    if (password.size() > kBlock)
        SHA256(bytes(password), password.size(), key.data());
    else
        std::copy(password.begin(), password.end(), key.begin());
    // The inner and outer states each absorb their padded key once here. Each mac call then copies
    // them and hashes only the new data.
    SHA256_CTX inner;
    SHA256_CTX outer;
    std::array<unsigned char, kBlock> pad{};
    for (std::size_t i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x36;
    SHA256_Init(&inner);
    SHA256_Update(&inner, pad.data(), pad.size());
    for (std::size_t i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x5c;
    SHA256_Init(&outer);
    SHA256_Update(&outer, pad.data(), pad.size());
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(pad.data(), pad.size());

    std::array<unsigned char, SHA256_DIGEST_LENGTH> u{};
    const auto mac = [&](const unsigned char *data, std::size_t length) {
        SHA256_CTX ctx = inner;
        SHA256_Update(&ctx, data, length);
        SHA256_Final(u.data(), &ctx);
        ctx = outer;
        SHA256_Update(&ctx, u.data(), u.size());
        SHA256_Final(u.data(), &ctx);
        OPENSSL_cleanse(&ctx, sizeof ctx);
    };
    std::string first(salt);
    // PBKDF2 appends the 32-bit block index to the salt for the first round. One block is enough
    // because the output length equals the digest length.
    first.append("\0\0\0\1", 4);  // block number 1, big-endian
    mac(bytes(first), first.size());
    std::string out(reinterpret_cast<const char *>(u.data()), u.size());
    // Each round feeds the previous MAC back in and XORs it into the result. With iterations = 1
    // the result is the first MAC alone.
    for (int i = 1; i < iterations; ++i) {
        mac(u.data(), u.size());
        for (std::size_t j = 0; j < u.size(); ++j)
            out[j] = char(out[j] ^ char(u[j]));
    }
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(u.data(), u.size());
    return out;
}
#pragma GCC diagnostic pop

}  // namespace

std::string randomBytes(std::size_t count)
{
    std::string out(count, '\0');
    // Failure throws rather than returning bytes that may not be random.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("no random bytes available");
    return out;
}

std::string toHex(std::string_view data)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (unsigned char c : data) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0f]);
    }
    return out;
}

std::string base64url(std::string_view data)
{
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each full group of three bytes becomes four characters; the loop stops when fewer than three
    // remain.
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (unsigned(uint8_t(data[i])) << 16) |
                           (unsigned(uint8_t(data[i + 1])) << 8) | uint8_t(data[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // With no '=' padding, one leftover byte gives 2 characters and two give 3. A 16-byte salt
    // therefore encodes to 5×4+2 = 22 characters and a 32-byte hash to 10×4+3 = 43.
    if (const std::size_t rest = data.size() - i; rest > 0) {
        unsigned v = unsigned(uint8_t(data[i])) << 16;
        if (rest == 2)
            v |= unsigned(uint8_t(data[i + 1])) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        if (rest == 2)
            out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> fromBase64url(std::string_view text)
{
    // Trailing '=' is dropped, so padded input decodes too.
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    // A length of 1 mod 4 leaves 6 bits, which is less than one byte.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        const auto pos = kAlphabet.find(c);
        if (pos == std::string_view::npos)
            return std::nullopt;
        acc = (acc << 6) | unsigned(pos);
        bits += 6;
        // Whenever 8 or more bits are pending, the top 8 are emitted. The rest wait for the next
        // character.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((acc >> bits) & 0xff));
        }
    }
    // Leftover bits must be zero, so every text decodes from exactly one form.
    if ((acc & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

std::string sha256(std::string_view data)
{
    std::string out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(bytes(data), data.size(), reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

std::string hmacSha256(std::string_view key, std::string_view data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes(data), data.size(),
              mac.data(), &length))
        throw std::runtime_error("HMAC failed");
    return std::string(reinterpret_cast<const char *>(mac.data()), length);
}

bool equal(std::string_view a, std::string_view b)
{
    // Lengths are compared openly. CRYPTO_memcmp takes the same time wherever the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hashPassword(std::string_view password)
{
    const std::string salt = randomBytes(kSaltBytes);
    // Gives e.g. "pbkdf2_sha256$120000$" followed by 22 salt characters, "$" and 43 hash
    // characters.
    return std::string(kScheme) + '$' + std::to_string(kIterations) + '$' + base64url(salt) + '$' +
           base64url(pbkdf2(password, salt, kIterations));
}

bool verifyPassword(std::string_view password, std::string_view stored)
{
    // Split "scheme$iterations$salt$hash"; anything else is a damaged row.
    std::array<std::string_view, 4> parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The first three fields end at a '$' and the fourth takes the rest. "a$b$c" therefore
        // fails here, and a '$' inside the fourth field fails base64 decoding later.
        const auto end = i + 1 < parts.size() ? stored.find('$') : std::string_view::npos;
        if (i + 1 < parts.size() && end == std::string_view::npos)
            return false;
        parts[i] = stored.substr(0, end);
        stored = end == std::string_view::npos ? std::string_view{} : stored.substr(end + 1);
    }
    if (parts[0] != kScheme)
        return false;
    long iterations = 0;
    const auto [ptr, ec] =
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    // The whole field must be digits, so "" or "120000x" is refused, as is any count outside
    // 1..kMaxIterations.
    if (ec != std::errc{} || ptr != parts[1].data() + parts[1].size() || iterations < 1 ||
        iterations > kMaxIterations)
        return false;
    const auto salt = fromBase64url(parts[2]);
    const auto hash = fromBase64url(parts[3]);
    // A stored hash that is not 32 bytes long never matches, because pbkdf2 always returns 32
    // bytes and equal checks the size first.
    if (!salt || !hash || hash->empty())
        return false;
    return equal(pbkdf2(password, *salt, static_cast<int>(iterations)), *hash);
}

}  // namespace standin::crypto
