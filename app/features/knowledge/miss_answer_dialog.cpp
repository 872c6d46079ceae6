/*
 * Collects an answer to one missed question: the question with its reason, an answer field capped
 * at kAnswerMax characters with a live counter, an info note and a hidden error callout. Saving
 * trims the answer, refuses empty input, locks the controls and passes the answer to the misses
 * store's resolve. On success it emits answered and accepts; on failure it unlocks the controls
 * and shows the error. The widgets are made before the base class, so AppDialog receives the body
 * and both buttons as its content and actions.
 */
#include "features/knowledge/miss_answer_dialog.h"

#include "features/knowledge/miss_parts.h"

#include "features/ai/data/ai_misses_store.h"
#include "features/ai/data/ai_stores.h"
#include "core/paths.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/ai/public/ai_format.h"
#include "features/ai/public/ai_notice.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::AiMiss;

namespace widgets {

using namespace missparts;

namespace {

constexpr int kDialogLines = 4;

} // namespace

MissAnswerDialog::Parts MissAnswerDialog::makeParts()
{
    // Made unparented here; the private constructor hands them to AppDialog, since members cannot
    // be created before the base class.
    return {new QWidget, new kit::Button(u"取消"_s, kit::Button::Variant::text),
            new kit::Button(u"加入知識庫"_s, kit::Button::Variant::filled, kit::Icon::add)};
}

MissAnswerDialog::MissAnswerDialog(core::AiMissesStore *store, const AiMiss &miss, QWidget *parent)
    : MissAnswerDialog(store, miss, makeParts(), parent)
{
}

MissAnswerDialog::MissAnswerDialog(core::AiMissesStore *store, const AiMiss &miss, const Parts &parts,
                                   QWidget *parent)
    : kit::AppDialog(u"填寫答案"_s, kit::Icon::editNote, parts.body,
                     Options{.group = u"ai"_s, .actions = {parts.cancel, parts.save}, .width = kWidth}, parent),
      m_store(store), m_miss(miss), m_cancel(parts.cancel), m_save(parts.save)
{
    auto *col = new QVBoxLayout(parts.body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    col->addWidget(text(u"顧客的問題"_s, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant));
    auto *question = text(miss.question, theme::TextStyle::bodyLarge, theme::Role::onSurface);
    col->addWidget(block(kit::Icon::chatQuestion, reasonLabel(miss.reason), question,
                         [] { return theme::AppTheme::tokens().groupColor(u"ai"_s).soft; },
                         [] { return theme::AppTheme::tokens().groupColor(u"ai"_s).color; }));
    col->addSpacing(theme::space::xs);
    col->addWidget(text(u"答案"_s, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant));
    m_answer = makeAnswerField(kDialogLines, kAnswerMaxLines);
    col->addWidget(m_answer);
    m_counter = text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, false);
    m_counter->setAlignment(Qt::AlignRight);
    col->addWidget(m_counter);
    col->addWidget(new kit::Callout(u"儲存後會以「問：…／答：…」附加到知識庫文件「常見問題補充」（沒有時自動建立），AI 之後遇到類似問題就會依這個答案回覆。可以隨時到知識庫修改。"_s,
                                    kit::StatusTone::info, kit::Icon::info));
    m_error = new kit::Callout({}, kit::StatusTone::danger, kit::Icon::error);
    m_error->hide();
    col->addWidget(m_error);

    // keepWithin trims the text to kAnswerMax before counting, so the shown count never exceeds
    // 2000; the literal in the label and kAnswerMax must stay equal.
    const auto count = [this] {
        keepWithin(m_answer, kAnswerMax);
        m_counter->setText(QString::number(m_answer->toPlainText().size()) + u" / 2000"_s);
    };
    // Any edit also clears a shown error, so an old message does not outlive the text it was
    // about.
    connect(m_answer, &QPlainTextEdit::textChanged, this, [this, count] {
        count();
        setError({});
    });
    // Run once so the counter reads "0 / 2000" before any typing.
    count();
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::clicked, this, &MissAnswerDialog::submit);
    m_answer->setFocus();
}

QString MissAnswerDialog::errorText() const
{
    // Empty whenever the callout is hidden, even if a message was set earlier.
    return m_error->isHidden() ? QString() : m_error->message();
}

void MissAnswerDialog::setError(const QString &error)
{
    // An empty message also hides the callout, which is how errors are cleared.
    m_error->setMessage(error);
    m_error->setVisible(!error.isEmpty());
}

void MissAnswerDialog::submit()
{
    // Ignores a second click while a request is pending, and does nothing once the store is gone.
    if (m_saving || !m_store)
        return;
    const QString answer = m_answer->toPlainText().trimmed();
    if (answer.isEmpty()) {
        setError(u"請輸入答案"_s);
        return;
    }
    // The field and Cancel are locked during the request, so the answer cannot change and the
    // dialog cannot be cancelled before the reply arrives.
    m_saving = true;
    m_save->setBusy(true);
    m_cancel->setEnabled(false);
    m_answer->setEnabled(false);
    m_store->resolve(m_miss, answer, this, [this, answer](const core::ApiResult<AiMiss> &result) {
        // The controls are unlocked on either outcome before the result is checked; the captured
        // trimmed text is what answered reports.
        m_saving = false;
        m_save->setBusy(false);
        m_cancel->setEnabled(true);
        m_answer->setEnabled(true);
        if (!result.ok()) {
            setError(aiErrText(result.error()));
            return;
        }
        Q_EMIT answered(answer);
        accept();
    });
}

} // namespace widgets
