// Pages for the browser: the account server's site pages that the console
// opens, and the stand-in's e-mail outbox (/mailbox.php).
#pragma once

#include "server.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

std::string htmlEscape(std::string_view text);

// A whole zh_TW page in the stand-in's look; `body` is HTML already. A page
// with `refreshSeconds` reloads itself.
std::string htmlPage(std::string_view title, std::string_view body, int refreshSeconds = 0);

// Unix seconds as Taipei time (UTC+8 all year), "2024-05-01 14:03:22".
std::string taipeiTime(std::int64_t seconds);

// What a real server would e-mail; /mailbox.php shows it. `code` is the
// one-time code the message carries, if any, so the page can show it large.
void sendMail(Tx &tx, std::string_view email, std::string_view subject, std::string_view body,
              const std::optional<std::string> &code, std::int64_t now);

// GET /mailbox.php[?email=ADDRESS][&format=json]: the latest messages, newest first.
PageAnswer mailbox(Request &req);

}  // namespace standin
