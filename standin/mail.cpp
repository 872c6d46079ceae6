// The stand-in's e-mail: an outbox in the database instead of an SMTP server.
#include "account.h"
#include "pages.h"

namespace standin {

namespace {

// Outbox rows beyond this many of the newest are deleted by sendMail after each insert, so the
// table never grows past it.
constexpr int kKeptMessages = 200;
// The mailbox page and its JSON form list at most this many messages, newest first.
constexpr int kShownMessages = 50;

// Escapes the text first and only then turns each newline into a line break, so the inserted tags
// survive while markup inside the text shows as literal characters; the whole text becomes a
// single paragraph.
std::string paragraphs(std::string_view text)
{
    std::string html = "<p>";
    for (const char c : htmlEscape(text)) {
        if (c == '\n')
            html += "<br>";
        else
            html += c;
    }
    return html + "</p>";
}

}  // namespace

void sendMail(Tx &tx, std::string_view email, std::string_view subject, std::string_view body,
              const std::optional<std::string> &code, std::int64_t now)
{
    tx.run("INSERT INTO outbox(email, subject, body, code, created_at) VALUES(?, ?, ?, ?, ?)",
           {email, subject, body, code, now});
    // The subquery picks the id of the 201st newest row (offset 200), and every row at or below it
    // is removed, which leaves exactly 200. With 200 rows or fewer the subquery is NULL, the
    // comparison is never true, and nothing is deleted.
    tx.run("DELETE FROM outbox WHERE id <= (SELECT id FROM outbox ORDER BY id DESC LIMIT 1 "
           "OFFSET ?)",
           {kKeptMessages});
}

PageAnswer mailbox(Request &req)
{
    const std::string email = normalizeEmail(req.optText("email"));
    // An empty filter matches every row through the `? = ''` test; otherwise only exact matches on
    // the normalized address are listed.
    const auto rows = req.db.read([&](Tx &tx) {
        return tx.all("SELECT id, email, subject, body, code, created_at FROM outbox "
                      "WHERE ? = '' OR email = ? ORDER BY id DESC LIMIT ?",
                      {email, email, kShownMessages});
    });

    // Same rows as the HTML page; a row without a code gets JSON null rather than an empty string.
    if (req.optText("format") == "json") {
        Json messages = Json::array();
        for (const Row &row : rows)
            messages.push_back(
                {{"id", row.integer("id")},
                 {"email", row.text("email")},
                 {"subject", row.text("subject")},
                 {"text", row.text("body")},
                 {"code", row.isNull("code") ? Json(nullptr) : Json(row.text("code"))},
                 {"created_at", row.integer("created_at")}});
        const Json out = {{"ok", true}, {"messages", messages}};
        // Compact output, and invalid UTF-8 in a message is replaced instead of making the dump
        // throw.
        return {out.dump(-1, ' ', false, Json::error_handler_t::replace),
                "application/json; charset=utf-8"};
    }

    // The filter value is escaped before it goes into the double-quoted value attribute.
    std::string body =
        "<p class=\"muted\">這是本機示範伺服器的信箱。Velmora 寄給會員的信不會真的寄出，"
        "都收在這裡；登入驗證碼也請在這裡查看。頁面每 10 秒自動更新。</p>"
        "<form method=\"get\" action=\"/mailbox.php\">"
        "<input type=\"email\" name=\"email\" placeholder=\"只看這個信箱，例如 "
        "secure@example.com\" "
        "value=\"" +
        htmlEscape(email) + "\"><button type=\"submit\">篩選</button></form>";
    if (rows.empty())
        body += "<p class=\"empty muted\">目前沒有信件。</p>";
    for (const Row &row : rows) {
        body += "<article class=\"mail\"><header><span>收件人：" + htmlEscape(row.text("email")) +
                "</span><time>" + taipeiTime(row.integer("created_at")) +
                "（台北時間）</time></header><h2>" + htmlEscape(row.text("subject")) + "</h2>";
        if (const auto code = row.optText("code"))
            body += "<p class=\"code\">" + htmlEscape(*code) + "</p>";
        body += paragraphs(row.text("body")) + "</article>";
    }
    return {htmlPage("示範信箱", body, 10)};
}

}  // namespace standin
