/*
 * Builds the confirmation shown before a rich-menu group is published: a lead line, a bordered
 * list with one row per page, and a note that gains an extra sentence when a menu is in use. Each
 * PublishRow places its name and summary with a layout but paints its number badge, picture mark
 * and divider itself. PublishList only paints the rounded border that the rows sit inside. Both
 * repaint on theme changes because their colours come from the current scheme. Cancel rejects and
 * the publish button accepts, and on close done learns which of the two happened.
 */
#include "features/richmenu/dialogs/richmenu_publish_dialog.h"

#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/text.h"
#include "features/richmenu/dialogs/richmenu_dialog_form.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

using namespace models;
using namespace Qt::StringLiterals;
using namespace richmenu::form;
using theme::AppTheme;

namespace richmenu {

namespace {

// One page of the publish list: number badge, name and what it holds.
class PublishRow : public QWidget
{
public:
    PublishRow(const RichMenu &page, int number, bool divider, QWidget *parent)
        : QWidget(parent), m_number(number), m_divider(divider)
    {
        auto *row = new QHBoxLayout(this);
        // The left margin is 14 + 28 + 12: the badge's 14 inset, its 28 diameter and a 12 gap, so
        // the texts start just right of the circle that paintEvent draws at x 14.
        row->setContentsMargins(14 + 28 + 12, 10, 14, 10);
        row->setSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_name = new kit::Text(page.pageName, theme::TextStyle::titleSmall, theme::Role::onSurface, this);
        m_name->setMinimumWidth(40);
        texts->addWidget(m_name);
        // A size of exactly "small" reads 小版; any other value reads 大版. For example, a small page
        // with 6 areas and chat bar text "選單" gives "小版 · 6 個按鈕 · 選單列「選單」".
        const QString info = (page.size == u"small"_s ? u"小版"_s : u"大版"_s) + u" · "_s +
                             QString::number(page.areas.size()) + u" 個按鈕 · 選單列「"_s + page.chatBarText + u"」"_s;
        auto *sub = new kit::Text(info, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
        sub->setMinimumWidth(40);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        // 26 covers the 20-wide mark, which paintEvent draws 14 from the right edge (the same as
        // the right margin), plus a 6 gap.
        row->addSpacing(26); // the picture mark, painted
        // The full name is kept apart because resizeEvent replaces the label's text with an elided
        // copy; eliding from the label itself would lose characters for good after a narrow
        // resize.
        m_fullName = page.pageName;
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const QFontMetrics fm(m_name->font());
        // Each resize elides again from the full name to the label's current width, so widening
        // the row brings the hidden characters back. std::max keeps the width at 0 or more.
        m_name->setText(fm.elidedText(m_fullName, Qt::ElideRight, std::max(0, m_name->width())));
    }
    void paintEvent(QPaintEvent *) override
    {
        const auto &sc = AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 28 px circle at x 14, vertically centred: its top is half the height minus the radius.
        const QRectF badge(14, height() / 2.0 - 14, 28, 28);
        p.setPen(Qt::NoPen);
        // Page 1 gets the primary colours and every other page the secondary container, in line
        // with the lead text saying customers see page 1 first.
        p.setBrush(m_number == 1 ? sc.primary : sc.secondaryContainer);
        p.drawEllipse(badge);
        QFont f = theme::font(theme::TextStyle::labelLarge);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(m_number == 1 ? sc.onPrimary : sc.onSecondaryContainer);
        p.drawText(badge, Qt::AlignCenter, QString::number(m_number));
        // A small picture: frame, sun and hill.
        const QRectF pic(width() - 14 - 20, height() / 2.0 - 8, 20, 16);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(sc.onSurfaceVariant, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawRoundedRect(pic, 2.5, 2.5);
        p.drawEllipse(QPointF(pic.left() + 6, pic.top() + 5.5), 1.6, 1.6);
        QPainterPath hill;
        hill.moveTo(pic.left() + 2, pic.bottom() - 2);
        hill.lineTo(pic.left() + 8, pic.top() + 8);
        hill.lineTo(pic.left() + 12, pic.top() + 11.5);
        hill.lineTo(pic.left() + 14.5, pic.top() + 9);
        hill.lineTo(pic.right() - 2, pic.bottom() - 2);
        p.drawPath(hill);
        // The caller sets the divider on every row but the last, so the list's own border closes
        // the bottom.
        if (m_divider)
            p.fillRect(QRectF(0, height() - 1, width(), 1), AppTheme::tokens().border);
    }

private:
    int m_number;
    bool m_divider;
    kit::Text *m_name;
    QString m_fullName;
};

class PublishList : public QWidget
{
public:
    explicit PublishList(QWidget *parent) : QWidget(parent)
    {
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::tokens().border, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1 px pen on pixel centres, so the outline is not clipped
        // at the widget edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

kit::AppDialog *showRichMenuPublishDialog(QWidget *context, const RichMenuGroup &group, bool menuInUse,
                                          std::function<void(bool)> done)
{
    // Without a context there is no window to parent the dialog to, so nothing is shown and done
    // is never called.
    if (!context)
        return nullptr;
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *lead = new kit::Text(u"發布後所有加入好友的顧客都會看到第 1 頁，點分頁標籤可以切換到其他頁。"_s,
                               theme::TextStyle::bodyMedium, theme::Role::onSurface, body);
    lead->setWrapping(true);
    col->addWidget(lead);
    col->addSpacing(14);
    auto *list = new PublishList(body);
    list->setObjectName(u"rmPublishPages"_s);
    auto *rows = new QVBoxLayout(list);
    // A 1 px margin keeps the rows inside the painted border.
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    // Rows are numbered from 1 and get a divider only when another row follows. With 3 pages, rows
    // 1 and 2 have dividers and row 3 has none.
    for (int i = 0; i < int(group.pages.size()); ++i)
        rows->addWidget(new PublishRow(group.pages.at(i), i + 1, i + 1 < int(group.pages.size()), list));
    col->addWidget(list);
    col->addSpacing(14);
    const QString rule = u"發布後此選單內容不能再修改（可改名或複製成新草稿）；如有問題可按「還原上一版」。"_s;
    // When a menu is in use, the archive sentence comes before the rule about editing.
    auto *note = muted(menuInUse ? u"目前使用中的選單會被封存。"_s + rule : rule, body);
    note->setObjectName(u"rmPublishNote"_s);
    col->addWidget(note);

    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    // The button states the page count, for example "發布 3 頁" for three pages.
    auto *publish = new kit::Button(u"發布 "_s + QString::number(group.pages.size()) + u" 頁"_s,
                                    kit::Button::Variant::filled, kit::Icon::rocket);
    publish->setObjectName(u"rmPublishOk"_s);
    kit::AppDialog::Options o;
    o.group = u"line"_s;
    o.width = dialogWidthFor(460);
    o.actions = {cancel, publish};
    auto *dialog = new kit::AppDialog(u"發布「"_s + group.name + u"」？"_s, kit::Icon::rocket, body, o,
                                      context->window());
    dialog->setObjectName(u"rmPublish"_s);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(publish, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // done gets true only on Accepted. Cancel or any other way of closing gives false, and a null
    // done is skipped.
    QObject::connect(dialog, &QDialog::finished, dialog, [done](int code) {
        if (done)
            done(code == QDialog::Accepted);
    });
    return openDialog(dialog, nullptr);
}

} // namespace richmenu
