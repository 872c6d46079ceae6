/*
 * Builds the widgets of the backup settings section: a download block, a restore block with a
 * painted checklist of sections, the box that reports a finished restore, and the restore
 * confirmation dialog. BackupPage holds all state, and each block reads it in its sync() and
 * redraws. The blocks never change state themselves: their buttons call back into the page
 * (download, pickFile, clearFile, toggleSection, toggleAll, confirmRestore). RestoreBlock::sync
 * passes the picked file, the selection and the busy flag to SectionListModel, whose roles
 * SectionRowDelegate reads to paint each row. The dialog reports the user's choice through its
 * answer callback: the state of the backup-first box, or nullopt when it is not accepted.
 */
#include "features/settings/backup_parts.h"

#include "core/nav_registry.h"
#include "core/paths.h"
#include "models/account.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/check_box.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "features/settings/backup_page.h"
#include "features/settings/store_cards_parts.h"

#include <algorithm>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using theme::AppTheme;
using theme::TextStyle;

namespace settings {

namespace {

// The two lists of the backup block stand side by side from this card width.
constexpr int kListsSideBySideFrom = 560;
// Width passed to the confirmation dialog's options.
constexpr int kDialogWidth = 480;
// Side length of the square checkbox painted in each section row, centred vertically in the row.
constexpr int kCheckSize = 18;

// Looks up the scheme at each call, so painted text follows the theme that is current at paint
// time.
QColor muted()
{
    return AppTheme::scheme().onSurfaceVariant;
}

// Maps a section key to a kit icon through the icon name BackupSections gives for that key.
Icon sectionIcon(const QString &key)
{
    return kit::iconByName(models::BackupSections::iconName(key));
}

// An icon and a wrapping text on one line.
QWidget *markedLine(Icon icon, theme::ColorFn color, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(theme::space::sm);
    auto *label = new kit::Text(text, TextStyle::bodyMedium, theme::Role::onSurface, row);
    label->setWrapping(true);
    // The icon sits on the middle of the label's first line as drawn (the
    // middle of an ideograph), not on its top.
    auto *iconBox = new QWidget(row);
    auto *iconColumn = new QVBoxLayout(iconBox);
    iconColumn->setContentsMargins(0, 0, 0, 0);
    iconColumn->setSpacing(0);
    const QFontMetrics fm = label->fontMetrics();
    // Distance from the label's top to the middle of a drawn ideograph: the ascent plus the tight
    // box's centre y, which is negative because the glyph sits above the baseline. For example,
    // ascent 15 and centre y -6 give 9.
    const int lineMiddle = fm.ascent() + fm.tightBoundingRect(u"中"_s).center().y();
    // Top padding that centres the small icon on that middle. With middle 9 and a 16 px icon this
    // gives 1. When the icon is taller than twice the middle, the result is clamped to 0 so it
    // does not go negative.
    iconColumn->addSpacing(std::max(0, lineMiddle - theme::size::iconSmall / 2));
    iconColumn->addWidget(new kit::IconView(icon, theme::size::iconSmall, std::move(color), iconBox));
    // Aligning the box to the top keeps the icon level with the first line when the label wraps
    // onto more lines.
    h->addWidget(iconBox, 0, Qt::AlignTop);
    h->addWidget(label, 1);
    return row;
}

// Installs a vertical layout with no margins on box and returns it, so callers can add children
// with the given spacing.
QVBoxLayout *column(QWidget *box, int spacing)
{
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    return v;
}

} // namespace

// ---- section rows

int SectionListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list, so only the root has rows. The count is always the number of restorable
    // sections, with or without a file; sections the file lacks still get a row, shown as not
    // present.
    return parent.isValid() ? 0 : int(models::BackupSections::restorable().size());
}

QVariant SectionListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and rows past the end before the key lookup with at().
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QString key = models::BackupSections::restorable().at(index.row());
    // With no file, every row is not present, and so is neither ticked nor enabled.
    const bool present = m_file && m_file->sections.contains(key);
    switch (role) {
    case KeyRole:
        return key;
    case Qt::DisplayRole:
        return models::BackupSections::label(key);
    case Qt::ToolTipRole:
        return models::BackupSections::detail(key);
    case PresentRole:
        return present;
    case TickedRole:
        return present && m_selected.contains(key);
    case EnabledRole:
        return present && !m_busy;
    // Three cases: absent from the file gives a fixed note; present with an empty summary means no
    // data, and the text warns that restoring will empty the section; otherwise the summary of the
    // file's counts.
    case SummaryRole: {
        if (!present)
            return u"備份檔裡沒有這個項目"_s;
        const QString summary = models::BackupSections::summary(key, m_file->countsOf(key));
        return summary.isEmpty() ? u"沒有資料（還原後這個項目會變成空的）"_s : summary;
    }
    case EmptyRole:
        // True in the same case as the empty-summary text above; the delegate then paints the
        // summary in the warning colour.
        return present && models::BackupSections::summary(key, m_file->countsOf(key)).isEmpty();
    default:
        return {};
    }
}

// A different file pointer resets the whole model, since every row's presence can change. With the
// same file, an unchanged selection and busy flag return without a signal. A change to either
// emits dataChanged over every row, which repaints them.
void SectionListModel::set(std::shared_ptr<const models::BackupFile> file, const QSet<QString> &selected, bool busy)
{
    if (file != m_file) {
        beginResetModel();
        m_file = std::move(file);
        m_selected = selected;
        m_busy = busy;
        endResetModel();
        return;
    }
    if (selected == m_selected && busy == m_busy)
        return;
    m_selected = selected;
    m_busy = busy;
    Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

QSize SectionRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row has the same fixed height and takes the view's full width; uniform item sizes in
    // the view depend on this.
    return {option.rect.width(), kRowHeight};
}

void SectionRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    const bool present = index.data(SectionListModel::PresentRole).toBool();
    const bool ticked = index.data(SectionListModel::TickedRole).toBool();
    const bool enabled = index.data(SectionListModel::EnabledRole).toBool();
    const QString key = index.data(SectionListModel::KeyRole).toString();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Rows the file lacks are painted at half opacity as a whole: checkbox, icon and text.
    p->setOpacity(present ? 1.0 : 0.5);
    const QRect r = option.rect.adjusted(theme::space::xs, 0, -theme::space::xs, 0);
    // The hover fill appears only on rows that can be clicked: present, and not busy.
    if (present && (option.state & QStyle::State_MouseOver) && enabled) {
        p->fillRect(option.rect, tokens.hover);
    }
    // The checkbox.
    const QRectF box(r.left() + theme::space::sm, r.center().y() - kCheckSize / 2.0, kCheckSize, kCheckSize);
    // A ticked box keeps the primary fill even while busy. The border colour is used only for a
    // box that is neither enabled nor ticked.
    const QColor accent = enabled || ticked ? scheme.primary : tokens.borderStrong;
    if (ticked) {
        p->setPen(Qt::NoPen);
        p->setBrush(accent);
        p->drawRoundedRect(box, 4, 4);
        kit::paintIcon(p, box.adjusted(2, 2, -2, -2), Icon::check, scheme.onPrimary);
    } else {
        p->setPen(QPen(tokens.borderStrong, 1.5));
        p->setBrush(Qt::NoBrush);
        // Inset by half the 1.5 px pen width so the stroke stays inside the box.
        p->drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
    // The section's icon, label and detail, and its summary under them.
    const int iconLeft = int(box.right()) + theme::space::md;
    const int iconSize = theme::size::icon;
    kit::paintIcon(p, QRectF(iconLeft, r.top() + 10, iconSize, iconSize), sectionIcon(key), muted());
    const int textLeft = iconLeft + iconSize + theme::space::md;
    const int textWidth = r.right() - textLeft - theme::space::sm;
    const QFont labelFont = theme::font(TextStyle::bodyMedium, 0, 700);
    const QFont detailFont = theme::font(TextStyle::bodySmall);
    const QString label = index.data(Qt::DisplayRole).toString();
    const QFontMetrics lm(labelFont);
    // The label takes its width plus one ideographic space (U+3000) as a gap before the detail,
    // capped at the text width. The detail gets what is left. For example, text width 300 and
    // label advance 80 leave 220 for the detail. A label that fills the width leaves 0, so the
    // detail elides to nothing.
    const int labelWidth = std::min(lm.horizontalAdvance(label + QChar(0x3000)), textWidth);
    // The first line starts 8 px below the row top; the icon sits 2 px lower, at 10.
    const QRect first(textLeft, r.top() + 8, textWidth, lm.height());
    p->setFont(labelFont);
    p->setPen(scheme.onSurface);
    p->drawText(QRect(first.left(), first.top(), labelWidth, first.height()), Qt::AlignLeft | Qt::AlignVCenter,
                lm.elidedText(label, Qt::ElideRight, labelWidth));
    const QFontMetrics dm(detailFont);
    const int detailWidth = textWidth - labelWidth;
    p->setFont(detailFont);
    p->setPen(muted());
    p->drawText(QRect(first.left() + labelWidth, first.top(), detailWidth, first.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                dm.elidedText(index.data(Qt::ToolTipRole).toString(), Qt::ElideRight, detailWidth));
    QFont summaryFont = theme::font(TextStyle::bodySmall);
    p->setFont(summaryFont);
    p->setPen(index.data(SectionListModel::EmptyRole).toBool() ? tokens.warning : muted());
    // The summary line sits 4 px under the first line and uses the full text width.
    const QRect second(textLeft, first.bottom() + 4, textWidth, QFontMetrics(summaryFont).height());
    p->drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(summaryFont).elidedText(index.data(SectionListModel::SummaryRole).toString(),
                                                     Qt::ElideRight, textWidth));
    // Undoes the opacity, fonts and pens set above, so the next row starts from the view's own
    // painter state.
    p->restore();
}

// ---- backup block

BackupBlock::BackupBlock(BackupPage *page) : QWidget(page), m_page(page)
{
    // Builds the padded body (side-by-side or stacked lists and an error callout) and a footer (a
    // note and the download button), joins them under a rule in one card, and places the card with
    // a tips aside in a SettingsBlock.
    setObjectName(u"backupBlock"_s);
    auto *outer = column(this, 0);
    QVBoxLayout *inner = nullptr;
    // paddedColumn fills inner; every row of the body is then added to inner.
    QWidget *body = paddedColumn(nullptr, inner, theme::space::lg);

    m_lists = new QWidget(body);
    m_lists->setObjectName(u"backupLists"_s);
    auto *included = new QWidget(m_lists);
    auto *includedColumn = column(included, theme::space::sm);
    includedColumn->addWidget(new kit::Text(u"包含"_s, TextStyle::titleSmall, theme::Role::onSurface, included));
    // The included list names each restorable section as "label (detail)", so it matches the
    // restore checklist.
    for (const QString &key : models::BackupSections::restorable()) {
        includedColumn->addWidget(markedLine(Icon::check, theme::colorOf(theme::Role::primary),
                                             models::BackupSections::label(key) + u"（"_s
                                                 + models::BackupSections::detail(key) + u"）"_s,
                                             included));
    }
    auto *excluded = new QWidget(m_lists);
    auto *excludedColumn = column(excluded, theme::space::sm);
    excludedColumn->addWidget(new kit::Text(u"不包含"_s, TextStyle::titleSmall, theme::Role::onSurface, excluded));
    // The excluded list is fixed text and does not depend on the sections model.
    for (const QString &line : {u"LINE 憑證（Channel secret／token）"_s, u"AI API key（OpenAI、Gemini）"_s,
                                u"對話紀錄與訊息"_s, u"群發紀錄"_s, u"統計與用量"_s}) {
        excludedColumn->addWidget(markedLine(Icon::remove, theme::colorOf(theme::Role::onSurfaceVariant), line, excluded));
    }
    // The stretches keep both lists top-aligned when they stand side by side with different
    // lengths.
    includedColumn->addStretch();
    excludedColumn->addStretch();
    // Starts stacked. eventFilter switches the direction from the width. The 3:2 stretch gives the
    // included list the larger share when side by side.
    auto *lists = new QBoxLayout(QBoxLayout::TopToBottom, m_lists);
    lists->setContentsMargins(0, 0, 0, 0);
    lists->setSpacing(theme::space::lg);
    lists->addWidget(included, 3);
    lists->addWidget(excluded, 2);
    inner->addWidget(m_lists);

    // Created hidden of message; sync shows it only while the page holds a download error.
    m_error = new kit::Callout(QString(), StatusTone::danger, Icon::error, QString(), nullptr, body);
    m_error->setObjectName(u"backupDownloadError"_s);
    inner->addWidget(m_error);

    auto *footer = new QWidget;
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(theme::space::xl, theme::space::md, theme::space::xl, theme::space::md);
    footerRow->setSpacing(theme::space::md);
    m_note = new kit::Text(QString(), TextStyle::bodySmall, theme::Role::onSurfaceVariant, footer);
    m_note->setObjectName(u"backupNote"_s);
    m_note->setWrapping(true);
    m_download = new kit::Button(u"下載備份檔"_s, kit::Button::Variant::filled, Icon::downloadDone, footer);
    m_download->setObjectName(u"backupDownload"_s);
    // Clicks call download() without a completion callback.
    connect(m_download, &QAbstractButton::clicked, this, [this] { m_page->download(); });
    footerRow->addWidget(m_note, 1);
    footerRow->addWidget(m_download);

    auto *cardBody = new QWidget;
    auto *cardColumn = column(cardBody, 0);
    cardColumn->addWidget(body);
    cardColumn->addWidget(new kit::Rule(0, cardBody));
    cardColumn->addWidget(footer);

    auto *aside = tipsBox({{Icon::lock, u"備份檔含顧客姓名、電話等個人資料，請妥善保管，不要傳給不相關的人。"_s},
                           {Icon::key, u"還原到新的雲端客服後，LINE 連接與 AI API key 需要重新設定。"_s}},
                          {});
    outer->addWidget(new kit::SettingsBlock(
        u"備份"_s, u"把目前雲端客服裡的資料下載成一個 .json 檔，存在電腦或雲端硬碟。大幅修改設定前建議先備份。"_s,
        cardOf(cardBody), aside, nullptr, true, this));
    // Installed last, after m_lists has its layout, because the filter casts that layout on each
    // resize.
    m_lists->installEventFilter(this);
}

// On each resize of the lists, compares the width with kListsSideBySideFrom and flips the layout
// direction only when the side changes. For example, 600 px gives LeftToRight and 540 px gives
// TopToBottom. Returns the base result, so the resize is still delivered.
bool BackupBlock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lists && event->type() == QEvent::Resize) {
        const bool side = m_lists->width() >= kListsSideBySideFrom;
        if (side != m_sideBySide) {
            m_sideBySide = side;
            static_cast<QBoxLayout *>(m_lists->layout())
                ->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString BackupBlock::note() const
{
    return m_note->text();
}

QString BackupBlock::errorText() const
{
    // isVisibleTo(this) reports the error from the block's own view of the callout, whether or not
    // the page is on screen.
    return m_error->isVisibleTo(this) ? m_error->message() : QString();
}

// Writes every widget from the page's current state. Calling it again with unchanged state sets
// the same values.
void BackupBlock::sync()
{
    const auto &saved = m_page->savedPath();
    // After a save, shows the saved file's name; before that, a hint about how files are named.
    m_note->setText(saved ? u"已儲存："_s + core::fileNameOf(*saved)
                          : u"檔名會包含店名與時間，方便之後找到。"_s);
    const auto &error = m_page->downloadError();
    m_error->setVisible(error.has_value());
    if (error)
        m_error->setMessage(*error);
    m_download->setText(m_page->downloading() ? u"正在下載…"_s : u"下載備份檔"_s);
    m_download->setBusy(m_page->downloading());
    // Download is disabled while downloading, restoring or reading a picked file, so only one of
    // these runs at a time.
    m_download->setEnabled(!m_page->busy() && !m_page->reading());
}

// ---- result box

RestoreResultBox::RestoreResultBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"restoreResult"_s);
    // The success icon sits at the top left; m_lines holds the text rows that set() rebuilds.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(theme::insets(theme::space::lg));
    row->setSpacing(theme::space::md);
    row->addWidget(new kit::IconView(Icon::checkCircle, theme::size::icon,
                                     [] { return AppTheme::tokens().success; }, this),
                   0, Qt::AlignTop);
    auto *text = new QWidget(this);
    m_lines = column(text, theme::space::xs);
    row->addWidget(text, 1);
}

// Rebuilds the box: a title, one line per restored section in the given order, then notes that
// depend on which sections were restored. Every widget it makes goes into m_made so the next call
// can remove them.
void RestoreResultBox::set(const QStringList &sections, const models::BackupRestored &result)
{
    // Deleting the widgets also removes them from m_lines, so the column starts empty before the
    // new lines are added.
    qDeleteAll(m_made);
    m_made.clear();
    QWidget *host = m_lines->parentWidget();
    const auto add = [&](QWidget *w, Qt::Alignment alignment = {}) {
        m_made << w;
        m_lines->addWidget(w, 0, alignment);
    };
    const auto line = [&](const QString &text, TextStyle style, int weight = 0) {
        auto *t = new kit::Text(text, style, theme::Role::onSurface, host);
        if (weight)
            t->setTextStyle(style, 0, weight);
        t->setWrapping(true);
        t->setObjectName(u"restoreResultLine"_s);
        add(t);
    };
    line(u"還原完成"_s, TextStyle::titleSmall);
    for (const QString &key : sections) {
        models::BackupCounts counts;
        // The result is a list of (key, counts) pairs. When a key appears more than once, the last
        // entry wins. A key with no entry keeps the default counts.
        for (const auto &entry : result) {
            if (entry.first == key)
                counts = entry.second;
        }
        QString what;
        // Settings get a fixed restored text. Other sections show their counts' summary, or a
        // cleared text when the summary is empty, since restoring replaced them with nothing.
        if (key == "settings"_L1) {
            what = u"已還原"_s;
        } else {
            what = models::BackupSections::summary(key, counts);
            if (what.isEmpty())
                what = u"已清空（備份裡沒有資料）"_s;
        }
        line(models::BackupSections::label(key) + u"："_s + what, TextStyle::bodyMedium);
    }
    // A rich menu restore adds a bold note and a button that leads to the rich menu page.
    if (sections.contains(u"richmenu"_s))
        line(u"圖文選單已還原為草稿，請到圖文選單重新發布。"_s, TextStyle::bodyMedium, 700);
    if (sections.contains(u"settings"_s) || sections.contains(u"knowledge"_s))
        line(u"其他頁面重新開啟時會顯示還原後的內容。"_s, TextStyle::bodySmall);
    if (sections.contains(u"richmenu"_s)) {
        auto *go = new kit::Button(u"前往圖文選單"_s, kit::Button::Variant::outlined, Icon::grid, host);
        go->setObjectName(u"restoreGoRichMenu"_s);
        // Navigates by route name through AppNav; the captured lambda holds no pointer to this
        // box.
        connect(go, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"line.richmenu"_s); });
        add(go, Qt::AlignLeft);
    }
}

// Only Text widgets are collected, so the rich menu button is left out of the returned lines.
QStringList RestoreResultBox::lines() const
{
    QStringList out;
    for (QWidget *w : m_made) {
        if (auto *t = qobject_cast<kit::Text *>(w))
            out << t->text();
    }
    return out;
}

// Draws the success-tinted rounded background and border behind the lines. The half-pixel inset
// keeps the 1 px border sharp.
void RestoreResultBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &tokens = AppTheme::tokens();
    p.setPen(QPen(tokens.success, 1));
    p.setBrush(tokens.successSoft);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control, theme::radius::control);
}

// ---- restore block

RestoreBlock::RestoreBlock(BackupPage *page) : QWidget(page), m_page(page)
{
    // Stacks the idle view and the checklist in one card; sync shows exactly one of them, based on
    // whether a file is picked.
    setObjectName(u"restoreBlock"_s);
    auto *outer = column(this, 0);
    auto *cardBody = new QWidget;
    auto *cardColumn = column(cardBody, 0);

    cardColumn->addWidget(buildIdleView(cardBody));
    cardColumn->addWidget(buildChecklist(cardBody));

    auto *aside = tipsBox({{Icon::trash, u"所選項目目前的資料會先清空，再換成備份檔的內容。"_s},
                           {Icon::grid, u"圖文選單還原後是草稿，需要到圖文選單重新發布。"_s},
                           {Icon::people, u"顧客名冊裡的 LINE 好友資料只會新增或覆蓋，不會清空。"_s}},
                          {});
    outer->addWidget(new kit::SettingsBlock(
        u"還原"_s, u"從備份檔把資料寫回雲端客服。可以只選部分項目，例如只還原知識庫。"_s, cardOf(cardBody), aside,
        nullptr, false, this));
}

// Idle: the result, a refusal, the pick.
QWidget *RestoreBlock::buildIdleView(QWidget *cardBody)
{
    m_idle = new QWidget(cardBody);
    QVBoxLayout *idle = nullptr;
    QWidget *idleBody = paddedColumn(m_idle, idle, theme::space::md);
    // idleBody is already a child of m_idle; this margin-less column makes it fill m_idle.
    column(m_idle, 0)->addWidget(idleBody);
    m_result = new RestoreResultBox(idleBody);
    idle->addWidget(m_result);
    m_fileError = new kit::Callout(QString(), StatusTone::danger, Icon::error, u"無法使用這個檔案"_s, nullptr, idleBody);
    m_fileError->setObjectName(u"restoreFileError"_s);
    idle->addWidget(m_fileError);
    // Created without a parent and moved into pickRow further down, once that row exists.
    m_pick = new kit::Button(u"選擇備份檔"_s, kit::Button::Variant::outlined, Icon::folder);
    m_pick->setObjectName(u"restorePick"_s);
    connect(m_pick, &QAbstractButton::clicked, this, [this] { m_page->pickFile(); });
    auto *pickRow = new QWidget(idleBody);
    auto *pickLine = new QHBoxLayout(pickRow);
    pickLine->setContentsMargins(0, 0, 0, 0);
    pickLine->setSpacing(theme::space::md);
    pickLine->addWidget(new kit::IconView(Icon::folder, theme::size::icon, theme::colorOf(theme::Role::onSurfaceVariant), pickRow));
    auto *pickText = new QWidget(pickRow);
    auto *pickTextColumn = column(pickText, theme::space::xxs);
    pickTextColumn->addWidget(new kit::Text(u"選擇備份檔"_s, TextStyle::titleSmall, theme::Role::onSurface, pickText));
    auto *pickSub = new kit::Text(u"選擇先前存下的備份 .json 檔，確認內容後才會還原。"_s, TextStyle::bodySmall,
                                  theme::Role::onSurfaceVariant, pickText);
    pickSub->setWrapping(true);
    pickTextColumn->addWidget(pickSub);
    pickLine->addWidget(pickText, 1);
    m_pick->setParent(pickRow);
    pickLine->addWidget(m_pick);
    idle->addWidget(pickRow);
    // The card may stand taller than its rows (beside a long aside).
    idle->addStretch(1);
    return m_idle;
}

// The checklist of a picked file.
QWidget *RestoreBlock::buildChecklist(QWidget *cardBody)
{
    m_checklist = new QWidget(cardBody);
    QVBoxLayout *list = nullptr;
    QWidget *listBody = paddedColumn(m_checklist, list, theme::space::md);
    // As in the idle view, listBody is placed into m_checklist through a margin-less column.
    auto *checklistColumn = column(m_checklist, 0);
    checklistColumn->addWidget(listBody);

    list->addWidget(buildFileHead(listBody));

    // Shown by sync only when the file comes from a newer worker version than the current one.
    m_newer = new kit::Callout(QString(), StatusTone::warning, Icon::warning, QString(), nullptr, listBody);
    m_newer->setObjectName(u"restoreNewer"_s);
    list->addWidget(m_newer);
    list->addWidget(new kit::Rule(0, listBody));

    auto *heading = new QWidget(listBody);
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->addWidget(new kit::Text(u"要還原的項目"_s, TextStyle::titleSmall, theme::Role::onSurface, heading));
    headingRow->addStretch();
    // sync switches its text between select all and clear all.
    m_toggleAll = new kit::Button(u"全選"_s, kit::Button::Variant::text, std::nullopt, heading);
    m_toggleAll->setObjectName(u"restoreToggleAll"_s);
    connect(m_toggleAll, &QAbstractButton::clicked, this, [this] { m_page->toggleAll(); });
    headingRow->addWidget(m_toggleAll);
    list->addWidget(heading);

    list->addWidget(buildSectionList(listBody));

    m_restoreError = new kit::Callout(QString(), StatusTone::danger, Icon::error, u"還原失敗，資料沒有變更"_s, nullptr,
                                      listBody);
    m_restoreError->setObjectName(u"restoreError"_s);
    list->addWidget(m_restoreError);

    // The progress bar and its note show only while restoring.
    m_progress = new QWidget(listBody);
    auto *progressColumn = column(m_progress, theme::space::sm);
    progressColumn->addWidget(new kit::LinearProgress(theme::colorOf(theme::Role::primary),
                                                      [] { return AppTheme::tokens().fillMuted; }, m_progress));
    progressColumn->addWidget(new kit::Text(u"正在還原，資料多時可能需要一分鐘，請不要關閉 App…"_s, TextStyle::bodySmall,
                                            theme::Role::onSurfaceVariant, m_progress));
    list->addWidget(m_progress);

    // The rule and footer sit outside the padded body, so they span the card's full width.
    checklistColumn->addWidget(new kit::Rule(0, m_checklist));
    checklistColumn->addWidget(buildChecklistFooter());
    return m_checklist;
}

// The picked file: its shop, name and kinds, and the way to drop it.
QWidget *RestoreBlock::buildFileHead(QWidget *listBody)
{
    auto *head = new QWidget(listBody);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(theme::space::md);
    headRow->addWidget(new kit::IconView(Icon::layers, theme::size::icon, theme::colorOf(theme::Role::primary), head),
                       0, Qt::AlignTop);
    auto *headText = new QWidget(head);
    auto *headColumn = column(headText, theme::space::xs);
    m_shop = new kit::Text(QString(), TextStyle::titleSmall, theme::Role::onSurface, headText);
    m_shop->setObjectName(u"restoreFileShop"_s);
    m_fileName = new kit::Text(QString(), TextStyle::bodySmall, theme::Role::onSurfaceVariant, headText);
    m_fileName->setObjectName(u"restoreFileName"_s);
    m_pills = new QWidget(headText);
    auto *pillRow = new QHBoxLayout(m_pills);
    pillRow->setContentsMargins(0, theme::space::xs, 0, 0);
    pillRow->setSpacing(theme::space::sm);
    headColumn->addWidget(m_shop);
    headColumn->addWidget(m_fileName);
    headColumn->addWidget(m_pills);
    headRow->addWidget(headText, 1);
    // Dropping the file here calls the same clearFile() as the footer's cancel button.
    auto *close = new kit::IconButton(Icon::close, u"換一個檔案"_s, head);
    close->setObjectName(u"restoreCloseFile"_s);
    connect(close, &QAbstractButton::clicked, this, [this] { m_page->clearFile(); });
    m_closeFile = close;
    headRow->addWidget(close, 0, Qt::AlignTop);
    return head;
}

// The sections to restore, one painted row each.
QWidget *RestoreBlock::buildSectionList(QWidget *listBody)
{
    // The model is owned by the block and the delegate by the list; the list shows the model's
    // restorable rows.
    m_model = new SectionListModel(this);
    m_list = new QListView(listBody);
    m_list->setObjectName(u"restoreSections"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SectionRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height fits every row plus 2 px, so the list never scrolls: four rows take 4 ×
    // kRowHeight + 2. The row count is fixed by the restorable list, so the height is set once
    // here.
    m_list->setFixedHeight(SectionRowDelegate::kRowHeight * m_model->rowCount() + 2);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
    // A click anywhere on a row passes that row's key to the page, which toggles it.
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        m_page->toggleSection(index.data(SectionListModel::KeyRole).toString());
    });
    return m_list;
}

QWidget *RestoreBlock::buildChecklistFooter()
{
    auto *footer = new QWidget(m_checklist);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(theme::space::xl, theme::space::md, theme::space::xl, theme::space::md);
    footerRow->setSpacing(theme::space::md);
    m_footerNote = new kit::Text(QString(), TextStyle::bodySmall, theme::Role::onSurfaceVariant, footer);
    m_footerNote->setObjectName(u"restoreFooterNote"_s);
    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text, std::nullopt, footer);
    m_cancel->setObjectName(u"restoreCancel"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_page->clearFile(); });
    m_restore = new kit::Button(u"還原所選項目"_s, kit::Button::Variant::filled, Icon::history, footer);
    m_restore->setObjectName(u"restoreConfirm"_s);
    // The restore button uses the error colour, since a restore first empties the chosen sections.
    m_restore->setAccent([] { return AppTheme::scheme().error; });
    connect(m_restore, &QAbstractButton::clicked, this, [this] { m_page->confirmRestore(); });
    footerRow->addWidget(m_footerNote, 1);
    footerRow->addWidget(m_cancel);
    footerRow->addWidget(m_restore);
    return footer;
}

QString RestoreBlock::footerNote() const
{
    return m_footerNote->text();
}

QStringList RestoreBlock::headerTexts() const
{
    // Shop, file name, then each pill's text in order, read from the stored texts and not from the
    // pill widgets.
    return QStringList{m_shop->text(), m_fileName->text()} + m_pillTexts;
}

// Redraws the restore block from the page. busy also counts reading a file, so picking, dropping,
// toggling and restoring are all locked while a read is in progress.
void RestoreBlock::sync()
{
    const BackupPage *page = m_page;
    const bool busy = page->busy() || page->reading();
    const auto &file = page->pickedFile();
    m_idle->setVisible(!file);
    m_checklist->setVisible(bool(file));

    const auto &result = page->restoreResult();
    m_result->setVisible(result.has_value());
    // The result box is rebuilt only when the restored sections or the result differ from what it
    // last showed, so repeated syncs do not recreate its widgets.
    if (result && (page->restoredSections() != m_shownSections || *result != m_shownResult)) {
        m_shownSections = page->restoredSections();
        m_shownResult = *result;
        m_result->set(m_shownSections, m_shownResult);
    }
    const auto &fileError = page->fileError();
    m_fileError->setVisible(fileError.has_value());
    if (fileError)
        m_fileError->setMessage(*fileError);
    m_pick->setEnabled(!busy);
    m_pick->setBusy(page->reading());

    QSet<QString> selected;
    for (const QString &key : page->selectedOrdered())
        selected.insert(key);
    // The model is updated before the early return, so dropping the file also clears the
    // checklist's rows.
    m_model->set(file, selected, busy);
    if (!file) {
        m_pillTexts.clear();
        return;
    }

    // Falls back to a generic title when the file names no shop.
    m_shop->setText(file->shopName.isEmpty() ? u"備份檔"_s : file->shopName);
    m_fileName->setText(file->fileName);
    // Pills: the creation time, the worker version when the file has one, then the file size.
    QStringList pills{u"建立於 "_s + kit::fmtDateTime(file->createdAt)};
    if (!file->workerVersion.isEmpty())
        pills << u"雲端客服 "_s + file->workerVersion;
    pills << models::byteSizeText(file->size);
    // Pills are rebuilt only when their texts change. The takeAt loop deletes each old pill and
    // every layout item, including the previous stretch, whose widget is null.
    if (pills != m_pillTexts) {
        m_pillTexts = pills;
        auto *row = static_cast<QHBoxLayout *>(m_pills->layout());
        while (QLayoutItem *item = row->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString &text : pills)
            row->addWidget(new kit::StatusPill(text, StatusTone::neutral, std::nullopt, m_pills));
        row->addStretch();
    }
    m_closeFile->setEnabled(!busy);

    const QString current = page->workerVersion();
    // The newer-version warning needs both versions to be known and compareVersions to rank the
    // file's version above the current one. An empty version on either side never shows it.
    const bool newer = !file->workerVersion.isEmpty() && !current.isEmpty()
        && models::compareVersions(file->workerVersion, current) > 0;
    m_newer->setVisible(newer);
    if (newer) {
        m_newer->setMessage(u"這個備份來自較新的雲端客服（"_s + file->workerVersion + u"），目前是 "_s + current
                            + u"，可能無法還原。請先更新雲端客服。"_s);
    }
    // When the number of selected keys equals the number of sections in the file, the button
    // offers to clear all; otherwise it offers to select all.
    m_toggleAll->setText(selected.size() == file->sections.size() ? u"全部取消"_s : u"全選"_s);
    m_toggleAll->setEnabled(!busy);

    const auto &restoreError = page->restoreError();
    m_restoreError->setVisible(restoreError.has_value());
    if (restoreError)
        m_restoreError->setMessage(*restoreError);
    m_progress->setVisible(page->restoring());
    m_footerNote->setText(selected.isEmpty() ? u"請至少選擇一個項目"_s
                                             : u"已選擇 "_s + QString::number(selected.size()) + u" 個項目"_s);
    m_cancel->setEnabled(!busy);
    m_restore->setText(page->restoring() ? u"正在還原…"_s : u"還原所選項目"_s);
    m_restore->setBusy(page->restoring());
    // Restore needs an idle page and at least one section selected.
    m_restore->setEnabled(!busy && !selected.isEmpty());
}

// ---- confirmation

QWidget *showRestoreConfirmDialog(const QStringList &sections, QWidget *over,
                                  std::function<void(std::optional<RestoreConfirmAnswer>)> answer)
{
    // Builds and opens the confirmation dialog without waiting and returns it. answer, when set,
    // is called once the dialog finishes: with the backup-first checkbox state on accept, and with
    // nullopt for any other result.
    auto *body = new QWidget;
    auto *v = column(body, theme::space::md);

    auto *warning = new kit::Callout(u"還原會先清空目前所選項目的資料，再換成備份檔的內容，無法復原。"_s,
                                     StatusTone::danger, Icon::warning, QString(), nullptr, body);
    warning->setObjectName(u"restoreConfirmWarning"_s);
    // The warning reads in bold: the only text of the callout is its message.
    if (auto *text = warning->findChild<kit::Text *>())
        text->setTextStyle(TextStyle::bodyMedium, 0, 700);
    v->addWidget(warning);
    for (const QString &key : sections) {
        v->addWidget(markedLine(sectionIcon(key), theme::colorOf(theme::Role::onSurfaceVariant),
                                models::BackupSections::label(key), body));
    }
    auto *backupFirst = new kit::CheckBox(u"還原前先下載目前資料的備份（建議）"_s, body);
    backupFirst->setObjectName(u"restoreBackupFirst"_s);
    // Backing up first is checked by default.
    backupFirst->setChecked(true);
    v->addSpacing(theme::space::xs);
    v->addWidget(backupFirst);
    auto *hint = new kit::Text(u"會先跳出儲存視窗；取消儲存就不會還原。"_s, TextStyle::bodySmall,
                               theme::Role::onSurfaceVariant, body);
    hint->setContentsMargins(theme::space::xxl, 0, 0, 0);
    hint->setWrapping(true);
    v->addWidget(hint);
    // Height the dialog gives beyond its lines goes below them: a stretched
    // row centres its label and leaves the icon on top.
    v->addStretch(1);

    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"restoreConfirmCancel"_s);
    auto *yes = new kit::Button(u"清空並還原"_s, kit::Button::Variant::filled);
    yes->setObjectName(u"restoreConfirmYes"_s);
    yes->setAccent([] { return AppTheme::scheme().error; });
    kit::AppDialog::Options options;
    options.destructive = true;
    options.actions = {cancel, yes};
    options.width = kDialogWidth;
    options.scrollable = true;
    options.showClose = true;
    // The title carries the section count. The dialog is parented to over's window, or has no
    // parent when over is null.
    auto *dialog = new kit::AppDialog(u"還原所選的 "_s + QString::number(sections.size()) + u" 個項目？"_s,
                                      Icon::history, body, options, over ? over->window() : nullptr);
    dialog->setObjectName(u"restoreConfirmDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The primary action is cancel, not the destructive button.
    dialog->setPrimaryAction(cancel);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // The handler reads the checkbox when the dialog finishes. The dialog is deleted on close, so
    // the result is taken here, once.
    QObject::connect(dialog, &QDialog::finished, dialog, [backupFirst, answer = std::move(answer)](int result) {
        if (!answer)
            return;
        if (result == QDialog::Accepted)
            answer(RestoreConfirmAnswer{backupFirst->isChecked()});
        else
            answer(std::nullopt);
    });
    // open() returns at once; the choice arrives later through the finished signal.
    dialog->open();
    return dialog;
}

} // namespace settings
