/*
 * Builds the small widgets that the missed-questions screens share, and trims a text field to a
 * length. makeAnswerField and block return parentless widgets for the caller to place. Both react
 * to theme changes because their colours come from the current theme: the answer field rebuilds
 * its style sheet, and the block repaints with a fill function it reads on each paint.
 */
#include "features/knowledge/miss_parts.h"

#include "features/ai/data/ai.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/icon_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets::missparts {

namespace {

const QString kAnswerHint = u"用一般說話的方式寫下正確答案，例如：我們週一公休，週二到週日 11:00–20:00 營業。"_s;

} // namespace

QString reasonLabel(const QString &reason)
{
    return models::AiMiss::reasonLabel(reason);
}

void keepWithin(QPlainTextEdit *field, int max)
{
    const QString text = field->toPlainText();
    if (text.size() <= max)
        return;
    // Counts are UTF-16 units. With max 5 and an emoji at units 4 and 5, unit 4 is a high
    // surrogate, so the cut drops to 4 and the whole pair goes instead of half of it. A max of 0
    // leaves the field empty.
    int cut = max;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    // Holds back the field's signals, textChanged among them, while the text is replaced, so a
    // handler connected to it does not run again for this cut.
    const QSignalBlocker block(field);
    field->setPlainText(text.left(cut));
    // setPlainText puts the cursor at the start; moving it to the end lets typing continue after
    // the kept text.
    QTextCursor c = field->textCursor();
    c.movePosition(QTextCursor::End);
    field->setTextCursor(c);
}

QPlainTextEdit *makeAnswerField(int minLines, int maxLines)
{
    auto *field = new QPlainTextEdit;
    field->setObjectName(u"missAnswer"_s);
    field->setPlaceholderText(kAnswerHint);
    field->setTabChangesFocus(true);
    field->setFont(theme::font(theme::TextStyle::bodyMedium));
    // The height is whole lines plus 20 px for padding and border: at 20 px line spacing, 3 to 10
    // lines give 80 to 220 px.
    const int line = QFontMetrics(field->font()).lineSpacing();
    field->setMinimumHeight(minLines * line + 20);
    field->setMaximumHeight(maxLines * line + 20);
    // The colours are written into the style sheet text, so the sheet is rebuilt each time the
    // theme changes.
    theme::whenThemeChanges(field, [field] {
        const auto &t = theme::AppTheme::tokens();
        field->setStyleSheet(u"QPlainTextEdit#missAnswer { border: 1px solid %1; border-radius: %2px; padding: 6px;"
                             u" background: %3; }"_s.arg(t.borderStrong.name(QColor::HexArgb))
                                 .arg(theme::radius::control)
                                 .arg(t.canvas.name(QColor::HexArgb)));
    });
    return field;
}

kit::Text *text(const QString &s, theme::TextStyle style, theme::Role role, bool wrap)
{
    auto *t = new kit::Text(s, style, role);
    t->setWordWrap(wrap);
    return t;
}

QWidget *block(kit::Icon icon, const QString &title, kit::Text *body, theme::ColorFn fill, theme::ColorFn ink)
{
    class Box : public QWidget
    {
    public:
        explicit Box(theme::ColorFn fill) : m_fill(std::move(fill))
        {
            theme::whenThemeChanges(this, [this] { update(); });
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_fill());
            p.drawRoundedRect(QRectF(rect()), theme::radius::control, theme::radius::control);
        }

    private:
        theme::ColorFn m_fill;
    };
    auto *box = new Box(std::move(fill));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(theme::insets(theme::space::md, theme::space::smMd));
    col->setSpacing(theme::space::xsSm);
    auto *head = new QHBoxLayout;
    head->setSpacing(theme::space::xsSm);
    head->addWidget(new kit::IconView(icon, theme::size::iconSmall, ink));
    head->addWidget(new kit::Text(title, theme::TextStyle::labelLarge, ink), 1);
    col->addLayout(head);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    col->addWidget(body);
    return box;
}

} // namespace widgets::missparts
