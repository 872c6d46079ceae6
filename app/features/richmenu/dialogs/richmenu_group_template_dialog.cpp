/*
 * Builds the picker a new rich menu group starts from: a view with a single/tabbed switch, an
 * explanation line and a grid of template cards, plus the dialog around it. Each mode change
 * rebuilds every card, and a card's click turns its id into a RichMenuGroupStart through
 * groupStartFor, using the map URL and date the view was made with. The dialog keeps the chosen
 * start in a shared slot, accepts, and reports it from finished, or nullopt for any other ending.
 */
#include "features/richmenu/dialogs/richmenu_group_template_dialog.h"

#include "features/richmenu/data/richmenu_rules.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/text.h"
#include "features/richmenu/dialogs/richmenu_dialog_form.h"
#include "features/richmenu/dialogs/richmenu_template_cards.h"

#include <QBoxLayout>

using namespace models;
using namespace Qt::StringLiterals;
using namespace richmenu::form;

namespace richmenu {

QString datedName(const QString &base, const QDate &today)
{
    // QString::number adds no leading zeros, so base "X" on 5 March gives "X 3/5".
    return base + u' ' + QString::number(today.month()) + u'/' + QString::number(today.day());
}

RichMenuGroupStart groupStartFor(const QString &choice, const QString &mapUrl, const QDate &today)
{
    // Ids are matched against single-page templates first, then tabbed ones; anything else falls
    // through to the custom page.
    if (const RichMenuTemplate *t = RichMenuTemplate::byId(choice)) {
        // The name base is the template label up to its first "・", plus a fixed suffix; a label
        // without "・" is used whole.
        const QString base = t->label.section(u"・"_s, 0, 0) + u"選單"_s;
        return {datedName(base, today), {t->buildPage(mapUrl, u"主選單"_s)}};
    }
    if (const RichMenuTabTemplate *t = RichMenuTabTemplate::byId(choice)) {
        // The base depends only on whether the tabbed template's size is "small".
        const QString base = (t->size == u"small"_s ? u"小版"_s : u"大版"_s) + u"分頁選單"_s;
        return {datedName(base, today), t->buildPages(mapUrl)};
    }
    // Reached by "blank" and by any unknown id alike: one empty large page.
    return {datedName(u"自訂選單"_s, today), {RichMenu(u"主選單"_s, u"large"_s)}};
}

RmGroupTemplateView::RmGroupTemplateView(const QString &mapUrl, QDate today, QWidget *parent)
    : QWidget(parent), m_mapUrl(mapUrl), m_today(today)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_mode = new kit::SegmentedControl({{u"single"_s, u"單頁選單"_s, kit::Icon::grid, {}},
                                        {u"tabbed"_s, u"分頁選單"_s, kit::Icon::tab, {}}},
                                       u"single"_s, this);
    col->addWidget(m_mode, 0, Qt::AlignLeft);
    col->addSpacing(10);
    m_explain = muted(QString(), this);
    col->addWidget(m_explain);
    col->addSpacing(14);
    m_grid = new RmCardGrid(600, 12, this);
    col->addWidget(m_grid);
    connect(m_mode, &kit::SegmentedControl::changed, this,
            [this](const QString &id) { setTabbed(id == u"tabbed"_s); });
    rebuild();
}

void RmGroupTemplateView::setTabbed(bool tabbed)
{
    // An equal value returns early, so repeating the current mode does not rebuild the cards.
    if (m_tabbed == tabbed)
        return;
    m_tabbed = tabbed;
    rebuild();
}

QString RmGroupTemplateView::explanation() const
{
    return m_explain->text();
}

void RmGroupTemplateView::rebuild()
{
    // Keeps the switch in step when setTabbed is called from code rather than from the switch.
    m_mode->setCurrent(m_tabbed ? u"tabbed"_s : u"single"_s);
    m_explain->setText(
        m_tabbed ? u"上方是分頁列，顧客點分頁標籤就會切換到另一頁選單（最多 10 頁）。每頁需要各自的背景圖。"_s
                 : u"選一個版型開始，按鈕已預先放好「立即預約、我的預約、營業時間…」，之後都能再調整，也能再加分頁。"_s);
    // Each card gets its own closure over its id; the start is built only when the card is
    // clicked.
    const auto choose = [this](const QString &id) {
        return [this, id] {
            if (onChosen)
                onChosen(groupStartFor(id, m_mapUrl, m_today));
        };
    };
    QList<RmTemplateCard *> cards;
    if (m_tabbed) {
        for (const RichMenuTabTemplate &t : RichMenuTabTemplate::all()) {
            const QList<RichMenu> pages = t.buildPages(m_mapUrl);
            // A tabbed card previews only its first page's areas; an empty page list previews no
            // areas.
            const RichMenuAreas areas = pages.isEmpty() ? RichMenuAreas{} : pages.first().areas;
            cards << new RmTemplateCard(t.label, t.description, new RichMenuAreasPreview(t.size, areas, 0),
                                        choose(t.id), QString::number(t.tabs.size()) + u" 頁"_s);
        }
    } else {
        for (const RichMenuTemplate &t : RichMenuTemplate::all())
            cards << new RmTemplateCard(t.label, t.description,
                                        new RichMenuAreasPreview(t.size, t.buildAreas(m_mapUrl)), choose(t.id));
    }
    // The blank card comes last in both modes; its id matches no template, so groupStartFor gives
    // the custom page.
    cards << new RmTemplateCard(u"空白"_s, u"從頭自己畫區塊（可用格線產生器）"_s,
                                new RichMenuAreasPreview(u"large"_s, {}), choose(u"blank"_s));
    m_grid->setCards(cards);
}

kit::AppDialog *showRichMenuGroupTemplatePicker(QWidget *context, const QString &mapUrl,
                                                std::function<void(std::optional<RichMenuGroupStart>)> done)
{
    // Without a context nothing is opened and done is never called.
    if (!context)
        return nullptr;
    auto *view = new RmGroupTemplateView(mapUrl, QDate::currentDate());
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    kit::AppDialog::Options o;
    o.group = u"line"_s;
    o.width = dialogWidthFor(700);
    o.actions = {cancel};
    auto *dialog = new kit::AppDialog(u"新增圖文選單"_s, kit::Icon::add, view, o, context->window());
    dialog->setObjectName(u"rmTemplatePicker"_s);
    // The slot outlives both lambdas; only onChosen fills it, so a cancel leaves it empty.
    auto result = std::make_shared<std::optional<RichMenuGroupStart>>();
    view->onChosen = [dialog, result](const RichMenuGroupStart &start) {
        *result = start;
        dialog->accept();
    };
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result](int code) {
        if (done)
            done(code == QDialog::Accepted ? *result : std::nullopt);
    });
    return openDialog(dialog, nullptr);
}

} // namespace richmenu
