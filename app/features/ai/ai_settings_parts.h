/*
 * Holds the small widgets, layout helpers and fixed sizes that the AI settings form files build
 * their cards from. column and row make zero-margin box layouts; topAligned, card and cardHead
 * wrap them into padded, titled blocks. Choice and ChoiceCard are checkable buttons painted as
 * chips or radio cards, and their checked state is set from outside. WidthWatch reports resizes so
 * a caller can switch between layouts with setDirection or by rebuilding a grid. The provider
 * helpers map an id to a title, icon and subtitle, and numberField makes a filtered numeric entry.
 */
#pragma once

// The AI settings form's own small widgets and builders: choices with a radio
// look, status dots and badges, the card frames and the field makers.

#include "features/ai/data/ai.h"
#include "theme/metrics.h"
#include "theme/app_theme.h"
#include "widgets/common/app_card.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icons.h"
#include "widgets/common/slider.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QSlider>
#include <QVBoxLayout>

namespace widgets::aiform {

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using models::AiProvider;
using theme::Role;
using theme::TextStyle;


// Sets the padding for all four sides of card(), applied through theme::insets.
inline constexpr int kCardPad = theme::space::xl;
inline constexpr int kChoicePadX = theme::space::md;
inline constexpr int kChoicePadY = theme::space::sm;
inline constexpr double kChoiceBorder = 1;
inline constexpr double kChoiceBorderChosen = 2;
// Gives the alpha of the primary colour that fills a chosen Choice or ChoiceCard.
inline constexpr double kChoiceTint = 0.08;
inline constexpr int kKbMinChars = 2000;
inline constexpr int kKbMaxChars = 12000;
inline constexpr int kAlertStep = 5;
inline constexpr int kPriceDigits = 10;
inline constexpr int kErrorLines = 3;
inline constexpr int kSkeletonLines = 6;
// Sets the opacity of a disabled Choice's text and of a ChoiceCard drawn faded.
inline constexpr double kBlockedOpacity = 0.6;
inline constexpr int kDialogWidth = 480;
inline constexpr int kThreeColumns = 900;
inline constexpr int kTwoColumnsFrom = 560;
inline constexpr double kDefaultNeurons = 10000;
inline constexpr int kSearchWidth = 200;
inline constexpr int kKeyAcross = 520;
inline constexpr int kKeySkeletonWidth = 180;
inline constexpr int kSelectorAcross = 380;
inline constexpr int kExtAcross = 760;
inline constexpr int kSearchFrom = 8;

inline const QString kOpenAiKeys = u"https://platform.openai.com/api-keys"_s;
inline const QString kGeminiKeys = u"https://aistudio.google.com/app/apikey"_s;

inline const QStringList kRetired{
    u"@cf/meta/llama-3.1-8b-instruct"_s,     u"@cf/meta/llama-3.1-8b-instruct-awq"_s,
    u"@cf/meta/llama-3.1-8b-instruct-fp8"_s, u"@cf/meta/llama-3.1-70b-instruct"_s,
    u"@cf/meta/llama-3-8b-instruct"_s,       u"@cf/meta/llama-3.2-1b-instruct"_s,
    u"@cf/meta/llama-3.2-3b-instruct"_s,     u"@cf/qwen/qwen3-30b-a3b-fp8"_s,
    u"@cf/qwen/qwq-32b"_s,                   u"@cf/google/gemma-3-12b-it"_s,
};

inline QFont monoFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(theme::font(TextStyle::bodyMedium).pointSizeF());
    return f;
}

// Word wrap is on by default; pass wrap = false for single-line labels such as titles and values.
inline kit::Text *text(const QString &s, TextStyle style = TextStyle::bodyMedium, Role role = Role::onSurfaceVariant,
                bool wrap = true)
{
    auto *t = new kit::Text(s, style, role);
    t->setWordWrap(wrap);
    return t;
}

// Starts hidden; setError shows it only while an error is present.
inline kit::Text *errorText()
{
    auto *t = text({}, TextStyle::bodySmall, Role::error);
    t->hide();
    return t;
}

// A missing error clears the label text and hides it. field may be null when there is no input to
// mark.
inline void setError(kit::Text *label, kit::TextField *field, const std::optional<QString> &error)
{
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
    if (field)
        field->setError(error.has_value());
}

inline QWidget *column(const QList<QWidget *> &children, int spacing = theme::space::sm)
{
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    for (QWidget *w : children)
        col->addWidget(w);
    return box;
}

// Only the child at index stretchAt gets stretch 1, and -1 gives none. For example, row({a, b, c},
// sp, 1) hands all extra width to b, pushing c to the right edge.
inline QWidget *row(const QList<QWidget *> &children, int spacing = theme::space::md, int stretchAt = -1)
{
    auto *box = new QWidget;
    auto *r = new QHBoxLayout(box);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    for (int i = 0; i < children.size(); ++i)
        r->addWidget(children[i], i == stretchAt ? 1 : 0);
    return box;
}

// The column's items keep to the top when a row beside it is taller.
inline QWidget *topAligned(QWidget *columnBox)
{
    // Precondition: columnBox must have a QVBoxLayout, as column() creates. The trailing stretch
    // soaks up the extra height.
    static_cast<QVBoxLayout *>(columnBox->layout())->addStretch(1);
    return columnBox;
}

inline kit::AppCard *card(QWidget *body)
{
    return new kit::AppCard(body, theme::insets(kCardPad, kCardPad));
}

// A titled block: icon chip, title and an optional trailing element.
inline QWidget *cardHead(Icon icon, kit::Text *title, QWidget *trailing = nullptr, QWidget *sub = nullptr)
{
    // The text column sits at index 1 of the row, so it takes the stretch and any trailing widget
    // is pushed to the right edge.
    auto *chip = new kit::IconChip(icon, theme::size::chip, u"ai"_s);
    QList<QWidget *> texts{title};
    if (sub)
        texts << sub;
    QList<QWidget *> items{chip, column(texts, theme::space::xxs)};
    if (trailing)
        items << trailing;
    return row(items, theme::space::md, 1);
}

// A choice: a chip or a card with a radio look; filled when chosen.
class Choice : public QAbstractButton
{
public:
    Choice(const QString &title, const QString &second = {}, QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setText(title);
        m_second = second;
        setCheckable(true);
        // Checking one Choice does not uncheck the others. Callers set the checked state
        // themselves, as refreshQuotaCard does for the limit chips.
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Without a second line it is a fixed-width chip; with one it is a card that widens to
        // fill its row.
        setSizePolicy(second.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setSecond(const QString &second)
    {
        m_second = second;
        updateGeometry();
        update();
    }
    QString second() const { return m_second; }
    // Gives the number of bodySmall lines reserved for the second text in sizeHint; it defaults to
    // 2.
    void setSecondLines(int lines) { m_lines = lines; }
    QSize sizeHint() const override
    {
        const QFontMetrics title(theme::font(TextStyle::labelLarge));
        const QFontMetrics body(theme::font(TextStyle::bodySmall));
        // Height is the title line plus top and bottom padding. A second text adds m_lines body
        // lines and an xs gap. For example, with m_lines = 2 the hint grows by 2 × body.height() +
        // xs.
        int h = title.height() + 2 * kChoicePadY;
        if (!m_second.isEmpty())
            h += body.height() * m_lines + theme::space::xs;
        return {title.horizontalAdvance(text()) + 2 * kChoicePadX + (m_second.isEmpty() ? 0 : theme::size::icon),
                h};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = theme::AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const double w = on ? kChoiceBorderChosen : kChoiceBorder;
        // The border is inset by half the pen width, 1 px for a chosen choice and 0.5 px
        // otherwise, so the stroke is not clipped at the edges.
        const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.setPen(QPen(on ? s.primary : s.outlineVariant, w));
        p.setBrush(on ? theme::withAlpha(s.primary, kChoiceTint)
                      : (underMouse() && isEnabled() ? s.surfaceContainerHigh : s.surfaceContainerLow));
        p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
        // The opacity is set after the frame is drawn, so only the text of a disabled choice
        // fades.
        if (!isEnabled())
            p.setOpacity(kBlockedOpacity);
        const QRect inner = rect().adjusted(kChoicePadX, kChoicePadY, -kChoicePadX, -kChoicePadY);
        p.setPen(on ? s.primary : s.onSurface);
        p.setFont(theme::font(TextStyle::labelLarge));
        if (m_second.isEmpty()) {
            // A chip centres its title in the whole rect. A two-line choice draws an elided title
            // at the top left and wraps the second text below it.
            p.drawText(rect(), Qt::AlignCenter, text());
            return;
        }
        const QFontMetrics title(p.font());
        p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, title.elidedText(text(), Qt::ElideRight, inner.width()));
        p.setPen(s.onSurfaceVariant);
        p.setFont(theme::font(TextStyle::bodySmall));
        p.drawText(inner.adjusted(0, title.height() + theme::space::xs, 0, 0),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_second);
    }

private:
    QString m_second;
    int m_lines = 2;
};

// A card with a radio mark that holds other elements: the provider picker
// and the Cloudflare catalogue. The whole card takes the click.
class ChoiceCard : public QAbstractButton
{
public:
    static constexpr int kRadio = 18;
    static constexpr double kRing = 1.5;
    static constexpr double kDot = 8;

    explicit ChoiceCard(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_body = new QVBoxLayout(this);
        // The right margin leaves room for the radio mark: padding, plus the 18 px radio, plus a
        // small gap, so content never runs under it.
        m_body->setContentsMargins(kChoicePadX, kChoicePadX, kChoicePadX + kRadio + theme::space::sm, kChoicePadX);
        m_body->setSpacing(theme::space::xs);
    }
    void add(QWidget *w)
    {
        // Children let mouse events pass through to the card, so a click anywhere checks the whole
        // card.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_body->addWidget(w);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    // Drawn faded (a blocked choice that is not the chosen one).
    void setFaded(bool faded)
    {
        // Whether an effect is present is the faded state, so repeat calls neither stack nor
        // recreate effects. Passing nullptr to setGraphicsEffect deletes the current effect.
        if (faded == (graphicsEffect() != nullptr))
            return;
        if (faded) {
            auto *effect = new QGraphicsOpacityEffect(this);
            effect->setOpacity(kBlockedOpacity);
            setGraphicsEffect(effect);
        } else {
            setGraphicsEffect(nullptr);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const double w = on ? kChoiceBorderChosen : kChoiceBorder;
        const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.setPen(QPen(on ? s.primary : t.border, w));
        p.setBrush(on ? theme::withAlpha(s.primary, kChoiceTint)
                      : (underMouse() && isEnabled() ? t.hover : s.surfaceContainerLow));
        p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
        // The radio sits in the top-right corner, kChoicePadX in from the right and top edges. Its
        // ring is inset by half the ring width, and the 8 px dot is centred inside it when the
        // card is checked.
        const QRectF radio(width() - kChoicePadX - kRadio, kChoicePadX, kRadio, kRadio);
        p.setPen(QPen(on ? s.primary : t.borderStrong, kRing));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(radio.adjusted(kRing / 2, kRing / 2, -kRing / 2, -kRing / 2));
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(s.primary);
            p.drawEllipse(QRectF(radio.center().x() - kDot / 2, radio.center().y() - kDot / 2, kDot, kDot));
        }
    }

private:
    QVBoxLayout *m_body;
};

// Calls back with the new width whenever the watched widget is resized.
class WidthWatch : public QObject
{
public:
    // Parented to the target, so the watcher is deleted with it.
    WidthWatch(QWidget *target, std::function<void(int)> onWidth) : QObject(target), m_onWidth(std::move(onWidth))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_onWidth(static_cast<QResizeEvent *>(event)->size().width());
        // Returns false so the resize still reaches the widget itself.
        return false;
    }

private:
    std::function<void(int)> m_onWidth;
};

inline void setDirection(QBoxLayout *box, bool across)
{
    const auto d = across ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Sets the direction only when it changes, so repeated resize callbacks do not trigger
    // needless relayouts.
    if (box->direction() != d)
        box->setDirection(d);
}

// A small dot in the AI colour that leads a point of a list.
class Dot : public QWidget
{
public:
    static constexpr int kSize = 6;
    // The widget is one bodySmall line tall and the dot is centred in it, so a top-aligned dot
    // lines up with the first line of text.
    Dot() { setFixedSize(kSize, QFontMetrics(theme::font(TextStyle::bodySmall)).height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::AppTheme::tokens().groupColor(u"ai"_s).color);
        p.drawEllipse(QRectF(0, (height() - kSize) / 2.0, kSize, kSize));
    }
};

// The number of a place in the fallback order: filled for the main model.
class Badge : public QWidget
{
public:
    static constexpr int kSize = 26;
    Badge(int number, bool filled) : m_number(number), m_filled(filled) { setFixedSize(kSize, kSize); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = theme::AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 1 px inset keeps the 1.5 px ring of an unfilled badge inside the widget.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(m_filled ? QPen(Qt::NoPen) : QPen(theme::AppTheme::tokens().borderStrong, 1.5));
        p.setBrush(m_filled ? s.primary : QColor(Qt::transparent));
        p.drawEllipse(box);
        p.setPen(m_filled ? s.onPrimary : s.onSurfaceVariant);
        p.setFont(theme::font(TextStyle::labelLarge));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
    bool m_filled;
};

// A box on a tone's soft fill.
class ToneBox : public QWidget
{
public:
    ToneBox(QWidget *content, StatusTone tone) : m_tone(tone)
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(theme::space::md, theme::space::md, theme::space::md, theme::space::md);
        box->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::toneColors(m_tone).fill);
        p.drawRoundedRect(QRectF(rect()), theme::radius::control, theme::radius::control);
    }

private:
    StatusTone m_tone;
};

// A rounded frame around a row; its border turns to the error colour.
class RowFrame : public QWidget
{
public:
    RowFrame(QWidget *content, bool error) : m_error(error)
    {
        auto *box = new QVBoxLayout(this);
        // The left margin is md and the other sides are sm.
        box->setContentsMargins(theme::space::md, theme::space::sm, theme::space::sm, theme::space::sm);
        box->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_error ? theme::AppTheme::scheme().error : theme::AppTheme::tokens().border, m_error ? 1.5 : 1));
        p.setBrush(theme::AppTheme::scheme().surfaceContainerLow);
        // The 0.75 px inset is half of the wider 1.5 px error pen, so the error border is not
        // clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), theme::radius::control,
                          theme::radius::control);
    }

private:
    bool m_error;
};

inline QString vendorOf(const QString &provider)
{
    return AiProvider::displayName(provider);
}

// Any id other than openai or gemini, including an empty or unknown one, gets the Cloudflare
// title. providerIcon and providerSubtitle follow the same rule.
inline QString providerTitle(const QString &id)
{
    if (id == AiProvider::openai)
        return u"OpenAI（GPT）"_s;
    if (id == AiProvider::gemini)
        return u"Google Gemini"_s;
    return u"Cloudflare（免費額度）"_s;
}

inline Icon providerIcon(const QString &id)
{
    if (id == AiProvider::openai)
        return Icon::sparkle;
    if (id == AiProvider::gemini)
        return Icon::autoAwesome;
    return Icon::cloud;
}

inline QString providerSubtitle(const QString &id)
{
    if (id == AiProvider::openai)
        return u"自備 API key・依用量付費"_s;
    if (id == AiProvider::gemini)
        return u"自備 API key・有免費方案"_s;
    return u"每日免費額度・不需 API key"_s;
}

inline QSlider *slider()
{
    auto *s = new kit::Slider;
    s->setMinimumWidth(theme::size::control);
    return s;
}

// Input is capped at digits characters. Decimal fields accept digits and dots; others accept
// digits and commas, so grouped values such as 10,000 can be typed. The validator is parented to
// the editor and is deleted with it.
inline kit::TextField *numberField(const QString &hint, int digits, const QString &suffix, bool decimal = false)
{
    auto *f = new kit::TextField;
    f->setPlaceholder(hint);
    f->editor()->setMaxLength(digits);
    f->editor()->setValidator(new QRegularExpressionValidator(
        QRegularExpression(decimal ? u"[0-9.]*"_s : u"[0-9,]*"_s), f->editor()));
    // The suffix label does not wrap, so the unit stays on one line beside the input.
    f->addTrailingWidget(text(suffix, TextStyle::bodySmall, Role::onSurfaceVariant, false));
    return f;
}


} // namespace widgets::aiform
