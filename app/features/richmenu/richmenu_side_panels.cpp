#include "features/richmenu/richmenu_side_panels.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/richmenu/richmenu_area_editor.h"
#include "features/richmenu/richmenu_page_state.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace models;
using theme::AppTheme;

namespace richmenu {

namespace {

constexpr int kMaxAreas = 20;
constexpr int kPageNameMax = 30;
constexpr int kChatBarMax = 14;
constexpr int kThumbWidth = 64;
constexpr int kBadge = 22;
constexpr int kRowHeight = 52;
constexpr int kCompactHeight = 28;
constexpr int kIconBoxButton = 34;
constexpr int kPad = theme::space::lg;

QColor lineColor()
{
    return AppTheme::tokens().groupColor(u"line"_s).color;
}

QString joined(const RichMenuIssues &issues, const std::function<bool(const RichMenuIssue &)> &take)
{
    QStringList out;
    for (const RichMenuIssue &i : issues) {
        if (!i.warning && take(i))
            out << i.message;
    }
    return out.join(u'\n');
}

void showText(kit::Text *t, const QString &text)
{
    if (t->text() != text)
        t->setText(text);
    t->setVisible(!text.isEmpty());
}

// A rounded box in the border colour, optionally on the soft ground.
class OutlineBox : public QWidget
{
public:
    explicit OutlineBox(bool soft, QWidget *parent = nullptr) : QWidget(parent), m_soft(soft)
    {
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &tk = AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_soft ? Qt::NoPen : QPen(tk.border, 1));
        p.setBrush(m_soft ? QBrush(tk.fillMuted) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(r, theme::radius::control, theme::radius::control);
    }

private:
    bool m_soft;
};

kit::Button *compactTextButton(const QString &text, std::optional<kit::Icon> icon, QWidget *parent)
{
    auto *b = new kit::Button(text, kit::Button::Variant::text, icon, parent);
    b->setFixedHeight(kCompactHeight);
    return b;
}

// A compact outlined button holding one of the kit's icons.
class IconBoxButton : public QAbstractButton
{
public:
    IconBoxButton(kit::Icon icon, const QString &tooltip, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
    {
        setToolTip(kit::plainToolTip(tooltip));
        setAccessibleName(tooltip);
        setFixedSize(kIconBoxButton, kIconBoxButton);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &tk = AppTheme::tokens();
        const auto &sc = AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = isEnabled();
        if (on && (isDown() || underMouse()))
            p.setBrush(tk.hover);
        else
            p.setBrush(Qt::NoBrush);
        p.setPen(QPen(hasFocus() ? sc.primary : (on ? tk.borderStrong : tk.border), hasFocus() ? 2 : 1));
        p.drawRoundedRect(r, theme::radius::tag, theme::radius::tag);
        const QColor ink = on ? sc.onSurface : theme::withAlpha(sc.onSurface, 0.38);
        const double g = theme::size::iconMedium;
        kit::paintIcon(&p, QRectF((width() - g) / 2, (height() - g) / 2, g, g), m_icon, ink);
    }

private:
    kit::Icon m_icon;
};

} // namespace

// A section caption in the look of RmSectionLabel whose text wraps, for a
// caption long enough to meet its trailing button in a 300-wide panel.
class WrapSectionLabel : public QWidget
{
public:
    WrapSectionLabel(QWidget *trailing, QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, theme::space::smMd);
        row->setSpacing(theme::space::sm);
        m_text = new kit::Text(QString(), theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, this);
        QFont f = m_text->font();
        f.setWeight(QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        m_text->setFont(f);
        m_text->setWrapping(true);
        m_text->setMinimumHeight(kCompactHeight);
        row->addWidget(m_text, 1);
        trailing->setParent(this);
        trailing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(trailing, 0, Qt::AlignTop);
    }
    void setText(const QString &text)
    {
        if (m_text->text() != text)
            m_text->setText(text);
    }
    QString text() const { return m_text->text(); }

private:
    kit::Text *m_text;
};

// ---- text with tabular figures

// Digits each take the widest digit's room, so a moving box's figures do
// not shift the text around them.
class RmTabularText : public QWidget
{
public:
    explicit RmTabularText(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        theme::whenThemeChanges(this, [this] { update(); });
    }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        updateGeometry();
        update();
    }
    const QString &text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFont f = theme::font(theme::TextStyle::bodyMedium);
        return {int(std::ceil(advance(f))) + 2 * theme::space::md,
                int(std::ceil(theme::lineHeightPx(theme::TextStyle::bodyMedium))) + 2 * theme::space::smMd};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &tk = AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(tk.fillMuted);
        p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
        const QFont f = theme::font(theme::TextStyle::bodyMedium);
        p.setFont(f);
        p.setPen(AppTheme::scheme().onSurface);
        const QFontMetricsF fm(f);
        const double cell = digitCell(fm);
        double x = theme::space::md;
        const double base = (height() - fm.height()) / 2 + fm.ascent();
        for (const QChar c : m_text) {
            if (c.isDigit()) {
                const double w = fm.horizontalAdvance(c);
                p.drawText(QPointF(x + (cell - w) / 2, base), QString(c));
                x += cell;
            } else {
                p.drawText(QPointF(x, base), QString(c));
                x += fm.horizontalAdvance(c);
            }
        }
    }

private:
    static double digitCell(const QFontMetricsF &fm)
    {
        double cell = 0;
        for (char d = '0'; d <= '9'; ++d)
            cell = std::max(cell, fm.horizontalAdvance(QLatin1Char(d)));
        return cell;
    }
    double advance(const QFont &f) const
    {
        const QFontMetricsF fm(f);
        const double cell = digitCell(fm);
        double w = 0;
        for (const QChar c : m_text)
            w += c.isDigit() ? cell : fm.horizontalAdvance(c);
        return w;
    }

    QString m_text;
};

// ---- a labelled text field with counter, error and note

class RmFieldBlock : public QWidget
{
public:
    RmFieldBlock(const QString &label, const QString &note, bool counter, QWidget *parent) : QWidget(parent)
    {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(theme::space::xsSm);
        auto *head = new QHBoxLayout;
        head->setSpacing(theme::space::sm);
        head->addWidget(new kit::Text(label, theme::TextStyle::labelLarge, theme::Role::onSurface, this), 1);
        if (counter) {
            m_counter = new kit::Text(QString(), theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, this);
            head->addWidget(m_counter);
        }
        col->addLayout(head);
        field = new kit::TextField(this);
        col->addWidget(field);
        m_error = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, this);
        m_error->setWrapping(true);
        m_error->hide();
        col->addWidget(m_error);
        m_note = new kit::Text(note, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
        m_note->setWrapping(true);
        col->addWidget(m_note);
    }

    // An error takes the note's place, as the field's own help would.
    void setError(const QString &error)
    {
        showText(m_error, error);
        m_note->setVisible(error.isEmpty());
        field->setError(!error.isEmpty());
    }
    QString error() const { return m_error->isVisibleTo(this) ? m_error->text() : QString(); }
    void setCounter(const QString &text)
    {
        if (m_counter && m_counter->text() != text)
            m_counter->setText(text);
    }
    QString counter() const { return m_counter ? m_counter->text() : QString(); }
    void setReadOnly(bool readOnly) { field->editor()->setReadOnly(readOnly); }

    kit::TextField *field;

private:
    kit::Text *m_counter = nullptr;
    kit::Text *m_error;
    kit::Text *m_note;
};

// ---- the picture row

class RmPictureRow : public OutlineBox
{
public:
    RmPictureRow(std::function<void()> onPick, QWidget *parent) : OutlineBox(false, parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(theme::space::smMd, theme::space::smMd, theme::space::smMd, theme::space::smMd);
        row->setSpacing(theme::space::md);
        thumb = new RichMenuThumb(std::nullopt, std::nullopt, kThumbWidth, this);
        row->addWidget(thumb, 0, Qt::AlignTop);
        auto *col = new QVBoxLayout;
        col->setSpacing(theme::space::xxs);
        auto *statusRow = new QHBoxLayout;
        statusRow->setSpacing(theme::space::xs);
        mark = new kit::IconView(kit::Icon::checkCircle, theme::size::iconSmall,
                                 [this] { return good ? AppTheme::tokens().success : AppTheme::tokens().warning; },
                                 this);
        // The mark sits on the first line of a status that may wrap.
        auto *markCol = new QVBoxLayout;
        markCol->setContentsMargins(0, 3, 0, 0);
        markCol->addWidget(mark);
        markCol->addStretch(1);
        statusRow->addLayout(markCol);
        // Both lines wrap: the panel may be narrow and neither says much cut.
        status = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurface, this);
        status->setWrapping(true);
        statusRow->addWidget(status, 1);
        col->addLayout(statusRow);
        size = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
        size->setWrapping(true);
        col->addWidget(size);
        // Under the texts: beside them it would leave the status a few
        // letters in a 300-wide panel.
        button = compactTextButton(u"上傳"_s, std::nullopt, this);
        col->addSpacing(theme::space::xxs);
        col->addWidget(button, 0, Qt::AlignLeft);
        row->addLayout(col, 1);
        connect(button, &QAbstractButton::clicked, this, [onPick] { onPick(); });
    }

    RichMenuThumb *thumb;
    kit::IconView *mark;
    kit::Text *status;
    kit::Text *size;
    kit::Button *button;
    bool good = false;
};

// ---- area rows and lists

class RmAreaRow::Content : public QWidget
{
public:
    Content()
    {
        setFixedHeight(kRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &tk = AppTheme::tokens();
        const auto &sc = AppTheme::scheme();
        const RmAreaRow::Data &d = m_row->data();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double cy = height() / 2.0;

        const QColor badge = m_row->badgeColor();
        const QRectF circle(0, cy - kBadge / 2.0, kBadge, kBadge);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withAlpha(badge, tk.dark ? 0.22 : 0.12));
        p.drawEllipse(circle);
        p.setPen(badge);
        p.setFont(theme::font(theme::TextStyle::labelSmall, 0, 700));
        p.drawText(circle, Qt::AlignCenter, QString::number(d.index + 1));

        const int icon = theme::size::iconSmall;
        double right = width();
        right -= icon;
        kit::paintIcon(&p, QRectF(right, cy - icon / 2.0, icon, icon), kit::Icon::chevronRight, tk.textFaint);
        if (d.mark != RmAreaRow::Mark::none) {
            right -= icon + theme::space::xs;
            const bool error = d.mark == RmAreaRow::Mark::error;
            kit::paintIcon(&p, QRectF(right, cy - icon / 2.0, icon, icon),
                           error ? kit::Icon::error : kit::Icon::warning, error ? sc.error : tk.warning);
        }
        const double left = kBadge + theme::space::md;
        const int textWidth = int(std::max(0.0, right - theme::space::sm - left));

        const QFont titleFont = theme::font(theme::TextStyle::bodyMedium, 0, 500);
        const QFont subFont = theme::font(theme::TextStyle::bodySmall);
        const QFontMetrics tfm(titleFont);
        const QFontMetrics sfm(subFont);
        const int gap = theme::space::xxs;
        const double top = cy - (tfm.height() + gap + sfm.height()) / 2.0;
        p.setFont(titleFont);
        p.setPen(sc.onSurface);
        p.drawText(QRectF(left, top, textWidth, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tfm.elidedText(d.title, Qt::ElideRight, textWidth));
        p.setFont(subFont);
        p.setPen(sc.onSurfaceVariant);
        p.drawText(QRectF(left, top + tfm.height() + gap, textWidth, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sfm.elidedText(d.summary, Qt::ElideRight, textWidth));
    }

public:
    RmAreaRow *m_row = nullptr;
};

RmAreaRow::RmAreaRow(std::function<void(int, bool)> onTap, QWidget *parent)
    : RmAreaRow(new Content, std::move(onTap), parent)
{
}

RmAreaRow::RmAreaRow(Content *content, std::function<void(int, bool)> onTap, QWidget *parent)
    : RmHoverRow(content, [this, onTap] { onTap(m_data.index, m_shift); }, false,
                 QMargins(theme::space::md, 0, theme::space::smMd, 0), parent),
      m_onTap(std::move(onTap)), m_content(content)
{
    content->m_row = this;
    setFocusPolicy(Qt::TabFocus);
}

void RmAreaRow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        m_onTap(m_data.index, event->modifiers().testFlag(Qt::ShiftModifier));
        event->accept();
        return;
    }
    RmHoverRow::keyPressEvent(event);
}

void RmAreaRow::paintEvent(QPaintEvent *event)
{
    RmHoverRow::paintEvent(event);
    if (!hasFocus() || focusPolicy() == Qt::NoFocus)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::tokens().focusRing, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), theme::radius::tag, theme::radius::tag);
}

void RmAreaRow::focusInEvent(QFocusEvent *event)
{
    RmHoverRow::focusInEvent(event);
    update();
}

void RmAreaRow::focusOutEvent(QFocusEvent *event)
{
    RmHoverRow::focusOutEvent(event);
    update();
}

void RmAreaRow::setData(const Data &data)
{
    if (data == m_data)
        return;
    m_data = data;
    setAccessibleName(QString::number(data.index + 1) + u' ' + data.title);
    m_content->update();
}

void RmAreaRow::setRowSelected(bool selected)
{
    m_isSelected = selected;
    setSelected(selected);
}

QColor RmAreaRow::badgeColor() const
{
    switch (m_data.mark) {
    case Mark::error:
        return AppTheme::scheme().error;
    case Mark::warning:
        return AppTheme::tokens().warning;
    case Mark::none:
        break;
    }
    return lineColor();
}

void RmAreaRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The Shift state of this very click, not whatever is held later.
    m_shift = event->modifiers().testFlag(Qt::ShiftModifier);
    RmHoverRow::mouseReleaseEvent(event);
}

// Up to 20 rows kept and refilled in place, with a rule between rows.
class RmAreaList : public OutlineBox
{
public:
    RmAreaList(std::function<void(int, bool)> onTap, QWidget *parent) : OutlineBox(false, parent), m_onTap(std::move(onTap))
    {
        m_col = new QVBoxLayout(this);
        m_col->setContentsMargins(1, 1, 1, 1);
        m_col->setSpacing(0);
    }

    void present(const QList<RmAreaRow::Data> &rows, const QList<int> &selection)
    {
        while (m_rows.size() < rows.size()) {
            if (!m_rows.isEmpty()) {
                auto *rule = new kit::Rule(0, this);
                m_rules.append(rule);
                m_col->addWidget(rule);
            }
            auto *row = new RmAreaRow(m_onTap, this);
            m_rows.append(row);
            m_col->addWidget(row);
        }
        for (int i = 0; i < int(m_rows.size()); ++i) {
            RmAreaRow *row = m_rows.at(i);
            const bool shown = i < rows.size();
            if (shown) {
                row->setData(rows.at(i));
                row->setRowSelected(selection.contains(rows.at(i).index));
            }
            row->setVisible(shown);
            if (i > 0)
                m_rules.at(i - 1)->setVisible(shown);
        }
    }

    QList<RmAreaRow *> shownRows() const
    {
        QList<RmAreaRow *> out;
        for (RmAreaRow *r : m_rows) {
            if (r->isVisibleTo(this))
                out << r;
        }
        return out;
    }

private:
    std::function<void(int, bool)> m_onTap;
    QVBoxLayout *m_col;
    QList<RmAreaRow *> m_rows;
    QList<kit::Rule *> m_rules;
};

namespace {

QList<RmAreaRow::Data> rowsFor(const QList<int> &indices, const RichMenu &page, const RichMenuIssues &pageIssues,
                               const QStringList &pageNames)
{
    QList<RmAreaRow::Data> out;
    out.reserve(indices.size());
    for (int index : indices) {
        const RichMenuArea &a = page.areas.at(index);
        RmAreaRow::Data d;
        d.index = index;
        d.title = a.action.label.trimmed().isEmpty() ? u"未命名"_s : a.action.label;
        d.summary = a.action.isNoop() ? u"目前分頁標籤（不動作）"_s : a.action.summaryWith(pageNames);
        bool error = false;
        bool warning = false;
        for (const RichMenuIssue &i : pageIssues) {
            if (i.areaIndex == index)
                (i.warning ? warning : error) = true;
        }
        d.mark = error ? RmAreaRow::Mark::error : warning ? RmAreaRow::Mark::warning : RmAreaRow::Mark::none;
        out << d;
    }
    return out;
}

kit::Rule *divider(QWidget *parent)
{
    return new kit::Rule(0, parent);
}

} // namespace

// ---- the panel

RmPropsPanel::RmPropsPanel(RichMenuPageState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    buildPagePanel();
    buildMultiPanel();
    m_pagePanel->hide();
    m_multiPanel->hide();
    m_column->addStretch(1);
    m_state->bindTextFields(nameEdit(), pageNameEdit(), chatBarEdit());
}

void RmPropsPanel::buildPagePanel()
{
    m_pagePanel = new QWidget(this);
    auto *col = new QVBoxLayout(m_pagePanel);
    col->setContentsMargins(kPad, kPad, kPad, kPad);
    col->setSpacing(0);
    const auto gap = [col](int h) { col->addSpacing(h); };

    col->addWidget(new RmSectionLabel(u"選單"_s, nullptr, m_pagePanel));
    m_name = new RmFieldBlock(u"選單名稱"_s, u"只有後台看得到，方便辨識"_s, false, m_pagePanel);
    m_rename = new kit::IconButton(kit::Icon::editNote, u"重新命名"_s, m_name, theme::size::iconMedium);
    m_rename->setBoxSize(kIconBoxButton);
    m_rename->hide();
    m_name->field->addTrailingWidget(m_rename);
    connect(m_rename, &QAbstractButton::clicked, this, [this] {
        if (!m_state->busy())
            m_state->renameGroup();
    });
    connect(m_name->field->editor(), &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state->updateGroup([text](const RichMenuGroup &g) { return g.copyWith({.name = text}); });
    });
    col->addWidget(m_name);
    gap(theme::space::lg);
    col->addWidget(divider(m_pagePanel));
    gap(theme::space::md);

    m_pageLabel = new RmSectionLabel(u"第 1 頁"_s, nullptr, m_pagePanel);
    col->addWidget(m_pageLabel);
    m_pageName = new RmFieldBlock(u"分頁名稱"_s, u"後台與分頁列顯示"_s, true, m_pagePanel);
    connect(m_pageName->field->editor(), &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state->updatePage([text](const RichMenu &p) { return p.copyWith({.pageName = text}); });
    });
    col->addWidget(m_pageName);
    gap(theme::space::md);
    m_chatBar = new RmFieldBlock(u"選單列文字"_s, u"聊天室下方的選單列"_s, true, m_pagePanel);
    connect(m_chatBar->field->editor(), &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state->updatePage([text](const RichMenu &p) { return p.copyWith({.chatBarText = text}); });
    });
    col->addWidget(m_chatBar);
    gap(theme::space::md);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(theme::space::xsSm);
    sizeRow->addWidget(new kit::IconView(kit::Icon::fitScreen, theme::size::iconSmall,
                                         theme::colorOf(theme::Role::onSurfaceVariant), m_pagePanel));
    m_sizeLine = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_pagePanel);
    sizeRow->addWidget(m_sizeLine, 1);
    col->addLayout(sizeRow);

    m_unreachable = new kit::Callout(u"其他頁還沒有按鈕會切換到這一頁，顧客看不到它。請在其他頁加一個「切換分頁」按鈕。"_s,
                                     kit::StatusTone::warning, kit::Icon::info, QString(), nullptr, m_pagePanel);
    m_unreachable->hide();
    col->addSpacing(theme::space::md);
    col->addWidget(m_unreachable);

    gap(theme::space::lg);
    col->addWidget(divider(m_pagePanel));
    gap(theme::space::md);
    col->addWidget(new RmSectionLabel(u"背景圖"_s, nullptr, m_pagePanel));
    m_picture = new RmPictureRow(
        [this] {
            if (!m_state->busy())
                m_state->pickImage();
        },
        m_pagePanel);
    col->addWidget(m_picture);
    gap(theme::space::lg);
    col->addWidget(divider(m_pagePanel));
    gap(theme::space::md);

    m_add = compactTextButton(u"新增"_s, kit::Icon::add, m_pagePanel);
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_state->addArea(); });
    m_areasLabel = new RmSectionLabel(QString(), m_add, m_pagePanel);
    col->addWidget(m_areasLabel);
    m_areasError = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, m_pagePanel);
    m_areasError->setWrapping(true);
    m_areasError->setContentsMargins(0, 0, 0, theme::space::sm);
    m_areasError->hide();
    col->addWidget(m_areasError);
    m_hint = new kit::Text(u"用畫布上方的「格線產生器」一次產生，或切到繪製工具（R）在畫布上拖曳。"_s,
                           theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_pagePanel);
    m_hint->setWrapping(true);
    col->addWidget(m_hint);
    m_pageList = new RmAreaList([this](int index, bool shift) { tapRow(index, shift); }, m_pagePanel);
    col->addWidget(m_pageList);
    m_column->addWidget(m_pagePanel);
}

void RmPropsPanel::buildMultiPanel()
{
    m_multiPanel = new QWidget(this);
    auto *col = new QVBoxLayout(m_multiPanel);
    col->setContentsMargins(kPad, kPad, kPad, kPad);
    col->setSpacing(0);

    m_range = new RmTabularText(m_multiPanel);
    col->addWidget(m_range);
    col->addSpacing(theme::space::lg);

    m_multiControls = new QWidget(m_multiPanel);
    auto *controls = new QVBoxLayout(m_multiControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(0);
    m_alignFlip = compactTextButton(u"改成畫布"_s, std::nullopt, m_multiControls);
    connect(m_alignFlip, &QAbstractButton::clicked, this,
            [this] { m_state->setAlignToCanvas(!m_state->alignToCanvas()); });
    m_alignLabel = new WrapSectionLabel(m_alignFlip, m_multiControls);
    controls->addWidget(m_alignLabel);
    auto *alignRow = new QHBoxLayout;
    alignRow->setSpacing(theme::space::xsSm);
    for (const RmAlignChoice &a : rmAlignChoices()) {
        auto *b = new IconBoxButton(a.icon, a.label, m_multiControls);
        const RmAlign how = a.align;
        connect(b, &QAbstractButton::clicked, this, [this, how] { m_state->align(how); });
        m_alignButtons << b;
        alignRow->addWidget(b);
    }
    alignRow->addStretch(1);
    controls->addLayout(alignRow);
    controls->addSpacing(theme::space::lg);

    controls->addWidget(new RmSectionLabel(u"平均分配"_s, nullptr, m_multiControls));
    auto *distRow = new QHBoxLayout;
    distRow->setSpacing(theme::space::xsSm);
    for (const bool horizontal : {true, false}) {
        auto *b = new IconBoxButton(horizontal ? kit::Icon::distributeH : kit::Icon::distributeV,
                                    horizontal ? u"水平平均分配"_s : u"垂直平均分配"_s, m_multiControls);
        connect(b, &QAbstractButton::clicked, this, [this, horizontal] { m_state->distribute(horizontal); });
        m_distributeButtons << b;
        distRow->addWidget(b);
    }
    distRow->addStretch(1);
    controls->addLayout(distRow);
    controls->addSpacing(theme::space::lg);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(theme::space::sm);
    m_duplicate = new kit::Button(u"複製"_s, kit::Button::Variant::outlined, kit::Icon::copy, m_multiControls);
    connect(m_duplicate, &QAbstractButton::clicked, this, [this] { m_state->duplicateSelected(); });
    actions->addWidget(m_duplicate);
    m_delete = new kit::Button(u"刪除 2 個"_s, kit::Button::Variant::outlined, kit::Icon::trash, m_multiControls);
    m_delete->setAccent([] { return AppTheme::scheme().error; });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_state->deleteSelected(); });
    actions->addWidget(m_delete);
    actions->addStretch(1);
    controls->addLayout(actions);
    controls->addSpacing(theme::space::xl);
    col->addWidget(m_multiControls);

    col->addWidget(new RmSectionLabel(u"選取的區塊"_s, nullptr, m_multiPanel));
    m_multiList = new RmAreaList([this](int index, bool shift) { tapRow(index, shift); }, m_multiPanel);
    col->addWidget(m_multiList);
    m_column->addWidget(m_multiPanel);
}

void RmPropsPanel::present(const RichMenuIssues &issues)
{
    const auto page = m_state->cur();
    if (!m_state->group() || !page) {
        setMode(Mode::none);
        dropEditor();
        return;
    }
    const int pageIndex = std::clamp(m_state->page(), 0, int(m_state->group()->pages.size()) - 1);
    const RichMenuIssues pageIssues = issuesForPage(issues, pageIndex);
    QList<int> valid;
    for (int i : m_state->sel()) {
        if (i >= 0 && i < page->areas.size())
            valid << i;
    }
    if (valid.isEmpty())
        presentPage(issues, pageIssues);
    else if (valid.size() == 1)
        presentArea(valid.constFirst(), pageIssues);
    else
        presentMulti(valid, pageIssues);
}

void RmPropsPanel::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_pagePanel->setVisible(mode == Mode::page);
    m_multiPanel->setVisible(mode == Mode::multi);
    if (mode != Mode::area)
        dropEditor();
}

void RmPropsPanel::dropEditor()
{
    if (!m_editor)
        return;
    // Later: this may run inside one of the editor's own callbacks.
    m_editor->hide();
    m_editor->deleteLater();
    m_editor.clear();
    m_editorId.clear();
}

void RmPropsPanel::tapRow(int index, bool shift)
{
    QList<int> sel = m_state->sel();
    if (shift) {
        if (sel.contains(index))
            sel.removeAll(index);
        else
            sel.append(index);
    } else {
        sel = {index};
    }
    m_state->setSelection(sel);
}

void RmPropsPanel::presentPage(const RichMenuIssues &issues, const RichMenuIssues &pageIssues)
{
    setMode(Mode::page);
    const RichMenuGroup &group = *m_state->group();
    const RichMenu page = *m_state->cur();
    const int pageIndex = std::clamp(m_state->page(), 0, int(group.pages.size()) - 1);
    const bool locked = m_state->locked();
    const bool idle = !m_state->busy();

    m_name->setError(joined(issues, [](const RichMenuIssue &i) {
        return !i.pageIndex && i.field == QLatin1String("name");
    }));
    m_name->setReadOnly(locked);
    m_rename->setVisible(locked);
    m_rename->setEnabled(idle);

    m_pageLabel->setText(u"第 "_s + QString::number(pageIndex + 1) + u" 頁"_s);
    const auto fieldError = [&pageIssues](const QString &field) {
        return joined(pageIssues, [&field](const RichMenuIssue &i) { return !i.areaIndex && i.field == field; });
    };
    m_pageName->setCounter(QString::number(charCount(page.pageName)) + u" / "_s + QString::number(kPageNameMax));
    m_pageName->setError(fieldError(u"page_name"_s));
    m_pageName->setReadOnly(locked);
    m_chatBar->setCounter(QString::number(charCount(page.chatBarText)) + u" / "_s + QString::number(kChatBarMax));
    m_chatBar->setError(fieldError(u"chat_bar_text"_s));
    m_chatBar->setReadOnly(locked);

    const QString sizeText = richMenuSizeLabel(page.size) + u" 2500×"_s + QString::number(richMenuHeight(page.size)) +
                             u"・建立後不能更改"_s;
    if (m_sizeLine->text() != sizeText)
        m_sizeLine->setText(sizeText);
    m_unreachable->setVisible(group.pages.size() > 1 && pageIndex > 0 && countLinksTo(group.pages, pageIndex) == 0);

    // The picture row.
    const auto bytes = m_state->imageOf(page);
    const bool pending = m_state->pendingImage(page.localKey).has_value();
    const bool loading = page.id && m_state->imageLoading().contains(*page.id);
    const bool missing = page.id && m_state->imageMissing().contains(*page.id);
    QString status;
    if (pending)
        status = u"已選擇，儲存時上傳"_s;
    else if (bytes)
        status = u"已上傳"_s;
    else if (loading)
        status = u"載入中…"_s;
    else if (!page.hasImage || missing)
        status = u"尚未上傳"_s;
    else
        status = u"已上傳"_s;
    const bool good = bytes.has_value() || (page.hasImage && !missing);
    if (m_picture->status->text() != status)
        m_picture->status->setText(status);
    if (m_picture->good != good) {
        m_picture->good = good;
        m_picture->mark->setIcon(good ? kit::Icon::checkCircle : kit::Icon::error);
        m_picture->mark->update();
    }
    const QString sizeNote = u"2500×"_s + QString::number(richMenuHeight(page.size)) + u"・不符會自動裁切與壓縮"_s;
    if (m_picture->size->text() != sizeNote)
        m_picture->size->setText(sizeNote);
    m_picture->thumb->setPage(page);
    m_picture->thumb->setPicture(bytes);
    m_picture->button->setVisible(!locked);
    m_picture->button->setText(good ? u"更換"_s : u"上傳"_s);
    m_picture->button->setEnabled(idle);

    // The areas.
    const int count = int(page.areas.size());
    m_areasLabel->setText(u"按鈕區塊　"_s + QString::number(count) + u"／"_s + QString::number(kMaxAreas));
    m_add->setVisible(!locked);
    m_add->setEnabled(count < kMaxAreas);
    showText(m_areasError, fieldError(u"areas"_s));
    m_hint->setVisible(count == 0);
    m_pageList->setVisible(count > 0);
    QList<int> all;
    all.reserve(count);
    for (int i = 0; i < count; ++i)
        all << i;
    m_pageList->present(rowsFor(all, page, pageIssues, group.pageNames()), m_state->sel());
}

void RmPropsPanel::presentArea(int index, const RichMenuIssues &pageIssues)
{
    setMode(Mode::area);
    const RichMenuGroup &group = *m_state->group();
    const RichMenu page = *m_state->cur();
    const QString id = u"area-"_s + page.localKey + u'-' + QString::number(index);
    if (!m_editor || id != m_editorId) {
        dropEditor();
        m_editor = new RichMenuAreaEditor(this);
        m_editorId = id;
        m_column->insertWidget(0, m_editor);
        QPointer<RichMenuPageState> state(m_state);
        m_editor->onChanged = [state, index](const RichMenuArea &area, const QString &label,
                                             const std::optional<QString> &key) {
            if (!state)
                return;
            const auto cur = state->cur();
            if (!cur || index < 0 || index >= cur->areas.size())
                return;
            RichMenuAreas areas = cur->areas;
            areas[index] = area;
            state->commitAreas(areas, label, key);
        };
    }
    RichMenuAreaEditor::Input in;
    in.areaIndex = index;
    in.area = page.areas.at(index);
    in.menuHeight = richMenuHeight(page.size);
    for (const RichMenuIssue &i : pageIssues) {
        if (i.areaIndex == index)
            in.issues << i;
    }
    in.mapUrl = m_state->mapUrl();
    in.locked = m_state->locked();
    in.pageNames = group.pageNames();
    in.currentPage = std::clamp(m_state->page(), 0, int(group.pages.size()) - 1);
    m_editor->setInput(in);
    m_editor->show();
}

void RmPropsPanel::presentMulti(const QList<int> &valid, const RichMenuIssues &pageIssues)
{
    setMode(Mode::multi);
    const RichMenuGroup &group = *m_state->group();
    const RichMenu page = *m_state->cur();
    RichMenuAreas chosen;
    for (int i : valid)
        chosen << page.areas.at(i);
    const RmBox box = RmBox::unionOf(chosen);
    m_range->setText(u"範圍 X %1  Y %2  ·  %3 × %4"_s.arg(box.left).arg(box.top).arg(box.width()).arg(box.height()));

    const bool locked = m_state->locked();
    m_multiControls->setVisible(!locked);
    if (!locked) {
        const bool toCanvas = m_state->alignToCanvas();
        m_alignLabel->setText(toCanvas ? u"對齊（以畫布為基準）"_s : u"對齊（以第一個選取的區塊為基準）"_s);
        m_alignFlip->setText(toCanvas ? u"改成第一個"_s : u"改成畫布"_s);
        const bool three = valid.size() >= 3;
        for (int i = 0; i < int(m_distributeButtons.size()); ++i) {
            QAbstractButton *b = m_distributeButtons.at(i);
            b->setEnabled(three);
            b->setToolTip(three ? (i == 0 ? u"水平平均分配"_s : u"垂直平均分配"_s) : u"至少選 3 個"_s);
        }
        m_delete->setText(u"刪除 "_s + QString::number(valid.size()) + u" 個"_s);
    }
    m_multiList->present(rowsFor(valid, page, pageIssues, group.pageNames()), valid);
}

// ---- test access

RichMenuAreaEditor *RmPropsPanel::areaEditor() const { return m_editor; }

QLineEdit *RmPropsPanel::nameEdit() const { return m_name->field->editor(); }
QLineEdit *RmPropsPanel::pageNameEdit() const { return m_pageName->field->editor(); }
QLineEdit *RmPropsPanel::chatBarEdit() const { return m_chatBar->field->editor(); }
QString RmPropsPanel::nameError() const { return m_name->error(); }
QString RmPropsPanel::pageNameError() const { return m_pageName->error(); }
QString RmPropsPanel::chatBarError() const { return m_chatBar->error(); }
QString RmPropsPanel::pageNameCounter() const { return m_pageName->counter(); }
QString RmPropsPanel::chatBarCounter() const { return m_chatBar->counter(); }
QString RmPropsPanel::areasError() const
{
    return m_areasError->isVisibleTo(m_pagePanel) ? m_areasError->text() : QString();
}
QAbstractButton *RmPropsPanel::renameButton() const
{
    return m_rename->isVisibleTo(m_pagePanel) ? m_rename : nullptr;
}
QAbstractButton *RmPropsPanel::addButton() const
{
    return m_add->isVisibleTo(m_pagePanel) ? m_add : nullptr;
}
QString RmPropsPanel::areasLabel() const { return m_areasLabel->text(); }
QString RmPropsPanel::sizeLine() const { return m_sizeLine->text(); }
QString RmPropsPanel::unreachableWarning() const
{
    return m_unreachable->isVisibleTo(m_pagePanel) ? m_unreachable->message() : QString();
}
QString RmPropsPanel::pictureStatus() const { return m_picture->status->text(); }
bool RmPropsPanel::pictureGood() const { return m_picture->good; }
QAbstractButton *RmPropsPanel::pictureButton() const
{
    return m_picture->button->isVisibleTo(m_pagePanel) ? m_picture->button : nullptr;
}
QString RmPropsPanel::emptyHint() const
{
    return m_hint->isVisibleTo(m_pagePanel) ? m_hint->text() : QString();
}
QList<RmAreaRow *> RmPropsPanel::pageRows() const
{
    return m_pageList->isVisibleTo(m_pagePanel) ? m_pageList->shownRows() : QList<RmAreaRow *>{};
}
QList<RmAreaRow *> RmPropsPanel::multiRows() const { return m_multiList->shownRows(); }
QString RmPropsPanel::rangeText() const { return m_range->text(); }
QString RmPropsPanel::alignLabel() const { return m_alignLabel->text(); }
QAbstractButton *RmPropsPanel::alignFlipButton() const { return m_alignFlip; }
QAbstractButton *RmPropsPanel::multiButton(const QString &tooltipOrText) const
{
    if (!m_multiControls->isVisibleTo(m_multiPanel))
        return nullptr;
    for (QAbstractButton *b : m_multiControls->findChildren<QAbstractButton *>()) {
        if (b->toolTip() == tooltipOrText || b->text() == tooltipOrText || b->accessibleName() == tooltipOrText)
            return b;
    }
    return nullptr;
}
bool RmPropsPanel::multiControlsShown() const { return m_multiControls->isVisibleTo(m_multiPanel); }

} // namespace richmenu
