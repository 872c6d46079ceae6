#include "notification_text.h"

namespace ravosk::plugins {

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Control characters (NUL among them) are not allowed in D-Bus strings or
// mean nothing to a notification; tabs and line breaks are kept for the body.
bool isDropped(QChar c)
{
    return c.category() == QChar::Other_Control && c != u'\n' && c != u'\t' && c != u'\r';
}

} // namespace

QString notificationSummary(const QString &title)
{
    QString out;
    out.reserve(title.size());
    for (const QChar c : title) {
        if (isLineBreak(c) || c == u'\t')
            out.append(u' ');
        else if (!isDropped(c))
            out.append(c);
    }
    return out.trimmed();
}

QString notificationBody(const QString &body, bool serverReadsMarkup)
{
    QString out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (isLineBreak(c)) {
            out.append(u'\n');
            if (c == u'\r' && i + 1 < body.size() && body.at(i + 1) == u'\n')
                ++i;
        } else if (isDropped(c)) {
            continue;
        } else if (serverReadsMarkup && c == u'&') {
            out.append(QLatin1StringView("&amp;"));
        } else if (serverReadsMarkup && c == u'<') {
            out.append(QLatin1StringView("&lt;"));
        } else if (serverReadsMarkup && c == u'>') {
            out.append(QLatin1StringView("&gt;"));
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace ravosk::plugins
