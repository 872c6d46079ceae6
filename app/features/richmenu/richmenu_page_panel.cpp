// The properties panel with no area selected: the group's name, the page's
// name, chat-bar text, size and picture, and its areas as a list.
#include "features/richmenu/richmenu_side_panels.h"

#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/richmenu/richmenu_area_rows.h"
#include "features/richmenu/richmenu_page_state.h"
#include "features/richmenu/richmenu_panel_parts.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLineEdit>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace models;

namespace richmenu {

namespace {

// Used only in the "n / max" counter text of the page name field below.
constexpr int kPageNameMax = 30;
constexpr int kChatBarMax = 14;

// Collects the messages of the issues that are not warnings and that pass `take`, one per line, in
// the order given. Returns an empty string when none match.
QString joined(const RichMenuIssues &issues, const std::function<bool(const RichMenuIssue &)> &take)
{
    QStringList out;
    for (const RichMenuIssue &i : issues) {
        if (!i.warning && take(i))
            out << i.message;
    }
    return out.join(u'\n');
}

kit::Rule *divider(QWidget *parent)
{
    return new kit::Rule(0, parent);
}

} // namespace

// Builds the page panel's widgets once; presentPage fills them later. Edits are wired through
// textEdited, which Qt emits only for user typing and not for setText, so the values presentPage
// writes back do not loop into m_state as fresh edits.
void RmPropsPanel::buildPagePanel()
{
    m_pagePanel = new QWidget(this);
    auto *col = new QVBoxLayout(m_pagePanel);
    col->setContentsMargins(kRmPanelPad, kRmPanelPad, kRmPanelPad, kRmPanelPad);
    col->setSpacing(0);
    // Spacing is set to 0 above, so every vertical gap in this column comes from these explicit
    // calls.
    const auto gap = [col](int h) { col->addSpacing(h); };

    col->addWidget(new RmSectionLabel(u"選單"_s, nullptr, m_pagePanel));
    m_name = new RmFieldBlock(u"選單名稱"_s, u"只有後台看得到，方便辨識"_s, false, m_pagePanel);
    m_rename = new kit::IconButton(kit::Icon::editNote, u"重新命名"_s, m_name, theme::size::iconMedium);
    m_rename->setBoxSize(kRmIconBox);
    // Starts hidden; presentPage shows it only while the panel is locked.
    m_rename->hide();
    m_name->field->addTrailingWidget(m_rename);
    // Clicks are ignored while the state is busy, even if the button is still enabled.
    connect(m_rename, &QAbstractButton::clicked, this, [this] {
        if (!m_state->busy())
            m_state->renameGroup();
    });
    connect(m_name->field->editor(), &QLineEdit::textEdited, this, [this](const QString &text) {
        // The group is replaced by a copy with only the name changed; the other fields carry over.
        m_state->updateGroup([text](const RichMenuGroup &g) { return g.copyWith({.name = text}); });
    });
    col->addWidget(m_name);
    gap(theme::space::lg);
    col->addWidget(divider(m_pagePanel));
    gap(theme::space::md);

    m_pageLabel = new RmSectionLabel(u"第 1 頁"_s, nullptr, m_pagePanel);
    col->addWidget(m_pageLabel);
    m_pageName = new RmFieldBlock(u"分頁名稱"_s, u"後台與分頁列顯示"_s, true, m_pagePanel);
    connect(m_pageName->field->editor(), &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state->updatePage([text](const RichMenu &p) { return p.copyWith({.pageName = text}); });
    });
    col->addWidget(m_pageName);
    gap(theme::space::md);
    m_chatBar = new RmFieldBlock(u"選單列文字"_s, u"聊天室下方的選單列"_s, true, m_pagePanel);
    connect(m_chatBar->field->editor(), &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state->updatePage([text](const RichMenu &p) { return p.copyWith({.chatBarText = text}); });
    });
    col->addWidget(m_chatBar);
    gap(theme::space::md);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(theme::space::xsSm);
    sizeRow->addWidget(new kit::IconView(kit::Icon::fitScreen, theme::size::iconSmall,
                                         theme::colorOf(theme::Role::onSurfaceVariant), m_pagePanel));
    m_sizeLine = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_pagePanel);
    sizeRow->addWidget(m_sizeLine, 1);
    col->addLayout(sizeRow);

    m_unreachable = new kit::Callout(u"其他頁還沒有按鈕會切換到這一頁，顧客看不到它。請在其他頁加一個「切換分頁」按鈕。"_s,
                                     kit::StatusTone::warning, kit::Icon::info, QString(), nullptr, m_pagePanel);
    // Hidden until presentPage finds a later page that no other page switches to.
    m_unreachable->hide();
    col->addSpacing(theme::space::md);
    col->addWidget(m_unreachable);

    gap(theme::space::lg);
    col->addWidget(divider(m_pagePanel));
    gap(theme::space::md);
    col->addWidget(new RmSectionLabel(u"背景圖"_s, nullptr, m_pagePanel));
    m_picture = new RmPictureRow(
        [this] {
            if (!m_state->busy())
                m_state->pickImage();
        },
        m_pagePanel);
    col->addWidget(m_picture);
    gap(theme::space::lg);
    col->addWidget(divider(m_pagePanel));
    gap(theme::space::md);

    m_add = rmCompactTextButton(u"新增"_s, kit::Icon::add, m_pagePanel);
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_state->addArea(); });
    m_areasLabel = new RmSectionLabel(QString(), m_add, m_pagePanel);
    col->addWidget(m_areasLabel);
    m_areasError = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, m_pagePanel);
    m_areasError->setWrapping(true);
    m_areasError->setContentsMargins(0, 0, 0, theme::space::sm);
    m_areasError->hide();
    col->addWidget(m_areasError);
    m_hint = new kit::Text(u"用畫布上方的「格線產生器」一次產生，或切到繪製工具（R）在畫布上拖曳。"_s,
                           theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_pagePanel);
    m_hint->setWrapping(true);
    col->addWidget(m_hint);
    // The row tap carries its area index and whether Shift was held, and goes to tapRow.
    m_pageList = new RmAreaList([this](int index, bool shift) { tapRow(index, shift); }, m_pagePanel);
    col->addWidget(m_pageList);
    m_column->addWidget(m_pagePanel);
}

// Refreshes every widget from m_state. It dereferences group() and cur(), so both must be set
// before it is called; the current page is copied.
void RmPropsPanel::presentPage(const RichMenuIssues &issues, const RichMenuIssues &pageIssues)
{
    setMode(Mode::page);
    const RichMenuGroup &group = *m_state->group();
    const RichMenu page = *m_state->cur();
    // Keeps the index inside the group's pages, so a stale page() still labels a real page; for
    // example, page() 5 with 3 pages gives 2 and the label "第 3 頁".
    const int pageIndex = std::clamp(m_state->page(), 0, int(group.pages.size()) - 1);
    const bool locked = m_state->locked();
    const bool idle = !m_state->busy();

    // Only group-level issues count here: those without a page index whose field is "name".
    m_name->setError(joined(issues, [](const RichMenuIssue &i) {
        return !i.pageIndex && i.field == QLatin1String("name");
    }));
    m_name->setReadOnly(locked);
    // While locked the name field is read-only, so renaming goes through this button, which runs
    // renameGroup.
    m_rename->setVisible(locked);
    m_rename->setEnabled(idle);

    m_pageLabel->setText(u"第 "_s + QString::number(pageIndex + 1) + u" 頁"_s);
    // Page-level errors for one field, leaving out issues that belong to an area.
    const auto fieldError = [&pageIssues](const QString &field) {
        return joined(pageIssues, [&field](const RichMenuIssue &i) { return !i.areaIndex && i.field == field; });
    };
    m_pageName->setCounter(QString::number(charCount(page.pageName)) + u" / "_s + QString::number(kPageNameMax));
    m_pageName->setError(fieldError(u"page_name"_s));
    m_pageName->setReadOnly(locked);
    m_chatBar->setCounter(QString::number(charCount(page.chatBarText)) + u" / "_s + QString::number(kChatBarMax));
    m_chatBar->setError(fieldError(u"chat_bar_text"_s));
    m_chatBar->setReadOnly(locked);

    const QString sizeText = richMenuSizeLabel(page.size) + u" 2500×"_s + QString::number(richMenuHeight(page.size)) +
                             u"・建立後不能更改"_s;
    // The text is set only when it differs, so repeated presents do not reset an unchanged label.
    if (m_sizeLine->text() != sizeText)
        m_sizeLine->setText(sizeText);
    // The warning shows for a page after the first that no other page links to; for example, with
    // 3 pages, viewing index 1 when countLinksTo returns 0.
    m_unreachable->setVisible(group.pages.size() > 1 && pageIndex > 0 && countLinksTo(group.pages, pageIndex) == 0);

    // The picture row.
    const auto bytes = m_state->imageOf(page);
    const bool pending = m_state->pendingImage(page.localKey).has_value();
    const bool loading = page.id && m_state->imageLoading().contains(*page.id);
    const bool missing = page.id && m_state->imageMissing().contains(*page.id);
    QString status;
    // The order of checks decides the label: a picked but unsaved picture wins, then bytes already
    // at hand, then a download in flight. A page with no picture, or whose picture is reported
    // missing, reads "尚未上傳". The remaining case, a picture that exists but whose bytes have not
    // arrived, still reads "已上傳".
    if (pending)
        status = u"已選擇，儲存時上傳"_s;
    else if (bytes)
        status = u"已上傳"_s;
    else if (loading)
        status = u"載入中…"_s;
    else if (!page.hasImage || missing)
        status = u"尚未上傳"_s;
    else
        status = u"已上傳"_s;
    // The picture counts as good when its bytes are here, or when the page has one that is not
    // reported missing; this picks both the mark and the button text.
    const bool good = bytes.has_value() || (page.hasImage && !missing);
    if (m_picture->status->text() != status)
        m_picture->status->setText(status);
    // The icon is swapped and repainted only when `good` flips.
    if (m_picture->good != good) {
        m_picture->good = good;
        m_picture->mark->setIcon(good ? kit::Icon::checkCircle : kit::Icon::error);
        m_picture->mark->update();
    }
    const QString sizeNote = u"2500×"_s + QString::number(richMenuHeight(page.size)) + u"・不符會自動裁切與壓縮"_s;
    if (m_picture->size->text() != sizeNote)
        m_picture->size->setText(sizeNote);
    m_picture->thumb->setPage(page);
    m_picture->thumb->setPicture(bytes);
    m_picture->button->setVisible(!locked);
    m_picture->button->setText(good ? u"更換"_s : u"上傳"_s);
    m_picture->button->setEnabled(idle);

    // The areas.
    const int count = int(page.areas.size());
    m_areasLabel->setText(u"按鈕區塊　"_s + QString::number(count) + u"／"_s + QString::number(models::kRichMenuMaxAreas));
    m_add->setVisible(!locked);
    // The button stays visible but is disabled once the page holds the maximum number of areas.
    m_add->setEnabled(count < models::kRichMenuMaxAreas);
    showPanelText(m_areasError, fieldError(u"areas"_s));
    // The drawing hint and the area list take turns: the hint shows only when there are no areas.
    m_hint->setVisible(count == 0);
    m_pageList->setVisible(count > 0);
    // Lists every area's index, for example {0, 1, 2} when count is 3, so the list builds one row
    // per area.
    QList<int> all;
    all.reserve(count);
    for (int i = 0; i < count; ++i)
        all << i;
    m_pageList->present(rmAreaRows(all, page, pageIssues, group.pageNames()), m_state->sel());
}

} // namespace richmenu
