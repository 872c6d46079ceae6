/*
 * Builds and refreshes the external provider's model list inside the model card. It has a header
 * with title, search, spinner and refresh button, and a body that holds the AiModelList or one
 * replacement widget. rebuildModelList is the entry point: it updates the header, asks
 * modelListBody which state applies, swaps the replacement widget through showModelListBody, and
 * fills rows only in the list state. Per-provider models, loading flags and errors come from
 * m_providers. When the list is needed but nothing is loaded or loading, scheduleModelLoad queues
 * a single load.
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

QString AiSettingsForm::modelListNote() const
{
    // m_listExtra may be null or a skeleton; only a Callout, a note or an error, yields text.
    if (auto *note = qobject_cast<kit::Callout *>(m_listExtra))
        return note->message();
    return {};
}

QWidget *AiSettingsForm::buildModelList()
{
    m_listTitle = new kit::Text({}, TextStyle::labelMedium, Role::onSurfaceVariant);
    m_listTitle->setTextStyle(TextStyle::labelMedium, 0, QFont::DemiBold);
    // Every change to the search text stores the query and rebuilds the whole list.
    m_listSearch = new kit::ToolbarSearch(u"搜尋模型"_s, [this](const QString &q) {
        m_modelQuery = q;
        rebuildModelList();
    }, kSearchWidth);
    m_listSearch->setObjectName(u"aiModelSearch"_s);
    m_listSpinner = new kit::Spinner(theme::size::iconSmall, theme::colorOf(Role::primary));
    m_listRefresh = new kit::IconButton(Icon::refresh, u"重新整理模型清單"_s);
    connect(m_listRefresh, &QAbstractButton::clicked, this, [this] {
        // Ignored for the built-in provider or without a provider store.
        if (m_providers && AiProvider::isExternal(m_draft.provider))
            m_providers->loadModels(m_draft.provider);
    });
    m_modelList = new AiModelList;
    connect(m_modelList, &AiModelList::picked, this, [this](const QString &id) {
        // Picks made while saving are dropped, so the draft cannot change mid-save.
        if (!saving())
            m_boundModel->set(id);
    });
    m_listBody = new QWidget;
    auto *body = new QVBoxLayout(m_listBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_modelList);
    auto *head = row({m_listTitle, new QWidget, m_listSearch, m_listSpinner, m_listRefresh}, theme::space::sm, 1);
    return column({head, m_listBody}, theme::space::sm);
}

QList<models::AiExtModel> AiSettingsForm::shownModels() const
{
    QList<models::AiExtModel> out;
    if (!m_providers)
        return out;
    // Case-insensitive substring match on id or label, keeping provider order. An empty query
    // keeps every model; "Mini" matches gpt-4.1-mini.
    const QString q = m_modelQuery.trimmed().toLower();
    for (const models::AiExtModel &m : m_providers->models().value(m_draft.provider)) {
        if (q.isEmpty() || m.id.toLower().contains(q) || m.label.toLower().contains(q))
            out << m;
    }
    return out;
}

// Which body the list shows: a placeholder, skeleton rows, the failure, or
// the rows.
AiSettingsForm::ModelListBody AiSettingsForm::modelListBody()
{
    // The checks run in priority order: worker support, providers loaded, key, load error, models
    // present, then search result. The method is non-const because the missing-models case
    // schedules a load.
    const QString p = m_draft.provider;
    const bool hasKey = m_draft.keys.value(p).configured;
    if (!m_draft.extSupported())
        return {u"note"_s, u"需要先把雲端客服更新到 0.6.0"_s};
    if (!m_draft.providersLoaded)
        return {u"skeleton3"_s, {}};
    if (!hasKey)
        return {u"note"_s, u"設定 API key 後，這裡會列出可用的模型。"_s};
    // A stored error is checked before the missing-list case, so a failed load is not retried
    // automatically; only the retry and refresh buttons call loadModels again.
    if (m_providers && m_providers->modelErrors().contains(p))
        return {u"error"_s, m_providers->modelErrors().value(p)};
    if (!m_providers || !m_providers->models().contains(p)) {
        scheduleModelLoad();
        return {u"skeleton4"_s, {}};
    }
    if (shownModels().isEmpty())
        return {u"note"_s, m_modelQuery.trimmed().isEmpty()
                               ? u"沒有可用的文字模型。"_s
                               : u"找不到「"_s + m_modelQuery + u"」，可以直接在下方輸入模型 ID。"_s};
    return {u"list"_s, {}};
}

// Loads on demand, once the list is needed and nothing else asked.
void AiSettingsForm::scheduleModelLoad()
{
    const QString p = m_draft.provider;
    const bool listLoading = m_providers && m_providers->modelsLoading().contains(p);
    // Only one queued load at a time; m_loadScheduled stays set until the queued call runs.
    if (!m_providers || listLoading || m_loadScheduled)
        return;
    m_loadScheduled = true;
    // Queued, so the load starts from the event loop after the current rebuild has returned.
    QMetaObject::invokeMethod(
        this,
        [this, p] {
            m_loadScheduled = false;
            // A hidden form asks again when it shows.
            if (!isVisible())
                return;
            // Everything is checked again, because the provider may have changed, or a load may
            // have started or failed, before this runs.
            if (m_providers && m_draft.provider == p && !m_providers->models().contains(p)
                && !m_providers->modelsLoading().contains(p) && !m_providers->modelErrors().contains(p))
                m_providers->loadModels(p);
        },
        Qt::QueuedConnection);
}

void AiSettingsForm::showModelListBody(const ModelListBody &shown)
{
    const QString p = m_draft.provider;
    // The key joins provider, kind and message. An identical key keeps the current widget, while
    // switching provider with the same note still rebuilds it.
    const QString key = p + u"|"_s + shown.kind + u"|"_s + shown.message;
    if (key == m_listBodyKey)
        return;
    m_listBodyKey = key;
    delete m_listExtra;
    m_listExtra = nullptr;
    if (shown.kind == "note"_L1) {
        m_listExtra = new kit::Callout(shown.message, StatusTone::neutral, Icon::menu);
    } else if (shown.kind == "skeleton3"_L1 || shown.kind == "skeleton4"_L1) {
        // Three skeleton rows while providers load, four while a provider's model list loads.
        m_listExtra = new kit::SkeletonList(shown.kind == "skeleton3"_L1 ? 3 : 4, false, AiModelList::kRowHeight);
    } else if (shown.kind == "error"_L1) {
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, Icon::refresh);
        // The retry reloads the provider that failed, captured as p, even if the selection changes
        // later.
        connect(retry, &QAbstractButton::clicked, this, [this, p] {
            if (m_providers)
                m_providers->loadModels(p);
        });
        m_listExtra = new kit::Callout(shown.message, StatusTone::danger, Icon::error, u"無法取得模型清單"_s, retry);
    }
    // In the list state m_listExtra stays null and only the AiModelList is shown.
    if (m_listExtra) {
        m_listExtra->setObjectName(u"aiModelListNote"_s);
        m_listBody->layout()->addWidget(m_listExtra);
    }
}

void AiSettingsForm::fillModelRows()
{
    const QString p = m_draft.provider;
    const QString composed = m_draft.composedModel();
    // A row can be marked only when the draft or saved model belongs to the provider being listed.
    const bool draftHere = AiProvider::of(composed) == p;
    const bool savedHere = AiProvider::of(m_draft.base.model) == p;
    QList<AiModelRow> rows;
    for (const models::AiExtModel &m : shownModels()) {
        AiModelRow r;
        r.id = m.id;
        r.label = m.label;
        r.light = AiProvider::isLight(m.id);
        r.current = draftHere && AiProvider::idOf(composed) == m.id;
        // inUse needs current as well. Example: saved and draft both openai:gpt-4.1-mini marks
        // that row in use; once the draft moves to another model, no row is marked in use.
        r.inUse = r.current && savedHere && AiProvider::idOf(m_draft.base.model) == m.id;
        rows << r;
    }
    m_modelList->setRows(rows);
    m_modelList->setEnabled(!saving());
}

void AiSettingsForm::rebuildModelList()
{
    const QString p = m_draft.provider;
    // The built-in provider has no list, since its section is hidden by refreshProviderCards.
    if (!AiProvider::isExternal(p))
        return;
    const QString name = vendorOf(p);
    const QList<models::AiExtModel> *list = nullptr;
    if (m_providers) {
        // list stays null until models for this provider have been loaded, and the title then
        // omits the count.
        const auto it = m_providers->models().constFind(p);
        if (it != m_providers->models().cend())
            list = &it.value();
    }
    m_listTitle->setText(list ? QString(name + u" 模型（"_s + kit::fmtInt(double(list->size())) + u"）"_s)
                              : QString(name + u" 模型"_s));
    // The search field appears only when the list has more than kSearchFrom models.
    m_listSearch->setVisible(list && list->size() > kSearchFrom);
    const bool hasKey = m_draft.keys.value(p).configured;
    const bool listLoading = m_providers && m_providers->modelsLoading().contains(p);
    // The spinner and refresh button take turns while loading, and neither shows without a
    // configured key.
    m_listSpinner->setVisible(hasKey && listLoading);
    m_listRefresh->setVisible(hasKey && !listLoading);
    m_listRefresh->setEnabled(!saving());
    const ModelListBody shown = modelListBody();
    showModelListBody(shown);
    m_modelList->setVisible(shown.kind == "list"_L1);
    if (shown.kind == "list"_L1)
        fillModelRows();
}

} // namespace widgets
