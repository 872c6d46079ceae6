/*
 * Offers ready-made booking dialogs and a floating notice, each shown over the context widget's
 * window and reporting back through a callback. Each dialog function returns null when there is no
 * context. Otherwise it builds a body and footer buttons, wires the buttons to accept or reject,
 * and turns QDialog::finished into the callback's argument. The dialog is then opened and deletes
 * itself once closed. askBookingReason adds a message field that counts and trims text by grapheme
 * cluster, so a character a reader sees as one counts once.
 */
#include "features/booking/kit/booking_dialogs.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/message_field.h"
#include "widgets/common/text.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

using namespace Qt::StringLiterals;

namespace booking {

namespace {

constexpr int kDialogWidth = 480;
constexpr int kSnackMs = 3000;
// Error notices stay twice as long as the others.
constexpr int kSnackErrorMs = 6000;
constexpr int kSnackWidth = 480;
constexpr int kSnackFullBelow = 600;

kit::Text *bodyText(const QString &message, theme::Role role = theme::Role::onSurface)
{
    auto *text = new kit::Text(message, theme::TextStyle::bodyMedium, role);
    // Wrapping lets long messages fit the 480 px dialog.
    text->setWordWrap(true);
    return text;
}

kit::Button *errorButton(const QString &label)
{
    auto *b = new kit::Button(label, kit::Button::Variant::filled);
    // The accent is a callable, so the error colour is read from the scheme when it is asked for
    // rather than fixed here.
    b->setAccent([] { return theme::AppTheme::scheme().error; });
    return b;
}

// The first `limit` letters as a reader counts them.
QString firstLetters(const QString &text, int limit, int *count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int letters = 0;
    qsizetype cut = text.size();
    // Each boundary after the start ends one grapheme. For example, with 5 graphemes and a limit
    // of 3, cut is the end of the third, count is 3 and the first three graphemes are returned.
    while (finder.toNextBoundary() != -1) {
        ++letters;
        if (letters == limit)
            cut = finder.position();
    }
    *count = std::min(letters, limit);
    // Text at or under the limit is returned whole, and count is then its full number of letters.
    return letters > limit ? text.left(cut) : text;
}

kit::AppDialog *openDialog(kit::AppDialog *dialog)
{
    // The dialog is deleted after it closes, so a returned pointer is valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The answer arrives through finished, not as a return value.
    dialog->open();
    return dialog;
}

} // namespace

kit::AppDialog *confirmBookingAction(QWidget *context, const QString &message, const QString &confirmLabel,
                                     const QString &title, bool destructive, std::function<void(bool)> done)
{
    if (!context)
        return nullptr;
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"bookingConfirmCancel"_s);
    // Destructive confirmations get the error colour and the warning icon.
    auto *confirm = destructive ? errorButton(confirmLabel)
                                : new kit::Button(confirmLabel, kit::Button::Variant::filled);
    confirm->setObjectName(u"bookingConfirmOk"_s);
    kit::AppDialog::Options options;
    options.destructive = destructive;
    options.width = kDialogWidth;
    options.actions = {cancel, confirm};
    auto *dialog = new kit::AppDialog(title, destructive ? kit::Icon::warning : kit::Icon::help, bodyText(message),
                                      options, context->window());
    dialog->setObjectName(u"bookingConfirmDialog"_s);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // The dialog is the context, so the connection ends when the dialog is deleted. Any close
    // other than accept reports false.
    QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) {
        if (done)
            done(result == QDialog::Accepted);
    });
    return openDialog(dialog);
}

kit::AppDialog *askBookingReason(QWidget *context, const QString &message, const QString &confirmLabel,
                                 const QStringList &presets, const QString &title,
                                 std::function<void(std::optional<QString>)> done)
{
    if (!context)
        return nullptr;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bodyText(message, theme::Role::onSurfaceVariant));
    column->addSpacing(16);

    // A field in the kit's look with its label over it (a placeholder would
    // leave once typed) and a counter of letters as a reader counts them.
    kit::Counting letters{[](const QString &t) {
                              int n = 0;
                              firstLetters(t, std::numeric_limits<int>::max(), &n);
                              return n;
                          },
                          [](const QString &t, int limit) {
                              int n = 0;
                              return firstLetters(t, limit, &n);
                          }};
    auto *input = new kit::MessageField(kReasonMaxLetters, std::move(letters));
    input->setObjectName(u"bookingReasonInput"_s);
    input->setLabel(u"原因（選填，會通知顧客）"_s);
    QPlainTextEdit *field = input->editor();
    field->setObjectName(u"bookingReasonField"_s);
    // The accessible name repeats the visible label for screen readers.
    field->setAccessibleName(u"原因（選填，會通知顧客）"_s);

    if (!presets.isEmpty()) {
        column->addWidget(new kit::Text(u"常用原因"_s, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant));
        column->addSpacing(8);
        auto *chips = new QWidget;
        auto *flow = new kit::FlowLayout(chips, 8, 8);
        for (const QString &preset : presets) {
            auto *chip = new kit::Button(preset, kit::Button::Variant::outlined);
            chip->setObjectName(u"bookingReasonPreset"_s);
            // A preset takes the whole text; it does not append.
            QObject::connect(chip, &QAbstractButton::clicked, field, [field, preset] {
                field->setPlainText(preset);
                field->moveCursor(QTextCursor::End);
            });
            flow->addWidget(chip);
        }
        column->addWidget(chips);
        column->addSpacing(14);
    }
    column->addWidget(input);

    auto *back = new kit::Button(u"返回"_s, kit::Button::Variant::text);
    back->setObjectName(u"bookingReasonBack"_s);
    auto *confirm = errorButton(confirmLabel);
    confirm->setObjectName(u"bookingReasonOk"_s);
    kit::AppDialog::Options options;
    options.destructive = true;
    options.width = kDialogWidth;
    options.actions = {back, confirm};
    auto *dialog = new kit::AppDialog(title, kit::Icon::eventBusy, body, options, context->window());
    dialog->setObjectName(u"bookingReasonDialog"_s);
    // Shared between the confirm handler and the finished handler, so the text read at confirm
    // time reaches done.
    auto result = std::make_shared<std::optional<QString>>();
    QObject::connect(back, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, [dialog, field, result] {
        *result = field->toPlainText().trimmed();
        dialog->accept();
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result](int code) {
        if (done)
            done(code == QDialog::Accepted ? *result : std::nullopt);
    });
    openDialog(dialog);
    // Focus is set after opening, so typing can start at once.
    field->setFocus();
    return dialog;
}

kit::AppDialog *showInUseDialog(QWidget *context, const QString &message, const QString &title,
                                std::function<void(bool)> done)
{
    if (!context)
        return nullptr;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bodyText(message));
    column->addSpacing(14);
    // The callout describes disabling the record as the way around deleting it.
    column->addWidget(new kit::Callout(
        u"可以先把它改為「停用」：顧客將無法再預約，既有的預約不受影響；等預約都結束後再刪除。"_s,
        kit::StatusTone::info, kit::Icon::kbBulb));
    auto *ok = new kit::Button(u"知道了"_s, kit::Button::Variant::text);
    ok->setObjectName(u"bookingInUseOk"_s);
    auto *disable = new kit::Button(u"改為停用"_s, kit::Button::Variant::filled);
    disable->setObjectName(u"bookingInUseDisable"_s);
    kit::AppDialog::Options options;
    options.group = u"bookings"_s;
    options.width = kDialogWidth;
    options.actions = {ok, disable};
    auto *dialog = new kit::AppDialog(title, kit::Icon::eventBusy, body, options, context->window());
    dialog->setObjectName(u"bookingInUseDialog"_s);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(disable, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // Only the disable button accepts, so done(true) means the caller should disable the record.
    QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) {
        if (done)
            done(result == QDialog::Accepted);
    });
    return openDialog(dialog);
}

void showBookingSnack(QWidget *context, const QString &message, const QString &actionLabel,
                      std::function<void()> action, bool error)
{
    // A notice needs a window to float over.
    if (!context || !context->window())
        return;
    kit::NoticeOptions options;
    options.icon = error ? kit::Icon::error : kit::Icon::checkCircle;
    options.error = error;
    options.errorFill = error;
    options.actionLabel = actionLabel;
    options.action = std::move(action);
    // Errors stay 6 s and other notices 3 s.
    options.durationMs = error ? kSnackErrorMs : kSnackMs;
    options.maxWidth = kSnackWidth;
    options.fullWidthBelow = kSnackFullBelow;
    kit::showFloatingNotice(context, message, options);
}

} // namespace booking
