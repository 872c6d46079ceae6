/*
 * Builds one editable webhook forward row: a switch in front, name and address fields with error
 * lines under them, a status line, an optional test line, and test and delete buttons. Besides the
 * fields' text, setLook decides everything the row shows, using the page's Look. User actions only
 * leave as signals for the page to handle. resizeEvent switches the fields between stacked and
 * side by side at kSideBySideFrom, and paintEvent draws a one-pixel divider along the bottom edge.
 */
#include "features/webhook/webhook_forward_row.h"

#include "features/webhook/data/webhook_forward.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>

using namespace Qt::StringLiterals;
using theme::TextStyle;

namespace widgets {

namespace {

// Shared by the status and test lines; makeLine also uses it to level the icon with the first text
// line.
constexpr int kLineIcon = theme::size::iconSmall;
// Weight passed for a semibold Line; showLine passes 0 otherwise.
constexpr int kSemibold = 600;
// The address error is capped at this many bodySmall lines, so a long message cannot push the
// row's other parts far down.
constexpr int kUrlErrorLines = 2;

kit::Text *fieldLabel(const QString &text, QWidget *parent)
{
    return new kit::Text(text, TextStyle::labelMedium, theme::Role::onSurfaceVariant, parent);
}

// Starts empty and hidden; setLook shows it only when the Look carries text, so a row without
// errors takes no room for them.
kit::Text *errorText(QWidget *parent)
{
    auto *t = new kit::Text({}, TextStyle::bodySmall, theme::Role::error, parent);
    t->setWordWrap(true);
    t->hide();
    return t;
}

// Label, field and error under it, stacked.
QWidget *fieldBox(kit::Text *label, kit::TextField *field, kit::Text *error, QWidget *parent)
{
    // The trailing stretch keeps label, field and error at the top when the box is stretched
    // taller than its content, as when it stands beside a box with a longer error.
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::xs);
    column->addWidget(label);
    column->addWidget(field);
    column->addWidget(error);
    column->addStretch(1);
    return box;
}

} // namespace

WebhookForwardRow::WebhookForwardRow(const QString &name, const QString &url, bool enabled, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"webhookRow"_s);
    m_switch = new kit::ToggleSwitch(enabled, this);
    m_switch->setObjectName(u"webhookEnabled"_s);
    // QAbstractButton::clicked fires on user clicks but not on setChecked, so setLook syncing the
    // switch does not echo back to the page.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { Q_EMIT enabledToggled(on); });

    m_name = new kit::TextField(this);
    m_name->setObjectName(u"webhookName"_s);
    m_name->setPlaceholder(u"例如 舊聊天機器人"_s);
    m_name->setMaxLetters(models::WebhookForward::kNameMax);
    m_name->setText(name);
    m_url = new kit::TextField(this);
    m_url->setObjectName(u"webhookUrl"_s);
    m_url->setPlaceholder(u"https://"_s);
    m_url->setMaxLetters(models::WebhookForward::kUrlMax);
    // These hints ask on-screen keyboards for URL characters without prediction or automatic
    // capitals.
    m_url->editor()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText
                                         | Qt::ImhNoAutoUppercase);
    m_url->setText(url);
    // Connected after the texts are in, so only edits report.
    connect(m_name->editor(), &QLineEdit::textChanged, this, [this] { Q_EMIT nameEdited(); });
    connect(m_url->editor(), &QLineEdit::textChanged, this, [this] { Q_EMIT urlEdited(); });
    m_nameError = errorText(this);
    m_nameError->setObjectName(u"webhookNameError"_s);
    m_urlError = errorText(this);
    m_urlError->setObjectName(u"webhookUrlError"_s);
    // Two line heights plus one pixel; with a line height of 16.5 px this is int(33.0) + 1 = 34,
    // and the extra pixel covers the fraction int() cuts off.
    m_urlError->setMaximumHeight(int(kUrlErrorLines * theme::lineHeightPx(TextStyle::bodySmall)) + 1);

    m_fields = new QWidget(this);
    m_fieldsLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_fields);
    m_fieldsLayout->setContentsMargins(0, 0, 0, 0);
    m_fieldsLayout->setSpacing(theme::space::md);
    // m_nameBox is kept so resizeEvent can fix or free its width; the address box gets stretch 1
    // and takes the rest of the line.
    m_nameBox = fieldBox(fieldLabel(u"名稱"_s, m_fields), m_name, m_nameError, m_fields);
    m_fieldsLayout->addWidget(m_nameBox);
    m_fieldsLayout->addWidget(fieldBox(fieldLabel(u"網址"_s, m_fields), m_url, m_urlError, m_fields), 1);
    m_fade = new QGraphicsOpacityEffect(m_fields);
    m_fade->setOpacity(1);
    // The effect stays off while the row is enabled; setLook turns it on only to dim a disabled
    // row.
    m_fade->setEnabled(false);
    m_fields->setGraphicsEffect(m_fade);

    m_status = makeLine(this);
    m_status.box->setObjectName(u"webhookStatusLine"_s);
    m_test = makeLine(this);
    m_test.box->setObjectName(u"webhookTestLine"_s);
    // The status line always shows; the test line stays hidden until a Look carries a test.
    m_test.box->hide();

    m_testButton = new kit::Button(u"測試"_s, kit::Button::Variant::outlined, kit::Icon::send, this);
    m_testButton->setObjectName(u"webhookTest"_s);
    connect(m_testButton, &QAbstractButton::clicked, this, [this] { Q_EMIT testRequested(); });
    m_delete = new kit::IconButton(kit::Icon::trash, u"刪除"_s, this);
    m_delete->setObjectName(u"webhookDelete"_s);
    connect(m_delete, &QAbstractButton::clicked, this, [this] { Q_EMIT removeRequested(); });

    // The switch stands in front; everything else lines up with the fields.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, theme::space::lg, 0, theme::space::lg);
    grid->setHorizontalSpacing(theme::space::md);
    grid->setVerticalSpacing(theme::space::smMd);
    auto *switchBox = new QVBoxLayout;
    // Skips the label's line height and the xs gap, then adds half the height difference between
    // field and switch, so the switch sits centred on the input; a 40 px field and 24 px switch
    // add 8 px.
    switchBox->setContentsMargins(0, int(theme::lineHeightPx(TextStyle::labelMedium)) + theme::space::xs
                                         + (kit::TextField::kHeight - kit::ToggleSwitch::kHeight) / 2,
                                  0, 0);
    switchBox->addWidget(m_switch);
    switchBox->addStretch(1);
    grid->addLayout(switchBox, 0, 0);
    grid->addWidget(m_fields, 0, 1);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(theme::space::xs);
    lines->addWidget(m_status.box);
    lines->addWidget(m_test.box);
    auto *second = new QHBoxLayout;
    second->setSpacing(theme::space::sm);
    second->addLayout(lines, 1);
    second->addWidget(m_testButton, 0, Qt::AlignTop);
    second->addWidget(m_delete, 0, Qt::AlignTop);
    grid->addLayout(second, 1, 1);
    grid->setColumnStretch(1, 1);
    // The divider colour is read from the theme in paintEvent, so a repaint is enough after a
    // theme change.
    theme::whenThemeChanges(this, [this] { update(); });
}

WebhookForwardRow::LineView WebhookForwardRow::makeLine(QWidget *parent)
{
    LineView v;
    v.box = new QWidget(parent);
    auto *row = new QHBoxLayout(v.box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::xsSm);
    v.icon = new kit::IconView(kit::Icon::info, kLineIcon, theme::colorOf(theme::Role::onSurfaceVariant), v.box);
    // The icon stands level with the text's first line.
    auto *iconBox = new QVBoxLayout;
    // Pushes the icon down by half the gap between line height and icon; with a 16 px line and a
    // 12 px icon that is 2 px, and max(0, …) keeps it at 0 when the icon is taller.
    iconBox->setContentsMargins(0, std::max(0, int(theme::lineHeightPx(TextStyle::bodySmall)) - kLineIcon) / 2, 0, 0);
    iconBox->addWidget(v.icon);
    iconBox->addStretch(1);
    row->addLayout(iconBox);
    v.text = new kit::Text({}, TextStyle::bodySmall, theme::Role::onSurfaceVariant, v.box);
    v.text->setWordWrap(true);
    row->addWidget(v.text, 1);
    return v;
}

void WebhookForwardRow::showLine(const LineView &view, const Line &line)
{
    // Icon and text both take the line's colour, so a success or error line is tinted as a whole.
    view.icon->setIcon(line.icon);
    view.icon->setColor(line.color);
    view.text->setColor(line.color);
    view.text->setTextStyle(TextStyle::bodySmall, 0, line.semibold ? kSemibold : 0);
    view.text->setText(line.text);
    view.box->setToolTip(kit::plainToolTip(line.tooltip));
}

void WebhookForwardRow::setLook(const Look &look)
{
    // Stored so look() returns exactly what was last applied.
    m_look = look;
    // Set only on a real change, so a Look that matches the user's click leaves the switch as it
    // is.
    if (m_switch->isChecked() != look.enabled)
        m_switch->setChecked(look.enabled);
    m_switch->setToolTip(look.enabled ? u"啟用中：LINE 訊息會轉送到這個網址"_s : u"已停用：不會轉送"_s);
    // While saving, every input is locked so the list being sent cannot change under the request.
    m_switch->setEnabled(!look.saving);
    m_name->setEnabled(!look.saving);
    m_url->setEnabled(!look.saving);
    m_fade->setEnabled(!look.enabled);
    m_fade->setOpacity(look.enabled ? 1 : kDisabledOpacity);

    // An empty error string both hides the line and clears the field's error state.
    m_nameError->setText(look.nameError);
    m_nameError->setVisible(!look.nameError.isEmpty());
    m_name->setError(!look.nameError.isEmpty());
    m_urlError->setText(look.urlError);
    m_urlError->setVisible(!look.urlError.isEmpty());
    m_url->setError(!look.urlError.isEmpty());

    showLine(m_status, look.status);
    // When the Look has no test, the old content stays in the hidden box and is not read, since
    // testText checks visibility.
    if (look.test)
        showLine(m_test, *look.test);
    m_test.box->setVisible(look.test.has_value());

    m_testButton->setBusy(look.testing);
    // Locked while its own test runs or the page saves; setBusy shows the running state.
    m_testButton->setEnabled(!look.testing && !look.saving);
    m_delete->setEnabled(!look.saving);
}

QString WebhookForwardRow::name() const
{
    return m_name->text();
}

QString WebhookForwardRow::url() const
{
    return m_url->text();
}

QAbstractButton *WebhookForwardRow::testButton() const
{
    return m_testButton;
}

QAbstractButton *WebhookForwardRow::deleteButton() const
{
    return m_delete;
}

QString WebhookForwardRow::nameErrorText() const
{
    // isVisibleTo(this) judges visibility relative to the row, so these answers hold even before
    // the row itself is shown.
    return m_nameError->isVisibleTo(this) ? m_nameError->text() : QString();
}

QString WebhookForwardRow::urlErrorText() const
{
    return m_urlError->isVisibleTo(this) ? m_urlError->text() : QString();
}

QString WebhookForwardRow::statusText() const
{
    return m_status.text->text();
}

QString WebhookForwardRow::testText() const
{
    return m_test.box->isVisibleTo(this) ? m_test.text->text() : QString();
}

void WebhookForwardRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A width of 600 or more puts the fields side by side; 599 stacks them.
    const bool side = event->size().width() >= kSideBySideFrom;
    // Returns when both the flag and the layout's actual direction already match the wanted state,
    // so ordinary resizes change nothing.
    if (side == m_sideBySide && m_fieldsLayout->direction() == (side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_sideBySide = side;
    m_fieldsLayout->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (side) {
        // Side by side, the name is fixed at kNameWidth; stacked, both limits are reset so the
        // name spans the full width again.
        m_nameBox->setFixedWidth(kNameWidth);
    } else {
        m_nameBox->setMinimumWidth(0);
        m_nameBox->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void WebhookForwardRow::paintEvent(QPaintEvent *)
{
    // The divider under every row.
    QPainter p(this);
    // Fills the bottom pixel row, with the border colour read from theme tokens on each paint.
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::AppTheme::tokens().border);
}

} // namespace widgets
