// The account server's site pages that the console opens in the browser. On
// the real site they register, reset passwords and manage the account; here
// each says so and points to what the stand-in offers instead.
#include "pages.h"

#include "routes/routes.h"

#include <ctime>

namespace standin {

namespace {

// Inlined into every page by htmlPage; colours are CSS variables that the dark-scheme media query
// redefines, so the rules below need no dark variants.
constexpr const char *kStyle =
    ":root{color-scheme:light dark;--bg:#f3f6f4;--card:#fff;--text:#1b2a22;--muted:#5b6b62;"
    "--line:#dde5e0;--brand:#1a8f58;--brand-soft:#e3f7ec}"
    "@media (prefers-color-scheme:dark){:root{--bg:#0d1a14;--card:#15261d;--text:#e8f0eb;"
    "--muted:#9db0a5;--line:#26392f;--brand:#3dd68c;--brand-soft:#1b3a2a}}"
    "*{box-sizing:border-box}"
    "body{margin:0;padding:0 16px;background:var(--bg);color:var(--text);"
    "font:16px/1.75 \"Noto Sans CJK TC\",\"Microsoft JhengHei\",\"PingFang TC\",system-ui,"
    "sans-serif}"
    "main{max-width:720px;margin:48px auto;padding:32px 36px;background:var(--card);"
    "border:1px solid var(--line);border-radius:16px}"
    ".brand{margin:0 0 6px;font-weight:700;color:var(--brand);letter-spacing:.04em}"
    "h1{margin:0 0 16px;font-size:26px;line-height:1.4}"
    "h2{margin:0;font-size:17px}"
    "p{margin:0 0 14px}"
    ".muted{color:var(--muted)}"
    "a{color:var(--brand)}"
    "table{width:100%;border-collapse:collapse;margin:4px 0 18px}"
    "th,td{text-align:left;padding:8px 10px;border-bottom:1px solid var(--line);"
    "vertical-align:top}"
    "th{color:var(--muted);font-weight:600;font-size:14px}"
    "code,.code{font-family:ui-monospace,\"Noto Sans Mono CJK TC\",monospace}"
    ".mail{border:1px solid var(--line);border-radius:12px;padding:14px 18px;margin:0 0 14px}"
    ".mail header{display:flex;justify-content:space-between;gap:12px;flex-wrap:wrap;"
    "color:var(--muted);font-size:14px;margin-bottom:4px}"
    ".mail p:last-child{margin:0}"
    ".code{display:inline-block;margin:10px 0;padding:4px 16px;border-radius:8px;"
    "background:var(--brand-soft);font-size:28px;font-weight:700;letter-spacing:.3em}"
    "form{display:flex;gap:8px;flex-wrap:wrap;margin:0 0 20px}"
    "input{flex:1;min-width:220px;padding:8px 10px;border:1px solid var(--line);"
    "border-radius:8px;font:inherit;background:var(--card);color:var(--text)}"
    "button{padding:8px 18px;border:0;border-radius:8px;background:var(--brand);color:#fff;"
    "font:inherit;cursor:pointer}"
    "nav{display:flex;gap:18px;flex-wrap:wrap;margin-top:8px}"
    "footer{margin-top:28px;padding-top:14px;border-top:1px solid var(--line);"
    "color:var(--muted);font-size:13px}";

// Links to the four paths that addPages registers.
constexpr const char *kNav = "<nav><a href=\"/account.php\">會員中心</a>"
                             "<a href=\"/mailbox.php\">示範信箱</a>"
                             "<a href=\"/register.php\">註冊會員</a>"
                             "<a href=\"/forgot.php\">忘記密碼</a></nav>";

// The seeded accounts; all use the demo password set when the database was made.
constexpr const char *kDemoAccounts =
    "<table><thead><tr><th>帳號</th><th>登入後會看到</th></tr></thead><tbody>"
    "<tr><td>owner@example.com</td><td>店主，有兩間店，登入後先選擇店家</td></tr>"
    "<tr><td>manager@example.com</td><td>店長，一間店</td></tr>"
    "<tr><td>frontdesk@example.com</td><td>櫃台，一間店</td></tr>"
    "<tr><td>secure@example.com</td><td>登入時要輸入電子郵件驗證碼，"
    "驗證碼在<a href=\"/mailbox.php\">示範信箱</a></td></tr>"
    "<tr><td>unverified@example.com</td><td>信箱尚未驗證的通知</td></tr>"
    "<tr><td>disabled@example.com</td><td>店主帳號已停用的通知</td></tr>"
    "</tbody></table>";

// These pages ignore the request and always return the same static HTML.
PageAnswer registerPage(Request &)
{
    return {htmlPage(
        "註冊會員",
        std::string("<p>在正式的官網上，這裡用電子郵件建立 Velmora 會員帳號：填寫姓名與密碼、"
                    "收信驗證信箱，再選擇適合店家的方案。</p>"
                    "<p>本機示範伺服器不開放註冊，請改用下面的示範帳號登入，"
                    "密碼是啟動示範伺服器時設定的示範密碼。</p>") +
            kDemoAccounts + kNav)};
}

PageAnswer forgotPage(Request &)
{
    return {
        htmlPage("忘記密碼",
                 std::string("<p>在正式的官網上，輸入註冊時的電子郵件後，會收到一封重設密碼的信，"
                             "點信中的連結就能設定新密碼。</p>"
                             "<p>本機示範伺服器的示範帳號都使用同一個示範密碼，"
                             "也就是第一次啟動時的環境變數 <code>RAVOSK_DEMO_PASSWORD</code>。"
                             "忘記的話，可以刪掉示範資料庫檔案，再用新的示範密碼重新啟動。</p>") +
                     kNav)};
}

PageAnswer accountPage(Request &)
{
    return {htmlPage("會員中心",
                     std::string("<p>在正式的官網上，會員中心可以查看方案與付款紀錄、驗證信箱、"
                                 "管理已登入的裝置，以及店家和 LINE 官方帳號的數量。</p>"
                                 "<p>本機示範伺服器沒有這些設定。帳號的狀態會直接顯示在 App 裡；"
                                 "寄給會員的信，例如登入驗證碼，收在示範信箱。</p>") +
                         kDemoAccounts + kNav)};
}

}  // namespace

// Replaces the five characters that could close a text run or a quoted attribute, so the result
// fits element text and single- or double-quoted attribute values; every other byte, including
// UTF-8, passes through unchanged.
std::string htmlEscape(std::string_view text)
{
    std::string out;
    // The output is never shorter than the input, so this is the least it needs.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The body goes in verbatim, so callers must escape any text inside it; the title is escaped for
// both the title element and the heading.
std::string htmlPage(std::string_view title, std::string_view body, int refreshSeconds)
{
    std::string html = "<!DOCTYPE html>\n<html lang=\"zh-Hant-TW\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
    // Zero or less means no automatic reload; the mailbox passes 10.
    if (refreshSeconds > 0)
        html += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(refreshSeconds) + "\">";
    html += "<title>" + htmlEscape(title) + " · Velmora</title><style>" + kStyle +
            "</style></head><body><main><p class=\"brand\">Velmora</p><h1>" + htmlEscape(title) +
            "</h1>";
    html += body;
    html += "<footer>本機示範伺服器：只在這台電腦上運作，資料存在示範資料庫裡。</footer>"
            "</main></body></html>\n";
    return html;
}

std::string taipeiTime(std::int64_t seconds)
{
    // Adds the fixed eight-hour offset and formats as UTC, so the result does not depend on the
    // process time zone: 57600 (16:00 UTC) shows as 00:00:00 of the next day.
    const std::time_t t = static_cast<std::time_t>(seconds + 8 * 3600);
    std::tm parts{};
    // A time that cannot be broken down gives an empty string.
    if (!gmtime_r(&t, &parts))
        return {};
    char out[32];
    // The 19-character result fits the buffer; if it did not, strftime would return 0 and the
    // string would be empty.
    const std::size_t n = std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(out, n);
}

// Each path maps to one handler; mailbox is the handler defined with the outbox code.
void addPages(Server &server)
{
    server.page("/register.php", registerPage);
    server.page("/forgot.php", forgotPage);
    server.page("/account.php", accountPage);
    server.page("/mailbox.php", mailbox);
}

}  // namespace standin
