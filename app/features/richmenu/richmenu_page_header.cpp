/*
 * [333] Draws the rich-menu editor's header and a separate busy strip. setInput is the only way
 * state enters the header. It fills the title, status pill and info line, then calls
 * refreshButtons, which decides per action whether each button is visible and enabled. Every
 * action has both a labelled button and a square icon button, and both emit actionRequested with
 * the same Action. applyWidth, driven by resizes, picks which set shows and whether the buttons
 * sit beside or below the title. The more-menu and, in compact mode, the group picker are rebuilt
 * from the last input each time they open, and they only emit signals. RmBusyBar animates only
 * while it is shown.
 */
#include "features/richmenu/richmenu_page_header.h"

#include "core/paths.h"
#include "features/richmenu/data/richmenu_models.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icons.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "features/richmenu/richmenu_views.h"

#include <QBoxLayout>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QShortcut>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace richmenu {

namespace {

// [365] An empty name is shown as the "（未命名）" placeholder, in the title, the anchor and the picker
// rows alike.
QString shownName(const QString &name)
{
    return name.isEmpty() ? u"（未命名）"_s : name;
}

// [370] Being the default outranks the status, so a default group marked archived still gets
// success. Draft and any unknown status fall back to info.
kit::StatusTone badgeTone(const QString &status, bool isDefault)
{
    if (isDefault || status == "published"_L1)
        return kit::StatusTone::success;
    if (status == "testing"_L1)
        return kit::StatusTone::warning;
    if (status == "archived"_L1)
        return kit::StatusTone::neutral;
    return kit::StatusTone::info;
}

} // namespace

// A square icon button: outlined, or filled in the primary colour.
class RmHeaderIconButton : public QAbstractButton
{
public:
    // [387] The button is made square at the labelled buttons' height so both sets line up in one
    // row. WA_Hover makes the widget repaint as the mouse enters and leaves, which the
    // underMouse() checks in painting rely on.
    RmHeaderIconButton(kit::Icon icon, const QString &tip, bool filled, QWidget *parent)
        : QAbstractButton(parent), m_icon(icon), m_filled(filled)
    {
        setToolTip(kit::plainToolTip(tip));
        setAccessibleName(tip);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kit::Button::kHeight, kit::Button::kHeight);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &tk = AppTheme::tokens();
        const auto &s = AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // [404] The half-pixel inset centres the one-pixel border on whole pixels, so it is
        // neither blurred nor clipped at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = isEnabled();
        QColor ink;
        if (m_filled) {
            QColor fill = on ? s.primary : tk.fillMuted;
            if (on && underMouse())
                fill = fill.lighter(108);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            ink = on ? s.onPrimary : tk.textFaint;
        } else {
            p.setPen(QPen(on ? tk.borderStrong : tk.border, 1));
            p.setBrush(on && underMouse() ? tk.hover : QColor(Qt::transparent));
            ink = on ? s.primary : tk.textFaint;
        }
        p.drawRoundedRect(box, kit::Button::kRadius, kit::Button::kRadius);
        // [420] The focus ring sits one pixel inside the border, with a radius one smaller, so the
        // two curves stay parallel.
        if (hasFocus() && on) {
            p.setPen(QPen(tk.focusRing, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kit::Button::kRadius - 1, kit::Button::kRadius - 1);
        }
        const int icon = kit::Button::kIconSize;
        kit::paintIcon(&p, QRectF((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon), m_icon, ink);
    }

private:
    kit::Icon m_icon;
    bool m_filled;
};

namespace {

// The picker's anchor: the group's name in the title style and an
// up-and-down arrow.
class PickerAnchor : public QAbstractButton
{
public:
    explicit PickerAnchor(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFocusPolicy(Qt::StrongFocus);
    }
    // [448] The hint is the text width, capped at 420, plus 34. The 34 covers the 6 left pad, the
    // 4 gap, the 18 arrow and 6 on the right. For example, a name measuring 200.3 px gives 201 +
    // 34 = 235 × 32.
    QSize sizeHint() const override
    {
        // Rounded up: a name measured a fraction short would be cut by its own ellipsis.
        const int advance = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
        return {std::min(advance, 420) + 34, 32};
    }
    // [454] The small minimum lets the layout squeeze the anchor; paintEvent then elides the name.
    QSize minimumSizeHint() const override { return {80, 32}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &tk = AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus())
            p.fillPath([this] {
                QPainterPath path;
                path.addRoundedRect(QRectF(rect()), 6, 6);
                return path;
            }(), tk.hover);
        const QFontMetrics fm(font());
        // [469] The arrow follows the text's actual width, not the available room, so it hugs
        // short names. For example, width 150 gives room 116; a 60 px name puts the arrow at x =
        // 70.
        const int room = std::max(0, width() - 34);
        p.setFont(font());
        p.setPen(AppTheme::scheme().onSurface);
        p.drawText(QRect(6, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fm.elidedText(text(), Qt::ElideRight, room));
        const int used = std::min(room, fm.horizontalAdvance(text()));
        kit::paintIcon(&p, QRectF(6 + used + 4, (height() - 18) / 2.0, 18, 18), kit::Icon::unfold,
                       AppTheme::scheme().onSurfaceVariant);
    }
};

} // namespace

RmEditorHeader::RmEditorHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"rmEditorHeader"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 14, 16, 14);
    outer->setSpacing(0);
    m_row = new QBoxLayout(QBoxLayout::LeftToRight);
    m_row->setSpacing(12);
    outer->addLayout(m_row);

    m_titleBlock = new QWidget(this);
    auto *titleCol = new QVBoxLayout(m_titleBlock);
    titleCol->setContentsMargins(0, 0, 0, 0);
    titleCol->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new kit::ElidedText(QString(), theme::TextStyle::titleMedium, theme::Role::onSurface, m_titleBlock);
    m_title->setTextStyle(theme::TextStyle::titleMedium, 0, 600);
    m_title->setObjectName(u"rmHeaderTitle"_s);
    // As wide as the name, narrower with an ellipsis; the pill follows it.
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // [503] The plain title and the picker anchor share the row, and setInput shows exactly one of
    // them. Clicking the anchor toggles the picker.
    m_anchor = new PickerAnchor(m_titleBlock);
    m_anchor->setObjectName(u"rmPickerAnchor"_s);
    m_anchor->setFont(theme::font(theme::TextStyle::titleMedium, 0, 600));
    m_anchor->hide();
    connect(m_anchor, &QAbstractButton::clicked, this, [this] {
        if (m_picker && m_picker->isVisible())
            m_picker->close();
        else
            openPicker();
    });
    m_pill = new kit::StatusPill(u"草稿"_s, kit::StatusTone::info, std::nullopt, true, {}, m_titleBlock);
    titleRow->addWidget(m_title, 0);
    titleRow->addWidget(m_anchor, 0);
    titleRow->addWidget(m_pill, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    titleCol->addLayout(titleRow);
    m_info = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::textFaint, m_titleBlock);
    m_info->setObjectName(u"rmHeaderInfo"_s);
    titleCol->addWidget(m_info);
    m_row->addWidget(m_titleBlock, 1);

    m_buttons = new QWidget(this);
    auto *flow = new kit::FlowLayout(m_buttons, 8, 8, Qt::AlignRight);
    flow->setContentsMargins(0, 0, 0, 0);
    struct Spec
    {
        Action action;
        QString label;
        kit::Icon icon;
    };
    // [533] The list order must follow the Action values, because button() and refreshButtons
    // index both button lists by int(action).
    const QList<Spec> specs = {{Action::duplicate, u"複製成新草稿"_s, kit::Icon::copy},
                               {Action::image, u"背景圖"_s, kit::Icon::image},
                               {Action::test, u"傳給測試帳號"_s, kit::Icon::send},
                               {Action::save, u"儲存草稿"_s, kit::Icon::save},
                               {Action::publish, u"發布"_s, kit::Icon::rocket}};
    for (const Spec &spec : specs) {
        const bool publish = spec.action == Action::publish;
        auto *labelled = new kit::Button(spec.label, publish ? kit::Button::Variant::filled : kit::Button::Variant::outlined,
                                         spec.icon, m_buttons);
        // [542] Only publish's icon button is filled, and it gets its own tip. refreshButtons
        // leaves that tip untouched.
        auto *icon = new RmHeaderIconButton(spec.icon, publish ? u"發布為預設"_s : spec.label, publish, m_buttons);
        for (QAbstractButton *b : {static_cast<QAbstractButton *>(labelled), static_cast<QAbstractButton *>(icon)}) {
            connect(b, &QAbstractButton::clicked, this, [this, a = spec.action] { Q_EMIT actionRequested(a); });
            flow->addWidget(b);
        }
        m_labelledButtons.append(labelled);
        m_iconButtons.append(icon);
    }
    m_more = new RmHeaderIconButton(kit::Icon::kbMore, u"更多動作"_s, false, m_buttons);
    m_more->setObjectName(u"rmHeaderMore"_s);
    connect(m_more, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = buildMoreMenu();
        popupUnder(menu, m_more);
    });
    flow->addWidget(m_more);
    m_row->addWidget(m_buttons, 0);
    // [558] m_inputSet is still false at this point, so this first call applies the default input
    // in full instead of being skipped as unchanged.
    setInput({});
}

QAbstractButton *RmEditorHeader::button(Action action) const
{
    const int i = int(action);
    // [564] Returns whichever variant the current width shows.
    return m_labelled ? static_cast<QAbstractButton *>(m_labelledButtons.at(i))
                      : static_cast<QAbstractButton *>(m_iconButtons.at(i));
}

QAbstractButton *RmEditorHeader::moreButton() const
{
    return m_more;
}

QAbstractButton *RmEditorHeader::pickerAnchor() const
{
    return m_anchor;
}

void RmEditorHeader::setInput(const RmHeaderInput &in)
{
    // Every edit of the group comes here; the pill and the info line would
    // lay out and repaint the header each time although nothing shown differs.
    if (m_inputSet && in == m_in)
        return;
    m_inputSet = true;
    m_in = in;
    const QString name = shownName(in.name);
    m_title->setText(name);
    m_title->setToolTip(kit::plainToolTip(name));
    m_anchor->setText(name);
    m_title->setVisible(!in.compact);
    m_anchor->setVisible(in.compact);
    // [592] The picker hangs under the anchor. Leaving compact mode hides the anchor, so an open
    // picker is closed too.
    if (!in.compact && m_picker)
        m_picker->close();
    if (in.isNew) {
        m_pill->setLabel(u"尚未儲存"_s);
        m_pill->setTone(kit::StatusTone::warning);
    } else {
        m_pill->setLabel(richMenuStatusText(in.status, in.isDefault));
        m_pill->setTone(badgeTone(in.status, in.isDefault));
    }
    // [601] New groups already say "尚未儲存" in the pill, so only saved groups get the unsaved-edit
    // warning. For example, three pages yield "3 頁・" followed by the size label and "2500×" with
    // its height.
    const bool warn = !in.isNew && in.dirty;
    QString info = QString::number(in.pageCount) + u" 頁・"_s + models::richMenuSizeLabel(in.currentSize) + u" 2500×"_s
                   + QString::number(models::richMenuHeight(in.currentSize));
    if (warn)
        info += u"・有未儲存的修改"_s;
    m_info->setText(info);
    // [607] Both colours are passed as functions that return the theme token, not as fixed
    // colours.
    m_info->setColor(warn ? theme::ColorFn([] { return AppTheme::tokens().warning; })
                          : theme::ColorFn([] { return AppTheme::tokens().textFaint; }));
    refreshButtons();
}

void RmEditorHeader::refreshButtons()
{
    const bool idle = !m_in.busy;
    const QString imageTip = u"上傳第 "_s + QString::number(m_in.currentPage + 1) + u" 頁「"_s + m_in.currentPageName
                             + u"」的背景圖"_s;
    const QString testTip = u"只讓指定的 LINE 帳號看到這組選單（含所有分頁）"_s;
    const QString saveTip = core::kbd(u"儲存草稿（⌘S）"_s);
    for (int i = 0; i < m_labelledButtons.size(); ++i) {
        const auto action = Action(i);
        // [621] A locked group shows only the duplicate button. An unlocked one shows every button
        // except duplicate, which it offers in the more-menu instead.
        const bool shown = m_in.locked ? action == Action::duplicate : action != Action::duplicate;
        // [622] Everything is disabled while busy, and save is enabled only when there are edits.
        const bool enabled = idle && (action != Action::save || m_in.dirty);
        QString tip;
        switch (action) {
        case Action::image: tip = imageTip; break;
        case Action::test: tip = testTip; break;
        case Action::save: tip = saveTip; break;
        default: break;
        }
        kit::Button *labelled = m_labelledButtons.at(i);
        RmHeaderIconButton *icon = m_iconButtons.at(i);
        labelled->setToolTip(kit::plainToolTip(tip));
        // [633] Icon buttons without a special tip use their labelled twin's text, since they show
        // no label of their own.
        if (action != Action::publish)
            icon->setToolTip(kit::plainToolTip(tip.isEmpty() ? labelled->text() : tip));
        labelled->setVisible(shown && m_labelled);
        icon->setVisible(shown && !m_labelled);
        labelled->setEnabled(enabled);
        icon->setEnabled(enabled);
    }
    m_more->setEnabled(idle);
    // [641] The anchor stays usable while busy. Instead, openPicker disables the entries that need
    // an idle editor.
    m_anchor->setEnabled(true);
}

QMenu *RmEditorHeader::buildMoreMenu()
{
    // [646] The menu is rebuilt on each click so it reflects the latest input. The previous menu
    // is released later rather than deleted while it might still be handling its own close.
    if (m_moreMenu)
        m_moreMenu->deleteLater();
    auto *menu = new QMenu(this);
    menu->setObjectName(u"rmHeaderMoreMenu"_s);
    m_moreMenu = menu;
    const QColor ink = AppTheme::scheme().onSurfaceVariant;
    menu->addAction(kit::makeIcon(kit::Icon::editNote, ink), u"重新命名選單…"_s, this,
                    [this] { Q_EMIT renameRequested(); })
        ->setData(u"rename"_s);
    // [655] Locked groups already show duplicate as a header button, so the menu adds it only for
    // unlocked ones.
    if (!m_in.locked)
        menu->addAction(kit::makeIcon(kit::Icon::copy, ink), u"複製成新草稿"_s, this,
                        [this] { Q_EMIT actionRequested(Action::duplicate); })
            ->setData(u"dup"_s);
    menu->addSeparator();
    const QString label = m_in.isNew ? u"捨棄這個新選單"_s
                          : m_in.isDefault ? u"刪除（使用中的選單不可刪）"_s
                                           : u"刪除選單"_s;
    QAction *remove = menu->addAction(
        kit::makeIcon(kit::Icon::trash, m_in.isDefault ? AppTheme::tokens().textFaint : AppTheme::scheme().error), label,
        this, [this] { Q_EMIT deleteRequested(); });
    remove->setData(u"delete"_s);
    // [667] The default group cannot be deleted: its entry is greyed and disabled, and the label
    // gives the reason.
    remove->setEnabled(!m_in.isDefault);
    return menu;
}

QFrame *RmEditorHeader::openPicker()
{
    // [673] Outside compact mode the title is shown instead of the anchor, so no picker opens and
    // nullptr is returned.
    if (!m_in.compact)
        return nullptr;
    if (m_picker)
        m_picker->deleteLater();
    const auto &tk = AppTheme::tokens();
    auto *popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(u"rmGroupPicker"_s);
    // [680] WA_NoMouseReplay stops the click that closes the popup on the anchor from also
    // reaching the anchor, which would reopen it straight away.
    popup->setAttribute(Qt::WA_NoMouseReplay);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAutoFillBackground(true);
    QPalette pal = popup->palette();
    pal.setColor(QPalette::Window, tk.surfaceRaised);
    popup->setPalette(pal);
    popup->setFrameShape(QFrame::StyledPanel);
    m_picker = popup;
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), popup);
    connect(escape, &QShortcut::activated, popup, &QWidget::close);
    auto *col = new QVBoxLayout(popup);
    col->setContentsMargins(0, 6, 0, 6);
    col->setSpacing(0);
    const bool idle = !m_in.busy;
    // [694] Builds one picker row. A row is clickable when the header is idle, or when alwaysTap
    // is set. Clicking closes the popup before running tap, so the handler never runs under an
    // open popup. A row that is not live gets no action and is disabled.
    const auto entry = [popup, col, idle](kit::Icon icon, const QColor &iconColor, const QString &name, QWidget *pill,
                                          bool selected, std::function<void()> tap, bool alwaysTap) {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        struct IconBox : QWidget
        {
            kit::Icon icon;
            QColor color;
            IconBox(kit::Icon i, QColor c, QWidget *parent) : QWidget(parent), icon(i), color(std::move(c))
            {
                setFixedSize(18, 18);
            }
            void paintEvent(QPaintEvent *) override
            {
                QPainter p(this);
                kit::paintIcon(&p, QRectF(rect()), icon, isEnabled() ? color : AppTheme::tokens().textFaint);
            }
        };
        row->addWidget(new IconBox(icon, iconColor, content));
        auto *text = new kit::Text(name, theme::TextStyle::bodyMedium, theme::Role::onSurface, content);
        // [716] An Ignored horizontal policy keeps long names from widening the fixed 320-pixel
        // row; they wrap or cut within it instead.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text->setMinimumWidth(120);
        row->addWidget(text, 1);
        if (pill)
            row->addWidget(pill, 0, Qt::AlignVCenter);
        const bool live = idle || alwaysTap;
        auto *hover = new RmHoverRow(content, live ? std::function<void()>([popup, tap] {
                                         popup->close();
                                         if (tap)
                                             tap();
                                     })
                                                   : std::function<void()>(),
                                     selected, QMargins(14, 8, 14, 8), popup);
        hover->setEnabled(live);
        hover->setFixedWidth(320);
        col->addWidget(hover);
        return hover;
    };
    const QColor muted = AppTheme::scheme().onSurfaceVariant;
    const QColor primary = AppTheme::scheme().primary;
    // [736] The unsaved new group is listed first and marked selected. It has no action, but
    // alwaysTap keeps it enabled so it can still close the popup while busy.
    if (m_in.isNew) {
        auto *pill = new kit::StatusPill(u"尚未儲存"_s, kit::StatusTone::warning, std::nullopt, true);
        entry(kit::Icon::add, primary, shownName(m_in.name), pill, true, {}, true)->setObjectName(u"rmPickNew"_s);
    }
    for (const RmPickerEntry &g : m_in.groups) {
        // [741] Both ids must be set, so an entry without an id is never marked as open. Its
        // object name then uses -1.
        const bool open = g.id && g.id == m_in.openId;
        auto *pill = makeRichMenuStatusBadge(g.status, g.isDefault);
        const std::optional<qint64> id = g.id;
        QWidget *row = entry(open ? kit::Icon::check : kit::Icon::grid, open ? primary : muted, shownName(g.name), pill,
                             open, [this, id] {
                                 if (id)
                                     Q_EMIT groupPicked(*id);
                             },
                             false);
        row->setObjectName(u"rmPick_"_s + QString::number(g.id.value_or(-1)));
    }
    auto *rule = new QFrame(popup);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePal = rule->palette();
    rulePal.setColor(QPalette::Window, tk.border);
    rule->setPalette(rulePal);
    col->addSpacing(6);
    col->addWidget(rule);
    col->addSpacing(6);
    // [761] Adding a group is disabled while busy, because this entry does not pass alwaysTap.
    entry(kit::Icon::add, muted, u"新增選單…"_s, nullptr, false, [this] { Q_EMIT newGroupRequested(); }, false)
        ->setObjectName(u"rmPickAdd"_s);
    popup->adjustSize();
    // [764] The popup opens four pixels below the anchor, aligned with its left edge.
    popup->move(m_anchor->mapToGlobal(QPoint(0, m_anchor->height() + 4)));
    popup->show();
    return popup;
}

void RmEditorHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth(event->size().width());
}

void RmEditorHeader::applyWidth(int width)
{
    // [777] Each threshold is acted on only when it is crossed, so ordinary resizes do no relayout
    // work. Once stacked, the buttons align left under the title.
    const bool labelled = width >= kLabelledFrom;
    const bool side = width >= kSideBySideFrom;
    if (labelled != m_labelled) {
        m_labelled = labelled;
        refreshButtons();
    }
    if (side != m_sideBySide) {
        m_sideBySide = side;
        m_row->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_row->setAlignment(m_buttons, side ? Qt::Alignment() : Qt::AlignLeft);
    }
}

// ---- busy bar

RmBusyBar::RmBusyBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"rmBusyBar"_s);
    auto *col = new QVBoxLayout(this);
    // [796] The extra two pixels of top margin leave room for the progress strip that paintEvent
    // draws above the label.
    col->setContentsMargins(20, 2 + 6, 20, 6);
    m_text = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::primary, this);
    m_text->setObjectName(u"rmBusyLabel"_s);
    col->addWidget(m_text);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(1400);
    // [804] The phase goes from 0 to 1 every 1400 ms and repeats until stopped. Each step repaints
    // only the two-pixel strip.
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toDouble();
        update(QRect(0, 0, width(), 2));
    });
}

void RmBusyBar::setLabel(const QString &label)
{
    m_text->setText(label);
}

QString RmBusyBar::label() const
{
    return m_text->text();
}

bool RmBusyBar::animating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void RmBusyBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // [829] The animation starts on show and stops on hide, so a hidden bar never ticks.
    m_animation->start();
}

void RmBusyBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

void RmBusyBar::paintEvent(QPaintEvent *)
{
    const auto &s = AppTheme::scheme();
    QPainter p(this);
    p.fillRect(rect(), AppTheme::tokens().selected);
    QColor track = s.primary;
    track.setAlphaF(0.18f);
    p.fillRect(QRect(0, 0, width(), 2), track);
    // A segment a third of the width runs across and wraps.
    const double seg = width() / 3.0;
    // [848] At phase 0 the segment sits just off the left edge, and at phase 1 just past the right
    // edge. For example, width 300 gives seg 100, and x runs from -100 to 300, reaching 100 at
    // phase 0.5.
    const double x = -seg + m_phase * (width() + seg);
    p.fillRect(QRectF(x, 0, seg, 2), s.primary);
}

} // namespace richmenu
