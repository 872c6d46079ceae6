#pragma once

// The knowledge section's small makers and the parts of its side cards,
// shared by the list and the side cards.

#include "features/knowledge/ai_kb_tab.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/text.h"

#include <QVBoxLayout>
#include <QWidget>

namespace widgets::kbparts {

inline QWidget *column(QWidget *parent = nullptr, int spacing = theme::space::md)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return w;
}

inline kit::Text *text(const QString &s, theme::TextStyle style, theme::Role role, bool wrap = false)
{
    auto *t = new kit::Text(s, style, role);
    t->setWordWrap(wrap);
    return t;
}

} // namespace widgets::kbparts

namespace kit {
class Callout;
class MeterBar;
class RingMeter;
} // namespace kit

namespace widgets {

class AiKbTab::MeterParts
{
public:
    kit::RingMeter *ring = nullptr;
    kit::Text *percent = nullptr;
    kit::Text *docs = nullptr;
    kit::Text *chars = nullptr;
    kit::Text *limit = nullptr;
    kit::Callout *within = nullptr;
    kit::Callout *over = nullptr;
};

class AiKbTab::QuotaParts
{
public:
    kit::Text *amount = nullptr;
    kit::MeterBar *bar = nullptr;
    kit::Text *used = nullptr;
    QWidget *trailingHost = nullptr;
    QWidget *trailing = nullptr;
};

} // namespace widgets
