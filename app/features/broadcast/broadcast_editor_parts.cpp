/*
 * Builds the small widgets the broadcast editor's cards are assembled from. CountBox is a tinted
 * rounded card holding a label, a count and up to kShown sample customer avatars drawn in
 * overlapping tinted rings. The editor helpers create rows, dividers, boxes, styled text and a
 * time-picking dialog. Each helper parents its new widget to the caller's widget and reparents any
 * passed-in controls into it, so Qt's parent tree owns everything. pickTime reports through a
 * callback that is skipped once the owner object is gone.
 */
#include "features/broadcast/broadcast_editor_parts.h"

#include "features/broadcast/broadcast_editor_view.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/format.h"
#include "widgets/common/text.h"
#include "widgets/common/time_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::customers::Customer;

namespace broadcast {

namespace {
// The ring behind a sample avatar.
class Ring : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Fills the whole widget rect with the customers group's soft tint as an antialiased ellipse.
    // setSample gives each ring a square four pixels larger than its avatar and places the avatar
    // at (2,2), so the tint shows as a 2-pixel circle around the face.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::AppTheme::tokens().groupColor(u"customers"_s).soft);
        p.drawEllipse(QRectF(rect()));
    }
};
} // namespace

// Lays out a label-over-count column on the left, a stretch, then the faces strip on the right.
// The strip starts hidden and empty until setSample fills it.
CountBox::CountBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"broadcastCountBox"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::lg, theme::space::md, theme::space::lg, theme::space::md);
    row->setSpacing(theme::space::md);
    auto *col = new QVBoxLayout;
    col->setSpacing(theme::space::xxs);
    col->addWidget(new kit::Text(u"預計傳送"_s, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, this));
    m_count = new kit::Text(QString(), theme::TextStyle::headlineMedium, theme::Role::onSurface, this);
    m_count->setObjectName(u"broadcastCount"_s);
    m_count->setTextStyle(theme::TextStyle::headlineMedium, 30, 700);
    col->addWidget(m_count);
    row->addLayout(col);
    row->addStretch(1);
    m_faces = new QWidget(this);
    m_faces->setObjectName(u"broadcastSampleFaces"_s);
    m_faces->hide();
    row->addWidget(m_faces, 0, Qt::AlignVCenter);
}

void CountBox::setSample(const QList<Customer> &sample, const QString &tooltip)
{
    m_faces->setToolTip(kit::plainToolTip(tooltip));
    QStringList faces;
    // Each key joins the label and picture URL, so a renamed customer or a new picture counts as a
    // different face and forces a rebuild.
    for (qsizetype i = 0; i < std::min<qsizetype>(kShown, sample.size()); ++i)
        faces << sample.at(i).label() + u'\n' + sample.at(i).pictureUrl;
    // Typing in a message repaints the card; the faces change with the sample only.
    if (faces == m_shownFaces)
        return;
    m_shownFaces = faces;
    // m_avatars holds the rings, and each avatar is a child of its ring, so deleting the rings
    // removes the avatars too.
    qDeleteAll(m_avatars);
    m_avatars.clear();
    const int shown = int(std::min<qsizetype>(kShown, sample.size()));
    // The width is one full ring plus kStep for each further ring, so neighbours overlap by 36 -
    // 26 = 10 pixels. With 5 faces that is 36 + 4 * 26 = 140 by 36; with none the width is 0.
    m_faces->setFixedSize(shown == 0 ? 0 : kAvatar + 4 + (shown - 1) * kStep, kAvatar + 4);
    for (int i = 0; i < shown; ++i) {
        const Customer &c = sample.at(i);
        auto *ring = new Ring(m_faces);
        ring->setGeometry(i * kStep, 0, kAvatar + 4, kAvatar + 4);
        auto *avatar = new kit::ContactAvatar(c.label(), c.pictureUrl, kAvatar, ring);
        avatar->setGeometry(2, 2, kAvatar, kAvatar);
        // Ring and avatar both pass mouse events through, so hovering anywhere over the faces
        // reaches m_faces and shows its tooltip.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Children added to an already visible parent are not shown automatically, so each ring is
        // shown explicitly.
        ring->show();
        m_avatars.append(ring);
    }
    m_faces->setVisible(shown > 0);
}

// Paints only the card background: a rounded rect of the customers group's soft tint with the
// theme card radius.
void CountBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::GroupTint tint = theme::AppTheme::tokens().groupColor(u"customers"_s);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), theme::radius::card, theme::radius::card);
    p.fillPath(box, tint.soft);
}

namespace editor {

// The function-local static builds the locale on first use and returns the same reference
// afterwards.
const QLocale &zhTW()
{
    static const QLocale locale(QLocale::Chinese, QLocale::Taiwan);
    return locale;
}

// The label column has the fixed width kRowLabelWidth, and help text is added only when it is
// non-empty. The control is reparented into the row and takes all the stretch. The row's
// QBoxLayout is appended to layouts so the caller can later switch its direction between beside
// and above.
QWidget *audienceRow(const QString &label, const QString &help, QWidget *control, QList<QBoxLayout *> &layouts,
                     QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *lay = new QBoxLayout(QBoxLayout::LeftToRight, row);
    lay->setContentsMargins(0, theme::space::md, 0, theme::space::md);
    lay->setSpacing(theme::space::md);
    auto *head = new QWidget(row);
    head->setFixedWidth(BroadcastEditorView::kRowLabelWidth);
    auto *headCol = new QVBoxLayout(head);
    headCol->setContentsMargins(0, 0, 0, 0);
    headCol->setSpacing(theme::space::xxs);
    auto *title = new kit::Text(label, theme::TextStyle::bodyMedium, theme::Role::onSurface, head);
    title->setTextStyle(theme::TextStyle::bodyMedium, 0, 600);
    headCol->addWidget(title);
    if (!help.isEmpty()) {
        auto *helpText = new kit::Text(help, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, head);
        helpText->setWordWrap(true);
        headCol->addWidget(helpText);
    }
    // The trailing stretch keeps the title and help pinned to the top when the control is taller.
    headCol->addStretch(1);
    lay->addWidget(head);
    control->setParent(row);
    lay->addWidget(control, 1);
    layouts.append(lay);
    return row;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    // "border: none" drops the frame's own line drawing, so only the 1-pixel background in the
    // theme border colour shows.
    line->setStyleSheet(u"QFrame { border: none; background: %1; }"_s.arg(theme::AppTheme::tokens().border.name()));
    return line;
}

// A negative spacing selects theme::space::sm. Children are reparented, vertically centred, and
// kept left-aligned by the trailing stretch.
QWidget *hbox(QWidget *parent, const QList<QWidget *> &children, int spacing)
{
    if (spacing < 0)
        spacing = theme::space::sm;
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget *c : children) {
        c->setParent(box);
        row->addWidget(c, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    return box;
}

kit::Text *muted(const QString &text, QWidget *parent)
{
    auto *t = new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, parent);
    t->setWordWrap(true);
    return t;
}

kit::Text *strong(const QString &text, QWidget *parent)
{
    auto *t = new kit::Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurface, parent);
    t->setTextStyle(theme::TextStyle::bodyMedium, 0, 600);
    return t;
}

// Returns only the box. Callers reach its vertical layout through box->layout() to add content.
QWidget *column(QWidget *parent, int spacing)
{
    if (spacing < 0)
        spacing = theme::space::sm;
    auto *box = new QWidget(parent);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return box;
}

// Shows a modal dialog with a time field, parented to context, that deletes itself on close. done
// gets the field's time on accept and nullopt on any other close. The QPointer on owner makes the
// callback skip entirely if the owner was destroyed while the dialog was open.
void pickTime(QWidget *context, const QTime &initial, QObject *owner, std::function<void(std::optional<QTime>)> done)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::lg);
    auto *edit = new kit::TimeField(initial, body);
    edit->setObjectName(u"broadcastTimeEdit"_s);
    col->addWidget(edit);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *ok = new kit::Button(u"確定"_s, kit::Button::Variant::filled);
    kit::AppDialog::Options o;
    o.group = u"customers"_s;
    o.width = 360;
    o.actions = {cancel, ok};
    auto *dialog = new kit::AppDialog(u"選擇傳送時間"_s, kit::Icon::schedule, body, o, context);
    dialog->setObjectName(u"broadcastTimeDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    QPointer<QObject> alive(owner);
    QObject::connect(dialog, &QDialog::finished, dialog, [edit, alive, done](int result) {
        if (alive && done)
            done(result == QDialog::Accepted ? std::optional<QTime>(edit->time()) : std::nullopt);
    });
    dialog->open();
}

} // namespace editor
} // namespace broadcast
