#include "features/customers/public/customer_detail.h"
#include "features/customers/public/customer_dialogs.h"

#include "core/nav_registry.h"
#include "core/open_requests.h"
#include "core/paths.h"
#include "core/workspace_controller.h"
#include "features/customers/data/customer_birthday.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/unsaved_changes.h"
#include "widgets/common/button.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/select.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "features/shared/customer_views.h"

#include <QComboBox>
#include <QMenu>
#include <QShowEvent>

#include <cmath>
#include <QGridLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace mc = models::customers;
using models::inbox::UpcomingBooking;

namespace widgets {

namespace {
constexpr int kAvatar = 54;
constexpr int kTileRadius = 10;
constexpr int kNoteMinLines = 2;
constexpr int kNoteMaxLines = 6;
const QString kFieldSave = u"field"_s;

QString fieldText(const QJsonValue &v)
{
    return mc::customerFieldText(v);
}

// Equal as the screens show them: a number and its text are equal, a
// missing key equals an empty text.
bool sameFields(const QJsonObject &a, const QJsonObject &b)
{
    QStringList keys = a.keys() + b.keys();
    keys.removeDuplicates();
    for (const QString &k : std::as_const(keys))
        if (fieldText(a.value(k)) != fieldText(b.value(k)))
            return false;
    return true;
}

QWidget *labelled(const QString &label, QWidget *input, QWidget *below, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::xs);
    col->addWidget(new kit::Text(label, theme::TextStyle::labelLarge, theme::Role::onSurface, box));
    input->setParent(box);
    col->addWidget(input);
    if (below) {
        below->setParent(box);
        col->addWidget(below);
    }
    return box;
}

// A multi-line custom field: two lines at rest, growing with its text to
// five, then scrolling.
class FieldArea : public QTextEdit
{
public:
    static constexpr int kMinLines = 2;
    static constexpr int kMaxLines = 5;

    FieldArea()
    {
        setAcceptRichText(false);
        setTabChangesFocus(true);
        setFont(theme::font(theme::TextStyle::bodyMedium));
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const auto style = [this] {
            const theme::ColorScheme &scheme = theme::AppTheme::scheme();
            setStyleSheet(u"QTextEdit { border: 1px solid %1; border-radius: %2px; padding: 4px 8px;"
                          u" background: %3; color: %4; } QTextEdit:focus { border: 2px solid %5; padding: 3px 7px; }"_s
                              .arg(scheme.outlineVariant.name())
                              .arg(theme::radius::control)
                              .arg(scheme.surface.name(), scheme.onSurface.name(), scheme.primary.name()));
        };
        style();
        theme::whenThemeChanges(this, style);
        // After the layout pass that announced the change, not inside it.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fit(); }, Qt::QueuedConnection);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTextEdit::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        ensurePolished();
        QTextDocument *doc = document();
        const double margin = doc->documentMargin();
        // Laid out at the viewport's width, so wrapped lines count.
        const double textHeight = std::max(0.0, doc->size().height() - 2 * margin);
        int lines = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            lines += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
        lines = std::max(1, lines);
        // A Chinese line is taller than the font's own line: measured so the
        // field does not jump when the first character comes.
        QTextLayout sample(u"國Ag"_s, font());
        sample.beginLayout();
        QTextLine line = sample.createLine();
        line.setLineWidth(1000);
        const double sampleHeight = line.height();
        sample.endLayout();
        const double lineHeight = std::max(sampleHeight, textHeight / lines);
        const int shown = std::clamp(lines, kMinLines, kMaxLines);
        const QMargins m = contentsMargins();
        const QMargins v = viewportMargins();
        const int chrome = 2 * frameWidth() + m.top() + m.bottom() + v.top() + v.bottom();
        const int h = int(std::ceil(shown * lineHeight + 2 * margin)) + chrome;
        if (h != height() || minimumHeight() != h)
            setFixedHeight(h);
    }
};

// A rounded box in a tint, for the block row.
class TintBox : public QWidget
{
public:
    explicit TintBox(QWidget *parent) : QWidget(parent) {}
    void setDanger(bool danger)
    {
        m_danger = danger;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const theme::ColorScheme &scheme = theme::AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(m_danger ? theme::withAlpha(scheme.error, 0.4) : theme::AppTheme::tokens().border);
        p.setBrush(m_danger ? theme::withAlpha(scheme.error, 0.08) : scheme.surfaceContainerLow);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control,
                          theme::radius::control);
    }

private:
    bool m_danger = false;
};

// The header's backdrop: the avatar's tint fading downwards.
class HeaderBox : public QWidget
{
public:
    explicit HeaderBox(QWidget *parent) : QWidget(parent) {}
    void setTint(const QColor &tint)
    {
        m_tint = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, theme::withAlpha(m_tint, 0.18));
        g.setColorAt(1, theme::withAlpha(m_tint, 0));
        p.fillRect(rect(), g);
    }

private:
    QColor m_tint;
};
} // namespace

// ---- booking tile

CustomerBookingTile::CustomerBookingTile(const UpcomingBooking &booking, bool compact, const QDateTime &now,
                                         QWidget *parent)
    : QAbstractButton(parent), m_booking(booking), m_compact(compact),
      m_future(booking.startAt && *booking.startAt > now)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(lines().value(0));
    theme::whenThemeChanges(this, [this] { update(); });
}

QStringList CustomerBookingTile::lines() const
{
    const UpcomingBooking &b = m_booking;
    QString when = b.startAt ? QLocale(u"zh_TW"_s).toString(*b.startAt, u"ddd HH:mm"_s) : u"—"_s;
    if (!b.serviceName.isEmpty())
        when += u" · "_s + b.serviceName;
    QStringList who;
    if (!b.staffName.isEmpty())
        who << b.staffName;
    if (!m_compact && !b.code.isEmpty())
        who << u"代碼 "_s + b.code;
    QStringList out{when, who.join(u" · "_s)};
    if (!m_compact)
        for (qsizetype i = 0; i < b.fields.size() && i < kMaxAnswers; ++i)
            out << b.fields.at(i).first + u"："_s + b.fields.at(i).second;
    return out;
}

QSize CustomerBookingTile::sizeHint() const
{
    const QStringList l = lines();
    const int line = int(theme::lineHeightPx(theme::TextStyle::bodyMedium));
    const int small = int(theme::lineHeightPx(theme::TextStyle::bodySmall));
    int h = theme::space::smMd * 2 + line;
    if (!l.at(1).isEmpty())
        h += small;
    h += int(l.size() - 2) * small;
    return {320, std::max(h, 56)};
}

QSize CustomerBookingTile::minimumSizeHint() const
{
    return {160, sizeHint().height()};
}

void CustomerBookingTile::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CustomerBookingTile::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CustomerBookingTile::paintEvent(QPaintEvent *)
{
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    const UpcomingBooking &b = m_booking;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(hasFocus() ? QPen(tokens.focusRing, 1.5) : QPen(tokens.border, 1));
    p.setBrush(m_hover ? tokens.hover : scheme.surface);
    p.drawRoundedRect(box, kTileRadius, kTileRadius);

    const int pad = theme::space::smMd;
    // Date block.
    const theme::GroupTint group = tokens.groupColor(u"bookings"_s);
    const QRect date(pad, pad, kDateWidth, std::min(height() - 2 * pad, 48));
    p.setPen(Qt::NoPen);
    p.setBrush(m_future ? group.soft : scheme.surfaceContainerHigh);
    p.drawRoundedRect(date, 8, 8);
    const QColor dateInk = m_future ? group.color : scheme.onSurfaceVariant;
    p.setPen(dateInk);
    p.setFont(theme::font(theme::TextStyle::labelSmall));
    p.drawText(QRect(date.left(), date.top() + 3, date.width(), 14), Qt::AlignCenter,
               b.startAt ? QString::number(b.startAt->date().month()) + u" 月"_s : QString());
    p.setFont(theme::font(theme::TextStyle::titleMedium, 18, 700));
    p.drawText(QRect(date.left(), date.top() + 16, date.width(), date.height() - 18), Qt::AlignCenter,
               b.startAt ? QString::number(b.startAt->date().day()) : u"—"_s);

    // Status column.
    const kit::StatusTone tone = bookingTone(b.status);
    const QSize pill = kit::StatusPill::pillSize(b.statusLabel(), false, true);
    const int right = width() - pad;
    kit::StatusPill::paintPill(&p, QRectF(right - pill.width(), pad, pill.width(), pill.height()), b.statusLabel(),
                               tone, std::nullopt, true);
    int statusWidth = pill.width();
    if (!m_compact) {
        p.setFont(theme::font(theme::TextStyle::bodySmall));
        const QFontMetrics fm(p.font());
        int y = pad + pill.height() + 2;
        if (b.amount) {
            const QString amount = kit::fmtMoney(double(*b.amount));
            statusWidth = std::max(statusWidth, fm.horizontalAdvance(amount));
            p.setPen(scheme.onSurfaceVariant);
            p.drawText(QRect(right - 160, y, 160, fm.height()), Qt::AlignRight | Qt::AlignVCenter, amount);
            y += fm.height();
        }
        if (b.customerConfirmedAt && b.status == u"confirmed"_s) {
            const QString sure = u"顧客已確認會到"_s;
            statusWidth = std::max(statusWidth, fm.horizontalAdvance(sure));
            p.setPen(tokens.success);
            p.drawText(QRect(right - 160, y, 160, fm.height()), Qt::AlignRight | Qt::AlignVCenter, sure);
        }
    }

    // Main column.
    const int left = date.right() + 1 + theme::space::md;
    const int textWidth = std::max(0, right - statusWidth - theme::space::sm - left);
    const QStringList l = lines();
    int y = pad;
    const QFont main = theme::font(theme::TextStyle::bodyMedium, 0, 600);
    const int mainLine = int(theme::lineHeightPx(theme::TextStyle::bodyMedium));
    p.setFont(main);
    p.setPen(scheme.onSurface);
    p.drawText(QRect(left, y, textWidth, mainLine), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(main).elidedText(l.at(0), Qt::ElideRight, textWidth));
    y += mainLine;
    const QFont small = theme::font(theme::TextStyle::bodySmall);
    const int smallLine = int(theme::lineHeightPx(theme::TextStyle::bodySmall));
    p.setFont(small);
    for (qsizetype i = 1; i < l.size(); ++i) {
        if (l.at(i).isEmpty())
            continue;
        p.setPen(i == 1 ? scheme.onSurface : scheme.onSurfaceVariant);
        p.drawText(QRect(left, y, textWidth, smallLine), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(l.at(i), Qt::ElideRight, textWidth));
        y += smallLine;
    }
}

// ---- detail

CustomerDetailView::CustomerDetailView(core::WorkspaceController *ws, core::CustomerApi customers, qint64 customerId,
                                       kit::Icon closeIcon, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_customers(customers), m_customerId(customerId), m_closeIcon(closeIcon)
{
    setObjectName(u"customerDetail"_s);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_stack = new QStackedWidget(this);
    root->addWidget(m_stack);

    // Before the record: a close button over a skeleton.
    m_skeleton = new QWidget(m_stack);
    {
        auto *col = new QVBoxLayout(m_skeleton);
        col->setContentsMargins(theme::insets(theme::space::lg));
        col->setSpacing(theme::space::md);
        auto *top = new QHBoxLayout;
        top->addStretch(1);
        m_topClose = new kit::IconButton(closeIcon, u"關閉"_s, m_skeleton);
        connect(m_topClose, &QAbstractButton::clicked, this, &CustomerDetailView::closeRequested);
        top->addWidget(m_topClose);
        col->addLayout(top);
        col->addWidget(new kit::SkeletonList(1, true, kAvatar + theme::space::sm, QMargins(), m_skeleton));
        col->addWidget(new kit::SkeletonCard(2, std::nullopt, m_skeleton));
        col->addWidget(new kit::SkeletonCard(4, std::nullopt, m_skeleton));
        col->addStretch(1);
    }
    m_stack->addWidget(m_skeleton);

    m_loaded = new QWidget(m_stack);
    m_loadedCol = new QVBoxLayout(m_loaded);
    m_loadedCol->setContentsMargins(0, 0, 0, 0);
    m_loadedCol->setSpacing(0);
    m_stack->addWidget(m_loaded);

    // Header.
    auto *header = new HeaderBox(m_loaded);
    m_header = header;
    auto *headCol = new QVBoxLayout(m_header);
    headCol->setContentsMargins(theme::space::lg, theme::space::lg, theme::space::lg, theme::space::md);
    headCol->setSpacing(theme::space::md);
    auto *headRow = new QHBoxLayout;
    headRow->setSpacing(theme::space::md);
    m_avatarHost = new QWidget(m_header);
    m_avatarHost->setFixedSize(kAvatar, kAvatar);
    new QVBoxLayout(m_avatarHost);
    m_avatarHost->layout()->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(m_avatarHost, 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(theme::space::xxs);
    // One line each; a long name ends in an ellipsis and shows whole on hover.
    m_nameLabel = new kit::ElidedText(QString(), theme::TextStyle::titleLarge, theme::Role::onSurface, m_header);
    m_nameLabel->setOffersWholeText(true);
    m_nameLabel->setObjectName(u"customerName"_s);
    m_nameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_nameLabel->setTextStyle(theme::TextStyle::titleLarge, 0, 700);
    who->addWidget(m_nameLabel);
    m_lineName = new kit::ElidedText(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_header);
    m_lineName->setOffersWholeText(true);
    who->addWidget(m_lineName);
    m_pills = new QWidget(m_header);
    new kit::FlowLayout(m_pills, theme::space::xsSm, theme::space::xsSm);
    m_pills->layout()->setContentsMargins(0, theme::space::xs, 0, 0);
    who->addWidget(m_pills);
    headRow->addLayout(who, 1);
    m_close = new kit::IconButton(closeIcon, u"關閉"_s, m_header);
    m_close->setObjectName(u"detailClose"_s);
    connect(m_close, &QAbstractButton::clicked, this, &CustomerDetailView::closeRequested);
    headRow->addWidget(m_close, 0, Qt::AlignTop);
    headCol->addLayout(headRow);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(theme::space::sm);
    if (m_ws && m_ws->can(u"inbox"_s)) {
        m_message = new kit::Button(u"傳訊息"_s, kit::Button::Variant::filled, kit::Icon::chat, m_header);
        m_message->setObjectName(u"customerMessage"_s);
        connect(m_message, &QAbstractButton::clicked, this, &CustomerDetailView::message);
        actions->addWidget(m_message);
    }
    if (m_ws && m_ws->can(u"bookings.all"_s)) {
        auto *book = new kit::Button(u"新增預約"_s, kit::Button::Variant::outlined, kit::Icon::event, m_header);
        book->setObjectName(u"customerNewBooking"_s);
        connect(book, &QAbstractButton::clicked, this, [this] { newBookingForCustomer(m_ws, m_customerId); });
        actions->addWidget(book);
    }
    actions->addStretch(1);
    const bool canMerge = canMergeCustomers(m_ws);
    const bool canDelete = m_ws && m_ws->can(u"customers.delete"_s);
    if (canMerge || canDelete) {
        auto *more = new kit::IconButton(kit::Icon::kbMore, u"更多"_s, m_header);
        more->setObjectName(u"detailMore"_s);
        auto *menu = new QMenu(more);
        const QColor danger = theme::AppTheme::scheme().error;
        CustomerFlowHost host;
        host.pane = this;
        host.customers = m_customers;
        host.onDeleted = [this](qint64 id) { Q_EMIT deleted(id); };
        host.onOpenCustomer = [this](qint64 id) { Q_EMIT openCustomerRequested(id); };
        host.reload = [this] { reload(); };
        if (canMerge)
            menu->addAction(kit::makeIcon(kit::Icon::route, danger), u"合併重複顧客…"_s, this, [this, host] {
                if (m_detail)
                    runMergeCustomerFlow(host, m_detail->customer);
            });
        if (canDelete)
            menu->addAction(kit::makeIcon(kit::Icon::trash, danger), u"刪除顧客"_s, this, [this, host] {
                if (m_detail)
                    runDeleteCustomerFlow(host, m_detail->customer);
            });
        connect(more, &QAbstractButton::clicked, menu, [more, menu] {
            menu->popup(more->mapToGlobal(QPoint(0, more->height())));
        });
        actions->addWidget(more);
    }
    headCol->addLayout(actions);

    m_scroll = new kit::ScrollArea(m_loaded);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(m_scroll);
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(theme::space::lg, theme::space::sm, theme::space::lg, theme::space::xxl);
    m_body->setSpacing(theme::space::md);
    static_cast<kit::ScrollArea *>(m_scroll)->setContent(content);
    m_loadedCol->addWidget(m_header);
    m_loadedCol->addWidget(m_scroll, 1);

    // Statistics.
    m_stats = new CustomerStatsGrid(false, content);
    m_body->addWidget(m_stats);

    // Basic data.
    auto *basic = new QWidget(content);
    auto *basicCol = new QVBoxLayout(basic);
    basicCol->setContentsMargins(0, 0, 0, 0);
    basicCol->setSpacing(theme::space::md);
    m_inputs = new QWidget(basic);
    new QGridLayout(m_inputs);
    m_inputs->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QGridLayout *>(m_inputs->layout())->setSpacing(theme::space::md);
    m_name = new kit::TextField;
    m_name->setObjectName(u"customerNameField"_s);
    // A name from outside (a LINE display name) may be longer: it shows
    // whole and stays as it is unless the member edits it.
    m_name->setMaxLetters(kNameMax);
    m_phone = new kit::TextField;
    m_phone->setObjectName(u"customerPhoneField"_s);
    m_phone->editor()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9+\\-() #]*"_s), m_phone->editor()));
    m_phone->editor()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = new kit::TextField;
    m_email->setObjectName(u"customerEmailField"_s);
    m_email->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_birthday = new kit::TextField;
    m_birthday->setObjectName(u"customerBirthdayField"_s);
    m_birthday->setPlaceholder(u"YYYY-MM-DD 或 MM-DD"_s);
    m_birthdayErrorLabel = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error);
    m_birthdayErrorLabel->setWrapping(true);
    m_birthdayErrorLabel->hide();
    labelled(u"姓名"_s, m_name, nullptr, m_inputs);
    labelled(u"電話"_s, m_phone, nullptr, m_inputs);
    labelled(u"Email"_s, m_email, nullptr, m_inputs);
    auto *pick = new kit::IconButton(kit::Icon::event, u"選擇日期"_s, nullptr, theme::size::iconSmall);
    pick->setObjectName(u"birthdayPick"_s);
    pick->setBoxSize(theme::size::iconButton - 8);
    connect(pick, &QAbstractButton::clicked, this, &CustomerDetailView::pickBirthday);
    m_birthday->addTrailingWidget(pick);
    labelled(u"生日"_s, m_birthday, m_birthdayErrorLabel, m_inputs);
    basicCol->addWidget(m_inputs);
    m_note = new QPlainTextEdit;
    m_note->setObjectName(u"customerNoteField"_s);
    m_note->setPlaceholderText(u"例如：偏好週末、對某成分過敏…"_s);
    const int line = m_note->fontMetrics().lineSpacing();
    m_note->setMinimumHeight(line * kNoteMinLines + theme::space::lg);
    m_note->setMaximumHeight(line * kNoteMaxLines + theme::space::lg);
    const auto styleNote = [this] {
        const theme::ColorScheme &scheme = theme::AppTheme::scheme();
        m_note->setStyleSheet(u"QPlainTextEdit { border: 1px solid %1; border-radius: %2px; padding: 6px 8px;"
                              u" background: %3; color: %4; } QPlainTextEdit:focus { border: 2px solid %5; }"_s
                                  .arg(scheme.outlineVariant.name())
                                  .arg(theme::radius::control)
                                  .arg(scheme.surface.name(), scheme.onSurface.name(), scheme.primary.name()));
    };
    styleNote();
    theme::whenThemeChanges(m_note, styleNote);
    m_noteCounter = new kit::Text(u"0/%1"_s.arg(kNoteMax), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    m_noteCounter->setAlignment(Qt::AlignRight);
    basicCol->addWidget(labelled(u"備註"_s, m_note, m_noteCounter, basic));
    m_body->addWidget(section(u"基本資料"_s, kit::Icon::person, basic));

    // Custom fields.
    auto *fields = new QWidget(content);
    m_fieldsCol = new QVBoxLayout(fields);
    m_fieldsCol->setContentsMargins(0, 0, 0, 0);
    m_fieldsCol->setSpacing(theme::space::md);
    m_fieldsSection = section(u"自訂欄位"_s, kit::Icon::form, fields,
                              u"來自「預約表單欄位」中設定為「存到顧客資料」的欄位；顧客在 LINE 預約時填寫的答案會自動存到這裡。"_s);
    m_body->addWidget(m_fieldsSection);

    // Tags.
    m_tags = new CustomerTagsEditor(content);
    connect(m_tags, &CustomerTagsEditor::tagsChanged, this, &CustomerDetailView::setTags);
    m_body->addWidget(section(u"標籤"_s, kit::Icon::layers, m_tags));

    // Bookings.
    auto *bookings = new QWidget(content);
    m_bookingsCol = new QVBoxLayout(bookings);
    m_bookingsCol->setContentsMargins(0, 0, 0, 0);
    m_bookingsCol->setSpacing(theme::space::sm);
    m_bookingsNote = new kit::Text(u"顯示最近 50 筆"_s, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    m_bookingsSection = section(u"預約"_s, kit::Icon::eventNote, bookings, {}, m_bookingsNote);
    m_body->addWidget(m_bookingsSection);

    // LINE user id.
    auto *lineBox = new QWidget(content);
    m_lineCol = new QVBoxLayout(lineBox);
    m_lineCol->setContentsMargins(0, 0, 0, 0);
    m_lineSection = section(u"LINE userId"_s, kit::Icon::badge, lineBox);
    m_body->addWidget(m_lineSection);

    // Block.
    auto *blockBox = new TintBox(content);
    m_blockBox = blockBox;
    auto *blockRow = new QHBoxLayout(m_blockBox);
    blockRow->setContentsMargins(theme::insets(theme::space::md));
    auto *blockText = new QVBoxLayout;
    blockText->setSpacing(theme::space::xxs);
    auto *blockTitle = new kit::Text(u"封鎖這位顧客"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, m_blockBox);
    blockTitle->setTextStyle(theme::TextStyle::titleSmall, 0, 600);
    blockText->addWidget(blockTitle);
    m_blockExplain = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_blockBox);
    m_blockExplain->setWrapping(true);
    blockText->addWidget(m_blockExplain);
    blockRow->addLayout(blockText, 1);
    m_block = new kit::ToggleSwitch(false, m_blockBox);
    m_block->setObjectName(u"customerBlockSwitch"_s);
    m_block->setAccessibleName(u"封鎖這位顧客"_s);
    connect(m_block, &QAbstractButton::clicked, this, [this](bool on) {
        // The switch follows the record; a confirmed change moves it.
        if (m_detail) {
            const QSignalBlocker quiet(m_block);
            m_block->setChecked(m_detail->customer.blocked);
        }
        setBlocked(on);
    });
    blockRow->addWidget(m_block, 0, Qt::AlignVCenter);
    m_body->addWidget(section(u"封鎖"_s, kit::Icon::block, m_blockBox));

    m_footer = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, content);
    m_body->addWidget(m_footer);
    m_body->addStretch(1);

    m_bar = new kit::UnsavedBar(u"有尚未儲存的變更"_s, u"儲存"_s, this);
    m_bar->setObjectName(u"customerUnsavedBar"_s);
    m_bar->setSaveToolTip(core::kbd(u"⌘S"_s));
    connect(m_bar, &kit::UnsavedBar::saveRequested, this, &CustomerDetailView::save);
    connect(m_bar, &kit::UnsavedBar::revertRequested, this, &CustomerDetailView::revert);

    for (kit::TextField *f : {m_name, m_phone, m_email, m_birthday})
        connect(f->editor(), &QLineEdit::textChanged, this, &CustomerDetailView::updateDirty);
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        // Typing stops at the limit; a longer note from the record stays
        // whole and can only be shortened.
        const QString text = m_note->toPlainText();
        if (text.size() > kNoteMax && text.size() > m_noteShown.size()) {
            const QSignalBlocker quiet(m_note);
            m_note->setPlainText(m_noteShown.size() > kNoteMax ? m_noteShown : text.left(kNoteMax));
            m_note->moveCursor(QTextCursor::End);
        }
        m_noteShown = m_note->toPlainText();
        m_noteCounter->setText(u"%1/%2"_s.arg(m_note->toPlainText().size()).arg(kNoteMax));
        updateDirty();
    });

    m_unsaved = new kit::UnsavedChanges(this, {[this] { return dirty(); },
                                               [this] {
                                                   save();
                                                   return m_saving;
                                               },
                                               [this] { revert(); }});

    theme::whenThemeChanges(this, [this] {
        if (m_detail)
            renderRecord();
    });
    render();
    load();
    loadForm();
    core::CustomerTagStore::instance().load(m_customers);
}

CustomerDetailView::~CustomerDetailView() = default;

QWidget *CustomerDetailView::section(const QString &title, kit::Icon icon, QWidget *content, const QString &help,
                                     QWidget *trailing)
{
    auto *box = new QWidget(content->parentWidget());
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    auto *divider = new QFrame(box);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1; border: none;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
    theme::whenThemeChanges(divider, [divider] {
        divider->setStyleSheet(
            u"background: %1; border: none;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
    });
    col->addWidget(divider);
    col->addSpacing(theme::space::xs);
    auto *row = new QHBoxLayout;
    row->setSpacing(theme::space::sm);
    row->addWidget(new kit::IconView(icon, theme::size::iconMedium, theme::colorOf(theme::Role::onSurfaceVariant), box));
    auto *titleText = new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface, box);
    titleText->setTextStyle(theme::TextStyle::titleSmall, 0, 600);
    row->addWidget(titleText, 1);
    if (trailing) {
        trailing->setParent(box);
        row->addWidget(trailing);
    }
    col->addLayout(row);
    if (!help.isEmpty()) {
        auto *helpText = new kit::Text(help, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, box);
        helpText->setWrapping(true);
        col->addWidget(helpText);
    }
    content->setParent(box);
    col->addWidget(content);
    return box;
}

void CustomerDetailView::setCustomerId(qint64 id)
{
    if (id == m_customerId)
        return;
    m_customerId = id;
    m_detail.reset();
    m_saving = false;
    load();
}

void CustomerDetailView::reload()
{
    load();
}

void CustomerDetailView::load()
{
    const qint64 id = m_customerId;
    const quint64 round = ++m_loadRound;
    m_loading = true;
    m_error.reset();
    render();
    m_customers.get(id, this, [this, id, round](const core::ApiResult<mc::CustomerDetail> &r) {
        if (id != m_customerId || round != m_loadRound)
            return;
        m_loading = false;
        if (r.ok()) {
            const std::optional<mc::Customer> previous =
                m_detail ? std::optional(m_detail->customer) : std::nullopt;
            m_detail = r.value();
            seed(m_detail->customer, previous);
            rebuildBookings();
        } else {
            m_error = r.error();
        }
        render();
        Q_EMIT loaded();
    });
}

void CustomerDetailView::loadForm()
{
    m_customers.formFields(this, [this](const core::ApiResult<core::CustomerApi::FormFields> &r) {
        if (!r.ok())
            return;
        m_formFields = r.value().fields;
        m_blockedMode = r.value().blockedMode;
        rebuildFields();
        if (m_detail)
            renderRecord();
    });
}

void CustomerDetailView::seed(const mc::Customer &c, const std::optional<mc::Customer> &previous)
{
    // A quiet reload keeps what the member typed: an input takes the new
    // value only while it still shows the old one.
    const auto take = [&previous](const QString &shown, const QString &was) {
        return !previous || shown.trimmed() == was.trimmed();
    };
    const auto put = [](kit::TextField *f, const QString &text) {
        if (f->text() == text)
            return;
        f->setText(text);
        f->editor()->setCursorPosition(0);  // a long name shows from its start
    };
    if (take(m_name->text(), previous ? previous->name : QString()))
        put(m_name, c.name);
    if (take(m_phone->text(), previous ? previous->phone : QString()))
        put(m_phone, c.phone);
    if (take(m_email->text(), previous ? previous->email : QString()))
        put(m_email, c.email);
    if (take(m_birthday->text(), previous ? previous->birthday : QString()))
        put(m_birthday, c.birthday);
    if (take(m_note->toPlainText(), previous ? previous->note : QString()) && m_note->toPlainText() != c.note) {
        m_noteShown = c.note;
        m_note->setPlainText(c.note);
    }
    if (!previous) {
        m_fields = c.fields;
        m_birthdayError.clear();
    } else {
        QStringList keys = m_fields.keys() + previous->fields.keys() + c.fields.keys();
        keys.removeDuplicates();
        for (const QString &k : std::as_const(keys)) {
            if (fieldText(m_fields.value(k)) != fieldText(previous->fields.value(k)))
                continue;  // edited here
            if (c.fields.contains(k))
                m_fields.insert(k, c.fields.value(k));
            else
                m_fields.remove(k);
        }
    }
    rebuildFields();
    updateDirty();
}

void CustomerDetailView::revert()
{
    if (!m_detail)
        return;
    seed(m_detail->customer, std::nullopt);
    renderRecord();
}

void CustomerDetailView::apply(const mc::Customer &c)
{
    if (!m_detail)
        return;
    m_detail = m_detail->withCustomer(c);
    renderRecord();
    updateDirty();
    Q_EMIT changed(c);
}

bool CustomerDetailView::dirty() const
{
    if (!m_detail)
        return false;
    const mc::Customer &c = m_detail->customer;
    // Both sides trimmed: a stored text with blanks at its ends (a name from
    // outside) is not a change the member made.
    const auto differs = [](const QString &shown, const QString &held) { return shown.trimmed() != held.trimmed(); };
    return differs(m_name->text(), c.name) || differs(m_phone->text(), c.phone) ||
           differs(m_email->text(), c.email) || differs(m_birthday->text(), c.birthday) ||
           differs(m_note->toPlainText(), c.note) || !sameFields(m_fields, c.fields);
}

QJsonObject CustomerDetailView::saveBody(const QString &birthday) const
{
    // Only what was changed here: a field another console saved meanwhile
    // stays as the Worker holds it.
    const mc::Customer &held = m_detail->customer;
    QJsonObject body;
    const auto changed = [&body](const QString &key, const QString &now, const QString &was) {
        if (now != was.trimmed())
            body.insert(key, now);
    };
    changed(u"name"_s, m_name->text().trimmed(), held.name);
    changed(u"phone"_s, m_phone->text().trimmed(), held.phone);
    changed(u"email"_s, m_email->text().trimmed(), held.email);
    changed(u"birthday"_s, birthday, held.birthday);
    changed(u"note"_s, m_note->toPlainText().trimmed(), held.note);
    if (!sameFields(m_fields, held.fields))
        body.insert(u"fields"_s, m_fields);
    return body;
}

void CustomerDetailView::save()
{
    if (!m_detail || m_saving)
        return;
    const mc::Customer held = m_detail->customer;
    const std::optional<QString> birthday = mc::checkBirthday(m_birthday->text(), held.birthday);
    if (!birthday) {
        m_birthdayError = mc::birthdayErrorText();
        updateDirty();
        return;
    }
    const QString email = m_email->text().trimmed();
    static const QRegularExpression emailRe(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s);
    if (!email.isEmpty() && !emailRe.match(email).hasMatch()) {
        showCustomerSnack(this, u"Email 格式不正確"_s, true);
        return;
    }
    m_saving = true;
    m_birthdayError.clear();
    updateDirty();
    const QJsonObject body = saveBody(*birthday);
    const qint64 id = m_customerId;
    m_customers.update(id, body, this, [this, id, held, body](const core::ApiResult<mc::Customer> &r) {
        if (id != m_customerId)
            return;
        m_saving = false;
        m_unsaved->finished(r.ok());
        if (r.ok()) {
            mc::Customer c = r.value();
            if (c.id == 0) {
                // An older Worker answers without the customer: what was
                // sent is what it now holds.
                c = held;
                c.name = body.value(u"name"_s).toString(c.name);
                c.phone = body.value(u"phone"_s).toString(c.phone);
                c.email = body.value(u"email"_s).toString(c.email);
                c.birthday = body.value(u"birthday"_s).toString(c.birthday);
                c.note = body.value(u"note"_s).toString(c.note);
                if (body.contains(u"fields"_s))
                    c.fields = body.value(u"fields"_s).toObject();
            }
            seed(c, std::nullopt);
            apply(c);
            showCustomerSnack(this, u"已儲存顧客資料"_s);
        } else {
            showCustomerSnack(this, u"儲存失敗："_s + core::customerErrorText(r.error()), true);
        }
        updateDirty();
        Q_EMIT saveFinished();
    });
}

void CustomerDetailView::quick(const QJsonObject &body, const mc::Customer &optimistic, const QString &notice,
                               std::function<void(mc::Customer &, const mc::Customer &)> undo)
{
    if (!m_detail)
        return;
    const mc::Customer kept = m_detail->customer;
    apply(optimistic);
    const qint64 id = m_customerId;
    m_customers.update(id, body, this, [this, id, kept, notice, undo](const core::ApiResult<mc::Customer> &r) {
        if (id != m_customerId || !m_detail)
            return;
        if (r.ok()) {
            if (r.value().id != 0)
                apply(r.value());
            showCustomerSnack(this, notice);
        } else {
            // Only this update's own change goes back: another quick update
            // that went through meanwhile stays.
            mc::Customer now = m_detail->customer;
            undo(now, kept);
            apply(now);
            showCustomerSnack(this, u"儲存失敗："_s + core::customerErrorText(r.error()), true);
        }
        Q_EMIT saveFinished();
    });
}

void CustomerDetailView::setTags(const QStringList &tags)
{
    if (!m_detail)
        return;
    mc::Customer optimistic = m_detail->customer;
    optimistic.tags = tags;
    quick(QJsonObject{{u"tags"_s, QJsonArray::fromStringList(tags)}}, optimistic, u"已更新標籤"_s,
          [tags](mc::Customer &now, const mc::Customer &kept) {
              if (now.tags == tags)
                  now.tags = kept.tags;
          });
    core::CustomerTagStore::instance().remember(tags);
}

void CustomerDetailView::setBlocked(bool blocked)
{
    if (!m_detail)
        return;
    if (!blocked) {
        blockNow(false);
        return;
    }
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *confirm = new kit::Button(u"封鎖"_s, kit::Button::Variant::filled, kit::Icon::block);
    confirm->setObjectName(u"blockConfirm"_s);
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::lg);
    auto *text = new kit::Text(blockedExplain(), theme::TextStyle::bodyMedium, theme::Role::onSurface, body);
    text->setWrapping(true);
    col->addWidget(text);
    kit::AppDialog::Options o;
    o.destructive = true;
    o.group = u"customers"_s;
    o.width = 480;
    o.actions = {cancel, confirm};
    auto *dialog = new kit::AppDialog(u"封鎖「"_s + m_detail->customer.label() + u"」？"_s, kit::Icon::block, body, o,
                                      window());
    dialog->setObjectName(u"blockDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    const qint64 id = m_customerId;
    connect(dialog, &QDialog::accepted, this, [this, id] {
        if (id == m_customerId)
            blockNow(true);
    });
    dialog->open();
}

void CustomerDetailView::blockNow(bool blocked)
{
    if (!m_detail)
        return;
    mc::Customer optimistic = m_detail->customer;
    optimistic.blocked = blocked;
    quick(QJsonObject{{u"blocked"_s, blocked}}, optimistic, blocked ? u"已封鎖這位顧客"_s : u"已解除封鎖"_s,
          [blocked](mc::Customer &now, const mc::Customer &kept) {
              if (now.blocked == blocked)
                  now.blocked = kept.blocked;
          });
}

QDate CustomerDetailView::birthdayPickerStart(const QString &typed, const QDate &today)
{
    const QDate first(1920, 1, 1);
    const std::optional<QString> norm = mc::normBirthday(typed);
    if (norm && norm->size() == 10) {
        const QDate d = QDate::fromString(*norm, u"yyyy-MM-dd"_s);
        if (d.isValid())
            return std::clamp(d, first, today);
    }
    return std::clamp(QDate(today.year() - 30, 1, 1), first, today);
}

void CustomerDetailView::pickBirthday()
{
    const QDate today = QDate::currentDate();
    kit::DatePickerOptions o;
    o.help = u"選擇生日"_s;
    o.initial = birthdayPickerStart(m_birthday->text(), today);
    o.first = QDate(1920, 1, 1);
    o.last = today;
    o.today = today;
    const qint64 id = m_customerId;
    kit::pickDate(this, o, [self = QPointer<CustomerDetailView>(this), id](std::optional<QDate> day) {
        if (self && day && id == self->m_customerId)
            self->m_birthday->setText(day->toString(u"yyyy-MM-dd"_s));
    });
}

void CustomerDetailView::message()
{
    if (!m_detail || !m_detail->customer.hasLine())
        return;
    if (!m_detail->conversationId) {
        showCustomerSnack(this, u"這位顧客還沒有和官方帳號對話過，等他傳訊息後才能回覆"_s);
        return;
    }
    core::OpenRequest::conversation().request(shopOf(m_ws), *m_detail->conversationId);
    core::AppNav::go(u"inbox.all"_s);
}

QString CustomerDetailView::blockedExplain() const
{
    return m_blockedMode == u"deny"_s
               ? u"封鎖後，這位顧客從 LINE 預約時會被拒絕，並請他直接與店家聯繫；也不會收到群發訊息。仍可以在收件匣和他對話。"_s
               : u"封鎖後，這位顧客從 LINE 預約會改為「待確認」，由你決定是否接受；也不會收到群發訊息。仍可以在收件匣和他對話。"_s;
}

void CustomerDetailView::setFieldValue(const QString &key, const QJsonValue &value)
{
    const bool empty = value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty()) ||
                       (value.isArray() && value.toArray().isEmpty());
    if (empty)
        m_fields.remove(key);
    else
        m_fields.insert(key, value);
    updateDirty();
}

void CustomerDetailView::rebuildFields()
{
    // Inputs are made anew only when the set of fields changes; otherwise
    // they keep the member's typing and take only a value handed anew.
    QList<mc::BookingFormField> shown;
    for (const auto &f : std::as_const(m_formFields))
        if (f.saveToCustomer == kFieldSave)
            shown << f;
    QStringList keys;
    for (const auto &f : std::as_const(shown))
        keys << f.key;
    for (const QString &k : m_fields.keys())
        if (!keys.contains(k)) {
            mc::BookingFormField extra;
            extra.key = k;
            extra.label = k;
            shown << extra;
            keys << k;
        }
    // What the inputs are made from: a definition arriving after the record
    // turns an extra key's plain input into the definition's own.
    QStringList shape;
    for (const auto &f : std::as_const(shown))
        shape << QStringList{f.key, f.label, f.type, f.options.join(u'\x1f'), f.placeholder, f.help}.join(u'\x1e');
    if (shape != m_fieldsShape) {
        m_fieldsShape = shape;
        while (QLayoutItem *item = m_fieldsCol->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_fieldInputs.clear();
        QWidget *host = m_fieldsCol->parentWidget();
        for (const auto &f : std::as_const(shown)) {
            const QString key = f.key;
            QWidget *input = nullptr;
            if (f.type == u"select"_s) {
                auto *combo = new kit::Select;
                combo->addItem(u"（未填）"_s, QString());
                QStringList options;
                for (const QString &o : f.options)
                    if (!options.contains(o))
                        options << o;
                for (const QString &o : std::as_const(options))
                    combo->addItem(o, o);
                connect(combo, &QComboBox::activated, this, [this, combo, key](int index) {
                    setFieldValue(key, combo->itemData(index).toString());
                });
                input = combo;
            } else if (f.type == u"multiselect"_s) {
                auto *chips = new QWidget;
                new kit::FlowLayout(chips, theme::space::xsSm, theme::space::xsSm);
                chips->layout()->setContentsMargins(0, 0, 0, 0);
                chips->setProperty("options", f.options);
                input = chips;
            } else if (f.type == u"textarea"_s) {
                auto *area = new FieldArea;
                if (!f.placeholder.isEmpty())
                    area->setPlaceholderText(f.placeholder);
                connect(area, &QTextEdit::textChanged, this, [this, key, area] {
                    setFieldValue(key, area->toPlainText().trimmed());
                });
                input = area;
            } else {
                auto *text = new kit::TextField;
                if (f.type == u"date"_s)
                    text->setPlaceholder(u"YYYY-MM-DD"_s);
                else if (!f.placeholder.isEmpty())
                    text->setPlaceholder(f.placeholder);
                if (f.type == u"number"_s)
                    text->editor()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
                else if (f.type == u"email"_s)
                    text->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
                const bool number = f.type == u"number"_s;
                connect(text->editor(), &QLineEdit::textEdited, this, [this, key, number](const QString &typed) {
                    const QString t = typed.trimmed();
                    bool ok = false;
                    const double n = number ? t.toDouble(&ok) : 0;
                    setFieldValue(key, ok ? QJsonValue(n == std::floor(n) && std::abs(n) < 9e15 ? QJsonValue(qint64(n))
                                                                                               : QJsonValue(n))
                                          : QJsonValue(t));
                });
                input = text;
            }
            input->setObjectName(u"f-%1-%2"_s.arg(m_customerId).arg(key));
            QWidget *help = nullptr;
            if (!f.help.isEmpty()) {
                auto *h = new kit::Text(f.help, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
                h->setWrapping(true);
                help = h;
            }
            m_fieldsCol->addWidget(labelled(f.label, input, help, host));
            m_fieldInputs.insert(key, input);
        }
    }
    // Hand the values to the inputs.
    for (auto it = m_fieldInputs.cbegin(); it != m_fieldInputs.cend(); ++it) {
        const QJsonValue value = m_fields.value(it.key());
        if (auto *text = qobject_cast<kit::TextField *>(it.value())) {
            const QString handed = fieldText(value);
            if (text->text().trimmed() != handed)
                text->setText(handed);
        } else if (auto *area = qobject_cast<QTextEdit *>(it.value())) {
            const QString handed = fieldText(value);
            if (area->toPlainText().trimmed() != handed) {
                const QSignalBlocker quiet(area);
                area->setPlainText(handed);
            }
        } else if (auto *combo = qobject_cast<QComboBox *>(it.value())) {
            const QString stored = fieldText(value);
            int index = combo->findData(stored);
            if (index < 0) {
                combo->addItem(stored, stored);
                index = combo->count() - 1;
            }
            combo->setCurrentIndex(index);
        } else {
            QWidget *chips = it.value();
            QStringList selected;
            if (value.isArray()) {
                for (const QJsonValue &v : value.toArray())
                    if (!mc::_s(v).isEmpty())
                        selected << mc::_s(v);
            } else if (!fieldText(value).isEmpty()) {
                selected << fieldText(value);
            }
            QStringList all = chips->property("options").toStringList();
            for (const QString &s : std::as_const(selected))
                if (!all.contains(s))
                    all << s;
            QStringList current;
            for (auto *c : chips->findChildren<CustomerChip *>(Qt::FindDirectChildrenOnly))
                current << c->label();
            if (current != all) {
                while (QLayoutItem *item = chips->layout()->takeAt(0)) {
                    delete item->widget();
                    delete item;
                }
                const QString key = it.key();
                for (const QString &o : std::as_const(all)) {
                    auto *c = new CustomerChip(o, std::nullopt, false, chips);
                    c->setCheckable(true);
                    connect(c, &QAbstractButton::toggled, this, [this, key, o](bool on) {
                        QJsonArray list;
                        const QJsonValue v = m_fields.value(key);
                        QStringList items;
                        if (v.isArray()) {
                            for (const QJsonValue &e : v.toArray())
                                items << mc::_s(e);
                        } else if (!fieldText(v).isEmpty()) {
                            items << fieldText(v);
                        }
                        if (on && !items.contains(o))
                            items << o;
                        if (!on)
                            items.removeAll(o);
                        setFieldValue(key, QJsonArray::fromStringList(items));
                    });
                    chips->layout()->addWidget(c);
                }
            }
            for (auto *c : chips->findChildren<CustomerChip *>(Qt::FindDirectChildrenOnly)) {
                const QSignalBlocker quiet(c);
                c->setChecked(selected.contains(c->label()));
            }
        }
    }
    m_fieldsSection->setVisible(!m_fieldInputs.isEmpty());
}

void CustomerDetailView::rebuildBookings()
{
    while (QLayoutItem *item = m_bookingsCol->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_tiles.clear();
    if (!m_detail)
        return;
    QWidget *host = m_bookingsCol->parentWidget();
    const QDateTime now = QDateTime::currentDateTime();
    const auto sub = [host](const QString &text) {
        auto *t = new kit::Text(text, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, host);
        t->setTextStyle(theme::TextStyle::labelMedium, 12.5, 600);
        return t;
    };
    const auto add = [this, host, now](const QList<UpcomingBooking> &list, const QString &none) {
        if (list.isEmpty()) {
            m_bookingsCol->addWidget(
                new kit::Text(none, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, host));
            return;
        }
        for (const UpcomingBooking &b : list) {
            auto *tile = new CustomerBookingTile(b, false, now, host);
            const qint64 bookingId = b.id;
            connect(tile, &QAbstractButton::clicked, this,
                    [this, bookingId] { openBookingFromCustomer(m_ws, bookingId); });
            m_tiles << tile;
            m_bookingsCol->addWidget(tile);
        }
    };
    const QList<UpcomingBooking> upcoming = m_detail->upcoming(now);
    const QList<UpcomingBooking> past = m_detail->past(now);
    m_bookingsCol->addWidget(sub(u"即將到來（%1）"_s.arg(upcoming.size())));
    add(upcoming, u"沒有即將到來的預約"_s);
    m_bookingsCol->addSpacing(theme::space::sm);
    m_bookingsCol->addWidget(sub(u"預約紀錄（%1）"_s.arg(past.size())));
    add(past, u"還沒有預約紀錄"_s);
    m_bookingsNote->setVisible(m_detail->bookings.size() >= kBookingsShownMax);
}

void CustomerDetailView::updateDirty()
{
    m_birthdayErrorLabel->setText(m_birthdayError);
    m_birthdayErrorLabel->setVisible(!m_birthdayError.isEmpty());
    m_birthday->setError(!m_birthdayError.isEmpty());
    m_bar->setSaving(m_saving);
    m_bar->setShown(dirty() || m_saving);
}

void CustomerDetailView::render()
{
    if (m_detail) {
        m_stack->setCurrentWidget(m_loaded);
        renderRecord();
        return;
    }
    if (m_loading || !m_error) {
        m_stack->setCurrentWidget(m_skeleton);
        return;
    }
    delete m_failed;
    m_failed = new QWidget(m_stack);
    auto *col = new QVBoxLayout(m_failed);
    col->setContentsMargins(theme::insets(theme::space::lg));
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *close = new kit::IconButton(m_closeIcon, u"關閉"_s, m_failed);
    connect(close, &QAbstractButton::clicked, this, &CustomerDetailView::closeRequested);
    top->addWidget(close);
    col->addLayout(top);
    auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::filled, kit::Icon::refresh);
    retry->setObjectName(u"detailRetry"_s);
    connect(retry, &QAbstractButton::clicked, this, &CustomerDetailView::load);
    col->addWidget(new kit::EmptyState(kit::Icon::person, u"無法載入顧客資料"_s, core::customerErrorText(*m_error),
                                       kit::EmptyState::Options{.action = retry, .compact = true}, m_failed),
                   1);
    m_stack->addWidget(m_failed);
    m_stack->setCurrentWidget(m_failed);
    m_bar->setShown(false);
}

void CustomerDetailView::renderRecord()
{
    const mc::Customer &c = m_detail->customer;
    const QString label = c.label();
    m_nameLabel->setText(label);
    const bool showLine = !c.displayName.isEmpty() && c.displayName != label;
    m_lineName->setText(showLine ? u"LINE："_s + c.displayName : QString());
    m_lineName->setVisible(showLine);

    auto *avatarLayout = m_avatarHost->layout();
    auto *old = m_avatarHost->findChild<kit::ContactAvatar *>();
    if (!old || old->property("name").toString() != label || old->property("picture").toString() != c.pictureUrl) {
        delete old;
        auto *avatar = new kit::ContactAvatar(label, c.pictureUrl, kAvatar, m_avatarHost);
        avatar->setProperty("name", label);
        avatar->setProperty("picture", c.pictureUrl);
        avatarLayout->addWidget(avatar);
    }
    static_cast<HeaderBox *>(m_header)
        ->setTint(theme::AppTheme::tokens().groupColor(kit::ContactAvatar::tintKey(label)).color);

    QLayout *pills = m_pills->layout();
    while (QLayoutItem *item = pills->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (c.blocked)
        pills->addWidget(new kit::StatusPill(u"已封鎖"_s, kit::StatusTone::danger, kit::Icon::block, false, {}, m_pills));
    if (!c.hasLine())
        pills->addWidget(new kit::StatusPill(u"未綁定 LINE"_s, kit::StatusTone::neutral, std::nullopt, false, {}, m_pills));
    else if (c.followed)
        pills->addWidget(new kit::StatusPill(u"LINE 好友"_s, kit::StatusTone::success, std::nullopt, false, {}, m_pills));
    else
        pills->addWidget(
            new kit::StatusPill(u"非好友／已封鎖官方帳號"_s, kit::StatusTone::warning, std::nullopt, false, {}, m_pills));
    pills->addWidget(
        new kit::StatusPill(u"來源："_s + c.sourceLabel(), kit::StatusTone::neutral, std::nullopt, false, {}, m_pills));

    if (m_message)
        m_message->setEnabled(c.hasLine());
    m_stats->setCustomer(c);
    m_tags->setTags(c.tags);
    {
        const QSignalBlocker quiet(m_block);
        m_block->setChecked(c.blocked);
    }
    static_cast<TintBox *>(m_blockBox)->setDanger(c.blocked);
    m_blockExplain->setText(blockedExplain());
    while (QLayoutItem *item = m_lineCol->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_lineSection->setVisible(c.hasLine());
    if (c.hasLine()) {
        auto *copy = new kit::CopyField(c.lineUserId, u"LINE userId"_s, m_lineCol->parentWidget());
        m_lineCol->addWidget(copy);
    }
    m_footer->setText(u"建立於 "_s + kit::fmtDateTime(c.createdAt) + u" · 更新於 "_s + kit::fmtDateTime(c.updatedAt));
    m_stack->setCurrentWidget(m_loaded);
    arrangeInputs();
    placeHeader();
}

void CustomerDetailView::arrangeInputs()
{
    auto *grid = static_cast<QGridLayout *>(m_inputs->layout());
    QList<QWidget *> boxes;
    for (QObject *o : m_inputs->children())
        if (auto *w = qobject_cast<QWidget *>(o))
            boxes << w;
    // The section's width follows the pane's (its margins and a scroll bar
    // less); the inputs' own width lags a layout pass behind.
    const int section = width() - 2 * theme::space::lg - m_scroll->verticalScrollBar()->sizeHint().width();
    const int columns = section >= kTwoInputsFrom ? 2 : 1;
    if (grid->count() == boxes.size() && m_inputColumns == columns)
        return;
    m_inputColumns = columns;
    while (QLayoutItem *item = grid->takeAt(0))
        delete item;
    for (int i = 0; i < boxes.size(); ++i)
        grid->addWidget(boxes.at(i), i / columns, i % columns, Qt::AlignTop);
    for (int c = 0; c < 2; ++c)
        grid->setColumnStretch(c, c < columns ? 1 : 0);
}

bool CustomerDetailView::headerFixed() const
{
    return !m_headerInScroll;
}

void CustomerDetailView::placeHeader()
{
    const QWidget *w = window();
    const bool fixed = !w || w->height() >= kFixedHeaderFrom;
    if (fixed == !m_headerInScroll && m_header->parentWidget())
        return;
    if (fixed) {
        m_body->removeWidget(m_header);
        m_header->setParent(m_loaded);
        m_loadedCol->insertWidget(0, m_header);
    } else {
        m_loadedCol->removeWidget(m_header);
        m_header->setParent(m_body->parentWidget());
        m_body->insertWidget(0, m_header);
    }
    m_header->show();
    m_headerInScroll = !fixed;
}

void CustomerDetailView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeInputs();
    placeHeader();
}

void CustomerDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    arrangeInputs();
    placeHeader();
}

QAbstractButton *CustomerDetailView::messageButton() const
{
    return m_message;
}

QAbstractButton *CustomerDetailView::closeButton() const
{
    return m_detail ? m_close : m_topClose;
}

QList<CustomerBookingTile *> CustomerDetailView::bookingTiles() const
{
    return m_tiles;
}

QWidget *CustomerDetailView::fieldInput(const QString &key) const
{
    return m_fieldInputs.value(key);
}

QStringList CustomerDetailView::pillLabels() const
{
    QStringList out;
    for (auto *p : m_pills->findChildren<kit::StatusPill *>(Qt::FindDirectChildrenOnly))
        out << p->label();
    return out;
}

} // namespace widgets
