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

// ---------------------------------------------------------------- tab

AiSettingsTab::AiSettingsTab(core::WorkerApi *api, core::AiSettingsStore *settings, core::KbStore *kb,
                             const AiHeaderBuilder &header, QWidget *parent)
    : QWidget(parent), m_api(api), m_store(settings), m_kb(kb), m_providers(new core::AiProvidersStore(api, this))
{
    setObjectName(u"aiSettingsTab"_s);
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new kit::ScrollArea;
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(theme::space::lg);
    m_usage = new AiUsagePanel(api, settings);
    m_column->addWidget(m_usage);
    m_column->addStretch(1);
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    bodyLayout->addWidget(m_scroll);
    m_bar = new kit::UnsavedBar(u"AI 設定有尚未儲存的變更"_s, u"儲存設定"_s, body);
    m_bar->setMessageLines(2);  // an error's text can take two lines
    m_bar->setMaxWidth(AiSettingsForm::kBarWidth);
    m_bar->setSaveToolTip(core::kbd(u"儲存（⌘S）"_s));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(aiWithHeader(header, body));

    const auto gutter = [this, content] {
        const QMargins m = aiGutter(width());
        content->layout()->setContentsMargins(m);
    };
    gutter();
    m_gutter = gutter;

    if (m_store)
        connect(m_store, &core::AiSettingsStore::changed, this, [this] { render(); });
    connect(m_usage, &AiUsagePanel::usageChanged, this, [this] {
        if (m_form)
            m_form->setUsage(m_usage->usage());
    });
    m_providers->load();
    if (m_store && !m_store->settings() && !m_store->loading())
        m_store->load();
    if (m_kb && !m_kb->loaded() && !m_kb->loading())
        m_kb->load();
    render();
}

void AiSettingsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_gutter)
        m_gutter();
}

AiSettingsTab::~AiSettingsTab()
{
    m_providers->dispose();
}

void AiSettingsTab::render()
{
    if (!m_store)
        return;
    if (m_store->settings()) {
        if (m_pending) {
            m_pending->deleteLater();
            m_pending = nullptr;
        }
        if (!m_form) {
            m_form = new AiSettingsForm(m_api, m_store, m_kb, m_providers, m_bar);
            connect(m_form, &AiSettingsForm::saved, m_usage, &AiUsagePanel::reload);
            m_form->setUsage(m_usage->usage());
            m_column->insertWidget(1, m_form);
        } else {
            m_form->follow();
        }
        return;
    }
    if (m_pending)
        m_pending->deleteLater();
    if (m_store->error() && !m_store->loading()) {
        m_pending = card(aiErrorView(u"無法取得 AI 設定"_s, *m_store->error(), [this] {
            if (m_store)
                m_store->load();
        }));
    } else {
        m_pending = new kit::SkeletonCard(kSkeletonLines);
    }
    m_column->insertWidget(1, m_pending);
}

} // namespace widgets
