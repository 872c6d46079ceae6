/*
 * Edits one tap area of a rich menu: its standard action, action type, label, target page or
 * value, and its position and size in menu pixels. Handlers never change m_in themselves. Each one
 * copies m_in.area, changes a field and passes the copy to onChanged through emitChange, with a
 * description string and, for typed fields, a key. The editor shows a change only once setInput
 * brings it back and sync redraws every control from m_in. Input also carries the issues, page
 * names, current page, menu height, map URL and a locked flag. When the menu is locked, every
 * handler returns early and the controls are disabled or read-only.
 */
#include "features/richmenu/richmenu_area_editor.h"

#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icons.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/select.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/richmenu/richmenu_views.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QPainter>

using namespace models;
using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace richmenu {

namespace {

// Compared against RichMenuAction::type; kUri and kPage also serve as issue field names.
const QString kPostback = QStringLiteral("postback");
const QString kUri = QStringLiteral("uri");
const QString kMessage = QStringLiteral("message");
const QString kPage = QStringLiteral("page");

struct TypeEntry
{
    QString type;
    QString title;
    QString description;
    kit::Icon icon;
};

// The list order sets the row order of m_type, and the icon refresh indexes this list by row, so
// the two must stay aligned.
const QList<TypeEntry> &typeEntries()
{
    static const QList<TypeEntry> list{
        {kPostback, QStringLiteral("執行功能"), QStringLiteral("預約、我的預約、聯絡客服…"), kit::Icon::bolt},
        {kUri, QStringLiteral("開啟網址"), QStringLiteral("開啟 https:// 網頁"), kit::Icon::link},
        {kMessage, QStringLiteral("傳送文字"), QStringLiteral("代替顧客傳送文字"), kit::Icon::chat},
        {kPage, QStringLiteral("切換分頁"), QStringLiteral("切換到同組的其他分頁"), kit::Icon::tab},
    };
    return list;
}

// Custom roles that the type rows store and TypeDelegate reads back.
constexpr int kDescriptionRole = Qt::UserRole + 1;
constexpr int kIconRole = Qt::UserRole + 2;

// Type entries in the open list: icon, title and a muted description line.
class TypeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A fixed 46 px row holds the title (top+5, 20 high) and the description (top+24, 18
        // high). The extra 40 px of width makes room for the 18 px icon in its 28 px indent.
        return {QStyledItemDelegate::sizeHint(option, index).width() + 40, 46};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &sc = AppTheme::scheme();
        p->save();
        if (option.state.testFlag(QStyle::State_Selected) || option.state.testFlag(QStyle::State_MouseOver))
            p->fillRect(option.rect, AppTheme::tokens().hover);
        const QRect r = option.rect.adjusted(12, 0, -12, 0);
        const auto icon = kit::Icon(index.data(kIconRole).toInt());
        // The 18 px icon is vertically centred by starting it 9 px above the row's centre.
        kit::paintIcon(p, QRectF(r.left(), r.center().y() - 9, 18, 18), icon, sc.onSurfaceVariant);
        QFont f = option.font;
        f.setPixelSize(14);
        p->setFont(f);
        p->setPen(sc.onSurface);
        p->drawText(QRect(r.left() + 28, r.top() + 5, r.width() - 28, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());
        f.setPixelSize(12);
        p->setFont(f);
        p->setPen(sc.onSurfaceVariant);
        p->drawText(QRect(r.left() + 28, r.top() + 24, r.width() - 28, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(kDescriptionRole).toString());
        p->restore();
    }
};

// A warning icon and text in the warning colour; takes no room when empty.
class WarningLine : public QWidget
{
public:
    explicit WarningLine(QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 0);
        row->setSpacing(6);
        auto *icon = new kit::IconView(kit::Icon::warning, 16, [] { return AppTheme::tokens().warning; }, this);
        // Top-aligned so the icon stays beside the first line when the text wraps.
        row->addWidget(icon, 0, Qt::AlignTop);
        m_text = new kit::Text(QString(), theme::TextStyle::bodySmall, [] { return AppTheme::tokens().warningInk; }, this);
        m_text->setWrapping(true);
        row->addWidget(m_text, 1);
        hide();
    }
    void setText(const QString &text)
    {
        m_text->setText(text);
        setVisible(!text.isEmpty());
    }
    QString text() const { return m_text->text(); }

private:
    kit::Text *m_text;
};

kit::Text *caption(const QString &text, QWidget *parent)
{
    auto *t = new kit::Text(text, theme::TextStyle::labelLarge, theme::Role::onSurface, parent);
    return t;
}

// The widget's height is capped at maxLines lines plus 2 px, so it never grows taller than that.
kit::Text *help(QWidget *parent, int maxLines = 2)
{
    auto *t = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, parent);
    t->setWrapping(true);
    const QFontMetrics fm(t->font());
    t->setMaximumHeight(fm.lineSpacing() * maxLines + 2);
    return t;
}

// Same cap as help, and it starts hidden; setShown reveals it once there is text.
kit::Text *errorText(QWidget *parent, int maxLines)
{
    auto *t = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, parent);
    t->setWrapping(true);
    const QFontMetrics fm(t->font());
    t->setMaximumHeight(fm.lineSpacing() * maxLines + 2);
    t->hide();
    return t;
}

// setText is skipped when the text is unchanged, and empty text hides the widget.
void setShown(kit::Text *t, const QString &text)
{
    if (t->text() != text)
        t->setText(text);
    t->setVisible(!text.isEmpty());
}

// Rewrites a field only when its text differs, leaving the cursor at the end.
void syncLine(QLineEdit *e, const QString &text)
{
    if (e->text() == text)
        return;
    // Blocked so that listeners of the field see no signal from a programmatic write.
    const QSignalBlocker block(e);
    e->setText(text);
    e->setCursorPosition(int(text.size()));
}

// The message box and the number fields take the look of the kit's text
// fields beside them, in both themes; marked read-only (a locked menu) they
// take the muted ground the kit's read-only fields have.
void applyFieldStyle(QWidget *w)
{
    const auto &s = AppTheme::scheme();
    const auto &t = AppTheme::tokens();
    const bool readOnly = w->property("rmReadOnly").toBool();
    // Locked fields get the muted fill; otherwise the dark theme uses a fixed field colour and the
    // light theme uses the surface colour.
    const QColor fill = readOnly ? t.fillMuted : (t.dark ? theme::argb(theme::fixed::fieldDark) : s.surface);
    const bool text = qobject_cast<QPlainTextEdit *>(w) != nullptr;
    // The selector is the widget's class name, for example QLineEdit, so the rule targets that
    // widget type. The whole sheet is rebuilt with the current colours on each call.
    w->setStyleSheet(u"%1 { border: 1px solid %2; border-radius: %3px; background: %4; color: %5; padding: %6; }\n"
                     u"%1:focus { border-color: %7; }\n"_s.arg(
                         QString::fromLatin1(w->metaObject()->className()), t.borderStrong.name(),
                         QString::number(kit::TextField::kRadius), fill.name(), s.onSurface.name(),
                         // Qt's own text margins come on top of the padding.
                         text ? u"6px %1px"_s.arg(kit::TextField::kPadX - 5) : u"0 %1px"_s.arg(kit::TextField::kPadX - 3),
                         s.primary.name()));
}

void styleAsField(QWidget *w)
{
    w->setFont(theme::font(theme::TextStyle::bodyMedium));
    theme::whenThemeChanges(w, [w] { applyFieldStyle(w); });
    // Only single-line editors get the field height; the text box's height is fixed in
    // buildValueFields.
    if (!qobject_cast<QPlainTextEdit *>(w))
        w->setMinimumHeight(kit::TextField::kHeight);
}

} // namespace

RichMenuAreaEditor::RichMenuAreaEditor(QWidget *parent) : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(6);
    // Every control must exist before connectEdits wires it and before sync fills it from the
    // default Input.
    buildActionFields(col);
    buildValueFields(col);
    buildGeometryFields(col);
    theme::whenThemeChanges(this, [this] { applyReadOnlyLook(); });
    connectEdits();
    sync();
}

// The standard action, the action type and the button's label.
void RichMenuAreaEditor::buildActionFields(QVBoxLayout *col)
{
    col->addWidget(caption(QStringLiteral("常用動作"), this));
    m_standard = new kit::Select(this);
    for (const StandardAction &s : StandardAction::all())
        m_standard->addItem(s.label + QStringLiteral("　·　") + s.description, s.key);
    // The last row has an empty key: sync picks it when no standard action matches, and
    // applyStandard ignores it.
    m_standard->addItem(QStringLiteral("自訂動作"), QString());
    col->addWidget(m_standard);
    col->addSpacing(8);
    for (QComboBox *box : {m_standard}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
    }

    col->addWidget(caption(QStringLiteral("動作類型"), this));
    m_type = new kit::Select(this);
    m_type->setItemDelegate(new TypeDelegate(m_type));
    for (const TypeEntry &e : typeEntries()) {
        m_type->addItem(e.title, e.type);
        // count() - 1 is the row just added.
        m_type->setItemData(m_type->count() - 1, int(e.icon), kIconRole);
        m_type->setItemData(m_type->count() - 1, e.description, kDescriptionRole);
    }
    // The closed selector shows the current type's icon before its title.
    theme::whenThemeChanges(m_type, [this] {
        // Row i is typeEntries()[i] because the rows were added in list order.
        for (int i = 0; i < m_type->count(); ++i)
            m_type->setItemIcon(i, kit::makeIcon(typeEntries().at(i).icon, AppTheme::scheme().onSurfaceVariant));
    });
    m_type->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_type->setMinimumContentsLength(8);
    col->addWidget(m_type);
    m_typeError = errorText(this, 2);
    col->addWidget(m_typeError);
    col->addSpacing(8);

    auto *labelHead = new QHBoxLayout;
    m_labelTitle = caption(QStringLiteral("按鈕名稱"), this);
    labelHead->addWidget(m_labelTitle, 1);
    // sync fills it as the label's character count over 20.
    m_labelCounter = new kit::Text(QString(), theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, this);
    labelHead->addWidget(m_labelCounter);
    col->addLayout(labelHead);
    m_label = new kit::TextField(this);
    col->addWidget(m_label);
    m_labelError = errorText(this, 2);
    col->addWidget(m_labelError);
    auto *labelHelp = help(this);
    labelHelp->setText(QStringLiteral("顯示在聊天室與無障礙朗讀"));
    col->addWidget(labelHelp);
    col->addSpacing(8);
}

// The target page or the action's value, with the tips under them.
void RichMenuAreaEditor::buildValueFields(QVBoxLayout *col)
{
    // The page block and the value block are alternatives; sync shows exactly one of them, by
    // whether the type is page.
    m_pageBlock = new QWidget(this);
    auto *pageCol = new QVBoxLayout(m_pageBlock);
    pageCol->setContentsMargins(0, 0, 0, 0);
    pageCol->setSpacing(6);
    pageCol->addWidget(caption(QStringLiteral("切換到"), m_pageBlock));
    m_page = new kit::Select(m_pageBlock);
    m_page->setPlaceholderText(QStringLiteral("選擇分頁"));
    m_page->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_page->setMinimumContentsLength(8);
    pageCol->addWidget(m_page);
    m_pageError = errorText(m_pageBlock, 2);
    pageCol->addWidget(m_pageError);
    m_pageWarning = new WarningLine(m_pageBlock);
    pageCol->addWidget(m_pageWarning);
    m_pageHelp = help(m_pageBlock);
    pageCol->addWidget(m_pageHelp);
    col->addWidget(m_pageBlock);

    m_valueBlock = new QWidget(this);
    auto *valueCol = new QVBoxLayout(m_valueBlock);
    valueCol->setContentsMargins(0, 0, 0, 0);
    valueCol->setSpacing(6);
    m_valueTitle = caption(QString(), m_valueBlock);
    valueCol->addWidget(m_valueTitle);
    m_valueLine = new kit::TextField(m_valueBlock);
    valueCol->addWidget(m_valueLine);
    // Message text uses this multi-line box, and the other types use m_valueLine; sync shows one
    // of the two.
    m_valueText = new QPlainTextEdit(m_valueBlock);
    {
        const QFontMetrics fm(m_valueText->font());
        // Three lines of the default font plus 18 px.
        m_valueText->setFixedHeight(fm.lineSpacing() * 3 + 18);
    }
    valueCol->addWidget(m_valueText);
    m_valueError = errorText(m_valueBlock, 3);
    valueCol->addWidget(m_valueError);
    m_valueWarning = new WarningLine(m_valueBlock);
    valueCol->addWidget(m_valueWarning);
    m_valueHelp = help(m_valueBlock);
    valueCol->addWidget(m_valueHelp);
    col->addWidget(m_valueBlock);

    // sync shows this tip only for the standard map action while no map URL is set.
    m_mapTip = help(this, 3);
    m_mapTip->setText(QStringLiteral("提示：在「系統設定 → 店家資料」填寫地圖網址後，新選單會自動帶入。"));
    col->addWidget(m_mapTip);
    m_messageTip = help(this, 3);
    col->addWidget(m_messageTip);
    // Styled once its height is set from the default font.
    styleAsField(m_valueText);
}

// The area's position and size in real pixels.
void RichMenuAreaEditor::buildGeometryFields(QVBoxLayout *col)
{
    col->addSpacing(8);
    col->addWidget(new kit::Rule(0, this));
    col->addSpacing(8);
    auto *geoLabel = new RmSectionLabel(QStringLiteral("位置與尺寸（實際像素）"), nullptr, this);
    auto *info = new kit::IconView(kit::Icon::info, 16, theme::colorOf(theme::Role::onSurfaceVariant), geoLabel);
    info->setToolTip(QStringLiteral("拖曳區塊移動、拖曳把手縮放；開啟吸附時會對齊格線與其他區塊的邊。\n"
                                    "選取後可用方向鍵微調（Shift 一次移動較多）。輸入數字後按 Enter 套用。"));
    geoLabel->setTrailing(info);
    col->addWidget(geoLabel);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    const QString names[4] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("寬"), QStringLiteral("高")};
    for (int i = 0; i < 4; ++i) {
        auto *cell = new QVBoxLayout;
        cell->setSpacing(4);
        cell->addWidget(new kit::Text(names[i], theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, this));
        m_geo[i] = new QLineEdit(this);
        // Accepts 0 to 4 digits, so no sign can be typed; an empty field falls back to the current
        // value in applyGeometry.
        m_geo[i]->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), m_geo[i]));
        m_geo[i]->setMaxLength(4);
        styleAsField(m_geo[i]);
        m_geo[i]->setMinimumWidth(60);
        // The event filter applies the numbers when focus leaves a field, just as Enter does.
        m_geo[i]->installEventFilter(this);
        cell->addWidget(m_geo[i]);
        // i / 2 and i % 2 put X and Y on the first row and the width and height on the second.
        grid->addLayout(cell, i / 2, i % 2);
        connect(m_geo[i], &QLineEdit::returnPressed, this, [this] { applyGeometry(); });
    }
    col->addLayout(grid);
    m_boundsError = errorText(this, 3);
    col->addWidget(m_boundsError);
    m_overlapWarning = new WarningLine(this);
    col->addWidget(m_overlapWarning);
    col->addStretch(1);
}

void RichMenuAreaEditor::connectEdits()
{
    // activated fires only for user picks, never for the setCurrentIndex calls in sync.
    connect(m_standard, qOverload<int>(&QComboBox::activated), this, [this](int row) { applyStandard(row); });
    connect(m_type, qOverload<int>(&QComboBox::activated), this,
            [this](int row) { setType(m_type->itemData(row).toString()); });
    // The row is the page index because sync adds one item per page name, in order.
    connect(m_page, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        if (m_in.locked)
            return;
        RichMenuArea a = m_in.area;
        a.action.page = row;
        emitChange(a, QStringLiteral("變更切換的分頁"), std::nullopt);
    });
    connect(m_label->editor(), &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_syncing || m_in.locked)
            return;
        RichMenuArea a = m_in.area;
        a.action.label = text;
        // The key names the field and the area, for example label-2 for area 2.
        emitChange(a, QStringLiteral("修改按鈕名稱"), QStringLiteral("label-%1").arg(m_in.areaIndex));
    });
    // The text goes to uri or to text according to the type; any other type stores it in data.
    const auto setValue = [this](const QString &text) {
        if (m_syncing || m_in.locked)
            return;
        RichMenuArea a = m_in.area;
        if (a.action.type == kUri)
            a.action.uri = text;
        else if (a.action.type == kMessage)
            a.action.text = text;
        else
            a.action.data = text;
        emitChange(a, QStringLiteral("修改按鈕內容"), QStringLiteral("value-%1").arg(m_in.areaIndex));
    };
    connect(m_valueLine->editor(), &QLineEdit::textEdited, this, setValue);
    // QPlainTextEdit offers only textChanged, which also fires on setPlainText; the blocker in
    // sync and m_syncing keep that from echoing back.
    connect(m_valueText, &QPlainTextEdit::textChanged, this, [this, setValue] { setValue(m_valueText->toPlainText()); });
}

QLineEdit *RichMenuAreaEditor::labelEdit() const
{
    return m_label->editor();
}

QLineEdit *RichMenuAreaEditor::valueLineEdit() const
{
    return m_valueLine->editor();
}

void RichMenuAreaEditor::setInput(const Input &input)
{
    m_in = input;
    sync();
}

// The page type has no text value; postback and any unlisted type read data.
QString RichMenuAreaEditor::valueOf(const RichMenuAction &a) const
{
    if (a.type == kUri)
        return a.uri;
    if (a.type == kMessage)
        return a.text;
    if (a.type == kPage)
        return {};
    return a.data;
}

// Joins the messages for this field and severity one per line; no match gives an empty string,
// which hides the line.
QString RichMenuAreaEditor::issueText(const QString &key, bool warnings) const
{
    QStringList out;
    for (const RichMenuIssue &i : m_in.issues) {
        if (i.field == key && i.warning == warnings)
            out << i.message;
    }
    return out.join(u'\n');
}

void RichMenuAreaEditor::emitChange(const RichMenuArea &area, const QString &label, const std::optional<QString> &key)
{
    // Nothing is sent while the menu is locked or before a callback is set.
    if (m_in.locked || !onChanged)
        return;
    onChanged(area, label, key);
}

void RichMenuAreaEditor::sync()
{
    // Held for the whole pass so that any edit signal raised while filling the controls is
    // ignored.
    m_syncing = true;
    const RichMenuAction &a = m_in.area.action;
    const StandardAction *matched = StandardAction::match(a);
    {
        const QSignalBlocker block(m_standard);
        // When no standard action matches, the last row is picked.
        m_standard->setCurrentIndex(matched ? m_standard->findData(matched->key) : m_standard->count() - 1);
    }
    {
        const QSignalBlocker block(m_type);
        // findData gives -1 for an unknown type, which leaves the selector blank.
        m_type->setCurrentIndex(m_type->findData(a.type));
    }
    setShown(m_typeError, issueText(QStringLiteral("type"), false));

    const bool isPage = a.type == kPage;
    m_labelTitle->setText(isPage ? QStringLiteral("分頁標籤名稱") : QStringLiteral("按鈕名稱"));
    syncLine(m_label->editor(), a.label);
    m_labelCounter->setText(QStringLiteral("%1 / 20").arg(charCount(a.label)));
    const QString labelErr = issueText(QStringLiteral("label"), false);
    setShown(m_labelError, labelErr);
    m_label->setError(!labelErr.isEmpty());

    m_pageBlock->setVisible(isPage);
    m_valueBlock->setVisible(!isPage);
    if (isPage) {
        const QSignalBlocker block(m_page);
        m_page->clear();
        for (int i = 0; i < int(m_in.pageNames.size()); ++i) {
            // Blank names show a placeholder, and the page being edited gets a marker after its
            // name.
            const QString name = m_in.pageNames.at(i).trimmed().isEmpty() ? QStringLiteral("未命名") : m_in.pageNames.at(i);
            m_page->addItem(QStringLiteral("第 %1 頁・").arg(i + 1) + name
                            + (i == m_in.currentPage ? QStringLiteral("（目前這頁）") : QString()));
        }
        // An unset or out-of-range page shows no selection.
        const bool valid = a.page && *a.page >= 0 && *a.page < m_in.pageNames.size();
        m_page->setCurrentIndex(valid ? *a.page : -1);
        setShown(m_pageError, issueText(kPage, false));
        static_cast<WarningLine *>(m_pageWarning)->setText(issueText(kPage, true));
        // The help changes when the group has only one page, since there is nothing to switch to.
        m_pageHelp->setText(m_in.pageNames.size() > 1 ? QStringLiteral("顧客點選後，選單會換成這一頁")
                                                      : QStringLiteral("這組只有 1 頁，請先在上方分頁列按「＋」新增分頁"));
    } else {
        const bool isUri = a.type == kUri;
        const bool isMessage = a.type == kMessage;
        // The issue field for the value: uri, text or data, matching where setValue stores the
        // text.
        const QString key = isUri ? kUri : isMessage ? QStringLiteral("text") : QStringLiteral("data");
        m_valueTitle->setText(isUri ? QStringLiteral("網址") : isMessage ? QStringLiteral("傳送文字") : QStringLiteral("postback 資料"));
        m_valueLine->setPlaceholder(isUri ? QStringLiteral("https://") : QStringLiteral("action=book"));
        m_valueText->setPlaceholderText(QStringLiteral("例如：我想查詢價格"));
        m_valueHelp->setText(isUri ? QStringLiteral("顧客點選後在 LINE 內開啟此網址，必須是 https://")
                             : isMessage ? QStringLiteral("顧客點選後，會以顧客的名義傳出這段文字")
                                         : QStringLiteral("傳給雲端客服的指令，例如 action=book"));
        m_valueLine->setVisible(!isMessage);
        m_valueText->setVisible(isMessage);
        const QString value = valueOf(a);
        if (isMessage) {
            if (m_valueText->toPlainText() != value) {
                const QSignalBlocker block(m_valueText);
                m_valueText->setPlainText(value);
                m_valueText->moveCursor(QTextCursor::End);
            }
        } else {
            syncLine(m_valueLine->editor(), value);
        }
        const QString err = issueText(key, false);
        setShown(m_valueError, err);
        m_valueLine->setError(!err.isEmpty());
        static_cast<WarningLine *>(m_valueWarning)->setText(issueText(key, true));
    }
    m_mapTip->setVisible(a.type == kUri && matched && matched->key == QLatin1String("map") && m_in.mapUrl.isEmpty());
    // Shown only when the matched standard action is a message type; it quotes that action's text.
    const bool messageEntry = matched && matched->type == kMessage;
    m_messageTip->setVisible(messageEntry);
    if (messageEntry)
        m_messageTip->setText(QStringLiteral("顧客點選後會傳出「%1」，AI 會依知識庫回答；請確認知識庫有相關內容。").arg(matched->text));

    const int values[4] = {m_in.area.x, m_in.area.y, m_in.area.w, m_in.area.h};
    for (int i = 0; i < 4; ++i) {
        syncLine(m_geo[i], QString::number(values[i]));
        m_geo[i]->setReadOnly(m_in.locked);
    }
    setShown(m_boundsError, issueText(QStringLiteral("bounds"), false));
    static_cast<WarningLine *>(m_overlapWarning)->setText(issueText(QStringLiteral("overlap"), true));

    m_standard->setEnabled(!m_in.locked);
    m_type->setEnabled(!m_in.locked);
    m_page->setEnabled(!m_in.locked);
    m_label->editor()->setReadOnly(m_in.locked);
    m_valueLine->editor()->setReadOnly(m_in.locked);
    m_valueText->setReadOnly(m_in.locked);
    // The look is restyled only when the locked state flips, since applyFieldStyle rewrites the
    // style sheets.
    if (m_in.locked != m_lookLocked) {
        m_lookLocked = m_in.locked;
        applyReadOnlyLook();
    }
    m_syncing = false;
}

void RichMenuAreaEditor::applyReadOnlyLook()
{
    // The plain editors of a locked menu take the muted ground the kit's
    // read-only fields have, so none of them passes for one that takes typing.
    // Their style sheet sets the ground; the palette covers the text box's
    // viewport.
    QPalette palette;
    // An unlocked editor gets a default palette, which restores the normal base colour.
    if (m_lookLocked)
        palette.setColor(QPalette::Base, AppTheme::tokens().fillMuted);
    m_valueText->viewport()->setPalette(palette);
    for (QWidget *w : {static_cast<QWidget *>(m_valueText), static_cast<QWidget *>(m_geo[0]),
                       static_cast<QWidget *>(m_geo[1]), static_cast<QWidget *>(m_geo[2]),
                       static_cast<QWidget *>(m_geo[3])}) {
        w->setPalette(palette);
        w->setProperty("rmReadOnly", m_lookLocked);
        applyFieldStyle(w);
    }
}

void RichMenuAreaEditor::setType(const QString &type)
{
    if (m_in.locked)
        return;
    RichMenuAction a = m_in.area.action;
    if (type == a.type)
        return;
    a.type = type;
    if (type == kUri && a.uri.isEmpty())
        a.uri = QStringLiteral("https://");
    if (type == kMessage && a.text.isEmpty())
        a.text = a.label;
    const int pages = int(m_in.pageNames.size());
    if (type == kPage && (!a.page || *a.page < 0 || *a.page >= pages)) {
        RichMenuAction fresh;
        fresh.type = kPage;
        fresh.label = a.label;
        fresh.page = pages >= 2 ? (m_in.currentPage + 1) % pages : -1;
        a = fresh;
    }
    RichMenuArea area = m_in.area;
    area.action = a;
    emitChange(area, QStringLiteral("變更動作類型"), std::nullopt);
}

void RichMenuAreaEditor::applyStandard(int row)
{
    if (m_in.locked)
        return;
    const StandardAction *s = StandardAction::byKey(m_standard->itemData(row).toString());
    // An empty key, or one byKey doesn't know, finds no action.
    if (!s) // "自訂動作" changes nothing
        return;
    const QString current = m_in.area.action.label.trimmed();
    // Only the no-op action keeps a non-blank existing label; every other action takes the label
    // toAction gives it.
    const bool keepLabel = s->key == QLatin1String("noop") && !current.isEmpty();
    RichMenuArea area = m_in.area;
    area.action = keepLabel ? s->toAction(m_in.mapUrl, m_in.area.action.label) : s->toAction(m_in.mapUrl);
    emitChange(area, QStringLiteral("套用常用動作"), std::nullopt);
}

void RichMenuAreaEditor::applyGeometry()
{
    if (m_in.locked)
        return;
    const RichMenuArea &cur = m_in.area;
    const int current[4] = {cur.x, cur.y, cur.w, cur.h};
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int n = m_geo[i]->text().trimmed().toInt(&ok);
        // A field that fails to parse, such as an empty one, keeps the area's current value.
        v[i] = ok ? n : current[i];
    }
    const int h = m_in.menuHeight;
    // Width and height are clamped to at least 50 first, then x and y are clamped so the area
    // fits. For example, with a menuHeight of 843, a typed height of 30 becomes 50 and a typed y
    // of 900 becomes 843 - 50 = 793.
    const int w = std::clamp(v[2], 50, kRichMenuWidth);
    const int hh = std::clamp(v[3], 50, h);
    const int x = std::clamp(v[0], 0, kRichMenuWidth - w);
    const int y = std::clamp(v[1], 0, h - hh);
    const RichMenuArea next = cur.copyWith({.x = x, .y = y, .w = w, .h = hh});
    // A change is sent only when a value differs, but the fields always show the clamped numbers.
    if (!(next == cur))
        emitChange(next, QStringLiteral("修改位置與尺寸"), std::nullopt);
    const int applied[4] = {x, y, w, hh};
    for (int i = 0; i < 4; ++i)
        syncLine(m_geo[i], QString::number(applied[i]));
}

bool RichMenuAreaEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving a geometry field applies it; the base result is returned so the event still reaches
    // the field.
    if (event->type() == QEvent::FocusOut) {
        for (QLineEdit *e : m_geo) {
            if (watched == e)
                applyGeometry();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Errors are reported only while visible to the editor, so the stale text of a hidden line or
// block is not returned.
QString RichMenuAreaEditor::typeError() const { return m_typeError->isVisibleTo(this) ? m_typeError->text() : QString(); }
QString RichMenuAreaEditor::labelError() const { return m_labelError->isVisibleTo(this) ? m_labelError->text() : QString(); }
QString RichMenuAreaEditor::valueError() const
{
    return m_valueBlock->isVisibleTo(this) && m_valueError->isVisibleTo(this) ? m_valueError->text() : QString();
}
QString RichMenuAreaEditor::valueWarning() const
{
    return m_valueBlock->isVisibleTo(this) ? static_cast<WarningLine *>(m_valueWarning)->text() : QString();
}
QString RichMenuAreaEditor::pageError() const
{
    return m_pageBlock->isVisibleTo(this) && m_pageError->isVisibleTo(this) ? m_pageError->text() : QString();
}
QString RichMenuAreaEditor::boundsError() const { return m_boundsError->isVisibleTo(this) ? m_boundsError->text() : QString(); }
QString RichMenuAreaEditor::overlapWarning() const { return static_cast<WarningLine *>(m_overlapWarning)->text(); }
QString RichMenuAreaEditor::pageHelp() const { return m_pageHelp->text(); }

} // namespace richmenu
