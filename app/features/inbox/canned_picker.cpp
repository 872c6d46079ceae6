/*
 * Lets the user search the canned replies and pick one. CannedPicker puts a search field over a
 * five-page stack (loading, error, empty, nomatch, list); refresh picks the page from the store's
 * state and the query, rebuilds a placeholder page only when the state changes, and fills the
 * model. An event filter on the search field handles the arrows and Enter, so focus stays in the
 * field while rows are marked. showCannedReplyPicker wraps the picker in a dialog, hands the
 * result to `done` when the dialog finishes, and opens the manager afterwards if its manage button
 * closed the dialog.
 */
#include "features/inbox/canned_picker.h"

#include "features/inbox/data/canned_replies.h"
#include "features/inbox/canned_editor.h"
#include "features/inbox/canned_manager.h"
#include "features/inbox/canned_parts.h"
#include "features/inbox/canned_views.h"
#include "theme/metrics.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/icons.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/text_field.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets {

using canned::emptyBox;
using canned::errorBox;
using canned::putPage;

namespace {
// Caps the picker's height, so a long list scrolls inside the dialog instead of making the dialog
// taller.
constexpr int kPickerBodyMax = 420;
} // namespace

CannedPicker::CannedPicker(core::CannedRepliesController *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setMaximumHeight(kPickerBodyMax);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::sm);
    m_search = new kit::TextField(this);
    m_search->setLeadingIcon(kit::Icon::search);
    m_search->setPlaceholder(u"搜尋快捷指令、標題或內容（↑↓ 選擇，Enter 插入）"_s);
    m_search->editor()->installEventFilter(this);
    column->addWidget(m_search);
    m_stack = new QStackedWidget(this);
    // One page per state; their order must match `order` in refresh, because a state's position in
    // that list is the page index shown.
    for (int i = 0; i < 5; ++i)
        m_stack->addWidget(new QWidget);
    m_model = new CannedReplyModel(this);
    m_list = new QListView;
    m_list->setModel(m_model);
    // false selects text-sized rows rather than the compact fixed height.
    m_list->setItemDelegate(new CannedReplyDelegate(false, m_list));
    // Rows as high as their text; laid out again when the width changes.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFrameShape(QFrame::NoFrame);
    // The list never takes focus, so typing stays in the search field and its keys reach the event
    // filter.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setMouseTracking(true);
    // Hover state lets the delegate paint a hover box under the mouse.
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMinimumHeight(3 * CannedReplyDelegate::kHeight);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        // Checks the row against the model's items before reading it.
        if (index.row() < m_model->items().size())
            Q_EMIT chosen(m_model->items().at(index.row()));
    });
    // The list is page 4, the position of list in refresh's order.
    putPage(m_stack, 4, m_list);
    column->addWidget(m_stack, 1);
    connect(m_search->editor(), &QLineEdit::textChanged, this, [this] {
        // A new query moves the mark back to the first row.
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
    // Loading and error win only until a first load has succeeded, so a reload or a failed reload
    // over loaded data keeps the list. A null store counts as loading.
    if (!m_store || (m_store->loading() && !m_store->loaded()))
        next = u"loading"_s;
    else if (m_store->error() && !m_store->loaded())
        next = u"error"_s;
    else if (m_store->items().isEmpty())
        next = u"empty"_s;
    const auto rows = m_store ? m_store->match(m_search->text()) : QList<CannedReply>();
    if (next.isEmpty())
        next = rows.isEmpty() ? u"nomatch"_s : u"list"_s;
    // The model holds rows only in the list state, so arrows and Enter over a placeholder see a
    // row count of zero.
    m_model->setItems(next == "list"_L1 ? rows : QList<CannedReply>());
    // Placeholders are rebuilt only when the state changes, except the error page, which is
    // rebuilt on every refresh so it shows the current error text.
    if (next != m_state || next == "error"_L1) {
        if (next == "loading"_L1) {
            putPage(m_stack, 0, new kit::SkeletonList(4, false, CannedReplyDelegate::kHeight - 20));
        } else if (next == "error"_L1) {
            // The retry callback holds a guarded pointer and does nothing once the store is gone.
            QPointer<core::CannedRepliesController> store = m_store;
            putPage(m_stack, 1, errorBox(*m_store->error(), [store] {
                        if (store)
                            store->load(true);
                    }, this));
        } else if (next == "empty"_L1) {
            auto *add = new kit::Button(u"新增罐頭回覆"_s, kit::Button::Variant::filled, kit::Icon::add);
            connect(add, &QAbstractButton::clicked, this, [this] { showCannedReplyEditor(this, m_store, std::nullopt); });
            putPage(m_stack, 2, emptyBox(kit::Icon::bolt, u"還沒有罐頭回覆"_s,
                                         u"把常用的回答（地址、停車、付款方式…）存起來，回覆時一鍵插入。"_s, add));
        } else if (next == "nomatch"_L1) {
            putPage(m_stack, 3, emptyBox(kit::Icon::searchOff, u"找不到符合的罐頭回覆"_s, u"換個關鍵字試試。"_s, nullptr));
        }
    }
    m_state = next;
    // Page indexes follow this list; for example nomatch is page 3.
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
            // Wraps around: with n = 3, Down from row 2 goes to 0, and Up from row 0 gives (0 + 3
            // - 1) % 3 = 2. With no rows the mark stays 0. Returning true keeps the key from
            // reaching the line edit.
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
    // Records whether the input method still has preedit text, which the Enter case above reads on
    // a later key press.
    if (watched == m_search->editor() && event->type() == QEvent::InputMethod)
        m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
    return QWidget::eventFilter(watched, event);
}

void showCannedReplyPicker(QWidget *context, core::CannedRepliesController *store, PickerDone done)
{
    // Starts a load before the picker reads the store, so the picker may open in the loading
    // state.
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
    // Shared so the finished handler, which runs after accept or reject, sees what the chosen and
    // manage handlers stored.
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
    // Guarded pointers: the manager opens only if both the context and the store still exist when
    // the dialog finishes.
    QPointer<QWidget> ctx(context);
    QPointer<core::CannedRepliesController> st(store);
    QObject::connect(dialog, &QDialog::finished, dialog, [chosen, manageAfter, done, ctx, st](int) {
        // done is called on any finish, with nullopt when no reply was chosen.
        if (done)
            done(*chosen);
        if (*manageAfter && ctx && st)
            openCannedRepliesManager(ctx, st);
    });
    dialog->open();
    // Focus goes to the search field after the dialog opens, so typing and arrows work at once.
    picker->search()->setFocus();
}

} // namespace widgets
