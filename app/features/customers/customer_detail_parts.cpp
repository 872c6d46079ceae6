/*
 * Builds the pieces the customer detail is assembled from: a text-field adapter that treats drafts
 * differing only in outer blanks as equal, helpers that stack a label, input and optional line, or
 * a divider, icon title, help and content into one section, a block confirmation dialog, and two
 * painted boxes. The layout helpers reparent the widgets they are given into a new box, so the
 * caller places only the returned box. The block dialog deletes itself when closed and runs its
 * callback only on acceptance. TintBox and HeaderBox each keep one value and repaint whenever it
 * is set.
 */
#include "features/customers/customer_detail_parts.h"

#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets {

// Wraps the field's line edit in three callbacks: reading builds a ShownText from the current
// text, writing replaces the text unless it already matches exactly, and subscribing forwards each
// textChanged to `changed` for as long as `ctx` lives.
kit::FieldWidget<ShownText> shownTextOf(kit::TextField *field)
{
    QLineEdit *edit = field->editor();
    return {field, [edit] { return ShownText{edit->text()}; },
            [edit](const ShownText &v) {
                // Compares the raw strings rather than ShownText's trimmed equality, so a value
                // that differs only in outer blanks still replaces the draft; an exact match
                // returns early and leaves the cursor where the member put it.
                if (edit->text() == v.text)
                    return;
                edit->setText(v.text);
                // Moves the cursor to the start so a value longer than the field shows its
                // beginning rather than its end.
                edit->setCursorPosition(0);
            },
            [edit](QObject *ctx, std::function<void()> changed) {
                QObject::connect(edit, &QLineEdit::textChanged, ctx, std::move(changed));
            }};
}

// Both `input` and `below` are reparented into the new box; a null `below` is simply left out.
QWidget *labelledInput(const QString &label, QWidget *input, QWidget *below, QWidget *parent)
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

QWidget *detailSection(const QString &title, kit::Icon icon, QWidget *content, const QString &help,
                       QWidget *trailing)
{
    // The section is created under the content's current parent, and the content then moves inside
    // it; a content widget with no parent yields a section with no parent.
    auto *box = new QWidget(content->parentWidget());
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    auto *divider = new QFrame(box);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1; border: none;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
    // The colour is baked into a style sheet, so it has to be rebuilt from the tokens on every
    // theme change; without this the divider would keep the previous theme's border colour.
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
    // Stretch 1 gives the title all spare width, which pushes any trailing widget to the right
    // edge.
    row->addWidget(titleText, 1);
    if (trailing) {
        trailing->setParent(box);
        row->addWidget(trailing);
    }
    col->addLayout(row);
    // An empty help text adds no line at all, so sections without help have no empty gap.
    if (!help.isEmpty()) {
        auto *helpText = new kit::Text(help, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, box);
        helpText->setWrapping(true);
        col->addWidget(helpText);
    }
    content->setParent(box);
    col->addWidget(content);
    return box;
}

void confirmBlockCustomer(QWidget *window, const QString &label, const QString &explain, QObject *ctx,
                          std::function<void()> confirmed)
{
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *confirm = new kit::Button(u"封鎖"_s, kit::Button::Variant::filled, kit::Icon::block);
    confirm->setObjectName(u"blockConfirm"_s);
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::lg);
    auto *text = new kit::Text(explain, theme::TextStyle::bodyMedium, theme::Role::onSurface, body);
    text->setWrapping(true);
    col->addWidget(text);
    kit::AppDialog::Options o;
    o.destructive = true;
    o.group = u"customers"_s;
    o.width = 480;
    o.actions = {cancel, confirm};
    auto *dialog = new kit::AppDialog(u"封鎖「"_s + label + u"」？"_s, kit::Icon::block, body, o, window);
    dialog->setObjectName(u"blockDialog"_s);
    // The dialog deletes itself once closed, and the button and signal connections go with it, so
    // nothing outside needs to clean it up.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // `confirmed` runs only on accept, and only while `ctx` is alive; cancelling or closing the
    // dialog runs nothing.
    QObject::connect(dialog, &QDialog::accepted, ctx, std::move(confirmed));
    dialog->open();
}

void TintBox::setDanger(bool danger)
{
    m_danger = danger;
    update();
}

void TintBox::paintEvent(QPaintEvent *)
{
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In danger mode the border is the scheme's error colour at 40% opacity and the fill the same
    // colour at 8%; otherwise the normal border token and the low surface container are used.
    p.setPen(m_danger ? theme::withAlpha(scheme.error, 0.4) : theme::AppTheme::tokens().border);
    p.setBrush(m_danger ? theme::withAlpha(scheme.error, 0.08) : scheme.surfaceContainerLow);
    // The half-pixel inset puts a one-pixel pen on whole pixels, so the outline is neither blurred
    // nor clipped at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control, theme::radius::control);
}

void HeaderBox::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

void HeaderBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A top-to-bottom gradient from the tint at 18% opacity down to fully transparent; setTint
    // only stores the colour and schedules this repaint.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, theme::withAlpha(m_tint, 0.18));
    g.setColorAt(1, theme::withAlpha(m_tint, 0));
    p.fillRect(rect(), g);
}

} // namespace widgets
