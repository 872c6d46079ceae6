/*
 * Builds the move wizard's widgets: the two confirmation dialogs for starting and cancelling a
 * move, the step-by-step move screen, and the screens shown after a cancel and after a finished
 * move. Each screen reads a MigrationController once in its constructor and lays out that
 * snapshot. Nothing here subscribes to the move's later changes, so showing a new state means
 * building a new widget. User choices leave either through the screens' signals or through direct
 * calls on the controllers, which are guarded by QPointer. Both dialogs go through ask(), which
 * deletes the dialog on close and runs the yes callback only when it is accepted.
 */
#include "features/migration/migration_screens.h"

#include "core/migration_controller.h"
#include "core/paths.h"
#include "core/workspace_controller.h"
#include "models/backup_sections.h"
#include "models/deploy_run.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"
#include "features/setup/public/setup_parts.h"
#include "features/setup/public/setup_rules.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using core::MigStatus;
using core::MigrationController;
using kit::Icon;
using kit::StatusTone;
using theme::AppTheme;
using theme::Role;
using theme::TextStyle;

namespace widgets::migration {

namespace setup = widgets::setup;

namespace {

// Shown as the LINE row's value when the move has no import result.
const QString kMissing = u"—"_s;
constexpr int kConfirmWidth = 640;   // the move's confirmation, with its four lines
constexpr int kTitleNudge = 1;       // a step's title, level with its mark
constexpr double kRingPen = 1.6;     // the outline of a step still to come
// Keeps the 1.6-wide ring stroke inside the widget's rectangle, so its edge is not clipped.
constexpr double kRingInset = 2.5;
constexpr double kLineAlpha = 0.5;   // the line below a step that is done

// An empty circle in the outline colour: a step still to come.
class PendingMark : public QWidget
{
public:
    explicit PendingMark(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(theme::size::stepMark, theme::size::stepMark);
        // Colours are read at paint time, so a theme change only needs a repaint.
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::scheme().outline, kRingPen));
        // The circle is inset equally on all sides, so it stays centred in the square widget.
        p.drawEllipse(QRectF(rect()).adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset));
    }
};

// The column left of a step's text: its mark and, but for the last step, a
// line down to the next one.
class MarkColumn : public QWidget
{
public:
    // line is false for the last step. done picks the colour of the line below this step.
    MarkColumn(QWidget *mark, bool line, bool done, QWidget *parent)
        : QWidget(parent), m_line(line), m_done(done)
    {
        setFixedWidth(theme::size::stepMark);
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        // stepMark creates marks with no parent; the column adopts them here.
        mark->setParent(this);
        v->addWidget(mark, 0, Qt::AlignHCenter | Qt::AlignTop);
        // The stretch holds the mark at the top, leaving the rest of the column for the line.
        v->addStretch(1);
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The last step has no line, and only the mark draws.
        if (!m_line)
            return;
        QPainter p(this);
        // A done step gets the primary colour at half alpha below it. Every other step gets the
        // plain border colour.
        QColor c = m_done ? AppTheme::scheme().primary : AppTheme::tokens().border;
        if (m_done)
            c.setAlphaF(kLineAlpha);
        // The line is centred horizontally and starts an xs gap below the mark. It runs to the
        // column's bottom, which includes the row's bottom margin, so it reaches the next step's
        // mark.
        const int x = (width() - theme::size::stepLine) / 2;
        const int top = theme::size::stepMark + theme::space::xs;
        p.fillRect(QRect(x, top, theme::size::stepLine, height() - top), c);
    }

private:
    bool m_line;
    bool m_done;
};

// The status picks the mark: done with a warning shows the warning icon, done shows a check,
// failed shows the error icon, running shows a live spinner, and pending shows an empty ring.
QWidget *stepMark(const core::MigStep &step, QWidget *parent)
{
    const int size = theme::size::stepMark;
    switch (step.status) {
    case MigStatus::done:
        if (step.warning)
            return new kit::IconView(Icon::warning, size, [] { return kit::toneSolid(StatusTone::warning); }, parent);
        return new kit::IconView(Icon::checkCircle, size, theme::colorOf(Role::primary), parent);
    case MigStatus::failed:
        return new kit::IconView(Icon::error, size, theme::colorOf(Role::error), parent);
    case MigStatus::running:
        return new setup::LiveSpinner(size, parent);
    case MigStatus::pending:
        // Pending, and any value outside the enum, falls through to the empty ring.
        break;
    }
    return new PendingMark(parent);
}

// Gives each row its status as text through the stepStatus property. Any unlisted value reads as
// "pending".
QString statusKey(MigStatus status)
{
    switch (status) {
    case MigStatus::done:
        return u"done"_s;
    case MigStatus::failed:
        return u"failed"_s;
    case MigStatus::running:
        return u"running"_s;
    case MigStatus::pending:
        break;
    }
    return u"pending"_s;
}

kit::Text *smallText(const QString &text, Role role, QWidget *parent)
{
    auto *t = new kit::Text(text, TextStyle::bodySmall, role, parent);
    // Every small text here wraps, because the window may be narrow.
    t->setWordWrap(true);
    return t;
}

// An icon, a muted label and the value of what a move carried over. The
// label column gives way in a narrow window, so the value keeps room to wrap.
class CarriedRow : public QWidget
{
public:
    CarriedRow(Icon icon, const QString &label, const QString &value, bool warn, QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"carriedRow"_s);
        // The label, the value and the warning flag are kept as properties, so a row can be found
        // and read by what it shows.
        setProperty("label", label);
        setProperty("value", value);
        setProperty("warning", warn);
        auto *lh = new QHBoxLayout(this);
        lh->setContentsMargins(0, theme::space::sm, 0, theme::space::sm);
        lh->setSpacing(theme::space::md);
        // A warning row tones both its icon and its value in the warning colour. Other rows use
        // primary for the icon and onSurface for the value.
        const theme::ColorFn tone = warn ? theme::ColorFn([] { return kit::toneSolid(StatusTone::warning); })
                                         : theme::colorOf(Role::primary);
        // Each widget sits in its own column with a trailing stretch. When the value wraps to
        // several lines, the icon and label stay at the top.
        const auto column = [lh](QWidget *w, int stretch) {
            auto *v = new QVBoxLayout;
            v->setContentsMargins(0, 0, 0, 0);
            v->addWidget(w);
            v->addStretch(1);
            lh->addLayout(v, stretch);
        };
        column(new kit::IconView(icon, theme::size::iconMedium, tone, this), 0);
        m_label = setup::mutedText(label, this);
        // Starts at the full label width; resizeEvent narrows it when the row is small.
        m_label->setFixedWidth(theme::size::summaryLabelWide);
        column(m_label, 0);
        auto *valueText = new kit::Text(value, TextStyle::bodyMedium, warn ? tone : theme::colorOf(Role::onSurface), this);
        valueText->setObjectName(u"carriedValue"_s);
        // Noto's digits are of equal width already (Qt 6.4 sets no font features).
        valueText->setTextStyle(TextStyle::bodyMedium, 0, 500);
        valueText->setWordWrap(true);
        // Values can be selected with the mouse, so they can be copied.
        valueText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Stretch 1 gives the value all the width the icon and label leave over.
        column(valueText, 1);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The label takes at most two fifths of the row. For example, a 400-wide row gives
        // min(summaryLabelWide, 160).
        const int label = std::min(theme::size::summaryLabelWide, width() * 2 / 5);
        // Only changes the width when it differs, so the fixed-width change does not repeat on
        // every resize.
        if (m_label->width() != label)
            m_label->setFixedWidth(label);
    }

private:
    kit::Text *m_label;
};

QWidget *carriedRow(Icon icon, const QString &label, const QString &value, bool warn, QWidget *parent)
{
    return new CarriedRow(icon, label, value, warn, parent);
}

// Shared by both questions. It builds a dialog with the no and yes buttons as its actions, opens
// it, and returns it.
kit::AppDialog *ask(QWidget *from, const QString &title, Icon icon, QWidget *body, bool destructive, int width,
                    kit::Button *no, kit::Button *yes, QObject *context, std::function<void()> onYes)
{
    kit::AppDialog::Options options;
    options.destructive = destructive;
    options.width = width;
    options.group = u"overview"_s;
    options.actions = {no, yes};
    // The parent is the window of from. A null from gives an unparented dialog.
    auto *dialog = new kit::AppDialog(title, icon, body, options, from ? from->window() : nullptr);
    // The dialog deletes itself on close, so the returned pointer is usable only while it is open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A destructive question makes the declining button the primary action instead of the
    // destructive one.
    if (destructive)
        dialog->setPrimaryAction(no);
    QObject::connect(no, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // Bound to context, so the callback is dropped if that object is destroyed first. Rejection,
    // whether from the no button or from closing the window, never calls onYes.
    QObject::connect(dialog, &QDialog::finished, context, [onYes = std::move(onYes)](int result) {
        if (result == QDialog::Accepted && onYes)
            onYes();
    });
    // open() shows the dialog window-modal and returns at once. The answer arrives through
    // finished.
    dialog->open();
    return dialog;
}

} // namespace

QString oldAccountLabel(const QString &name)
{
    // An empty name is replaced by a generic label, so no message shows empty quotes.
    return name.isEmpty() ? u"原本的帳號"_s : name;
}

QString newAccountLabel(const QString &name)
{
    return name.isEmpty() ? u"新帳號"_s : name;
}

// ---- the two questions

kit::AppDialog *askStartMigration(QWidget *from, const QString &chosenName, const QString &oldName,
                                  QObject *context, std::function<void()> onYes)
{
    // The body has no parent until ask hands it to the dialog.
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::smMd);
    // Four statements of what the move will do, each shown with a check icon. The chosen target
    // name and the old name are filled in.
    const QStringList lines{
        u"先把目前的資料完整備份一份，存到「下載」資料夾。"_s,
        u"在「"_s + chosenName + u"」建立新的雲端客服，搬移所有資料、LINE 連接、AI API key 與對話紀錄。"_s,
        u"LINE Webhook 會自動改到新的網址，不用重新設定 LINE。"_s,
        u"原本帳號「"_s + oldName + u"」的雲端客服會停用，但不會刪除。"_s,
    };
    for (const QString &line : lines) {
        auto *row = new QHBoxLayout;
        row->setSpacing(theme::space::smMd);
        row->addWidget(new kit::IconView(Icon::checkCircle, theme::size::iconMedium, theme::colorOf(Role::primary), body),
                       0, Qt::AlignTop);
        auto *text = new kit::Text(line, TextStyle::bodyMedium, Role::onSurface, body);
        text->setObjectName(u"moveConfirmLine"_s);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        v->addLayout(row);
    }
    v->addSpacing(theme::space::xs);
    v->addWidget(smallText(u"搬移期間請不要關閉 App。任何一步失敗都可以重試，或取消並回到原本的帳號。"_s,
                           Role::onSurfaceVariant, body));
    auto *no = new kit::Button(u"先不要"_s, kit::Button::Variant::text);
    no->setObjectName(u"moveConfirmNo"_s);
    auto *yes = new kit::Button(u"開始搬移"_s, kit::Button::Variant::filled);
    yes->setObjectName(u"moveConfirmYes"_s);
    // Not destructive, so the yes button stays primary. The width is the wider kConfirmWidth to
    // fit the four lines.
    auto *dialog = ask(from, u"搬到「"_s + chosenName + u"」？"_s, Icon::swap, body, false, kConfirmWidth, no, yes, context,
                       std::move(onYes));
    dialog->setObjectName(u"moveConfirmDialog"_s);
    return dialog;
}

kit::AppDialog *confirmCancelMigration(QWidget *from, const QString &oldName, const QString &newName,
                                       QObject *context, std::function<void()> onYes)
{
    auto *text = new kit::Text(u"會回到原本的帳號「"_s + oldName
                                   + u"」，原本的雲端客服繼續運作；若 LINE Webhook 已經切到新網址，會自動指回原本的網址。\n\n已經建立在「"_s
                                   + newName + u"」的雲端客服不會再使用，之後可以到 Cloudflare 後台自行刪除。"_s,
                               TextStyle::bodyMedium, Role::onSurfaceVariant);
    text->setObjectName(u"cancelMoveText"_s);
    text->setWordWrap(true);
    auto *no = new kit::Button(u"繼續搬移"_s, kit::Button::Variant::text);
    no->setObjectName(u"cancelMoveNo"_s);
    auto *yes = new kit::Button(u"取消搬移"_s, kit::Button::Variant::filled);
    yes->setObjectName(u"cancelMoveYes"_s);
    // The confirming button is coloured with the error role, and the dialog below is marked
    // destructive.
    yes->setAccent(theme::colorOf(Role::error));
    auto *dialog = ask(from, u"取消搬移？"_s, Icon::undo, text, true, theme::size::dialogWidth, no, yes, context, std::move(onYes));
    dialog->setObjectName(u"cancelMoveDialog"_s);
    return dialog;
}

// ---- the move screen

MigrationStep::MigrationStep(MigrationController *move, bool canAct, QWidget *parent)
    : QWidget(parent), m_move(move), m_canAct(canAct)
{
    setObjectName(u"migrationStep"_s);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::mdLg);
    // Both names go through the label helpers, so empty account names read as generic labels.
    const QString oldName = oldAccountLabel(move->fromAccountName());
    const QString newName = newAccountLabel(move->toAccountName());
    v->addWidget(setup::stepHeader(Icon::swap, u"換 Cloudflare 帳號"_s,
                                   u"從「"_s + oldName + u"」搬到「"_s + newName
                                       + u"」。搬移期間請不要關閉 App；任何一步失敗都可以重試。"_s,
                                   this));
    // The unfinished-move callout appears only when the move has neither started nor is running.
    if (!move->hasStarted() && !move->isRunning()) {
        auto *pending = new kit::Callout(u"可以從中斷的地方繼續搬移（已完成的部分不會重做），或取消並回到原本的帳號。"_s,
                                         StatusTone::warning, Icon::hourglass, u"換帳號搬移還沒完成"_s, nullptr, this);
        pending->setObjectName(u"moveUnfinished"_s);
        v->addWidget(pending);
    }
    // The fraction of steps done. For example, 3 done of 6 steps gives 0.5.
    auto *progress = new setup::RunProgress(double(move->doneCount()) / double(move->moveSteps().size()), this);
    progress->setObjectName(u"moveProgress"_s);
    v->addWidget(progress);
    // Order on screen: step rows, then account grant or choice, then the cancel error, then the
    // cancel note, then the action bar.
    addRows(v);
    addGrantRows(v);
    if (const auto &error = move->cancelError()) {
        auto *failed = new kit::Callout(*error, StatusTone::danger, Icon::error, QString(), nullptr, this);
        failed->setObjectName(u"cancelError"_s);
        v->addWidget(failed);
    }
    const core::MigStep *failedStep = move->failedStep();
    // The cancel note is left out when the failed step is "retire", and whenever the move can no
    // longer be cancelled.
    if (failedStep && failedStep->key != "retire"_L1 && move->canCancel()) {
        QString note = u"也可以取消搬移：回到原本的帳號「"_s + oldName + u"」，原本的雲端客服繼續運作"_s;
        // The webhook clause is added only when secrets were moved or attempted, or the move
        // resumed after deploying.
        if (move->secretsMoved() || move->secretsAttempted() || move->resumedAfterDeploy())
            note += u"，LINE Webhook 會指回原本的網址"_s;
        auto *text = smallText(note + u"。"_s, Role::onSurfaceVariant, this);
        text->setObjectName(u"cancelNote"_s);
        v->addWidget(text);
    }
    addActions(v);
}

void MigrationStep::addRows(QVBoxLayout *v)
{
    auto *rows = new QVBoxLayout;
    rows->setSpacing(0);
    const auto &steps = m_move->moveSteps();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const core::MigStep &s = steps.at(i);
        // The last step gets no connecting line and no bottom gap.
        const bool last = i == steps.size() - 1;
        auto *row = new QWidget(this);
        row->setObjectName(u"moveRow"_s);
        row->setProperty("stepKey", s.key);
        row->setProperty("stepStatus", statusKey(s.status));
        row->setProperty("stepWarning", s.warning);
        auto *rh = new QHBoxLayout(row);
        rh->setContentsMargins(0, 0, 0, 0);
        rh->setSpacing(theme::space::md);
        rh->addWidget(new MarkColumn(stepMark(s, nullptr), !last, s.status == MigStatus::done, row));
        auto *text = new QVBoxLayout;
        // kTitleNudge lines the title up with its mark. An lg bottom margin separates steps, and
        // the mark column's line runs through it.
        text->setContentsMargins(0, kTitleNudge, 0, last ? 0 : theme::space::lg);
        text->setSpacing(theme::space::xxs);
        auto *title = new kit::Text(s.title, TextStyle::bodyLarge,
                                    s.status == MigStatus::pending ? Role::onSurfaceVariant : Role::onSurface, row);
        title->setObjectName(u"moveRowTitle"_s);
        text->addWidget(title);
        if (!s.detail.isEmpty()) {
            // Detail colour: error for a failed step, warning text for a step with a warning,
            // muted otherwise.
            const theme::ColorFn color = s.status == MigStatus::failed ? theme::colorOf(Role::error)
                : s.warning ? theme::ColorFn([] { return kit::toneColors(StatusTone::warning).text; })
                            : theme::colorOf(Role::onSurfaceVariant);
            auto *detail = new kit::Text(s.detail, TextStyle::bodySmall, color, row);
            detail->setObjectName(u"moveRowDetail"_s);
            detail->setWordWrap(true);
            detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
            text->addWidget(detail);
        }
        // nullopt when the move has no controller, which also rules out the run box.
        const auto &run = m_move->controller() ? m_move->controller()->run() : std::nullopt;
        // The run box is shown only under the deploy step while it runs or has failed, and only
        // when the controller's current run is this move's own deploy run. Steps from an unrelated
        // deploy never appear here.
        if (s.key == "deploy"_L1 && (s.status == MigStatus::running || s.status == MigStatus::failed) && run
            && m_move->deployRunId() && run->id == *m_move->deployRunId()) {
            text->addSpacing(theme::space::xs);
            text->addWidget(runBox(row));
        }
        rh->addLayout(text, 1);
        rows->addWidget(row);
    }
    v->addLayout(rows);
}

// The deployment run of this move: its own steps and, when it failed, its trace id.
QWidget *MigrationStep::runBox(QWidget *parent)
{
    // A copy of the run. addRows has just checked that it exists.
    const models::DeployRun run = *m_move->controller()->run();
    auto *box = new setup::FramedBox(theme::radius::control, parent);
    box->setObjectName(u"moveRunBox"_s);
    auto *bv = new QVBoxLayout(box);
    bv->setContentsMargins(theme::space::md, theme::space::smMd, theme::space::md, theme::space::smMd);
    bv->setSpacing(theme::space::sm);
    for (const models::DeployStep &step : run.steps)
        bv->addWidget(setup::runStepRow(step, box));
    // A trace id is shown only for a failed run that has one.
    if (run.failed() && !run.traceId.isEmpty()) {
        auto *trace = smallText(u"追蹤碼："_s + run.traceId, Role::onSurfaceVariant, box);
        trace->setObjectName(u"moveRunTrace"_s);
        trace->setTextInteractionFlags(Qt::TextSelectableByMouse);
        bv->addWidget(trace);
    }
    return box;
}

void MigrationStep::addGrantRows(QVBoxLayout *v)
{
    core::WorkspaceController *ws = m_move->controller();
    const core::MigStep *failed = m_move->failedStep();
    // Grant rows apply only when the failed step is deploy and a controller exists.
    if (!ws || !failed || failed->key != "deploy"_L1)
        return;
    // While the browser authorization is pending, this shows a spinner, the target account to sign
    // in to, and a cancel button. It then returns, so no account choice is offered.
    if (ws->cfState() == "waiting"_L1) {
        auto *waiting = new QWidget(this);
        waiting->setObjectName(u"moveGrantWaiting"_s);
        auto *wh = new QHBoxLayout(waiting);
        wh->setContentsMargins(0, 0, 0, 0);
        wh->setSpacing(theme::space::smMd);
        wh->addWidget(new setup::LiveSpinner(theme::size::iconSmall, waiting));
        wh->addWidget(setup::mutedText(u"等待你在瀏覽器完成 Cloudflare 授權（請登入「"_s
                                           + newAccountLabel(m_move->toAccountName()) + u"」）…"_s,
                                       waiting),
                      1);
        auto *stop = new kit::Button(u"取消"_s, kit::Button::Variant::text);
        stop->setObjectName(u"moveGrantCancel"_s);
        // The guard makes a click after the controller is destroyed do nothing.
        const QPointer<core::WorkspaceController> guard(ws);
        connect(stop, &QAbstractButton::clicked, this, [guard] {
            if (guard)
                guard->cancelCf();
        });
        wh->addWidget(stop);
        v->addWidget(waiting);
        return;
    }
    const QList<models::CfAccount> choices = m_move->targetChoices();
    // Choices are offered only after authorization, when no target account has been set yet, and
    // when there are at least two accounts to pick from.
    if (ws->cfState() != "authorized"_L1 || m_move->toAccountId() || choices.size() < 2)
        return;
    auto *heading = new kit::Text(u"要搬到哪一個 Cloudflare 帳號？"_s, TextStyle::titleSmall, Role::onSurface, this);
    heading->setObjectName(u"moveChooseHeading"_s);
    v->addWidget(heading);
    auto *list = new QVBoxLayout;
    list->setSpacing(theme::space::sm);
    for (const models::CfAccount &a : choices) {
        auto *choice = new setup::AccountChoice(a, QString(), false, this);
        choice->setObjectName(u"moveChoice"_s);
        // Without permission to act, each choice is shown disabled.
        choice->setEnabled(m_canAct);
        const QPointer<MigrationController> move(m_move);
        // The account is captured by value, so each button chooses its own account.
        connect(choice, &QAbstractButton::clicked, this, [move, a] {
            if (move)
                move->chooseTarget(a);
        });
        list->addWidget(choice);
    }
    v->addLayout(list);
}

void MigrationStep::addActions(QVBoxLayout *v)
{
    MigrationController *move = m_move;
    core::WorkspaceController *ws = move->controller();
    const bool busy = ws && ws->deploying();
    const core::MigStep *failed = move->failedStep();
    // A move is standing, and so may be cancelled, when a step has failed or the move has not
    // started yet.
    const bool standing = failed || !move->hasStarted();

    auto *bar = new QWidget(this);
    bar->setObjectName(u"moveActions"_s);
    auto *bh = new QHBoxLayout(bar);
    bh->setContentsMargins(0, theme::space::xs, 0, 0);
    bh->setSpacing(theme::space::smMd);
    // The cancel button appears only when no move or deploy is running and the move is standing.
    // While a cancel is in progress it stays visible, disabled, with the busy label.
    if (!move->isRunning() && !busy && standing && (move->canCancel() || move->isCancelling())) {
        auto *cancel = new kit::Button(move->isCancelling() ? u"正在取消…"_s : u"取消搬移，回到原本的帳號"_s,
                                       kit::Button::Variant::text);
        cancel->setObjectName(u"moveCancel"_s);
        cancel->setEnabled(move->canCancel() && m_canAct);
        connect(cancel, &QAbstractButton::clicked, this, &MigrationStep::cancelRequested);
        bh->addWidget(cancel);
    }
    // The stretch pushes every button added after it to the right.
    bh->addStretch(1);
    // The right-hand buttons are collected first and reparented to the bar at the end.
    QList<QWidget *> right;
    // A running move or a deploy in progress shows only a busy button, with no click handler.
    if (move->isRunning() || busy) {
        // The spinner takes the icon's place beside the label.
        auto *running = new kit::Button(u"搬移中…"_s, kit::Button::Variant::filled, Icon::swap);
        running->setObjectName(u"moveRunning"_s);
        running->setBusy(true);
        right << running;
    } else if (failed) {
        // After a failed deploy, a web help address from this move's own run takes precedence.
        // Without one, a reconnect button is offered, unless authorization is already pending.
        const bool deployFailed = failed->key == "deploy"_L1;
        const auto &run = ws ? ws->run() : std::nullopt;
        const bool ownRun = run && move->deployRunId() && run->id == *move->deployRunId();
        // The help address is taken only from this move's run, never from another deploy.
        const auto help = ownRun ? run->helpUrl() : std::nullopt;
        const bool waiting = ws && ws->cfState() == "waiting"_L1;
        if (deployFailed && help && setup::isWebAddress(*help)) {
            auto *open = new kit::Button(u"開啟 Cloudflare 設定頁"_s, kit::Button::Variant::outlined, Icon::openInNew);
            open->setObjectName(u"moveHelp"_s);
            // Copied, so the lambda does not depend on the optional after this constructor
            // returns.
            const QString address = *help;
            connect(open, &QAbstractButton::clicked, this, [this, address] { Q_EMIT openRequested(address); });
            right << open;
        } else if (deployFailed && !waiting) {
            auto *reconnect = new kit::Button(u"重新連接 Cloudflare"_s, kit::Button::Variant::outlined, Icon::openInNew);
            reconnect->setObjectName(u"moveReconnect"_s);
            reconnect->setEnabled(!move->isCancelling() && m_canAct);
            connect(reconnect, &QAbstractButton::clicked, this, &MigrationStep::connectRequested);
            right << reconnect;
        }
        auto *retry = new kit::Button(u"重試這一步"_s, kit::Button::Variant::filled, Icon::refresh);
        retry->setObjectName(u"moveRetry"_s);
        // Retry is disabled while cancelling, while waiting for authorization, or without
        // permission to act. It is present on every failure.
        retry->setEnabled(!move->isCancelling() && !waiting && m_canAct);
        const QPointer<MigrationController> guard(move);
        connect(retry, &QAbstractButton::clicked, this, [guard] {
            if (guard)
                guard->run();
        });
        right << retry;
    } else if (!move->hasStarted()) {
        auto *go = new kit::Button(u"繼續搬移"_s, kit::Button::Variant::filled, Icon::play);
        go->setObjectName(u"moveContinue"_s);
        go->setEnabled(!move->isCancelling() && m_canAct);
        const QPointer<MigrationController> guard(move);
        connect(go, &QAbstractButton::clicked, this, [guard] {
            if (guard)
                guard->run();
        });
        right << go;
    }
    for (QWidget *b : right) {
        // Reparenting ties the collected buttons' lifetime to the bar.
        b->setParent(bar);
        bh->addWidget(b);
    }
    v->addWidget(bar);
}

// ---- after a cancel

MigrationCancelled::MigrationCancelled(MigrationController *move, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"migrationCancelled"_s);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::mdLg);
    const QString oldName = oldAccountLabel(move->fromAccountName());
    const QString newName = newAccountLabel(move->toAccountName());
    // Only a webhook the old Worker took back is said to point there again.
    const QString webhook = move->webhookRestored() ? u"，LINE Webhook 已指回原本的網址"_s : QString();
    v->addWidget(setup::stepHeader(Icon::undo, u"已取消搬移"_s,
                                   u"繼續使用原本帳號「"_s + oldName + u"」的雲端客服"_s + webhook + u"。"_s, this));
    auto *info = new kit::Callout(u"「"_s + newName
                                      + u"」裡如果已經建立了 ravosk-cs Worker、D1 資料庫與 Queue，不會再使用，可以到 Cloudflare 後台自行刪除。"_s,
                                  StatusTone::info, Icon::info, QString(), nullptr, this);
    info->setObjectName(u"cancelledInfo"_s);
    v->addWidget(info);
    // The backup path is shown only when the move saved one, and it can be selected for copying.
    if (const auto &path = move->backupPath()) {
        auto *backup = smallText(u"搬移前的備份檔："_s + *path, Role::onSurfaceVariant, this);
        backup->setObjectName(u"cancelledBackup"_s);
        backup->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->addWidget(backup);
    }
    auto *back = new kit::Button(u"回到工作台"_s, kit::Button::Variant::filled);
    back->setObjectName(u"cancelledBack"_s);
    connect(back, &QAbstractButton::clicked, this, &MigrationCancelled::closeRequested);
    v->addWidget(setup::buttonRow({back}, this));
}

// ---- after a finished move

const char *const MigrationDone::kDashboardUrl = "https://dash.cloudflare.com/";

MigrationDone::MigrationDone(MigrationController *move, bool canAct, QWidget *parent)
    : QWidget(parent), m_move(move)
{
    setObjectName(u"migrationDone"_s);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, theme::space::xsSm, 0, 0);
    v->setSpacing(theme::space::mdLg);
    // The target name is taken from the workspace record when it has a non-empty account name, and
    // from the move otherwise.
    const auto &record = move->controller() ? move->controller()->workspace() : std::nullopt;
    const QString account = record && record->cfAccountName && !record->cfAccountName->isEmpty()
        ? *record->cfAccountName
        : move->toAccountName();
    v->addWidget(new setup::DoneBadge(theme::size::doneBadge, this), 0, Qt::AlignHCenter);
    auto *title = new kit::Text(u"已搬到新的 Cloudflare 帳號"_s, TextStyle::headlineSmall, Role::onSurface, this);
    title->setObjectName(u"moveDoneTitle"_s);
    title->setAlignment(Qt::AlignHCenter);
    v->addWidget(title);
    auto *sub = setup::mutedText(u"雲端客服已經在「"_s + account + u"」運作，資料、LINE 連接與 AI 設定都搬過去了。"_s, this);
    sub->setObjectName(u"moveDoneText"_s);
    sub->setAlignment(Qt::AlignHCenter);
    v->addWidget(sub);
    // addCarried sets m_lineWarning when an import result exists, so it must run before the checks
    // below that read it.
    addWhere(v);
    addCarried(v);

    const auto &result = move->importResult();
    if (m_lineWarning) {
        // The result's own LINE detail, when present, comes before the instruction to re-test.
        const QString detail = result && !result->lineDetail.isEmpty() ? result->lineDetail + u"。"_s : QString();
        auto *check = new kit::Callout(detail + u"請到「LINE 連接」按「重新測試」，確認 LINE 訊息會送到新的雲端客服。"_s,
                                       StatusTone::warning, Icon::linkOff, u"LINE Webhook 需要確認"_s, nullptr, this);
        check->setObjectName(u"moveLineCheck"_s);
        v->addWidget(check);
    }
    auto *old = new kit::Callout(u"舊帳號「"_s + oldAccountLabel(move->fromAccountName())
                                     + u"」的 ravosk-cs Worker、D1 資料庫與 Queue 已停用，確認新帳號一切正常後，可以到 Cloudflare 後台自行刪除。"_s,
                                 StatusTone::info, Icon::info, QString(), nullptr, this);
    old->setObjectName(u"moveOldInfo"_s);
    v->addWidget(old);

    QList<QWidget *> buttons;
    auto *dash = new kit::Button(u"開啟 Cloudflare 後台"_s, kit::Button::Variant::outlined, Icon::openInNew);
    dash->setObjectName(u"moveDashboard"_s);
    connect(dash, &QAbstractButton::clicked, this,
            [this] { Q_EMIT openRequested(QString::fromLatin1(kDashboardUrl)); });
    buttons << dash;
    // With a LINE warning, back becomes outlined, so the LINE button is the single filled action.
    auto *back = new kit::Button(u"回到工作台"_s,
                                 m_lineWarning ? kit::Button::Variant::outlined : kit::Button::Variant::filled);
    back->setObjectName(u"moveDoneBack"_s);
    connect(back, &QAbstractButton::clicked, this, &MigrationDone::closeRequested);
    buttons << back;
    if (m_lineWarning) {
        auto *line = new kit::Button(u"前往 LINE 連接"_s, kit::Button::Variant::filled, Icon::link);
        line->setObjectName(u"moveDoneLine"_s);
        // Without permission to act, the LINE button is shown disabled.
        line->setEnabled(canAct);
        connect(line, &QAbstractButton::clicked, this, &MigrationDone::lineConnectRequested);
        buttons << line;
    }
    v->addWidget(setup::buttonRow(buttons, this));
}

void MigrationDone::addWhere(QVBoxLayout *v)
{
    const auto &record = m_move->controller() ? m_move->controller()->workspace() : std::nullopt;
    // Copy requests from the summary rows leave through copyRequested, carrying the row's label
    // and value.
    auto *box = setup::workerSummary(record, theme::radius::control, this,
                                     [this](const QString &label, const QString &value) { Q_EMIT copyRequested(label, value); });
    box->setObjectName(u"moveWhere"_s);
    v->addWidget(box);
}

void MigrationDone::addCarried(QVBoxLayout *v)
{
    auto *heading = new kit::Text(u"搬過去的內容"_s, TextStyle::titleSmall, Role::onSurface, this);
    heading->setObjectName(u"moveCarriedHeading"_s);
    v->addWidget(heading);
    auto *box = new setup::FramedBox(theme::radius::control, this);
    box->setObjectName(u"moveCarried"_s);
    auto *bv = new QVBoxLayout(box);
    bv->setContentsMargins(theme::space::lgXl, theme::space::xsSm, theme::space::lgXl, theme::space::xsSm);
    bv->setSpacing(0);
    bool first = true;
    // Rules go between rows, never before the first. The lambda changes first by reference.
    const auto add = [&](QWidget *row) {
        if (!first)
            bv->addWidget(new kit::Rule(0, box));
        first = false;
        bv->addWidget(row);
    };

    // The known sections first, in their order, then the others as sent.
    const core::MigRestored &restored = m_move->restoredCounts();
    QList<std::pair<QString, models::BackupCounts>> ordered;
    // Known keys come first, in the known order, then every unknown key in the order it was
    // received. For example, known [a, b] and restored [c, b, a] gives a, b, c.
    for (const QString &key : models::BackupSections::known()) {
        for (const auto &entry : restored) {
            if (entry.first == key)
                ordered << entry;
        }
    }
    for (const auto &entry : restored) {
        if (!models::BackupSections::known().contains(entry.first))
            ordered << entry;
    }
    for (const auto &[key, counts] : ordered) {
        QString value = u"已搬移"_s;
        // The settings section shows a fixed "moved" text. Other sections show their count
        // summary, or "no data" when that summary is empty.
        if (key != "settings"_L1) {
            value = models::BackupSections::summary(key, counts);
            if (value.isEmpty())
                value = u"沒有資料"_s;
        }
        // The icon is looked up by the name the section gives.
        add(carriedRow(kit::iconByName(models::BackupSections::iconName(key)), models::BackupSections::label(key),
                       value, false, box));
    }

    const auto &result = m_move->importResult();
    QString line = kMissing;
    if (result) {
        // Cases run from best to worst: webhook set and test passed, webhook set and test failed,
        // webhook not set, and LINE never configured.
        if (result->lineConfigured && result->webhookSet && result->testOk)
            line = u"已搬移，Webhook 已切到新網址並測試成功"_s;
        else if (result->lineConfigured && result->webhookSet)
            line = u"已搬移，Webhook 已切到新網址，但測試沒有通過"_s;
        else if (result->lineConfigured)
            line = u"已搬移，但 Webhook 沒有設定成功"_s;
        else
            line = u"原本沒有連接 LINE"_s;
        // A warning is raised for a configured LINE whose webhook was not set or whose test
        // failed. For example, configured, set and test failed gives true.
        m_lineWarning = result->lineConfigured && !(result->webhookSet && result->testOk);
    }
    add(carriedRow(Icon::chat, u"LINE 連接"_s, line, m_lineWarning, box));

    QStringList keys;
    // Lists only the providers whose keys the import reports, joined with the CJK list comma.
    if (result && result->openai())
        keys << u"OpenAI"_s;
    if (result && result->gemini())
        keys << u"Gemini"_s;
    add(carriedRow(Icon::key, u"AI API key"_s,
                   keys.isEmpty() ? u"沒有需要搬移的 API key"_s : keys.join(u"、"_s) + u" 已搬移"_s, false, box));
    const auto &path = m_move->backupPath();
    // Only the file name is shown, after the label for the downloads folder.
    add(carriedRow(Icon::downloadDone, u"搬移前的備份檔"_s,
                   path ? u"「下載」資料夾／"_s + core::fileNameOf(*path) : u"沒有存檔"_s, false, box));
    v->addWidget(box);
}

} // namespace widgets::migration
