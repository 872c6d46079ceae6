/*
 * Builds the view and dialog that pick a LINE user id for a test send: a typed field prefilled
 * with the id last accepted in this run, plus a drop-down of recent users filled when the Worker
 * answers. The constructor calls load once, and its answer lands in m_recent or m_loadError.
 * showRecent then rebuilds the box, hides the busy bar and shows any load error. Typing clears the
 * error and reselects the matching entry through syncBox, while picking an entry writes its full
 * id into the field. submit checks the id and calls onDone, which accepts the dialog; on finish
 * the view is closed down and done gets the id or nullopt.
 */
#include "features/richmenu/dialogs/richmenu_test_user_dialog.h"

#include "features/richmenu/data/richmenu_test_users.h"
#include "core/worker_api.h"
#include "features/richmenu/data/richmenu_rules.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/select.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/richmenu/dialogs/richmenu_dialog_form.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QProgressBar>
#include <QSet>

using namespace models;
using namespace Qt::StringLiterals;
using namespace richmenu::form;
using theme::AppTheme;

namespace richmenu {

namespace {
// A function-local static, so the id outlives each dialog for the whole run; submit writes it and
// the constructor reads it back to prefill the field.
QString &lastAcceptedId()
{
    static QString id;
    return id;
}
} // namespace

QString lastTestUserId()
{
    return lastAcceptedId();
}


RmTestUserView::RmTestUserView(core::WorkerApi *api, const std::optional<QString> &description, QWidget *parent)
    : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(muted(description.value_or(
                             u"只有這個 LINE 帳號會看到這份選單，其他顧客不受影響。適合先用自己的帳號確認版面與按鈕。"_s),
                         this, theme::TextStyle::bodyMedium));
    col->addSpacing(14);

    m_busy = new QProgressBar(this);
    // A 0..0 range makes the bar an endless busy indicator; showRecent hides it once loading()
    // turns false.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedHeight(4);
    col->addWidget(m_busy);
    m_box = new kit::Select(this);
    m_box->setObjectName(u"rmRecentUsers"_s);
    m_box->setPlaceholderText(u"從最近的顧客選擇"_s);
    m_box->setAccessibleName(u"從最近的顧客選擇"_s);
    m_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_box->setMinimumContentsLength(12);
    theme::whenThemeChanges(m_box, [this] {
        for (int i = 0; i < m_box->count(); ++i)
            m_box->setItemIcon(i, kit::makeIcon(kit::Icon::people, AppTheme::scheme().onSurfaceVariant));
    });
    // Stays hidden until a load returns a non-empty list.
    m_box->hide();
    col->addWidget(m_box);
    m_loadLine = muted(QString(), this);
    m_loadLine->hide();
    col->addWidget(m_loadLine);
    col->addSpacing(14);

    const FieldBlock b = addField(col, this, u"LINE User ID"_s, std::nullopt);
    m_field = b.field;
    m_error = b.error;
    b.counter->hide();
    m_field->setPlaceholder(u"U1234567890abcdef1234567890abcdef"_s);
    m_field->setLeadingIcon(kit::Icon::badge);
    m_field->setFontProvider([] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(13);
        return f;
    });
    m_field->setText(lastAcceptedId());
    // Each keystroke drops the shown error and moves the box to the entry whose id equals the
    // trimmed text, or to no entry.
    connect(m_field->editor(), &QLineEdit::textChanged, this, [this] {
        setError({});
        syncBox();
    });
    col->addSpacing(6);
    col->addWidget(muted(u"自己的 User ID 可在 LINE Developers Console → 你的 Messaging API Channel → Basic settings "
                         u"最下方「Your user ID」找到。"_s,
                         this));
    connect(m_box, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        // Rows of the box mirror m_recent one to one, so the row index reads the full id straight
        // from the list.
        if (!m_recent || index < 0 || index >= int(m_recent->size()))
            return;
        m_field->setText(m_recent->at(index).lineUserId);
        setError({});
    });
    load(api);
}

void RmTestUserView::load(core::WorkerApi *api)
{
    // With no api the load ends at once as an error, so loading() turns false and the bar hides.
    if (!api) {
        m_loadError = u"沒有可用的連線"_s;
        showRecent();
        return;
    }
    // The view is the context: an answer after the dialog is gone is dropped.
    core::loadRichMenuTestUsers(api, this, [this](const core::ApiResult<QList<RmRecentUser>> &r) {
        // Set by closeDown when the dialog finishes; the callback's result is then ignored.
        if (m_closed)
            return;
        if (r.ok())
            m_recent = r.value();
        else
            m_loadError = r.errorText();
        showRecent();
    });
}

void RmTestUserView::showRecent()
{
    m_busy->setVisible(loading());
    m_box->clear();
    if (m_recent) {
        // LINE ids share their start; the first 9 characters and as much of
        // the end as tells every entry of the list apart.
        constexpr int kHead = 9;
        const auto shortOf = [](const QString &id, int tail) {
            return id.size() > kHead + tail ? id.left(kHead) + u'…' + id.right(tail) : id;
        };
        // tail starts at 4 and grows until every shortened id differs, or until the shortened form
        // would already be the whole longest id, which also ends the loop for duplicate ids. For
        // 33-character ids, tail stops at 24 at the latest, where shortOf returns ids unchanged.
        // An empty list breaks at once.
        int tail = 4;
        for (;; ++tail) {
            QSet<QString> seen;
            bool apart = true;
            qsizetype longest = 0;
            for (const RmRecentUser &u : std::as_const(*m_recent)) {
                const QString shown = shortOf(u.lineUserId, tail);
                apart = apart && !seen.contains(shown);
                seen.insert(shown);
                longest = std::max(longest, u.lineUserId.size());
            }
            if (apart || kHead + tail >= longest)
                break;
        }
        // Each entry is the display name, a full-width space and the id cut with the final tail.
        for (const RmRecentUser &u : std::as_const(*m_recent))
            m_box->addItem(kit::makeIcon(kit::Icon::people, AppTheme::scheme().onSurfaceVariant),
                           u.displayName + QChar(0x3000) + shortOf(u.lineUserId, tail));
    }
    m_box->setVisible(m_recent && !m_recent->isEmpty());
    showLine(m_loadLine, m_loadError.isEmpty() ? QString() : loadErrorLine());
    // clear() dropped the selection, so the entry matching the field is picked again.
    syncBox();
}

QString RmTestUserView::loadErrorLine() const
{
    return u"無法載入最近的顧客："_s + m_loadError;
}

void RmTestUserView::syncBox()
{
    int index = -1;
    const QString id = m_field->text().trimmed();
    if (m_recent) {
        for (int i = 0; i < int(m_recent->size()); ++i) {
            if (m_recent->at(i).lineUserId == id) {
                index = i;
                break;
            }
        }
    }
    // The blocker keeps currentIndexChanged from firing for this programmatic change; index -1
    // shows the placeholder.
    const QSignalBlocker block(m_box);
    m_box->setCurrentIndex(index);
}

QLineEdit *RmTestUserView::edit() const
{
    return m_field->editor();
}

QString RmTestUserView::errorText() const
{
    return m_error->text();
}

void RmTestUserView::setError(const QString &error)
{
    showLine(m_error, error);
    m_field->setError(!error.isEmpty());
}

void RmTestUserView::submit()
{
    // Trimmed so that stray spaces around a pasted id don't fail the check.
    const QString id = m_field->text().trimmed();
    if (!isLineUserId(id)) {
        setError(u"LINE User ID 是 U 開頭、共 33 碼的英數字"_s);
        return;
    }
    // Only an id that passed the check becomes the remembered one.
    lastAcceptedId() = id;
    if (onDone)
        onDone(id);
}

kit::AppDialog *showRichMenuTestUserDialog(QWidget *context, core::WorkerApi *api, const RmTestUserOptions &options,
                                           std::function<void(std::optional<QString>)> done)
{
    // Without a context no dialog is made and done is never called.
    if (!context)
        return nullptr;
    auto *view = new RmTestUserView(api, options.description);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *ok = new kit::Button(options.confirmLabel, kit::Button::Variant::filled);
    kit::AppDialog::Options o;
    o.group = u"line"_s;
    o.width = dialogWidthFor(480);
    o.actions = {cancel, ok};
    auto *dialog = new kit::AppDialog(options.title, kit::Icon::person, view, o, context->window());
    dialog->setObjectName(u"rmTestUser"_s);
    dialog->setPrimaryAction(ok);
    // Shared by onDone and the finished handler; it stays nullopt unless submit accepted an id.
    auto result = std::make_shared<std::optional<QString>>();
    view->onDone = [dialog, result](const QString &id) {
        *result = id;
        dialog->accept();
    };
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    // OK does not accept directly; submit validates first and accepts only through onDone.
    QObject::connect(ok, &QAbstractButton::clicked, view, [view] { view->submit(); });
    // Runs on both accept and reject, so cancel or closing the window hands done nullopt.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result, view](int code) {
        view->closeDown();
        if (done)
            done(code == QDialog::Accepted ? *result : std::nullopt);
    });
    return openDialog(dialog, view->edit());
}

} // namespace richmenu
