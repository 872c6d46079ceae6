/*
 * Builds the body of the add-page dialog (a name field with counter, a large/small size switch and
 * a grid of starting-content cards) and the function that wraps it in a dialog. The chosen card is
 * kept in m_choice as "blank", "copy" or a template id, and every change rebuilds the cards.
 * submit checks the name and builds the page from the choice; the dialog passes that page to the
 * caller, or nullopt on cancel.
 */
#include "features/richmenu/dialogs/richmenu_add_page_dialog.h"

#include "features/richmenu/data/richmenu_rules.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/richmenu/dialogs/richmenu_dialog_form.h"
#include "features/richmenu/dialogs/richmenu_template_cards.h"

#include <QBoxLayout>
#include <QLineEdit>

using namespace models;
using namespace Qt::StringLiterals;
using namespace richmenu::form;

namespace richmenu {

namespace {

// Used both by the live counter and by submit's length check.
constexpr int kPageNameMax = 30;

} // namespace

// The size starts from the current page's, or large when there is none; the name is prefilled with
// the next page number, e.g. 3 pages → 第 4 頁.
RmAddPageView::RmAddPageView(const std::optional<RichMenu> &current, const QString &mapUrl, int pageCount,
                             QWidget *parent)
    : QWidget(parent), m_current(current), m_mapUrl(mapUrl),
      m_size(current ? current->size : u"large"_s)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const FieldBlock name = addField(col, this, u"分頁名稱"_s, u"顯示在分頁標籤上，例如「預約」「菜單」"_s);
    m_name = name.field;
    m_error = name.error;
    m_counter = name.counter;
    m_name->setText(u"第 "_s + QString::number(pageCount + 1) + u" 頁"_s);
    m_counter->setText(counter(m_name->text(), kPageNameMax));
    // Typing refreshes the counter and clears any error a failed submit left.
    connect(m_name->editor(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_counter->setText(counter(text, kPageNameMax));
        setError({});
    });
    col->addSpacing(16);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(12);
    sizeRow->addWidget(new kit::Text(u"尺寸"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, this));
    m_sizeSwitch = new kit::SegmentedControl({{u"large"_s, u"大版 2500×1686"_s, std::nullopt, {}},
                                              {u"small"_s, u"小版 2500×843"_s, std::nullopt, {}}},
                                             m_size, this);
    sizeRow->addWidget(m_sizeSwitch);
    sizeRow->addStretch(1);
    col->addLayout(sizeRow);
    connect(m_sizeSwitch, &kit::SegmentedControl::changed, this, [this](const QString &id) { setPageSize(id); });
    col->addSpacing(18);

    col->addWidget(new kit::Text(u"起始內容"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, this));
    col->addSpacing(8);
    m_grid = new RmCardGrid(520, 10, this);
    col->addWidget(m_grid);
    col->addSpacing(12);
    col->addWidget(muted(u"提示：要讓顧客能切換到這一頁，請在其他頁加一個「切換分頁」按鈕。"_s, this));
    rebuild();
}

QLineEdit *RmAddPageView::nameEdit() const
{
    return m_name->editor();
}

QString RmAddPageView::counterText() const
{
    return m_counter->text();
}

QString RmAddPageView::errorText() const
{
    return m_error->text();
}

void RmAddPageView::setError(const QString &error)
{
    showLine(m_error, error);
    m_name->setError(!error.isEmpty());
}

// Ignored while copying, since a copy keeps the current page's size. Any other choice falls back
// to blank, because templates are listed by size and the chosen one may not exist in the new size.
void RmAddPageView::setPageSize(const QString &size)
{
    if (m_choice == u"copy"_s)
        return;
    m_size = size;
    if (m_choice != u"blank"_s)
        m_choice = u"blank"_s;
    rebuild();
}

void RmAddPageView::setChoice(const QString &choice)
{
    m_choice = choice;
    rebuild();
}

void RmAddPageView::rebuild()
{
    // Copy counts only when there is a current page; the switch then shows and locks that page's
    // size. Cards are made anew on each call, the one matching m_choice is highlighted, and only
    // templates of m_size are offered.
    const bool copy = m_choice == u"copy"_s && m_current;
    m_sizeSwitch->setCurrent(copy ? m_current->size : m_size);
    m_sizeSwitch->setEnabled(!copy);
    const auto choose = [this](const QString &id) { return [this, id] { setChoice(id); }; };
    QList<RmTemplateCard *> cards;
    cards << new RmTemplateCard(u"空白"_s, u"自己畫區塊"_s, new RichMenuAreasPreview(m_size, {}),
                                choose(u"blank"_s), {}, m_choice == u"blank"_s);
    if (m_current)
        cards << new RmTemplateCard(u"複製目前這頁"_s, u"「"_s + m_current->pageName + u"」的區塊與設定（不含背景圖）"_s,
                                    new RichMenuAreasPreview(m_current->size, m_current->areas), choose(u"copy"_s), {},
                                    m_choice == u"copy"_s);
    for (const RichMenuTemplate &t : RichMenuTemplate::all()) {
        if (t.size != m_size)
            continue;
        cards << new RmTemplateCard(t.label, t.description, new RichMenuAreasPreview(t.size, t.buildAreas(m_mapUrl)),
                                    choose(t.id), {}, m_choice == t.id);
    }
    m_grid->setCards(cards);
}

// An empty or over-long name stops here with an error. Copy clones the current page under the new
// name, and a known template id builds its page. Anything else, blank included, makes an empty
// page at m_size, taking the chat-bar text from the current page when there is one.
void RmAddPageView::submit()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        setError(u"請填寫分頁名稱"_s);
        return;
    }
    if (charCount(name) > kPageNameMax) {
        setError(u"分頁名稱最多 30 字"_s);
        return;
    }
    std::optional<RichMenu> page;
    if (m_choice == u"copy"_s && m_current) {
        page = m_current->cloneAsNew(name);
    } else if (const RichMenuTemplate *t = RichMenuTemplate::byId(m_choice)) {
        page = t->buildPage(m_mapUrl, name);
    } else {
        RichMenu::Options o;
        o.chatBarText = m_current ? m_current->chatBarText : u"選單"_s;
        page = RichMenu(name, m_size, o);
    }
    if (onDone)
        onDone(*page);
}

// Returns nullptr without a context. Pressing 新增 calls submit, which accepts the dialog only on
// valid input; cancelling or closing the dialog passes nullopt to done.
kit::AppDialog *showRichMenuAddPageDialog(QWidget *context, const std::optional<RichMenu> &current,
                                          const QString &mapUrl, int pageCount,
                                          std::function<void(std::optional<RichMenu>)> done)
{
    if (!context)
        return nullptr;
    auto *view = new RmAddPageView(current, mapUrl, pageCount);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *add = new kit::Button(u"新增"_s, kit::Button::Variant::filled);
    kit::AppDialog::Options o;
    o.group = u"line"_s;
    o.width = dialogWidthFor(620);
    o.actions = {cancel, add};
    auto *dialog = new kit::AppDialog(u"新增分頁"_s, kit::Icon::tab, view, o, context->window());
    dialog->setObjectName(u"rmAddPage"_s);
    dialog->setPrimaryAction(add);
    // Shared so the page set by onDone is still there when the finished handler runs.
    auto result = std::make_shared<std::optional<RichMenu>>();
    view->onDone = [dialog, result](const RichMenu &page) {
        *result = page;
        dialog->accept();
    };
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(add, &QAbstractButton::clicked, view, [view] { view->submit(); });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result](int code) {
        if (done)
            done(code == QDialog::Accepted ? *result : std::nullopt);
    });
    return openDialog(dialog, view->nameEdit());
}

} // namespace richmenu
