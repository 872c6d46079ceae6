// Sign-in with a code sent by e-mail. The code goes to the outbox in the
// clear, as a real mail would; the database keeps only keyed hashes of it
// and of the challenge id.
#include "account.h"

#include "crypto.h"
#include "pages.h"

#include <cstdio>

namespace standin {

namespace {

// The mail promises ten minutes, so this value is in the same unit as `now`: 600 seconds.
constexpr std::int64_t kCodeLifetime = 600;
// Each wrong code lowers the stored count by one, and the challenge is deleted when it reaches
// zero. Starting from 5, the fifth wrong code ends it.
constexpr int kMaxTries = 5;
// Sixteen random bytes become a 32-character hex id, which only the caller ever receives in the
// clear.
constexpr std::size_t kChallengeBytes = 16;

// The four random bytes are read big-endian into n. Below 4294000000, each remainder mod 1000000
// occurs exactly 4294 times. For example, n = 4294000123 is drawn again, while n = 42 gives
// "000042", since %06u keeps the leading zeros.
std::string newCode()
{
    // Values at or above the last whole million of 2^32 would favour low codes.
    constexpr std::uint32_t kLimit = 4294000000u;
    for (;;) {
        std::uint32_t n = 0;
        for (const unsigned char c : crypto::randomBytes(4))
            n = (n << 8) | c;
        if (n < kLimit) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%06u", unsigned(n % 1000000u));
            return digits;
        }
    }
}

// Unkeyed, because a 128-bit random id cannot be guessed; the database finds the row by this hash.
std::string challengeHash(const std::string &challenge)
{
    return crypto::toHex(crypto::sha256(challenge));
}

// Keyed with the server secret: six digits alone would fall to a brute force.
std::string codeHash(const Config &config, const std::string &hash, const std::string &code)
{
    // Prefixing the challenge hash makes the same six digits hash differently under every
    // challenge.
    return crypto::toHex(crypto::hmacSha256(config.secret, hash + ':' + code));
}

void mailCode(Tx &tx, const std::string &email, const std::string &code, std::int64_t now)
{
    sendMail(tx, email, "Velmora 登入驗證碼",
             "你的 Velmora 登入驗證碼是 " + code +
                 "，10 分鐘內有效。\n"
                 "如果不是你本人正在登入，請不要把驗證碼告訴任何人，並盡快到官網會員中心更改密碼。",
             code, now);
}

}  // namespace

std::string startLoginCode(Tx &tx, const Config &config, std::int64_t userId,
                           const std::string &email, const LoginDevice &device, std::int64_t now)
{
    // Expired challenges of every user are purged here, so the table does not grow with abandoned
    // sign-ins.
    tx.run("DELETE FROM login_challenges WHERE expires_at <= ?", {now});
    const std::string challenge = crypto::toHex(crypto::randomBytes(kChallengeBytes));
    const std::string hash = challengeHash(challenge);
    const std::string code = newCode();
    tx.run("INSERT INTO login_challenges(challenge_hash, user_id, code_hash, tries_left, "
           "expires_at, resend_at, workspace_id, device_id, device_name, platform, app_version, "
           "created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {hash, userId, codeHash(config, hash, code), kMaxTries, now + kCodeLifetime,
            now + kResendAfter, device.workspaceId ? Value(*device.workspaceId) : Value(nullptr),
            device.id, device.name, device.platform, device.appVersion, now});
    mailCode(tx, email, code, now);
    return challenge;
}

CodeCheck checkLoginCode(Tx &tx, const Config &config, const std::string &challenge,
                         const std::string &code, std::int64_t now)
{
    const std::string hash = challengeHash(challenge);
    const auto row = tx.one("SELECT * FROM login_challenges "
                            "WHERE challenge_hash = ? AND expires_at > ?",
                            {hash, now});
    CodeCheck check;
    if (!row)
        return check;
    // The typed code is hashed the same way and compared with the stored hash; the code itself is
    // never stored.
    if (crypto::equal(codeHash(config, hash, code), row->text("code_hash"))) {
        // Deleting on success makes each code usable once.
        tx.run("DELETE FROM login_challenges WHERE challenge_hash = ?", {hash});
        check.outcome = CodeOutcome::Accepted;
        check.userId = row->integer("user_id");
        check.device = {row->text("device_id"), row->text("device_name"), row->text("platform"),
                        row->text("app_version"), row->optInteger("workspace_id")};
        return check;
    }
    // The count is taken from the row and lowered before the check, so a stored 1 becomes 0 and
    // ends the challenge.
    check.triesLeft = int(row->integer("tries_left")) - 1;
    if (check.triesLeft <= 0) {
        tx.run("DELETE FROM login_challenges WHERE challenge_hash = ?", {hash});
        check.outcome = CodeOutcome::TooManyTries;
    } else {
        tx.run("UPDATE login_challenges SET tries_left = ? WHERE challenge_hash = ?",
               {check.triesLeft, hash});
        check.outcome = CodeOutcome::Wrong;
    }
    return check;
}

void resendLoginCode(Tx &tx, const Config &config, const std::string &challenge, std::int64_t now)
{
    const std::string hash = challengeHash(challenge);
    // The join with users takes the address to mail from the account row.
    const auto row = tx.one("SELECT c.resend_at, u.email FROM login_challenges c "
                            "JOIN users u ON u.id = c.user_id "
                            "WHERE c.challenge_hash = ? AND c.expires_at > ?",
                            {hash, now});
    // An unknown challenge and an expired one get the same 410.
    if (!row)
        throw ApiError(410, "challenge_expired", "驗證碼已失效，請重新登入");
    // With resend_at = 1000 and now = 970, wait is 30, so the route answers 429 with retry_after
    // 30.
    const std::int64_t wait = row->integer("resend_at") - now;
    if (wait > 0)
        throw ApiError(429, "rate", "請等 " + std::to_string(wait) + " 秒後再重寄驗證碼",
                       {{"retry_after", wait}});
    // A new code replaces the old one and gets a fresh lifetime and tries.
    const std::string code = newCode();
    // Overwriting the hash makes the earlier mailed code stop matching.
    tx.run(
        "UPDATE login_challenges SET code_hash = ?, tries_left = ?, expires_at = ?, "
        "resend_at = ? WHERE challenge_hash = ?",
        {codeHash(config, hash, code), kMaxTries, now + kCodeLifetime, now + kResendAfter, hash});
    mailCode(tx, row->text("email"), code, now);
}

}  // namespace standin
