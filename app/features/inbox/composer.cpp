/*
 * Runs the inbox composer that staff type replies and internal notes in. Above a rounded box it
 * stacks notices (LINE not connected, customer not following, template variables left empty) and a
 * slash menu of canned replies. Inside the box it holds reply/note tabs, an editor that grows from
 * two to six lines, and a row of actions. The editor's event filter routes keys to onKey, which
 * drives the slash menu and sends on Enter. Text and caret changes go through onInputChanged,
 * which finds a "/query" before the caret, rematches canned replies and redraws the menu.
 * refresh() recomputes notices, tabs, placeholder, colours and button states from the mode, the
 * LINE connection and the current ConvController. Drafts are kept per conversation id in
 * ComposerDrafts, saved when the controller changes and when the composer is destroyed.
 */
#include "features/inbox/composer.h"

#include "features/inbox/data/canned_replies.h"
#include "features/inbox/data/conv_controller.h"
#include "core/nav_registry.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icons.h"
#include "widgets/common/message_field.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "features/inbox/canned_manager.h"
#include "features/inbox/canned_picker.h"
#include "features/inbox/canned_views.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {

// The tab height is fixed; the editor's height is bounded by the kMinLines and kComposerMaxLines
// line counts that follow.
constexpr int kTabHeight = 30;
constexpr int kMinLines = 2;
constexpr int kComposerMaxLines = 6;

// Notes take the warm colours of the thread's note bubbles.
QColor noteAccent()
{
    // These read the theme tokens on each call, so note colours follow theme changes without being
    // cached.
    return theme::AppTheme::tokens().warning;
}
QColor noteFill()
{
    return theme::AppTheme::tokens().warningSoft;
}
QColor noteInk()
{
    return theme::AppTheme::tokens().warningInk;
}

// A pill-shaped toggle between reply and note.
class ModeTab : public QAbstractButton
{
public:
    // The accent is a colour function called at paint time, so a checked tab picks up new theme
    // colours without being rebuilt.
    ModeTab(const QString &label, kit::Icon icon, theme::ColorFn accent, QWidget *parent)
        : QAbstractButton(parent), m_icon(icon), m_accent(std::move(accent))
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Tabs take no keyboard focus; their click handlers hand focus back to the editor.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(label);
    }
    QSize sizeHint() const override
    {
        // Width is the md padding on both sides plus the small icon, the xsSm gap and the label's
        // advance. The label font is heavier when checked, so the hint depends on the current
        // state.
        const QFontMetrics fm(labelFont());
        return {theme::space::md * 2 + theme::size::iconSmall + theme::space::xsSm + fm.horizontalAdvance(text()),
                kTabHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = theme::AppTheme::tokens();
        const auto &s = theme::AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = m_accent();
        const QRectF r = rect();
        // A checked tab is filled with its accent at 26% opacity in dark themes and 13% in light
        // ones; an unchecked tab under the mouse gets the hover colour instead.
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withAlpha(accent, t.dark ? 0.26 : 0.13));
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.hover);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        const QColor ink = isChecked() ? accent : s.onSurfaceVariant;
        const int iconSize = theme::size::iconSmall;
        // The icon is centred vertically at the left padding, and the label begins after the icon
        // plus the xsSm gap, matching sizeHint().
        kit::paintIcon(&p, QRectF(theme::space::md, (height() - iconSize) / 2.0, iconSize, iconSize), m_icon, ink);
        p.setPen(ink);
        p.setFont(labelFont());
        p.drawText(QRectF(theme::space::md + iconSize + theme::space::xsSm, 0, width(), height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QFont labelFont() const
    {
        return theme::font(theme::TextStyle::labelLarge, 0, isChecked() ? 600 : 500);
    }
    kit::Icon m_icon;
    theme::ColorFn m_accent;
};

// The rounded box around tabs, field and buttons.
class ComposerBox : public QWidget
{
public:
    ComposerBox(Composer *composer, QWidget *parent) : QWidget(parent), m_composer(composer) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = theme::AppTheme::tokens();
        const auto &s = theme::AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The border thickens to 2 px and takes the accent while the editor has focus. In note
        // mode the accent is the warm note colour, at half opacity when the editor is unfocused.
        const bool note = m_composer->noteMode();
        const bool focused = m_composer->editor()->hasFocus();
        const double w = focused ? 2 : 1;
        const QColor border = note ? (focused ? noteAccent() : theme::withAlpha(noteAccent(), 0.5))
                                   : (focused ? s.primary : t.border);
        p.setPen(QPen(border, w));
        p.setBrush(note ? noteFill() : t.surfaceRaised);
        // The rectangle is inset by half the pen width, so the whole stroke stays inside the
        // widget and is not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), theme::radius::card,
                          theme::radius::card);
    }

private:
    Composer *m_composer;
};

// The callout is reparented into a wrapper that adds an sm bottom gap. refresh() shows and hides
// the wrapper rather than the callout.
QWidget *noticeBlock(QWidget *callout, QWidget *parent)
{
    auto *wrap = new QWidget(parent);
    auto *v = new QVBoxLayout(wrap);
    v->setContentsMargins(0, 0, 0, theme::space::sm);
    callout->setParent(wrap);
    v->addWidget(callout);
    return wrap;
}

} // namespace

std::optional<SlashCommand> slashCommandAt(const QString &text, int caret)
{
    // A command is a "/" at the start of the text or after whitespace, followed by at most 24
    // characters that are neither whitespace nor "/", and it must end at the caret.
    static const QRegularExpression command(u"(?:^|\\s)/([^\\s/]{0,24})$"_s);
    // Only the text before the caret is searched, with the caret clamped into range. For "hi /gre"
    // and caret 7, the query is "gre" and start is 7 − 3 − 1 = 3, the index of the "/".
    const QString before = text.left(std::clamp(caret, 0, int(text.size())));
    const auto m = command.match(before);
    if (!m.hasMatch())
        return std::nullopt;
    const QString query = m.captured(1);
    return SlashCommand{int(before.size() - query.size() - 1), query};
}

void ComposerDrafts::keep(qint64 conversationId, const QString &text)
{
    // A draft that is empty or only whitespace removes the entry, so such drafts are never
    // restored.
    if (text.trimmed().isEmpty())
        m_texts.remove(conversationId);
    else
        m_texts.insert(conversationId, text);
}

bool ComposerEdit::composing() const
{
    // The flag comes from the last input-method event. The preedit text of the caret's block also
    // counts, in case composition is under way without that flag being set.
    if (m_composing)
        return true;
    const QTextLayout *layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

void ComposerEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // The flag is set before the base handler runs, so handlers reached through textChanged during
    // that call already see the new state.
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

int ComposerEdit::lineHeight() const
{
    return QFontMetrics(font()).lineSpacing();
}

QSize ComposerEdit::sizeHint() const
{
    // For a plain text document the height is given in lines. It is clamped to 2..6 lines, so one
    // line still asks for two and nine lines ask for six, after which the editor scrolls.
    const int lines = std::clamp(int(document()->size().height()), kMinLines, kComposerMaxLines);
    const int frame = 2 * (frameWidth() + int(document()->documentMargin()));
    return {200, lines * lineHeight() + frame};
}

QSize ComposerEdit::minimumSizeHint() const
{
    return {80, kMinLines * lineHeight() + 2 * (frameWidth() + int(document()->documentMargin()))};
}

Composer::Composer(core::CannedRepliesController *canned, ComposerDrafts *drafts, QWidget *parent)
    : QWidget(parent), m_canned(canned), m_drafts(drafts)
{
    // By default the picker is the modal canned-reply picker. m_pickerOpener holds it as a
    // replaceable function, and pickCanned() goes through it.
    m_pickerOpener = [](QWidget *context, core::CannedRepliesController *store,
                        std::function<void(std::optional<models::inbox::CannedReply>)> done) {
        showCannedReplyPicker(context, store, std::move(done));
    };
    build();
    // When the canned-reply store changes, for example when its first load finishes, the current
    // matches are recomputed and the open menu moves from the loading page to the real one.
    if (m_canned)
        connect(m_canned, &core::CannedRepliesController::changed, this, [this] {
            rematch();
            refreshSlashMenu();
        });
    connect(theme::AppTheme::instance(), &theme::AppTheme::changed, this, [this] { restyle(); });
    // Styling comes first, then the notices and buttons, then the menu, which starts hidden
    // because no slash command is open yet.
    restyle();
    refresh();
    refreshSlashMenu();
}

Composer::~Composer()
{
    // The draft is saved on destruction, so closing the view does not lose unsent text.
    keepDraft();
}

void Composer::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildNotices(column);
    // The slash menu sits between the notices and the box, so it opens just above the editor
    // instead of floating over it.
    column->addWidget(buildSlashMenu());
    column->addSpacing(theme::space::xs);
    column->addWidget(buildBox());
}

// Over the box: LINE not connected, the customer not a friend, variables
// left empty.
void Composer::buildNotices(QVBoxLayout *column)
{
    m_notices = new QVBoxLayout;
    m_notices->setSpacing(0);
    column->addLayout(m_notices);
    auto *connect_ = new kit::Button(u"連接 LINE"_s, kit::Button::Variant::text);
    m_connectLine = connect_;
    // The connect button only navigates to the LINE connection page; refresh() hides the notice
    // once setLineConnected(true) arrives.
    connect(connect_, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"line.connect"_s); });
    m_blockedNotice = noticeBlock(new kit::Callout(u"尚未連接 LINE 官方帳號，無法回覆顧客（仍可新增內部備註）。"_s,
                                                   kit::StatusTone::danger, kit::Icon::linkOff, QString(), connect_),
                                  this);
    m_unfollowedNotice =
        noticeBlock(new kit::Callout(u"這位顧客已封鎖或尚未加入官方帳號好友，訊息可能無法送達。"_s,
                                     kit::StatusTone::warning, kit::Icon::block),
                    this);
    auto *closeVariables = new kit::IconButton(kit::Icon::close, u"關閉提示"_s);
    m_closeVariables = closeVariables;
    // Dismissing the variables notice forgets the missing names, and refresh() then hides the
    // notice.
    connect(closeVariables, &QAbstractButton::clicked, this, [this] {
        m_emptyVariables.clear();
        refresh();
    });
    m_variablesCallout =
        new kit::Callout(QString(), kit::StatusTone::warning, kit::Icon::warning, QString(), closeVariables);
    m_variablesNotice = noticeBlock(m_variablesCallout, this);
    for (QWidget *w : {m_blockedNotice, m_unfollowedNotice, m_variablesNotice})
        m_notices->addWidget(w);
}

// The canned replies a "/" calls up: loading, none yet, the matches or no match.
QWidget *Composer::buildSlashMenu()
{
    m_slashMenu = new QWidget(this);
    m_slashMenu->setObjectName(u"slashMenu"_s);
    m_slashMenu->setAttribute(Qt::WA_StyledBackground);
    auto *menu = new QVBoxLayout(m_slashMenu);
    menu->setContentsMargins(theme::space::sm, theme::space::sm, theme::space::sm, theme::space::sm);
    menu->setSpacing(theme::space::xs);
    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(theme::space::xs, 0, theme::space::xs, 0);
    auto *headIcon = new QLabel(m_slashMenu);
    headIcon->setTextFormat(Qt::PlainText);
    headIcon->setPixmap(kit::iconPixmap(kit::Icon::bolt, theme::size::iconSmall, theme::AppTheme::scheme().primary,
                                        devicePixelRatioF()));
    heading->addWidget(headIcon);
    heading->addWidget(new kit::Text(u"罐頭回覆"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, m_slashMenu));
    heading->addStretch(1);
    heading->addWidget(new kit::Text(u"↑↓ 選擇 · Enter 插入 · Esc 關閉"_s, theme::TextStyle::labelSmall,
                                     theme::Role::textFaint, m_slashMenu));
    menu->addLayout(heading);
    // Page indices 0 to 3 are fixed by the order of the addWidget calls below, and
    // refreshSlashMenu() selects pages by these numbers.
    m_slashBody = new QStackedWidget(m_slashMenu);
    // 0: first load.
    auto *loading = new QWidget;
    auto *loadingRow = new QHBoxLayout(loading);
    loadingRow->addStretch(1);
    loadingRow->addWidget(new kit::Spinner(theme::size::icon, theme::colorOf(theme::Role::primary), loading));
    loadingRow->addStretch(1);
    m_slashBody->addWidget(loading);
    // 1: nothing saved yet.
    auto *none = new QWidget;
    auto *noneRow = new QHBoxLayout(none);
    noneRow->addWidget(new kit::Text(u"還沒有罐頭回覆"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, none));
    noneRow->addStretch(1);
    auto *add = new kit::Button(u"新增"_s, kit::Button::Variant::text, kit::Icon::add, none);
    // The add button works only when a canned-reply store is set; otherwise the click does
    // nothing.
    connect(add, &QAbstractButton::clicked, this, [this] {
        if (m_canned)
            openCannedRepliesManager(this, m_canned);
    });
    noneRow->addWidget(add);
    m_slashBody->addWidget(none);
    // 2: the matches.
    buildSlashList();
    m_slashBody->addWidget(m_slashList);
    // 3: no match.
    m_slashNoMatch = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
    m_slashNoMatch->setContentsMargins(theme::space::xs, theme::space::sm, theme::space::xs, theme::space::sm);
    m_slashBody->addWidget(m_slashNoMatch);
    menu->addWidget(m_slashBody);
    return m_slashMenu;
}

void Composer::buildSlashList()
{
    m_slashModel = new CannedReplyModel(this);
    m_slashList = new QListView;
    m_slashList->setModel(m_slashModel);
    // The compact delegate rows have a fixed height, which lets refreshSlashMenu() size the menu
    // as rows × kCompactHeight, and uniform item sizes match that.
    m_slashList->setItemDelegate(new CannedReplyDelegate(true, m_slashList));
    m_slashList->setUniformItemSizes(true);
    m_slashList->setFrameShape(QFrame::NoFrame);
    // The list never takes focus, so typing and the arrow keys stay in the editor, and onKey moves
    // the highlight.
    m_slashList->setFocusPolicy(Qt::NoFocus);
    m_slashList->setMouseTracking(true);
    m_slashList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_slashList->viewport()->setAttribute(Qt::WA_Hover);
    m_slashList->viewport()->setAutoFillBackground(false);
    m_slashList->setStyleSheet(u"QListView { background: transparent; }"_s);
    m_slashList->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click sets the highlight to the clicked row before picking, so pickSlash() inserts that
    // row.
    connect(m_slashList, &QListView::clicked, this, [this](const QModelIndex &index) {
        m_slashHighlight = index.row();
        pickSlash();
    });
}

// The box: the mode tabs, the text and the row of actions.
QWidget *Composer::buildBox()
{
    m_box = new ComposerBox(this, this);
    auto *box = new QVBoxLayout(m_box);
    box->setContentsMargins(theme::space::md, theme::space::sm, theme::space::md, theme::space::sm);
    box->setSpacing(theme::space::xs);
    buildModeTabs(box);

    m_edit = new ComposerEdit(m_box);
    m_edit->setObjectName(u"composerEdit"_s);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setTabChangesFocus(false);
    m_edit->setAttribute(Qt::WA_InputMethodEnabled);
    m_edit->viewport()->setAutoFillBackground(false);
    m_edit->setAutoFillBackground(false);
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The filter sends the editor's key presses to onKey before the editor sees them, and its
    // focus changes repaint the box border.
    m_edit->installEventFilter(this);
    box->addWidget(m_edit);
    // The height is fixed to the size hint and updated on each text change, so the box grows line
    // by line up to six lines and then the editor scrolls.
    m_edit->setFixedHeight(m_edit->sizeHint().height());
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        if (const int h = m_edit->sizeHint().height(); h != m_edit->height())
            m_edit->setFixedHeight(h);
        onInputChanged();
        refresh();
    });
    // Moving the caret alone can enter or leave a "/query", so caret moves rerun the slash
    // detection as well.
    connect(m_edit, &QPlainTextEdit::cursorPositionChanged, this, [this] { onInputChanged(); });

    auto *actions = new QHBoxLayout;
    actions->setSpacing(theme::space::sm);
    m_cannedButton = new kit::Button(u"罐頭回覆"_s, kit::Button::Variant::text, kit::Icon::bolt, m_box);
    connect(m_cannedButton, &QAbstractButton::clicked, this, [this] { pickCanned(); });
    actions->addWidget(m_cannedButton);
    auto *hint = new kit::Text(u"打 / 快速插入 · Enter 送出 · Shift+Enter 換行"_s, theme::TextStyle::labelSmall,
                               theme::Role::textFaint, m_box);
    hint->setObjectName(u"composerHint"_s);
    m_hint = hint;
    actions->addWidget(hint);
    actions->addStretch(1);
    m_send = new kit::Button(u"送出"_s, kit::Button::Variant::filled, kit::Icon::send, m_box);
    connect(m_send, &QAbstractButton::clicked, this, [this] { send(); });
    actions->addWidget(m_send);
    box->addLayout(actions);
    return m_box;
}

void Composer::buildModeTabs(QVBoxLayout *box)
{
    m_tabsRow = new QHBoxLayout;
    m_tabsRow->setSpacing(theme::space::xs);
    m_replyTab = new ModeTab(u"回覆顧客"_s, kit::Icon::send, theme::colorOf(theme::Role::primary), m_box);
    m_noteTab = new ModeTab(u"內部備註"_s, kit::Icon::lock, noteAccent, m_box);
    // Each tab switches the mode and returns focus to the editor, since the tabs cannot hold focus
    // themselves.
    connect(m_replyTab, &QAbstractButton::clicked, this, [this] {
        setNoteMode(false);
        m_edit->setFocus();
    });
    connect(m_noteTab, &QAbstractButton::clicked, this, [this] {
        setNoteMode(true);
        m_edit->setFocus();
    });
    m_tabsRow->addWidget(m_replyTab);
    m_tabsRow->addWidget(m_noteTab);
    m_tabsRow->addSpacing(theme::space::sm);
    m_noteHint = new kit::Text(u"只有同仁看得到，不會傳給顧客"_s, theme::TextStyle::labelMedium, noteInk, m_box);
    m_tabsRow->addWidget(m_noteHint);
    // When a reply-window bar is set it is inserted after the note hint with stretch 1, taking the
    // room this stretch would otherwise fill.
    m_tabsRow->addStretch();  // the strip, when shown, takes the room instead
    box->addLayout(m_tabsRow);
}

qint64 Composer::conversationId() const
{
    // 0 stands for no conversation; drafts are stored under it only when a controller exists.
    return m_controller ? m_controller->conversation().id : 0;
}

void Composer::keepDraft()
{
    if (m_controller && m_drafts && m_edit)
        m_drafts->keep(conversationId(), m_edit->toPlainText());
}

void Composer::setController(core::ConvController *controller)
{
    // Setting the same controller again does nothing, so the draft and slash state are not reset.
    if (controller == m_controller)
        return;
    // The draft is saved while m_controller still points at the old conversation, so it is filed
    // under the old id.
    keepDraft();
    // Only the previous controller's change signal is cut; the new one is connected below if there
    // is one.
    disconnect(m_controllerChanged);
    m_controller = controller;
    m_slashStart.reset();
    m_slashDismissed.reset();
    m_emptyVariables.clear();
    m_noteMode = false;
    // The blocker keeps loading the draft from firing textChanged, so no slash menu or input
    // handling starts for restored text. The caret is then placed at its end.
    const QSignalBlocker block(m_edit);
    m_edit->setPlainText(m_controller && m_drafts ? m_drafts->text(conversationId()) : QString());
    m_edit->moveCursor(QTextCursor::End);
    if (m_controller)
        m_controllerChanged = connect(m_controller, &core::ConvController::changed, this, [this] { refresh(); });
    refresh();
}

void Composer::setLineConnected(bool connected)
{
    m_lineConnected = connected;
    refresh();
}

void Composer::setReplyWindowBar(QWidget *bar)
{
    // The composer owns the bar: the previous one is deleted, and the new one is reparented into
    // the box next to the note hint.
    delete m_replyWindowBar;
    m_replyWindowBar = bar;
    if (bar) {
        bar->setParent(m_box);
        m_tabsRow->insertWidget(m_tabsRow->indexOf(m_noteHint) + 1, bar, 1);
    }
    refresh();
}

void Composer::setNoteMode(bool note)
{
    m_noteMode = note;
    refresh();
}

bool Composer::canSend() const
{
    // Whitespace-only text never counts. Notes can be added without LINE, but replies need a
    // connection.
    return !m_edit->toPlainText().trimmed().isEmpty() && (m_noteMode || m_lineConnected);
}

QList<models::inbox::CannedReply> Composer::slashMatches() const
{
    return m_slashStart ? m_slashMatches : QList<models::inbox::CannedReply>();
}

void Composer::rematch()
{
    // Matching happens only while a command is open and a store exists; at most kSlashMatches
    // results are kept.
    m_slashMatches = m_canned && m_slashStart ? m_canned->match(m_slashQuery).mid(0, kSlashMatches)
                                              : QList<models::inbox::CannedReply>();
}

void Composer::notice(const QString &text, bool error)
{
    kit::NoticeOptions options;
    options.error = error;
    kit::showFloatingNotice(this, text, options);
}

void Composer::send()
{
    // The checks run in order: empty text is ignored silently, then replies without LINE and
    // overlong text are refused with an error notice, and a missing controller stops silently.
    // Only then is anything cleared.
    const QString text = m_edit->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    if (!m_noteMode && !m_lineConnected) {
        notice(u"尚未連接 LINE 官方帳號，無法回覆顧客"_s, true);
        return;
    }
    if (kit::letterCount(text) > kMaxLetters) {
        notice(u"LINE 單則訊息最多 5000 字，請分段傳送"_s, true);
        return;
    }
    if (!m_controller)
        return;
    // Clearing fires textChanged, which closes any slash menu and shrinks the editor. The draft is
    // removed so the sent text does not come back.
    m_edit->clear();
    if (m_drafts)
        m_drafts->remove(conversationId());
    if (!m_emptyVariables.isEmpty())
        m_emptyVariables.clear();
    m_controller->send(text, m_noteMode);
    m_edit->setFocus();
    refresh();
    // Asks listeners to scroll the thread to the newest message, the one just sent.
    Q_EMIT jumpToBottom();
}

bool Composer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        // Returning onKey's result lets a handled key, such as Enter that sent, bypass the editor.
        if (event->type() == QEvent::KeyPress)
            return onKey(static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            m_box->update();
    }
    return QWidget::eventFilter(watched, event);
}

void Composer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Narrow: the buttons keep their labels, the key hint gives way.
    m_hint->setVisible(width() >= kHintFrom);
}

void Composer::changeEvent(QEvent *event)
{
    // Enabling or disabling the composer reruns refresh(), so editor and button states match
    // again.
    if (event->type() == QEvent::EnabledChange)
        refresh();
    QWidget::changeEvent(event);
}

bool Composer::onKey(QKeyEvent *event)
{
    const int key = event->key();
    const auto mods = event->modifiers();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool composing = m_edit->composing();
    // While a menu is open and no input method is composing, Esc, the arrows, Tab and Enter act on
    // the menu. Ctrl or Meta with Enter skips the menu and falls through to sending.
    if (m_slashStart && !composing) {
        if (key == Qt::Key_Escape) {
            closeSlash();
            return true;
        }
        const int n = int(slashMatches().size());
        if (n > 0) {
            if (key == Qt::Key_Down) {
                // The highlight wraps around. With 3 matches, Down from row 2 goes to (2 + 1) % 3
                // = 0, and Up from 0 goes to (0 + 3 − 1) % 3 = 2.
                m_slashHighlight = (m_slashHighlight + 1) % n;
                refreshSlashMenu();
                return true;
            }
            if (key == Qt::Key_Up) {
                m_slashHighlight = (m_slashHighlight + n - 1) % n;
                refreshSlashMenu();
                return true;
            }
            if (key == Qt::Key_Tab || (enter && !(mods & (Qt::ControlModifier | Qt::MetaModifier)))) {
                pickSlash();
                return true;
            }
        }
    }
    // Held-down Enter never sends. Shift or Alt with Enter, or Enter while composing, goes to the
    // editor, which inserts a newline or commits the composition.
    if (event->isAutoRepeat() || !enter)
        return false;
    if (composing || (mods & (Qt::ShiftModifier | Qt::AltModifier)))
        return false;
    send();
    return true;
}

void Composer::onInputChanged()
{
    std::optional<int> start;
    QString query;
    const QTextCursor cursor = m_edit->textCursor();
    const QString text = m_edit->toPlainText();
    // With a selection or during composition no command is detected, so the menu closes.
    if (!cursor.hasSelection() && !m_edit->composing()) {
        if (const auto found = slashCommandAt(text, cursor.position())) {
            start = found->start;
            query = found->query;
        }
    }
    // A command dismissed with Esc stays closed while its "/" is at the same position. Once no "/"
    // is left in the text, the dismissal is forgotten.
    if (start && start == m_slashDismissed)
        start.reset();
    if (!start && m_slashDismissed && !text.contains(u'/'))
        m_slashDismissed.reset();
    // If neither the start nor the query changed, the current highlight is kept, so moving the
    // caret inside the query does not reset it.
    if (start == m_slashStart && query == m_slashQuery)
        return;
    // Each opening or query change asks the store to load; the changed signal rematches once data
    // arrives.
    if (start && m_canned)
        m_canned->load();
    m_slashStart = start;
    m_slashQuery = start ? query : QString();
    m_slashHighlight = 0;
    rematch();
    refreshSlashMenu();
}

void Composer::closeSlash()
{
    // The start is remembered so typing after the same "/" does not reopen the menu.
    m_slashDismissed = m_slashStart;
    m_slashStart.reset();
    m_slashQuery.clear();
    refreshSlashMenu();
}

void Composer::pickSlash()
{
    const auto matches = slashMatches();
    if (matches.isEmpty() || !m_slashStart)
        return;
    // The highlight is clamped in case the matches shrank. The range from the "/" to the caret is
    // replaced, so "/gre" is swapped for the rendered reply.
    const auto reply = matches.at(std::clamp(m_slashHighlight, 0, int(matches.size()) - 1));
    insertCanned(reply, *m_slashStart, m_edit->textCursor().position());
}

void Composer::pickCanned()
{
    if (!m_canned || !m_pickerOpener)
        return;
    // The picker may finish after this composer is gone or hidden; the QPointer and the visibility
    // check skip the insert then. With no range given, the reply goes at the current selection.
    QPointer<Composer> self(this);
    m_pickerOpener(this, m_canned, [self](std::optional<models::inbox::CannedReply> reply) {
        if (self && reply && self->isVisible())
            self->insertCanned(*reply);
    });
}

void Composer::insertCanned(const models::inbox::CannedReply &reply, std::optional<int> start,
                            std::optional<int> end)
{
    // While a render is pending, further inserts are ignored. m_inserting also makes the canned
    // button busy and disabled through refresh().
    if (m_inserting || !m_canned)
        return;
    m_inserting = true;
    // The menu is closed before rendering, so keys pressed meanwhile no longer act on it.
    m_slashStart.reset();
    m_slashQuery.clear();
    refreshSlashMenu();
    refresh();
    QPointer<Composer> self(this);
    const QString raw = reply.text;
    m_canned->render(raw, conversationId(), this,
                     [self, raw, start, end](const core::ApiResult<core::CannedRepliesController::Rendered> &r) {
                         if (!self)
                             return;
                         // If rendering fails, the raw template text is inserted and an error
                         // notice is shown; on success the names of variables that had no data are
                         // kept.
                         QString text = raw;
                         QStringList missing;
                         if (r.ok()) {
                             text = r.value().text;
                             missing = r.value().missing;
                         } else {
                             self->notice(u"無法代入變數，已插入原始內容："_s + r.errorText(), true);
                         }
                         self->m_inserting = false;
                         // If the composer was hidden meanwhile, nothing is inserted, but
                         // refresh() still clears the busy state.
                         if (!self->isVisible()) {
                             self->refresh();
                             return;
                         }
                         QTextCursor cursor = self->m_edit->textCursor();
                         const int length = int(self->m_edit->toPlainText().size());
                         // Both ends are clamped to the current length, since the text may have
                         // changed while rendering. The end is never before the start.
                         const int from = std::clamp(start.value_or(cursor.selectionStart()), 0, length);
                         const int to = std::clamp(end.value_or(cursor.selectionEnd()), from, length);
                         cursor.setPosition(from);
                         cursor.setPosition(to, QTextCursor::KeepAnchor);
                         cursor.insertText(text);
                         self->m_edit->setTextCursor(cursor);
                         // The missing names replace any earlier ones and show in the variables
                         // notice until sending or dismissal.
                         self->m_emptyVariables = missing;
                         self->refresh();
                         self->m_edit->setFocus();
                     });
}

void Composer::refreshSlashMenu()
{
    const bool open = m_slashStart.has_value();
    m_slashMenu->setVisible(open);
    if (!open)
        return;
    const auto &matches = m_slashMatches;
    // Until the first load finishes, the spinner page is shown. After that, an empty store shows
    // the "none yet" page, matches show the list and otherwise the no-match text appears.
    if (!m_canned || (m_canned->loading() && !m_canned->loaded())) {
        m_slashBody->setCurrentIndex(0);
        m_slashBody->setFixedHeight(48);
    } else if (m_canned->items().isEmpty()) {
        m_slashBody->setCurrentIndex(1);
        m_slashBody->setFixedHeight(48);
    } else if (!matches.isEmpty()) {
        m_slashModel->setItems(matches);
        m_slashHighlight = std::clamp(m_slashHighlight, 0, int(matches.size()) - 1);
        m_slashList->setCurrentIndex(m_slashModel->index(m_slashHighlight));
        m_slashList->scrollTo(m_slashList->currentIndex());
        const int rows = int(matches.size()) * CannedReplyDelegate::kCompactHeight;
        // The list is as tall as its rows, up to a cap. Three matches ask for 3 × 76 = 228 px
        // unless kSlashMenuMaxHeight − 40 is smaller.
        m_slashBody->setFixedHeight(std::min(rows, kSlashMenuMaxHeight - 40));
    } else {
        m_slashNoMatch->setText(u"沒有符合「/"_s + m_slashQuery + u"」的罐頭回覆"_s);
        m_slashBody->setCurrentIndex(3);
        m_slashBody->setFixedHeight(44);
    }
    // Whenever there are matches, the list page ends up selected.
    if (!matches.isEmpty())
        m_slashBody->setCurrentIndex(2);
}

void Composer::restyle()
{
    const auto &t = theme::AppTheme::tokens();
    m_slashMenu->setStyleSheet(u"QWidget#slashMenu { background: %1; border: 1px solid %2; border-radius: %3px; }"_s.arg(
        t.surfaceRaised.name(), t.border.name(), QString::number(theme::radius::card)));
    // Resetting the cached look makes refresh() reapply the placeholder, palette and button
    // accents in the new theme's colours.
    m_look.reset();
    refresh();
    refreshSlashMenu();
}

void Composer::refresh()
{
    const bool isBlocked = blocked();
    m_blockedNotice->setVisible(isBlocked);
    const auto &detail = m_controller ? m_controller->detail() : std::nullopt;
    // The not-following warning shows only in reply mode, without the LINE block, once the
    // conversation detail is loaded and says the contact does not follow.
    m_unfollowedNotice->setVisible(!isBlocked && !m_noteMode && detail && !detail->contact.followed);
    if (!m_emptyVariables.isEmpty())
        m_variablesCallout->setMessage(u"這些變數沒有資料，已換成空白："_s + m_emptyVariables.join(u"、"_s)
                                       + u"。送出前請確認內容。"_s);
    m_variablesNotice->setVisible(!m_emptyVariables.isEmpty());

    m_replyTab->setChecked(!m_noteMode);
    m_noteTab->setChecked(m_noteMode);
    m_noteHint->setVisible(m_noteMode);
    if (m_replyWindowBar)
        m_replyWindowBar->setVisible(!m_noteMode && m_lineConnected);

    m_edit->setEnabled(!isBlocked);
    // What depends only on the mode and the block is set when either changes, not on every keystroke.
    const int look = (m_noteMode ? 1 : 0) | (isBlocked ? 2 : 0);
    if (m_look != look) {
        m_look = look;
        m_edit->setPlaceholderText(isBlocked ? u"連接 LINE 後即可回覆"_s
                                             : (m_noteMode ? u"寫給同仁的內部備註…"_s : u"輸入要回覆給顧客的訊息"_s));
        QPalette pal = m_edit->palette();
        pal.setColor(QPalette::Text, m_noteMode ? noteInk() : theme::AppTheme::scheme().onSurface);
        pal.setColor(QPalette::Base, Qt::transparent);
        m_edit->setPalette(pal);
        m_send->setText(m_noteMode ? u"新增備註"_s : u"送出"_s);
        m_send->setLeadingIcon(m_noteMode ? kit::Icon::editNote : kit::Icon::send);
        m_send->setToolTip(m_noteMode ? u"新增備註（Enter）"_s : u"送出（Enter）"_s);
        // An empty ColorFn gives the buttons their default accent in reply mode.
        m_send->setAccent(m_noteMode ? theme::ColorFn(noteAccent) : theme::ColorFn());
        m_cannedButton->setAccent(m_noteMode ? theme::ColorFn(noteAccent) : theme::ColorFn());
    }
    m_cannedButton->setBusy(m_inserting);
    m_cannedButton->setEnabled(!isBlocked && !m_inserting);
    // The send button follows canSend(), so it is off for whitespace-only text and for replies
    // without LINE.
    m_send->setEnabled(canSend());
    m_box->update();
}

} // namespace widgets
