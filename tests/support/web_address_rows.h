#pragma once

// One rule for every address that comes from outside (a server's reply, a
// deployment step, a grant) before it reaches the browser: http or https
// with a host, nothing else. The tests of each place that applies the rule
// share these rows, so they stay in step.
#include <QString>
#include <QTest>

namespace testsupport {

// Adds one row per address to the current table, whose first two columns
// are the address (QString) and whether it may be opened (bool).
inline void addWebAddressRows()
{
    struct Row {
        const char *name;
        const char16_t *address;
        bool web;
    };
    static constexpr Row rows[] = {
        {"https", u"https://dash.cloudflare.com/x?y=1", true},
        {"http on loopback", u"http://127.0.0.1:8787/a", true},
        {"HTTP upper case", u"HTTP://example.com/a", true},
        {"javascript", u"javascript:alert(1)", false},
        {"file", u"file:///etc/passwd", false},
        {"windows file", u"file:///C:/Windows/System32/calc.exe", false},
        {"data", u"data:text/html,<b>x</b>", false},
        {"custom scheme", u"ms-settings:notifications", false},
        {"no host", u"https://", false},
        {"no host, with path", u"https:///path", false},
        {"relative", u"/account.php", false},
        {"empty", u"", false},
        {"junk", u"::not a url::", false},
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << QString::fromUtf16(row.address) << row.web;
}

} // namespace testsupport
