/*
 * Runs a live check of the chosen external model and shows its outcome in a panel of the AI
 * settings form. buildTestPanel creates the button and three result areas: a success box, a
 * failure callout and a "no model chosen" note. testModel starts the request through m_providers,
 * stores the reply in m_lastTest and calls refresh. refreshTestPanel then decides which area to
 * show from m_draft, m_testing and that stored result. testResultText reads the visible result
 * back as plain text.
 */
#include "features/ai/public/ai_settings_tab.h"

#include "features/ai/ai_settings_parts.h"

#include "features/ai/data/ai_enabled.h"
#include "features/ai/data/ai_stores.h"
#include "core/paths.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "models/account.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_enabled_switch.h"
#include "features/ai/public/ai_format.h"
#include "features/ai/ai_model_list.h"
#include "features/ai/ai_model_menu.h"
#include "widgets/common/meters.h"
#include "features/ai/public/ai_notice.h"
#include "features/ai/ai_usage_panel.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/open_url.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/slider.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/spinner.h"
#include "widgets/common/toolbar.h"

#include <QClipboard>
#include <QResizeEvent>
#include <QFontDatabase>
#include <QUrl>
#include <QGuiApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using models::AiProvider;
using models::AiSettings;
using theme::Role;
using theme::TextStyle;

namespace widgets {

using namespace aiform;

QWidget *AiSettingsForm::buildTestPanel()
{
    m_testButton = new kit::Button(u"測試這個模型"_s, kit::Button::Variant::outlined, Icon::play);
    m_testButton->setObjectName(u"aiTestModel"_s);
    connect(m_testButton, &QAbstractButton::clicked, this, [this] { testModel(); });
    const auto successInk = [] { return kit::toneColors(StatusTone::success).text; };
    auto *check = new kit::IconView(Icon::checkCircle, theme::size::icon, successInk);
    m_testOkTitle = new kit::Text({}, TextStyle::bodyMedium, successInk);
    m_testOkTitle->setTextStyle(TextStyle::bodyMedium, 0, QFont::DemiBold);
    m_testOkReply = text({}, TextStyle::bodySmall, Role::onSurface);
    // Caps the reply at two lines of bodySmall plus 2 px, so a long model reply is clipped instead
    // of stretching the success box.
    m_testOkReply->setMaximumHeight(QFontMetrics(theme::font(TextStyle::bodySmall)).lineSpacing() * 2 + 2);
    const auto warning = [] { return theme::AppTheme::tokens().warning; };
    auto *clock = new kit::IconView(Icon::schedule, theme::size::iconSmall, warning);
    auto *slowText = new kit::Text(u"回覆偏慢，顧客要等比較久"_s, TextStyle::bodySmall, warning);
    slowText->setTextStyle(TextStyle::bodySmall, 0, QFont::DemiBold);
    // The empty QWidget at index 2 takes the stretch, which keeps the clock icon and the
    // slow-reply note packed to the left.
    m_testSlow = row({clock, slowText, new QWidget}, theme::space::xs, 2);
    auto *okLine = row({check, column({m_testOkTitle, m_testOkReply, m_testSlow}, theme::space::xs)}, theme::space::sm, 1);
    // The check icon sits at the top so it stays level with the title when the reply and the slow
    // note add lines below it.
    static_cast<QHBoxLayout *>(okLine->layout())->setAlignment(check, Qt::AlignTop);
    m_testOk = new ToneBox(okLine, StatusTone::success);
    m_testOk->setObjectName(u"aiTestOk"_s);
    m_testFail = new kit::Callout({}, StatusTone::danger, Icon::error, u"模型無法正常回答"_s);
    // The saved model of another card stands in for an empty field; it is
    // not offered for a test under this card.
    m_testNoModel = new kit::Text({}, TextStyle::bodySmall, [] { return theme::AppTheme::tokens().warning; });
    m_testNoModel->setObjectName(u"aiTestNoModel"_s);
    m_testNoModel->setTextStyle(TextStyle::bodySmall, 0, QFont::DemiBold);
    return column({row({m_testButton, text(u"請模型實際回答一句，確認 API key 與模型都可以用（會用到極少量額度）。"_s,
                                            TextStyle::bodySmall)},
                       theme::space::md, 1),
                   m_testNoModel, m_testOk, m_testFail},
                  theme::space::sm);
}

// Uses isHidden, which reads each widget's own hide flag, so the text is still correct while the
// panel or the form is not on screen. A success joins the title, the reply (when shown) and the
// slow note, one per line. With no result showing, the string is empty.
QString AiSettingsForm::testResultText() const
{
    if (!m_testOk->isHidden()) {
        QString t = m_testOkTitle->text();
        if (!m_testOkReply->isHidden())
            t += u"\n"_s + m_testOkReply->text();
        if (!m_testSlow->isHidden())
            t += u"\n回覆偏慢，顧客要等比較久"_s;
        return t;
    }
    if (!m_testFail->isHidden())
        return m_testFail->message();
    return {};
}

void AiSettingsForm::testModel()
{
    // Repeats the checks that refreshTestPanel applies to the button, so a second click during a
    // test or a save does nothing. The same holds for a model error, a non-external provider or a
    // missing provider store.
    const std::optional<QString> testable = m_draft.testModelId();
    if (!testable || m_testing || saving() || m_draft.modelErr() || !AiProvider::isExternal(AiProvider::of(*testable))
        || !m_providers)
        return;
    const QString m = *testable;
    m_testing = true;
    // Clears the old result before the request so it cannot be shown as the answer for this run
    // while the busy state is drawn.
    m_lastTest.reset();
    refresh();
    // The callback may arrive after the form is destroyed. The QPointer turns null in that case,
    // and the lambda returns without touching freed members.
    QPointer<AiSettingsForm> self = this;
    m_providers->testModel(m, this, [self](const std::optional<core::AiModelTestResult> &result) {
        if (!self)
            return;
        self->m_testing = false;
        // An empty optional means the service cannot run tests, not that the model failed. The
        // draft is marked unsupported, which hides the panel on the next refresh through
        // testSupported, and a snack is shown instead of a failure box.
        if (!result) {
            self->m_draft.testUnsupported = true;
            showAiSnack(self, u"需要先把雲端客服更新到 0.7.0 才能測試模型"_s, {}, true);
        } else {
            self->m_lastTest = result;
        }
        self->refresh();
    });
}

void AiSettingsForm::refreshTestPanel()
{
    const AiSettingsDraft &d = m_draft;
    const bool external = d.external();
    const auto modelErr = d.modelErr();
    // The panel shows only for an external provider that the draft reports as supported and able
    // to run tests.
    m_testPanel->setVisible(external && d.extSupported() && d.testSupported());
    // m_savingTest also counts as busy, so the button shows the spinner text during a test that
    // runs as part of saving.
    const bool busyTest = m_testing || m_savingTest;
    m_testButton->setText(busyTest ? u"正在測試模型…"_s : u"測試這個模型"_s);
    m_testButton->setBusy(busyTest);
    const std::optional<QString> testable = d.testModelId();
    m_testButton->setEnabled(!m_testing && !saving() && !modelErr && testable
                             && !AiProvider::idOf(*testable).isEmpty());
    m_testNoModel->setText(u"尚未選擇 "_s + vendorOf(d.provider) + u" 模型"_s);
    m_testNoModel->setVisible(!testable && !busyTest);
    // A result is shown only while its modelId matches the model that would be tested now. If a
    // test ran on model A and the user switches to B, both boxes hide. Switching back to A shows
    // the kept result again.
    const bool shown = testable && m_lastTest && m_lastTest->modelId == *testable;
    m_testOk->setVisible(shown && m_lastTest->ok);
    m_testFail->setVisible(shown && !m_lastTest->ok);
    if (shown && m_lastTest->ok) {
        m_testOkTitle->setText(u"模型可以正常回答（"_s + m_lastTest->seconds() + u"）"_s);
        m_testOkReply->setText(u"回覆：「"_s + m_lastTest->reply + u"」"_s);
        m_testOkReply->setVisible(!m_lastTest->reply.isEmpty());
        // Marks replies slower than kSlowTestMs, compared in milliseconds.
        m_testSlow->setVisible(m_lastTest->ms > kSlowTestMs);
    } else if (shown) {
        m_testFail->setMessage(m_lastTest->error);
    }
}

} // namespace widgets
