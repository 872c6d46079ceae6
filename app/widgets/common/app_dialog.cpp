#include "widgets/common/app_dialog.h"

#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

// The strip under the body that holds the actions.
class ActionsBar : public QWidget
{
public:
    explicit ActionsBar(const QList<QWidget *> &actions, QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(theme::space::xl, 13, theme::space::xl, 14);
        auto *host = new QWidget(this);
        auto *flow = new FlowLayout(host, theme::space::sm, theme::space::sm, Qt::AlignRight);
        flow->setContentsMargins(0, 0, 0, 0);
        for (QWidget *a : actions)
            flow->addWidget(a);
        row->addWidget(host);
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = theme::AppTheme::tokens();
        QPainter p(this);
        if (!t.dark)
            p.fillRect(rect(), theme::argb(theme::fixed::subtleSurfaceLight));
        p.fillRect(QRect(0, 0, width(), 1), t.border);
    }
};

// Dims the window under an open dialog.
class Scrim : public QWidget
{
public:
    explicit Scrim(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"dialogScrim"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const double alpha = theme::AppTheme::dark() ? theme::scrim::dialogDark : theme::scrim::dialogLight;
        p.fillRect(rect(), theme::withAlpha(theme::argb(theme::fixed::dialogScrim), alpha));
    }
};

} // namespace

AppDialog::AppDialog(const QString &title, Icon icon, QWidget *body, const Options &options, QWidget *parent)
    : QDialog(parent), m_actions(options.actions)
{
    setWindowTitle(title);
    // The frame is the dialog's own: no system title bar over it.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Its own width where the window has room, down to 360 in a narrow one;
    // short content must not shrink it.
    const int room = parent ? parent->window()->width() - 48 : options.width;
    setMinimumWidth(std::max(std::min(options.width, 360), std::min(options.width, room)));
    setMaximumWidth(options.width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(theme::space::xxl, theme::space::xl, theme::space::md, theme::space::md);
    header->setSpacing(theme::space::mdLg);
    // The error colour is taken when the dialog opens; dialogs are short-lived.
    const std::optional<QColor> chipColor =
        options.destructive ? std::optional<QColor>(theme::AppTheme::scheme().error) : std::nullopt;
    if (options.leading) {
        options.leading->setParent(this);
        header->addWidget(options.leading, 0, Qt::AlignTop);
    } else {
        auto *chip = new IconChip(icon, theme::size::iconButton, options.group, chipColor, false, this);
        header->addWidget(chip, 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *titleText = new Text(title, theme::TextStyle::titleLarge, theme::Role::onSurface, this);
    titleText->setWordWrap(true);
    texts->addWidget(titleText);
    m_subtitle = new Text(options.subtitle, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(!options.subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    for (QWidget *w : options.headerWidgets)
        header->addWidget(w, 0, Qt::AlignVCenter);
    if (options.showClose) {
        m_close = new IconButton(Icon::close, u"關閉"_s, this);
        // As the system back action would: a dialog that refuses stays open.
        connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
        header->addWidget(m_close, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    if (options.headerDivider) {
        auto *line = new QWidget(this);
        line->setObjectName(u"dialogHeaderLine"_s);
        line->setFixedHeight(1);
        column->addWidget(line);
        theme::whenThemeChanges(line, [line] {
            line->setStyleSheet(u"background: %1;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
        });
    }

    auto *bodyBox = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(bodyBox);
    bodyLayout->setContentsMargins(theme::space::xxl, theme::space::xs, theme::space::xxl, theme::space::xl);
    if (body)
        bodyLayout->addWidget(body);
    if (options.scrollable) {
        m_scroll = new ScrollArea(this);
        m_scroll->setContent(bodyBox);
        bodyBox->installEventFilter(this);
        column->addWidget(m_scroll, 1);
    } else {
        column->addWidget(bodyBox, 1);
    }

    if (!options.actions.isEmpty()) {
        m_actionsBar = new ActionsBar(options.actions, this);
        column->addWidget(m_actionsBar);
    }
    theme::whenThemeChanges(this, [this] { update(); });
}

void AppDialog::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void AppDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // What lies behind is dimmed while the dialog is open.
    if (!m_scrim && parentWidget()) {
        QWidget *window = parentWidget()->window();
        m_scrim = new Scrim(window);
        m_scrim->setGeometry(window->rect());
        m_scrim->show();
        m_scrim->raise();
        window->installEventFilter(this);
    }
    fitBody();
}

void AppDialog::fitBody()
{
    // The body scrolls only when it does not fit: as tall as its content at
    // the dialog's width, up to 70 % of the screen.
    if (!m_scroll || !m_scroll->widget())
        return;
    const QWidget *content = m_scroll->widget();
    const int w = m_scroll->width() > 0 ? m_scroll->width() : width();
    const int h = content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
    const QScreen *s = screen();
    const int cap = s ? s->availableGeometry().height() * 7 / 10 : 600;
    const int wanted = std::min(h, cap);
    if (wanted == m_scroll->minimumHeight())
        return;
    m_scroll->setMinimumHeight(wanted);
    // Content that grows after the dialog opened (a message, an extra row)
    // makes the dialog grow rather than scroll the rest out of sight.
    if (isVisible())
        resize(width(), std::max(height(), sizeHint().height()));
}

AppDialog::~AppDialog()
{
    delete m_scrim.data();
}

void AppDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (m_scrim) {
        m_scrim->window()->removeEventFilter(this);
        delete m_scrim.data();
    }
}

void AppDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Rounded corners over the window it belongs to, without relying on a
    // compositor for transparency; a dialog of its own stays square.
    if (!parentWidget())
        return;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

bool AppDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroll && watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest && isVisible())
        fitBody();
    if (m_scrim && watched == m_scrim->parentWidget() && event->type() == QEvent::Resize)
        m_scrim->setGeometry(m_scrim->parentWidget()->rect());
    return QDialog::eventFilter(watched, event);
}

void AppDialog::setPrimaryAction(QAbstractButton *action)
{
    m_primary = action;
}

QAbstractButton *AppDialog::primaryAction() const
{
    if (m_primary)
        return m_primary;
    for (auto it = m_actions.crbegin(); it != m_actions.crend(); ++it) {
        auto *button = qobject_cast<Button *>(*it);
        if (button && button->variant() == Button::Variant::filled)
            return button;
    }
    return nullptr;
}

void AppDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            QAbstractButton *primary = primaryAction();
            if (primary && primary->isEnabled() && primary->isVisible())
                primary->click();
            return;
        }
    }
    // Esc rejects, as QDialog does.
    QDialog::keyPressEvent(event);
}

void AppDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), theme::AppTheme::scheme().surface);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::AppTheme::tokens().border, 1));
    p.setBrush(Qt::NoBrush);
    const double r = parentWidget() ? kRadius - 0.5 : 0;
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

} // namespace kit
