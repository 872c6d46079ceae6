/*
 * Canned-reply UI built on core::CannedRepliesController: an editor that checks and saves one
 * reply, a picker that searches and emits the chosen reply, and a manager that shows every reply
 * as a card with search, category filter and a usage guide. The picker and manager map the
 * controller's state to one of five pages in a QStackedWidget: loading, error, empty, nomatch,
 * list, at indices 0 to 4. They rebuild a page only when the state changes, except error, and both
 * refresh whenever the controller emits changed.
 */
#include "features/inbox/canned_dialogs.h"

#include "features/inbox/data/canned_replies.h"
#include "core/nav_registry.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icons.h"
#include "widgets/common/marks.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toolbar.h"
#include "features/inbox/canned_views.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {

// Letter limits for the editor's fields, counted as grapheme clusters by `letters`.
constexpr int kTitleMax = 40;
constexpr int kShortcutMax = 20;
constexpr int kCategoryMax = 20;
constexpr int kTextMax = 2000;
// Maximum height of the picker's body inside its dialog.
constexpr int kPickerBodyMax = 420;
// The guide card's fixed width when it stands beside the list.
constexpr int kGuideWidth = 340;
// Manager width from which the guide moves beside the cards, in page mode only.
constexpr int kGuideBesideFrom = 980;

// Counts user-perceived characters (grapheme clusters) rather than UTF-16 units, so a character
// written with two code units counts as one. Example: "ab" meets boundaries 1 and 2, then -1,
// giving 2. An empty string gives 0.
int letters(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString userText(const core::ApiError &error)
{
    return core::errorText(error);
}

// Labels wrap by default. Callers that need a single line turn wrapping off afterwards.
kit::Text *label(const QString &text, QWidget *parent, theme::TextStyle style = theme::TextStyle::labelLarge,
                 theme::Role role = theme::Role::onSurface)
{
    auto *t = new kit::Text(text, style, role, parent);
    t->setWordWrap(true);
    return t;
}

// A compact empty state in the service group's colour, with an optional action widget.
QWidget *emptyBox(kit::Icon icon, const QString &title, const QString &text, QWidget *action)
{
    kit::EmptyState::Options o;
    o.compact = true;
    o.group = u"service"_s;
    o.action = action;
    return new kit::EmptyState(icon, title, text, o);
}

// The retry connection uses `context`, so it ends when that widget is destroyed.
QWidget *errorBox(const QString &text, std::function<void()> retry, QWidget *context)
{
    auto *button = new kit::Button(u"重試"_s, kit::Button::Variant::filled, kit::Icon::refresh);
    QObject::connect(button, &QAbstractButton::clicked, context, [retry] { retry(); });
    kit::EmptyState::Options o;
    o.compact = true;
    o.action = button;
    o.color = theme::AppTheme::scheme().error;
    return new kit::EmptyState(kit::Icon::cloudOff, u"無法載入罐頭回覆"_s, text, o);
}

// Replaces the page at `index` of a stack with a fresh widget.
void putPage(QStackedWidget *stack, int index, QWidget *page)
{
    // Inserting at `index` pushes the old page to index + 1, and removing it restores the indices,
    // so each state keeps a fixed slot. deleteLater is used because the old page may be the
    // caller, such as a retry button inside it.
    QWidget *old = stack->widget(index);
    stack->insertWidget(index, page);
    if (old) {
        stack->removeWidget(old);
        old->deleteLater();
    }
}

// A card per reply: title with edit and delete, the text, then the shortcut
// and category. The delegate reports which of them was clicked.
class CardDelegate : public QStyledItemDelegate
{
public:
    std::function<void(const CannedReply &)> onEdit;
    std::function<void(const CannedReply &)> onDelete;
    // layoutCards overwrites this with the computed cell size, and it doubles as the view's grid
    // size.
    QSize cardSize{300, CannedRepliesManager::kCardHeight};

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return cardSize; }

    // The cell holds the card plus the gap to its right and below. Trimming both leaves the drawn
    // card.
    static QRectF cardRect(const QRect &cell) { return QRectF(cell).adjusted(0, 0, -CannedRepliesManager::kCardGap, -CannedRepliesManager::kCardGap); }
    // The delete target is 28 px square, md from the right edge and sm from the top.
    static QRectF deleteRect(const QRectF &card)
    {
        return {card.right() - theme::space::md - 28, card.top() + theme::space::sm, 28, 28};
    }
    // 32 px to the left of delete leaves a 4 px gap between the icons.
    static QRectF editRect(const QRectF &card) { return deleteRect(card).translated(-32, 0); }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = qobject_cast<const CannedReplyModel *>(index.model());
        // Out-of-range rows paint nothing, which guards against an index left over after the model
        // shrank.
        if (!model || index.row() >= model->items().size())
            return;
        const auto &r = model->items().at(index.row());
        const auto &t = theme::AppTheme::tokens();
        const auto &s = theme::AppTheme::scheme();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF card = cardRect(option.rect);
        const bool hover = option.state & QStyle::State_MouseOver;
        p->setPen(QPen(hover ? t.borderStrong : t.border, 1));
        p->setBrush(t.surfaceRaised);
        p->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
        const QRectF inner = card.adjusted(theme::space::lg, theme::space::md, -theme::space::lg, -theme::space::md);
        const QFont titleFont = theme::font(theme::TextStyle::titleSmall, 0, 600);
        const QFontMetricsF titleFm(titleFont);
        p->setFont(titleFont);
        p->setPen(s.onSurface);
        // The title stops sm before the edit icon.
        const double titleRight = editRect(card).left() - theme::space::sm;
        p->drawText(QPointF(inner.left(), inner.top() + titleFm.ascent() + 4),
                    titleFm.elidedText(r.title, Qt::ElideRight, titleRight - inner.left()));
        kit::paintIcon(p, editRect(card).adjusted(5, 5, -5, -5), kit::Icon::editNote, s.onSurfaceVariant);
        kit::paintIcon(p, deleteRect(card).adjusted(5, 5, -5, -5), kit::Icon::trash, s.onSurfaceVariant);
        // The text, at most three lines.
        const QFont body = theme::font(theme::TextStyle::bodySmall);
        const QFontMetricsF bodyFm(body);
        p->setFont(body);
        p->setPen(s.onSurfaceVariant);
        QString flat = r.text;
        // Newlines become spaces, so at most three wrapped lines are shown.
        flat.replace(u'\n', u' ');
        QTextLayout layout(flat, body);
        layout.beginLayout();
        double y = inner.top() + titleFm.height() + theme::space::sm + 4;
        for (int i = 0; i < 3; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(inner.width());
            // The third line takes all the remaining text and elides it to one line.
            const QString part = i == 2 ? flat.mid(line.textStart()) : flat.mid(line.textStart(), line.textLength());
            p->drawText(QPointF(inner.left(), y + bodyFm.ascent()),
                        i == 2 ? bodyFm.elidedText(part, Qt::ElideRight, inner.width()) : part);
            y += bodyFm.lineSpacing();
        }
        layout.endLayout();
        // Shortcut and category.
        double x = inner.left();
        const double bottom = inner.bottom();
        // The bottom row holds the shortcut tag, then the category pill, or a faint note when both
        // are empty.
        if (!r.shortcut.isEmpty()) {
            const QSizeF tag = shortcutTagSize(r.shortcut);
            paintShortcutTag(p, QPointF(x, bottom - tag.height()), r.shortcut);
            x += tag.width() + theme::space::sm;
        }
        const QString category = r.category.trimmed();
        if (!category.isEmpty()) {
            const QFont pillFont = theme::font(theme::TextStyle::labelSmall);
            const QFontMetricsF pfm(pillFont);
            // The pill pads the category by 8 px on each side and 2 px above and below.
            const QRectF pill(x, bottom - pfm.height() - 4, pfm.horizontalAdvance(category) + 16, pfm.height() + 4);
            const auto tone = kit::toneColors(kit::StatusTone::neutral);
            p->setPen(Qt::NoPen);
            p->setBrush(tone.fill);
            p->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            p->setFont(pillFont);
            p->setPen(tone.text);
            p->drawText(pill, Qt::AlignCenter, category);
        }
        if (r.shortcut.isEmpty() && category.isEmpty()) {
            p->setFont(body);
            p->setPen(t.textFaint);
            p->drawText(QPointF(inner.left(), bottom - bodyFm.descent()), u"沒有快捷指令"_s);
        }
        p->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Only a release inside the card counts. The delete area removes the reply, and any other
        // spot edits it.
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto *m = qobject_cast<const CannedReplyModel *>(model);
        if (!m || index.row() >= m->items().size())
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QRectF card = cardRect(option.rect);
        if (!card.contains(mouse->position()))
            return false;
        // Copied so the callback keeps the reply even if the model changes.
        const CannedReply reply = m->items().at(index.row());
        if (deleteRect(card).contains(mouse->position())) {
            if (onDelete)
                onDelete(reply);
        } else if (onEdit) {
            onEdit(reply);
        }
        return true;
    }
};

} // namespace

// ---- editor

CannedEditor::CannedEditor(core::CannedRepliesController *store, const std::optional<CannedReply> &reply,
                           QWidget *parent)
    : QWidget(parent), m_store(store), m_reply(reply)
{
    // The editor's column holds the title with a counter, shortcut and category side by side, the
    // text with a counter and variable chips, then an error callout. The cancel and save buttons
    // are created here but placed by the dialog.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::md);

    auto *titleHead = new QHBoxLayout;
    titleHead->addWidget(label(u"標題"_s, this));
    titleHead->addStretch(1);
    m_titleCounter = label(QString(), this, theme::TextStyle::labelSmall, theme::Role::textFaint);
    titleHead->addWidget(m_titleCounter);
    column->addLayout(titleHead);
    m_title = new kit::TextField(this);
    m_title->setPlaceholder(u"例如：停車資訊"_s);
    // The title field enforces its own 40-letter cap.
    m_title->setMaxLetters(kTitleMax);
    column->addWidget(m_title);

    auto *pair = new QHBoxLayout;
    pair->setSpacing(theme::space::md);
    auto *left = new QVBoxLayout;
    left->setSpacing(theme::space::xs);
    left->addWidget(label(u"快捷指令（選填）"_s, this));
    m_shortcut = new kit::TextField(this);
    m_shortcut->setPlaceholder(u"parking"_s);
    // The fixed "/" in front of what is typed.
    auto *prefix = label(u"/"_s, m_shortcut, theme::TextStyle::bodyLarge, theme::Role::onSurfaceVariant);
    // The "/" label is a child of the shortcut field and ignores the mouse, so clicks reach the
    // line edit. The text margin starts typing just past it, so the prefix is never part of the
    // value.
    prefix->setWordWrap(false);
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The width of "/" plus 2 px, reused for the text margin so prefix and input never overlap.
    const int prefixWidth = prefix->fontMetrics().horizontalAdvance(u"/"_s) + 2;
    prefix->setFixedSize(prefixWidth, theme::size::field);
    prefix->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    prefix->move(kit::TextField::kPadX, 0);
    prefix->raise();
    m_shortcut->editor()->setTextMargins(prefixWidth + 2, 0, 0, 0);
    left->addWidget(m_shortcut);
    left->addWidget(label(u"在輸入框打 /parking 就能插入"_s, this, theme::TextStyle::labelSmall, theme::Role::textFaint));
    m_shortcutError = label(QString(), this, theme::TextStyle::labelSmall, theme::Role::error);
    left->addWidget(m_shortcutError);
    left->addStretch(1);
    pair->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(theme::space::xs);
    right->addWidget(label(u"分類（選填）"_s, this));
    m_category = new kit::TextField(this);
    m_category->setPlaceholder(u"例如：交通、付款"_s);
    m_category->setMaxLetters(kCategoryMax);
    // The completer's list is a snapshot of the store's categories when the editor opens. It
    // matches anywhere in the text, with case counted.
    auto *completer = new QCompleter(new QStringListModel(store ? store->categories() : QStringList(), this), this);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    m_category->editor()->setCompleter(completer);
    right->addWidget(m_category);
    right->addStretch(1);
    pair->addLayout(right, 1);
    column->addLayout(pair);

    auto *textHead = new QHBoxLayout;
    textHead->addWidget(label(u"回覆內容"_s, this));
    textHead->addStretch(1);
    m_textCounter = label(QString(), this, theme::TextStyle::labelSmall, theme::Role::textFaint);
    textHead->addWidget(m_textCounter);
    column->addLayout(textHead);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(u"cannedText"_s);
    m_text->setTabChangesFocus(true);
    // The text box grows from 4 to 10 lines high plus 16 px of padding, then scrolls.
    const int line = QFontMetrics(m_text->font()).lineSpacing();
    m_text->setMinimumHeight(4 * line + 16);
    m_text->setMaximumHeight(10 * line + 16);
    column->addWidget(m_text);
    column->addWidget(label(u"插入變數（送出前會換成這位顧客的資料）"_s, this, theme::TextStyle::labelMedium,
                            theme::Role::onSurfaceVariant));
    column->addWidget(new TemplateVariableChips(m_text, this));

    m_errorBox = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error);
    // Visibility is toggled through m_errorWrap, which here is the callout itself.
    m_errorWrap = m_errorBox;
    m_errorBox->setParent(this);
    column->addWidget(m_errorBox);

    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text, std::nullopt, this);
    m_save = new kit::Button(u"儲存"_s, kit::Button::Variant::filled, std::nullopt, this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { Q_EMIT cancelled(); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });

    if (reply) {
        m_title->setText(reply->title);
        m_text->setPlainText(reply->text);
        // A stored shortcut may begin with "/". The field shows it without, since the prefix is
        // painted.
        m_shortcut->setText(reply->shortcut.startsWith(u'/') ? reply->shortcut.mid(1) : reply->shortcut);
        m_category->setText(reply->category);
    }
    // Only letters, digits, "_" and "-", at most 20: anything else typed or pasted is dropped.
    connect(m_shortcut->editor(), &QLineEdit::textEdited, this, [this](const QString &typed) {
        QString kept;
        for (const QChar c : typed)
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                || c == u'-')
                kept.append(c);
        kept.truncate(kShortcutMax);
        if (kept != typed) {
            // The cursor keeps its position unless it now lies past the end. Example: typing "$"
            // at the end of "ab" leaves "ab" with the cursor at 2. textEdited comes only from the
            // user, so this setText does not call the handler again.
            const int pos = std::min<int>(m_shortcut->editor()->cursorPosition(), int(kept.size()));
            m_shortcut->editor()->setText(kept);
            m_shortcut->editor()->setCursorPosition(pos);
        }
        refresh();
    });
    // textChanged also fires when the reply is loaded or changed from code, so the counters stay
    // current.
    connect(m_title->editor(), &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // The text stops at 2,000 letters.
        const QString t = m_text->toPlainText();
        // Over 2,000 letters, the text is cut at the boundary after the 2,000th grapheme, so no
        // character is split in half. The signal blocker stops setPlainText from calling this
        // handler again, and the cursor moves to the end. Example: 2,001 letters keep the first
        // 2,000.
        if (letters(t) > kTextMax) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
            int n = 0;
            qsizetype cut = t.size();
            while (finder.toNextBoundary() > 0)
                if (++n == kTextMax) {
                    cut = finder.position();
                    break;
                }
            const QSignalBlocker block(m_text);
            m_text->setPlainText(t.left(cut));
            m_text->moveCursor(QTextCursor::End);
        }
        refresh();
    });
    // Focus goes to the title on creation. showCannedReplyEditor sets it again once the dialog is
    // open.
    m_title->editor()->setFocus();
    refresh();
}

QString CannedEditor::storedShortcut() const
{
    // The controller turns the field's text into the stored form, so checking and saving read the
    // same value.
    return core::CannedRepliesController::storedShortcut(m_shortcut->text());
}

QString CannedEditor::shortcutError() const
{
    // Checked against the store's current replies with this reply's id, or 0 when new. With no
    // store the list is empty.
    return core::CannedRepliesController::shortcutError(storedShortcut(), m_reply ? m_reply->id : 0,
                                                        m_store ? m_store->items() : QList<CannedReply>());
}

// Rebuilds every visible state from the fields, m_error and m_saving. Each edit, save step and
// failure calls it, so nothing is updated piecemeal.
void CannedEditor::refresh()
{
    const QString scError = shortcutError();
    m_shortcutError->setText(scError);
    m_shortcutError->setVisible(!scError.isEmpty());
    m_shortcut->setError(!scError.isEmpty());
    m_titleCounter->setText(u"%1/%2"_s.arg(letters(m_title->text())).arg(kTitleMax));
    m_textCounter->setText(u"%1/%2"_s.arg(letters(m_text->toPlainText())).arg(kTextMax));
    m_errorBox->setMessage(m_error);
    m_errorWrap->setVisible(!m_error.isEmpty());
    m_save->setBusy(m_saving);
    m_cancel->setEnabled(!m_saving);
}

void CannedEditor::save()
{
    // A save in flight or a missing store makes the button do nothing, so a double click sends one
    // request.
    if (m_saving || !m_store)
        return;
    const QString title = m_title->text().trimmed();
    const QString text = m_text->toPlainText().trimmed();
    // Values are trimmed first, so a title or text of only spaces counts as empty.
    if (title.isEmpty() || text.isEmpty()) {
        m_error = u"標題與內容都需要填寫"_s;
        refresh();
        return;
    }
    if (const QString sc = shortcutError(); !sc.isEmpty()) {
        m_error = u"快捷指令："_s + sc;
        refresh();
        return;
    }
    m_saving = true;
    m_error.clear();
    refresh();
    CannedReply next;
    next.id = m_reply ? m_reply->id : 0;
    next.title = title;
    next.text = text;
    // A new or edited reply is sent with sort 0.
    next.sort = 0;
    next.shortcut = storedShortcut();
    next.category = m_category->text().trimmed();
    // The callback clears the busy state. Success emits saved, which accepts the dialog. A 409
    // from the API becomes a shortcut-taken message, and any other error is shown with its text.
    auto done = [this](const std::optional<core::ApiError> &error) {
        m_saving = false;
        if (!error) {
            refresh();
            Q_EMIT saved();
            return;
        }
        const auto *api = std::get_if<core::ApiException>(&*error);
        m_error = api && api->status == 409 ? u"快捷指令已被其他罐頭回覆使用"_s : u"儲存失敗："_s + userText(*error);
        refresh();
    };
    // With a reply it updates that id, otherwise it creates one. `this` is passed as the request's
    // context.
    if (m_reply)
        m_store->update(m_reply->id, next, this, done);
    else
        m_store->create(next, this, done);
}

void showCannedReplyEditor(QWidget *context, core::CannedRepliesController *store,
                           const std::optional<CannedReply> &reply, std::function<void(bool)> done)
{
    // The editor has no parent here. The AppDialog takes it as content, and the dialog is parented
    // to the context's window.
    auto *editor = new CannedEditor(store, reply);
    kit::AppDialog::Options options;
    options.subtitle = u"插入時會自動代入顧客資料"_s;
    options.group = u"service"_s;
    options.width = 640;
    options.actions = {editor->cancelButton(), editor->saveButton()};
    auto *dialog = new kit::AppDialog(reply ? u"編輯罐頭回覆"_s : u"新增罐頭回覆"_s,
                                      reply ? kit::Icon::editNote : kit::Icon::add, editor, options,
                                      context ? context->window() : nullptr);
    dialog->setObjectName(u"cannedEditorDialog"_s);
    // The dialog deletes itself on close. done receives true only when it closes as accepted,
    // meaning the editor emitted saved.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(editor->saveButton());
    QObject::connect(editor, &CannedEditor::saved, dialog, &QDialog::accept);
    QObject::connect(editor, &CannedEditor::cancelled, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) {
        if (done)
            done(result == QDialog::Accepted);
    });
    dialog->open();
    editor->titleField()->editor()->setFocus();
}

// ---- picker

CannedPicker::CannedPicker(core::CannedRepliesController *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    // Capped at 420 px, so a long list scrolls inside the dialog.
    setMaximumHeight(kPickerBodyMax);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::sm);
    m_search = new kit::TextField(this);
    m_search->setLeadingIcon(kit::Icon::search);
    m_search->setPlaceholder(u"搜尋快捷指令、標題或內容（↑↓ 選擇，Enter 插入）"_s);
    // The search field's keys are filtered, so arrows and Enter drive the list while typing stays
    // in the field.
    m_search->editor()->installEventFilter(this);
    column->addWidget(m_search);
    m_stack = new QStackedWidget(this);
    // Five empty placeholders create the page slots 0 to 4 that putPage replaces. The list takes
    // slot 4.
    for (int i = 0; i < 5; ++i)
        m_stack->addWidget(new QWidget);
    m_model = new CannedReplyModel(this);
    m_list = new QListView;
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CannedReplyDelegate(false, m_list));
    // Rows as high as their text; laid out again when the width changes.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFrameShape(QFrame::NoFrame);
    // The list never takes focus, so keyboard input stays in the search field.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMinimumHeight(3 * CannedReplyDelegate::kHeight);
    // A click past the model's rows emits nothing.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.row() < m_model->items().size())
            Q_EMIT chosen(m_model->items().at(index.row()));
    });
    putPage(m_stack, 4, m_list);
    column->addWidget(m_stack, 1);
    // A new search selects the first row again.
    connect(m_search->editor(), &QLineEdit::textChanged, this, [this] {
        m_selected = 0;
        refresh();
    });
    if (m_store)
        connect(m_store, &core::CannedRepliesController::changed, this, [this] { refresh(); });
    refresh();
}

QLineEdit *CannedPicker::search() const
{
    return m_search->editor();
}

QList<CannedReply> CannedPicker::rows() const
{
    return m_model->items();
}

QString CannedPicker::state() const
{
    return m_state;
}

void CannedPicker::refresh()
{
    QString next;
    // "loading" applies only before the first load. A reload keeps the current list, and "error"
    // likewise applies only when nothing was ever loaded.
    if (!m_store || (m_store->loading() && !m_store->loaded()))
        next = u"loading"_s;
    else if (m_store->error() && !m_store->loaded())
        next = u"error"_s;
    else if (m_store->items().isEmpty())
        next = u"empty"_s;
    // Matches are computed for every state, but the model holds them only in the list state.
    const auto rows = m_store ? m_store->match(m_search->text()) : QList<CannedReply>();
    if (next.isEmpty())
        next = rows.isEmpty() ? u"nomatch"_s : u"list"_s;
    m_model->setItems(next == "list"_L1 ? rows : QList<CannedReply>());
    // Pages are built only on a state change. Error is rebuilt each time so its message stays
    // current.
    if (next != m_state || next == "error"_L1) {
        if (next == "loading"_L1) {
            putPage(m_stack, 0, new kit::SkeletonList(4, false, CannedReplyDelegate::kHeight - 20));
        } else if (next == "error"_L1) {
            // The retry holds the controller through a QPointer, so a retry after the controller
            // is gone does nothing.
            QPointer<core::CannedRepliesController> store = m_store;
            putPage(m_stack, 1, errorBox(*m_store->error(), [store] {
                        if (store)
                            store->load(true);
                    }, this));
        } else if (next == "empty"_L1) {
            auto *add = new kit::Button(u"新增罐頭回覆"_s, kit::Button::Variant::filled, kit::Icon::add);
            // An empty store offers to create a reply straight from the picker.
            connect(add, &QAbstractButton::clicked, this, [this] { showCannedReplyEditor(this, m_store, std::nullopt); });
            putPage(m_stack, 2, emptyBox(kit::Icon::bolt, u"還沒有罐頭回覆"_s,
                                         u"把常用的回答（地址、停車、付款方式…）存起來，回覆時一鍵插入。"_s, add));
        } else if (next == "nomatch"_L1) {
            putPage(m_stack, 3, emptyBox(kit::Icon::searchOff, u"找不到符合的罐頭回覆"_s, u"換個關鍵字試試。"_s, nullptr));
        }
    }
    m_state = next;
    // The names' order matches the page slots, so indexOf gives the stack index.
    static const QStringList order{u"loading"_s, u"error"_s, u"empty"_s, u"nomatch"_s, u"list"_s};
    m_stack->setCurrentIndex(int(order.indexOf(m_state)));
    // No row is marked after a reload shrank the list until an arrow is pressed.
    if (m_selected < m_model->rowCount())
        m_list->setCurrentIndex(m_model->index(m_selected));
    else
        m_list->setCurrentIndex({});
}

bool CannedPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search->editor() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int n = m_model->rowCount();
        switch (key->key()) {
        case Qt::Key_Down:
            // Arrows wrap around. Example: with 3 rows, Down from 2 goes to 0 and Up from 0 goes
            // to 2. With no rows the selection stays at 0.
            m_selected = n == 0 ? 0 : (m_selected + 1) % n;
            m_list->setCurrentIndex(m_model->index(m_selected));
            return true;
        case Qt::Key_Up:
            m_selected = n == 0 ? 0 : (m_selected + n - 1) % n;
            m_list->setCurrentIndex(m_model->index(m_selected));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // While an input method composes, Enter is its own.
            if (m_composing)
                return false;
            if (n > 0)
                Q_EMIT chosen(m_model->items().at(std::clamp(m_selected, 0, n - 1)));
            return true;
        default:
            break;
        }
    }
    // m_composing tracks whether an input method holds uncommitted text. It is updated after the
    // key check, from the field's input-method events.
    if (watched == m_search->editor() && event->type() == QEvent::InputMethod)
        m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
    return QWidget::eventFilter(watched, event);
}

// Starts a normal load, opens the picker dialog, and reports the outcome through done once the
// dialog closes. Choosing a row records the reply and accepts. The manage button sets a flag and
// rejects.
void showCannedReplyPicker(QWidget *context, core::CannedRepliesController *store, PickerDone done)
{
    if (store)
        store->load();
    auto *picker = new CannedPicker(store);
    auto *manage = new kit::Button(u"管理罐頭回覆"_s, kit::Button::Variant::text, kit::Icon::editNote);
    kit::AppDialog::Options options;
    options.subtitle = u"小技巧：在輸入框打 / 也能叫出"_s;
    options.group = u"service"_s;
    options.width = 560;
    options.scrollable = false;
    options.actions = {manage};
    auto *dialog = new kit::AppDialog(u"插入罐頭回覆"_s, kit::Icon::bolt, picker, options,
                                      context ? context->window() : nullptr);
    dialog->setObjectName(u"cannedPickerDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Both flags are shared so the signal handlers can write them and the finished handler can
    // read them after this function has returned.
    auto chosen = std::make_shared<std::optional<CannedReply>>();
    auto manageAfter = std::make_shared<bool>(false);
    QObject::connect(picker, &CannedPicker::chosen, dialog, [dialog, chosen](const CannedReply &r) {
        *chosen = r;
        dialog->accept();
    });
    QObject::connect(manage, &QAbstractButton::clicked, dialog, [dialog, manageAfter] {
        *manageAfter = true;
        dialog->reject();
    });
    QPointer<QWidget> ctx(context);
    QPointer<core::CannedRepliesController> st(store);
    // done is always called, with nullopt when nothing was chosen. The manager opens afterwards
    // only if it was asked for and both the context and the controller still exist.
    QObject::connect(dialog, &QDialog::finished, dialog, [chosen, manageAfter, done, ctx, st](int) {
        if (done)
            done(*chosen);
        if (*manageAfter && ctx && st)
            openCannedRepliesManager(ctx, st);
    });
    dialog->open();
    picker->search()->setFocus();
}

// ---- manager

namespace {

// The guide card shows three numbered steps, then each template variable with its hint. step adds
// one row: a 22 px circle holding the number, then the content.
QWidget *guideCard(QWidget *parent)
{
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::md);
    const auto tint = theme::AppTheme::tokens().groupColor(u"service"_s);
    // Captures the layout and tint by reference, which is safe because it runs only inside this
    // function.
    const auto step = [&](int n, QWidget *content) {
        auto *row = new QHBoxLayout;
        row->setSpacing(theme::space::sm);
        auto *num = new QLabel(QString::number(n));
        num->setTextFormat(Qt::PlainText);
        num->setFixedSize(22, 22);
        num->setAlignment(Qt::AlignCenter);
        // A radius of 11 px, half the 22 px box, makes the number badge round.
        num->setStyleSheet(u"background:%1;color:%2;border-radius:11px;font-weight:600;"_s.arg(
            tint.soft.name(QColor::HexArgb), tint.color.name()));
        row->addWidget(num, 0, Qt::AlignTop);
        row->addWidget(content, 1);
        v->addLayout(row);
    };
    auto *first = new QWidget;
    auto *firstRow = new QHBoxLayout(first);
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(theme::space::xs);
    firstRow->addWidget(label(u"在收件匣的輸入框打 "_s, first, theme::TextStyle::bodyMedium));
    firstRow->addWidget(new kit::KbdHint({u"/"_s}, false, first));
    firstRow->addWidget(label(u"，會列出所有罐頭回覆。"_s, first, theme::TextStyle::bodyMedium), 1);
    step(1, first);
    step(2, label(u"繼續輸入快捷指令（例如 /hours）可以篩選，按 Enter 插入。"_s, nullptr, theme::TextStyle::bodyMedium));
    step(3, label(u"內容裡的變數，插入時會自動換成這位顧客的資料："_s, nullptr, theme::TextStyle::bodyMedium));
    auto *vars = new QVBoxLayout;
    // Indents the variable list 30 px beneath the steps.
    vars->setContentsMargins(30, 0, 0, 0);
    vars->setSpacing(theme::space::xs);
    for (const QString &variable : CannedReply::variables()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(theme::space::sm);
        row->addWidget(new ShortcutTag(variable));
        row->addWidget(label(CannedReply::variableHint(variable), nullptr, theme::TextStyle::bodySmall,
                             theme::Role::onSurfaceVariant),
                       1);
        vars->addLayout(row);
    }
    v->addLayout(vars);
    auto *card = new kit::SectionCard(u"怎麼用"_s, QString(), kit::Icon::kbBulb, body, theme::insets(theme::space::lg),
                                      nullptr, u"service"_s, false, parent);
    card->setObjectName(u"cannedGuide"_s);
    return card;
}

const QString kSubtitle = u"常用的回答存起來，回覆時在輸入框打「/」加快捷指令就能插入。"_s;
// Below this window height the subtitle is hidden to save vertical room, except in dialog mode.
constexpr int kSubtitleFromHeight = 760;

} // namespace

CannedRepliesManager::CannedRepliesManager(core::CannedRepliesController *store, bool dialogMode, QWidget *parent,
                                           const QList<QWidget *> &sectionActions)
    : QWidget(parent), m_store(store), m_dialogMode(dialogMode)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *column = new QVBoxLayout;
    m_column = column;
    // Dialog mode builds its own header row inside the padded column. Page mode puts the kit's
    // PageHeader above it, so the column's top padding is 0.
    const int pad = dialogMode ? theme::space::xl : theme::space::xxl;
    column->setContentsMargins(pad, dialogMode ? pad : 0, pad, pad);
    column->setSpacing(theme::space::md);

    m_refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s, this);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        if (m_store)
            m_store->load(true);
    });
    m_add = new kit::Button(u"新增"_s, kit::Button::Variant::filled, kit::Icon::add, this);
    connect(m_add, &QAbstractButton::clicked, this, [this] { edit(std::nullopt); });
    if (!dialogMode) {
        // As the conversations section: the kit's header, joined to the shell's.
        QList<QWidget *> actions = sectionActions;
        actions << m_refresh << m_add;
        m_header = new kit::PageHeader(u"罐頭回覆"_s, kSubtitle, actions, nullptr, std::nullopt, true, this);
        m_header->setObjectName(u"cannedHeader"_s);
        root->addWidget(m_header);
    } else {
        auto *header = new QHBoxLayout;
        auto *titles = new QVBoxLayout;
        titles->setSpacing(theme::space::xxs);
        titles->addWidget(label(u"罐頭回覆"_s, this, theme::TextStyle::headlineSmall));
        m_subtitle = label(kSubtitle, this, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
        titles->addWidget(m_subtitle);
        header->addLayout(titles, 1);
        header->addWidget(m_refresh, 0, Qt::AlignTop);
        header->addWidget(m_add, 0, Qt::AlignTop);
        m_close = new kit::IconButton(kit::Icon::close, u"關閉"_s, this);
        connect(m_close, &QAbstractButton::clicked, this, &CannedRepliesManager::closeRequested);
        header->addWidget(m_close, 0, Qt::AlignTop);
        column->addLayout(header);
    }
    root->addLayout(column, 1);

    // Search and categories.
    m_bar = new QWidget(this);
    auto *bar = new QVBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(theme::space::sm);
    // Every keystroke re-runs refresh, which re-filters the cards.
    m_search = new kit::ToolbarSearch(u"搜尋快捷指令、標題或內容"_s, [this](const QString &) { refresh(); }, 280, m_bar);
    // Nav ids are "*" for all and "c:" plus a category for one. The bare "c:" yields an empty
    // filter, which matches replies whose trimmed category is blank.
    m_categories = new kit::SubNav({}, u"*"_s, [this](const QString &id) {
        if (id == "*"_L1)
            setCategoryFilter(std::nullopt);
        else
            setCategoryFilter(id.mid(2));
    }, true, m_bar);
    m_barRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_barRow->setSpacing(theme::space::sm);
    m_barRow->addWidget(m_search);
    m_barRow->addWidget(m_categories, 1);
    bar->addLayout(m_barRow);
    column->addWidget(m_bar);

    // Body: the list (or a placeholder) with the guide beside or below it.
    m_body = new QWidget(this);
    m_bodyLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(theme::space::xl);
    m_stack = new QStackedWidget(m_body);
    for (int i = 0; i < 5; ++i)
        m_stack->addWidget(new QWidget);
    m_model = new CannedReplyModel(this);
    m_cards = new QListView;
    m_cards->setObjectName(u"cannedCards"_s);
    m_cards->setModel(m_model);
    // The card delegate's callbacks open the editor or the delete confirmation.
    auto *delegate = new CardDelegate(m_cards);
    delegate->onEdit = [this](const CannedReply &r) { edit(r); };
    delegate->onDelete = [this](const CannedReply &r) { remove(r); };
    m_cards->setItemDelegate(delegate);
    // Icon mode with wrapping lays the cards out as a grid. layoutCards sets the grid size, and
    // uniform sizes let the view skip measuring each item.
    m_cards->setViewMode(QListView::IconMode);
    m_cards->setFlow(QListView::LeftToRight);
    m_cards->setWrapping(true);
    m_cards->setResizeMode(QListView::Adjust);
    m_cards->setMovement(QListView::Static);
    m_cards->setSpacing(0);
    m_cards->setUniformItemSizes(true);
    m_cards->setSelectionMode(QAbstractItemView::NoSelection);
    m_cards->setFrameShape(QFrame::NoFrame);
    m_cards->setMouseTracking(true);
    m_cards->viewport()->setAttribute(Qt::WA_Hover);
    m_cards->viewport()->setAutoFillBackground(false);
    // The cards and the guide scroll together in the body.
    m_cards->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list has no scroll bars of its own. layoutCards sizes it to hold every row, and the
    // outer ScrollArea scrolls cards and guide together.
    m_cards->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cards->viewport()->setCursor(Qt::PointingHandCursor);
    putPage(m_stack, 4, m_cards);
    m_bodyLayout->addWidget(m_stack, 1);
    m_guide = guideCard(m_body);
    m_bodyLayout->addWidget(m_guide, 0, Qt::AlignTop);
    auto *scroll = new kit::ScrollArea(this);
    scroll->setContent(m_body);
    m_scroll = scroll;
    column->addWidget(m_scroll, 1);

    if (m_store)
        connect(m_store, &core::CannedRepliesController::changed, this, [this] { refresh(); });
    refresh();
}

QAbstractButton *CannedRepliesManager::closeButton() const
{
    return m_close;
}

QAbstractButton *CannedRepliesManager::refreshButton() const
{
    return m_refresh;
}

QAbstractButton *CannedRepliesManager::addButton() const
{
    return m_add;
}

void CannedRepliesManager::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the manager is shown it starts a normal, unforced load.
    if (m_store)
        m_store->load();
}

void CannedRepliesManager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCards();
}

void CannedRepliesManager::layoutCards()
{
    // The guide sits beside the cards only in page mode at 980 px or wider. Otherwise it goes
    // below them at full width.
    const bool beside = !m_dialogMode && width() >= kGuideBesideFrom;
    m_bodyLayout->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_guide->setFixedWidth(beside ? kGuideWidth : QWIDGETSIZE_MAX);
    m_guide->setMinimumWidth(beside ? kGuideWidth : 0);
    // The subtitle shows in dialog mode, with no window, or when the window is at least 760 px
    // tall.
    const bool tall = m_dialogMode || !window() || window()->height() >= kSubtitleFromHeight;
    if (m_header)
        m_header->setSubtitle(tall ? kSubtitle : QString());
    else
        m_subtitle->setVisible(tall);
    if (!m_dialogMode) {
        // The body lines up with the header's title, as the conversations' card does.
        const int side = kit::PageBody::sideInset(width());
        m_column->setContentsMargins(side, 0, side, side);
    }
    const int margins = m_column->contentsMargins().left() + m_column->contentsMargins().right();
    const int barWidth = width() - margins;
    // Beside the search field only where every category pill fits there;
    // else the row goes under it with the whole width.
    const bool wideBar = barWidth >= kBarWideFrom &&
                         (m_categories->isHidden() ||
                          m_categories->sizeHint().width() <= barWidth - kSearchWidth - m_barRow->spacing());
    m_barRow->setDirection(wideBar ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_search->setFixedWidth(wideBar ? kSearchWidth : barWidth);
    // Room for the body's scroll bar whether or not it shows, so rows never rewrap as it comes and goes.
    const int scrollbar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll) + 4;
    const int listWidth = std::max(200, barWidth - scrollbar - (beside ? kGuideWidth + theme::space::xl : 0));
    // One column below 600 px of list width, two from 600, three from 1000.
    m_columns = listWidth >= 1000 ? 3 : (listWidth >= 600 ? 2 : 1);
    // Each cell holds its card and the gap to its right and below.
    const int cell = (listWidth + kCardGap) / m_columns;
    auto *delegate = static_cast<CardDelegate *>(m_cards->itemDelegate());
    delegate->cardSize = QSize(cell, kCardHeight + kCardGap);
    m_cards->setGridSize(delegate->cardSize);
    // Rows round up, so 5 cards in 2 columns take 3 rows. With no cards the height is kept at one
    // row.
    const int rows = (int(m_model->items().size()) + m_columns - 1) / m_columns;
    m_cards->setFixedSize(m_columns * cell + 1, std::max(1, rows) * (kCardHeight + kCardGap));
    QWidget *page = m_stack->currentWidget();
    // The stack takes the list's full height on the list page. Other pages take their hint, but at
    // least 120 px.
    m_stack->setFixedHeight(page == m_cards ? m_cards->height() : std::max(120, page->sizeHint().height()));
    // Forces the view to lay out again with the new grid size.
    m_cards->doItemsLayout();
}

QList<CannedReply> CannedRepliesManager::shown() const
{
    return m_model->items();
}

void CannedRepliesManager::setCategoryFilter(const std::optional<QString> &filter)
{
    m_filter = filter;
    refresh();
}

void CannedRepliesManager::refresh()
{
    if (!m_store)
        return;
    const auto &items = m_store->items();
    // The refresh button is disabled while a load runs. The search bar shows only when replies
    // exist.
    m_refresh->setEnabled(!m_store->loading());
    m_bar->setVisible(!items.isEmpty());

    // Categories, counted over all replies.
    const QStringList categories = m_store->categories();
    QList<kit::SubNavItem> entries;
    if (!categories.isEmpty()) {
        // "全部" comes first, then each category with its count over all replies, not just the
        // matching ones. An uncategorised entry is added only when some reply has a blank
        // category.
        entries.append({u"*"_s, u"全部"_s, 0, std::nullopt});
        for (const QString &c : categories) {
            const auto n = std::count_if(items.begin(), items.end(), [&](const CannedReply &r) {
                return r.category.trimmed() == c;
            });
            entries.append({u"c:"_s + c, c + u' ' + QString::number(n), 0, std::nullopt});
        }
        const auto blank = std::count_if(items.begin(), items.end(), [](const CannedReply &r) {
            return r.category.trimmed().isEmpty();
        });
        if (blank > 0)
            entries.append({u"c:"_s, u"未分類 "_s + QString::number(blank), 0, std::nullopt});
    }
    const QString current = m_filter ? u"c:"_s + *m_filter : u"*"_s;
    // Items are replaced only when the entries or the selection differ, so a refresh with no
    // change leaves the nav as it is.
    if (entries != m_categories->items() || current != m_categories->current())
        m_categories->setItems(entries, current);
    m_categories->setVisible(!entries.isEmpty());

    QString next;
    QList<CannedReply> shownNow;
    if (m_store->loading() && !m_store->loaded()) {
        next = u"loading"_s;
    } else if (m_store->error() && !m_store->loaded()) {
        next = u"error"_s;
    } else if (items.isEmpty()) {
        next = u"empty"_s;
    } else {
        // Search matches come from the store, then the category filter is applied.
        for (const auto &r : m_store->match(m_search->text()))
            if (!m_filter || r.category.trimmed() == *m_filter)
                shownNow.append(r);
        next = shownNow.isEmpty() ? u"nomatch"_s : u"list"_s;
    }
    m_model->setItems(shownNow);
    // Pages are rebuilt only on a state change, or every time for error. The empty and nomatch
    // pages are wrapped in cards.
    if (next != m_state || next == "error"_L1) {
        if (next == "loading"_L1) {
            putPage(m_stack, 0, new kit::SkeletonCard(4));
        } else if (next == "error"_L1) {
            QPointer<core::CannedRepliesController> store = m_store;
            putPage(m_stack, 1, errorBox(*m_store->error(), [store] {
                        if (store)
                            store->load(true);
                    }, this));
        } else if (next == "empty"_L1) {
            auto *add = new kit::Button(u"新增罐頭回覆"_s, kit::Button::Variant::filled, kit::Icon::add);
            connect(add, &QAbstractButton::clicked, this, [this] { edit(std::nullopt); });
            putPage(m_stack, 2,
                    new kit::AppCard(emptyBox(kit::Icon::bolt, u"還沒有罐頭回覆"_s,
                                              u"把營業時間、停車、付款方式等常見回答存起來，回覆時一鍵插入。"_s, add),
                                     theme::insets(theme::space::lg)));
        } else if (next == "nomatch"_L1) {
            putPage(m_stack, 3,
                    new kit::AppCard(emptyBox(kit::Icon::searchOff, u"找不到符合的罐頭回覆"_s,
                                              u"換個關鍵字或分類試試。"_s, nullptr),
                                     theme::insets(theme::space::lg)));
        }
    }
    m_state = next;
    static const QStringList order{u"loading"_s, u"error"_s, u"empty"_s, u"nomatch"_s, u"list"_s};
    m_stack->setCurrentIndex(int(order.indexOf(m_state)));
    // The item count and page may have changed, so sizes are recomputed.
    layoutCards();
}

void CannedRepliesManager::snack(const QString &text)
{
    // The previous notice is hidden first, so a new message replaces it.
    kit::hideFloatingNotice(this);
    kit::showFloatingNotice(this, text);
}

void CannedRepliesManager::edit(const std::optional<CannedReply> &reply)
{
    // The editor dialog can outlive the manager, so the snack after saving goes through a
    // QPointer.
    QPointer<CannedRepliesManager> self(this);
    const bool isNew = !reply;
    showCannedReplyEditor(this, m_store, reply, [self, isNew](bool saved) {
        if (self && saved)
            self->snack(isNew ? u"已新增罐頭回覆"_s : u"已更新罐頭回覆"_s);
    });
}

void CannedRepliesManager::remove(const CannedReply &reply)
{
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *confirm = new kit::Button(u"刪除"_s, kit::Button::Variant::filled);
    confirm->setObjectName(u"cannedDeleteConfirm"_s);
    confirm->setAccent(theme::colorOf(theme::Role::error));
    kit::AppDialog::Options options;
    options.subtitle = reply.title;
    options.destructive = true;
    options.width = 480;
    options.actions = {cancel, confirm};
    auto *text = label(u"確定要刪除「"_s + reply.title + u"」嗎？刪除後無法復原。"_s, nullptr, theme::TextStyle::bodyMedium);
    auto *dialog = new kit::AppDialog(u"刪除罐頭回覆？"_s, kit::Icon::trash, text, options, window());
    dialog->setObjectName(u"cannedDeleteDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Cancel, not Delete, is the dialog's primary action.
    dialog->setPrimaryAction(cancel);
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // The id and title are copied now, because the lambdas run after the dialog closes.
    const qint64 id = reply.id;
    const QString title = reply.title;
    connect(dialog, &QDialog::finished, this, [this, id, title](int result) {
        if (result != QDialog::Accepted || !m_store)
            return;
        QPointer<CannedRepliesManager> self(this);
        // The request runs with the manager as context. Its reply shows either the error text or
        // the deleted title.
        m_store->remove(id, this, [self, title](const std::optional<core::ApiError> &error) {
            if (!self)
                return;
            self->snack(error ? QString(u"刪除失敗："_s + userText(*error)) : QString(u"已刪除「"_s + title + u"」"_s));
        });
    });
    dialog->open();
}

void openCannedRepliesManager(QWidget *context, core::CannedRepliesController *store)
{
    // When navigation to the "inbox.canned" page succeeds, the manager opens there and no dialog
    // is made.
    if (core::AppNav::go(u"inbox.canned"_s))
        return;
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(u"cannedManagerDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"罐頭回覆"_s);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(0, 0, 0, 0);
    auto *manager = new CannedRepliesManager(store, true, dialog);
    v->addWidget(manager);
    QObject::connect(manager, &CannedRepliesManager::closeRequested, dialog, &QDialog::reject);
    const QSize room = context && context->window() ? context->window()->size() : QSize(760, 680);
    // The dialog is the context window's size minus 48, held between 480x420 and 760x680. Example:
    // a 1000x600 window gives a 760x552 dialog.
    dialog->resize(std::min(760, std::max(480, room.width() - 48)), std::min(680, std::max(420, room.height() - 48)));
    dialog->setMaximumSize(760, 680);
    dialog->open();
}

} // namespace widgets
