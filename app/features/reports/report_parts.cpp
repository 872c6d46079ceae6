/*
 * Shared helpers for the report cards. Colour helpers either return a ColorFn that reads the
 * current theme each time it is called, or resolve a colour right away. card wraps a body in a
 * SectionCard with fixed body padding. column and text build zero-margin layouts and styled
 * labels. grouped formats counts in the Taiwan Chinese locale.
 */
#include "features/reports/report_parts.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/section_card.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"

#include <QLocale>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using theme::ColorFn;
using theme::TextStyle;

namespace reports::parts {

namespace {

const QMargins kBodyPadding(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::xl);

QLocale zhTw()
{
    QLocale locale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    // Clearing the number options keeps thousands group separators in toString, so large counts
    // come out grouped.
    locale.setNumberOptions({});
    return locale;
}

} // namespace

QString grouped(qint64 v)
{
    return zhTw().toString(v);
}

ColorFn group(const QString &key, double alpha)
{
    // The lambda captures only the key and the alpha and looks up the tokens on each call. A
    // widget that calls it while painting therefore follows theme changes.
    return [key, alpha] { return theme::withAlpha(theme::AppTheme::tokens().groupColor(key).color, alpha); };
}

QColor groupNow(const QString &key, double alpha)
{
    // Resolves the colour once. A value stored from this does not update when the theme changes
    // unless the caller reads it again.
    return group(key, alpha)();
}

ColorFn muted()
{
    return [] { return theme::AppTheme::tokens().textFaint; };
}

ColorFn secondary()
{
    return [] { return theme::AppTheme::scheme().onSurfaceVariant; };
}

QColor neutralGround()
{
    return kit::toneColors(kit::StatusTone::neutral).fill;
}

kit::SectionCard *card(const QString &title, const QString &subtitle, kit::Icon icon, QWidget *body,
                       const QString &groupKey, QWidget *trailing)
{
    return new kit::SectionCard(title, subtitle, icon, body, kBodyPadding, trailing, groupKey);
}

QVBoxLayout *column(QWidget *w, int spacing)
{
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return box;
}

kit::Text *text(const QString &s, TextStyle style, ColorFn color, int weight)
{
    auto *t = new kit::Text(s, style, std::move(color));
    // A weight of 0 keeps the style's own weight; only a nonzero weight restyles the text.
    if (weight)
        t->setTextStyle(style, 0, weight);
    return t;
}

} // namespace reports::parts
