/*
 * Builds the small editing views of the broadcast editor: one message's editor, a short digit
 * field and a labelled tag row. MessageEditor keeps its own copy of the message. Each edit in its
 * fields is cut to that field's code-point limit in watchLimits, folded into the copy by
 * emitChange, checked again by refreshError and sent out through changed. The copy's kind (open
 * slots, card or text) decides which fields applyType shows and which limits apply. setInputs
 * swaps in a new copy, position and offered buttons without refilling the fields. NumberField
 * reports only positive typed values, and TagPickRow relays tag edits and passes late-arriving
 * shop tags to an open add dialog.
 */
#include "features/broadcast/broadcast_message_editor.h"

#include "features/customers/data/customer_api.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/shared/customer_views.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::broadcast::BroadcastMessage;
using models::broadcast::codePoints;

namespace broadcast {

namespace {

// Limits are counted in code points by cutToCodePoints, not UTF-16 units. The title gets 40 for an
// open-slot message and 100 otherwise.
constexpr int kTitleMaxCard = 100;
constexpr int kTitleMaxSlots = 40;
// Body limits by kind: 5000 for text, 1000 for card, 300 for an open-slot note.
constexpr int kBodyMaxText = 5000;
constexpr int kBodyMaxCard = 1000;
constexpr int kNoteMax = 300;
constexpr int kButtonLabelMax = 20;
// Fixed pixel width of the button-label column; the link column takes the rest of the row.
constexpr int kButtonLabelWidth = 160;

// The first `max` code points of a text.
QString cutToCodePoints(const QString &text, qsizetype max)
{
    // seen counts the whole code points before index i, so a surrogate pair counts once.
    qsizetype seen = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The check comes before the character is counted, so the cut falls just before the
        // (max+1)th code point and never inside a pair. Example: max 2 over "a😀b" (four units)
        // reaches i = 3 with seen = 2 and returns left(3), which is "a😀". A max of 0 returns an
        // empty string for any non-empty text.
        if (seen == max)
            return text.left(i);
        // A high surrogate with no low one after it counts as one code point on its own.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++seen;
    }
    // Reached when the text has max code points or fewer. A negative max never equals seen, so the
    // whole text comes back.
    return text;
}

kit::Text *fieldLabel(const QString &text, QWidget *parent)
{
    return new kit::Text(text, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, parent);
}

// A column of a label over its field.
QWidget *labelled(kit::Text *label, QWidget *field, QWidget *parent)
{
    // The label and field are reparented into the new box, so the parent they were made with only
    // counts until here.
    auto *box = new QWidget(parent);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::xs);
    label->setParent(box);
    field->setParent(box);
    col->addWidget(label);
    col->addWidget(field);
    return box;
}

// The round badge with the message's number.
class PositionBadge : public QWidget
{
public:
    // A square of MessageEditor::kBadge on each side, so drawing an ellipse in rect() gives a
    // circle.
    explicit PositionBadge(QWidget *parent) : QWidget(parent) { setFixedSize(MessageEditor::kBadge, MessageEditor::kBadge); }
    void setNumber(int number)
    {
        m_number = number;
        // The number is only painted, so it also becomes the accessible name.
        setAccessibleName(QString::number(number));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The fill is the theme's "customers" group tint, looked up again on each paint.
        const theme::GroupTint tint = theme::AppTheme::tokens().groupColor(u"customers"_s);
        p.setPen(Qt::NoPen);
        p.setBrush(tint.color);
        p.drawEllipse(rect());
        p.setPen(Qt::white);
        p.setFont(theme::font(theme::TextStyle::labelMedium, 12, 700));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    // Shown until setInputs sets position + 1.
    int m_number = 1;
};

} // namespace

// ---- message editor

MessageEditor::MessageEditor(int position, const BroadcastMessage &message, bool removeOffered, bool moveUpOffered,
                             QWidget *parent)
    : QWidget(parent), m_message(message), m_position(position)
{
    setObjectName(u"broadcastMessageEditor"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(theme::space::mdLg, theme::space::md, theme::space::mdLg, theme::space::mdLg);
    col->setSpacing(theme::space::md);

    // buildHeader reads m_message to choose between the open-slot pill and the type switch, so the
    // member initializer must have set m_message already.
    col->addLayout(buildHeader());

    // Only open-slot messages get this line. setInputs fills its text and checks it for null.
    if (m_message.isOpenSlots()) {
        m_slotsLine = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
        m_slotsLine->setWordWrap(true);
        m_slotsLine->setObjectName(u"broadcastSlotsLine"_s);
        col->addWidget(m_slotsLine);
    }

    m_titleLabel = fieldLabel(u"標題"_s, this);
    m_title = new kit::TextField(this);
    m_title->setObjectName(u"broadcastMessageTitle"_s);
    m_title->setText(m_message.title);
    m_titleBox = labelled(m_titleLabel, m_title, this);
    col->addWidget(m_titleBox);

    // Left empty here; applyType sets the text to match the message kind.
    m_bodyLabel = fieldLabel(QString(), this);
    m_body = new QPlainTextEdit(this);
    m_body->setObjectName(u"broadcastMessageBody"_s);
    m_body->setTabChangesFocus(true);
    m_body->setFont(theme::font(theme::TextStyle::bodyMedium));
    m_body->setPlainText(m_message.text);
    // The filter goes on both the body and its viewport, because focus arrives on the body and
    // mouse presses arrive on the viewport. Either one sets m_bodyHadCursor for insertName.
    m_body->installEventFilter(this);
    m_body->viewport()->installEventFilter(this);
    col->addWidget(labelled(m_bodyLabel, m_body, this));

    m_nameChip = new widgets::CustomerChip(u"插入 {顧客名}"_s, kit::Icon::person, false, this);
    m_nameChip->setObjectName(u"broadcastInsertName"_s);
    connect(m_nameChip, &QAbstractButton::clicked, this, &MessageEditor::insertName);
    col->addWidget(m_nameChip, 0, Qt::AlignLeft);

    m_image = new kit::TextField(this);
    m_image->setObjectName(u"broadcastMessageImage"_s);
    m_image->setPlaceholder(u"https://…（建議 1040×676 的 JPG／PNG）"_s);
    m_image->setText(m_message.imageUrl);
    m_imageBox = labelled(fieldLabel(u"圖片網址（選填）"_s, this), m_image, this);
    col->addWidget(m_imageBox);

    // buildButtonRow assigns m_buttonRow, which is added right after.
    buildButtonRow();
    col->addWidget(m_buttonRow);

    m_error = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, this);
    m_error->setObjectName(u"broadcastMessageError"_s);
    m_error->setWordWrap(true);
    col->addWidget(m_error);

    // Order matters. The fields got their starting text before watchLimits connects, so
    // construction emits no changed. applyType needs every box and label built above. setInputs
    // comes last to set the badge, button visibility, slots line and error.
    watchLimits();
    applyType();
    setInputs(position, message, removeOffered, moveUpOffered);
}

// The position badge, the type switch (or the open-slot pill), move up and remove.
QHBoxLayout *MessageEditor::buildHeader()
{
    auto *header = new QHBoxLayout;
    header->setSpacing(theme::space::sm);
    auto *badge = new PositionBadge(this);
    m_badge = badge;
    header->addWidget(badge, 0, Qt::AlignVCenter);
    // Open-slot messages get a fixed pill instead of the type switch, so m_type stays null and
    // typeSwitch() returns null for them.
    if (m_message.isOpenSlots()) {
        header->addWidget(new kit::StatusPill(u"空檔推播"_s, kit::StatusTone::brand, kit::Icon::calendarCheck,
                                              false, QString(), this),
                          0, Qt::AlignVCenter);
    } else {
        m_type = new kit::SegmentedControl({{u"text"_s, u"文字"_s, kit::Icon::editNote, {}},
                                            {u"card"_s, u"卡片"_s, kit::Icon::grid, {}}},
                                           m_message.isCard() ? u"card"_s : u"text"_s, this);
        m_type->setObjectName(u"broadcastMessageType"_s);
        // emitChange runs first so the new type reaches m_message through copyWith before
        // applyType reads isCard().
        connect(m_type, &kit::SegmentedControl::changed, this, [this](const QString &type) {
            emitChange(type);
            applyType();
        });
        header->addWidget(m_type, 0, Qt::AlignVCenter);
    }
    header->addStretch(1);
    m_up = new kit::IconButton(kit::Icon::expandLess, u"往上移"_s, this);
    m_up->setObjectName(u"broadcastMessageUp"_s);
    m_remove = new kit::IconButton(kit::Icon::trash, u"刪除這則"_s, this);
    m_remove->setObjectName(u"broadcastMessageRemove"_s);
    // Both buttons only forward clicks as signals; the editor itself moves and removes nothing.
    connect(m_up, &QAbstractButton::clicked, this, &MessageEditor::moveUpRequested);
    connect(m_remove, &QAbstractButton::clicked, this, &MessageEditor::removeRequested);
    header->addWidget(m_up);
    header->addWidget(m_remove);
    return header;
}

// The card's button: its label and its link side by side.
void MessageEditor::buildButtonRow()
{
    m_buttonRow = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(theme::space::sm);
    m_btnLabel = new kit::TextField(m_buttonRow);
    m_btnLabel->setObjectName(u"broadcastButtonLabel"_s);
    m_btnLabel->setPlaceholder(u"查看詳情"_s);
    m_btnLabel->setText(m_message.buttonLabel);
    QWidget *labelBox = labelled(fieldLabel(u"按鈕文字"_s, m_buttonRow), m_btnLabel, m_buttonRow);
    // The label column stays at kButtonLabelWidth, while the link column below gets stretch 1.
    labelBox->setFixedWidth(kButtonLabelWidth);
    m_btnUrl = new kit::TextField(m_buttonRow);
    m_btnUrl->setObjectName(u"broadcastButtonUrl"_s);
    m_btnUrl->setPlaceholder(u"https://… 或 tel:02-2345-6789"_s);
    m_btnUrl->setText(m_message.buttonUrl);
    buttons->addWidget(labelBox, 0, Qt::AlignTop);
    buttons->addWidget(labelled(fieldLabel(u"按鈕連結（選填）"_s, m_buttonRow), m_btnUrl, m_buttonRow), 1,
                       Qt::AlignTop);
}

void MessageEditor::watchLimits()
{
    // Every keystroke is a change; typing stops at each field's limit.
    const auto cutField = [this](kit::TextField *field, std::function<int()> max) {
        // Listens on the QLineEdit inside the kit field.
        connect(field->editor(), &QLineEdit::textChanged, this, [this, field, max] {
            // setText below fires textChanged again. The guard drops that nested call, so one
            // keystroke leads to one emitChange.
            if (m_applying)
                return;
            const QString text = field->text();
            // max() is called on every edit, so the title limit follows the message's current
            // kind.
            const QString cut = cutToCodePoints(text, max());
            if (cut != text) {
                m_applying = true;
                field->setText(cut);
                m_applying = false;
            }
            // Emitted even when nothing was cut, so every keystroke reaches changed.
            emitChange();
        });
    };
    cutField(m_title, [this] { return m_message.isOpenSlots() ? kTitleMaxSlots : kTitleMaxCard; });
    // Image URL and button URL are each capped at 2048 code points.
    cutField(m_image, [] { return 2048; });
    cutField(m_btnLabel, [] { return kButtonLabelMax; });
    cutField(m_btnUrl, [] { return 2048; });
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        if (m_applying)
            return;
        // The limit is read from the current kind. Switching from text to card does not shorten an
        // existing 3000-code-point body until its next edit.
        const int max = m_message.isOpenSlots() ? kNoteMax : m_message.isCard() ? kBodyMaxCard : kBodyMaxText;
        const QString text = m_body->toPlainText();
        const QString cut = cutToCodePoints(text, max);
        if (cut != text) {
            m_applying = true;
            // setPlainText replaces the whole document, so the cursor is put back at the end.
            m_body->setPlainText(cut);
            m_body->moveCursor(QTextCursor::End);
            m_applying = false;
        }
        emitChange();
    });
}

void MessageEditor::setInputs(int position, const BroadcastMessage &message, bool removeOffered, bool moveUpOffered)
{
    // Only the stored copy changes; the visible fields keep what they show.
    m_position = position;
    m_message = message;
    // m_badge is only ever set to the PositionBadge made in buildHeader. Positions are 0-based and
    // the badge shows them 1-based, so position 0 shows 1.
    static_cast<PositionBadge *>(m_badge)->setNumber(position + 1);
    m_remove->setVisible(removeOffered);
    m_up->setVisible(moveUpOffered);
    // Date, then the times joined with a list separator, then a fixed trailing note.
    if (m_slotsLine)
        m_slotsLine->setText(message.date + u"・"_s + message.times.join(u"、"_s) + u"（顧客按時間就能直接預約）"_s);
    // The error line and border are checked again against the new message.
    refreshError();
}

QAbstractButton *MessageEditor::insertNameChip() const
{
    return m_nameChip;
}

bool MessageEditor::touched(const BroadcastMessage &m)
{
    // Open-slot messages always count as touched, so their error shows at once. A card counts once
    // any of its five fields has text, a text message once its body does.
    if (m.isOpenSlots())
        return true;
    if (m.isCard())
        return !m.title.isEmpty() || !m.text.isEmpty() || !m.buttonLabel.isEmpty() || !m.buttonUrl.isEmpty()
               || !m.imageUrl.isEmpty();
    return !m.text.isEmpty();
}

std::optional<QString> MessageEditor::shownError() const
{
    if (!touched(m_message))
        return std::nullopt;
    return m_message.validate();
}

void MessageEditor::emitChange(const std::optional<QString> &type)
{
    // Rebuilt from all five field texts each time, including the image and button fields that text
    // messages hide. type is nullopt for plain keystrokes.
    m_message = m_message.copyWith(m_btnLabel->text(), m_btnUrl->text(), m_image->text(), m_body->toPlainText(),
                                   m_title->text(), type);
    refreshError();
    // Emitted after refreshError, so the error line already matches the message sent out.
    Q_EMIT changed(m_message);
}

void MessageEditor::applyType()
{
    const bool slots = m_message.isOpenSlots();
    const bool card = m_message.isCard();
    // The title shows for open-slot and card messages. Image and button row show only for cards,
    // and the name chip is hidden for open slots.
    m_titleBox->setVisible(slots || card);
    m_imageBox->setVisible(card);
    m_buttonRow->setVisible(card);
    m_nameChip->setVisible(!slots);
    // Heights are whole lines plus 16 px. With a line spacing of 20, a text message gets 3 to 8
    // lines, so 76 to 176 px.
    const int line = m_body->fontMetrics().lineSpacing();
    const auto lines = [this, line](int min, int max) {
        m_body->setMinimumHeight(min * line + 16);
        m_body->setMaximumHeight(max * line + 16);
    };
    if (slots) {
        m_bodyLabel->setText(u"補充說明（選填）"_s);
        m_body->setPlaceholderText(QString());
        lines(1, 4);
    } else if (card) {
        m_bodyLabel->setText(u"內文"_s);
        m_body->setPlaceholderText(QString());
        lines(2, 8);
    } else {
        m_bodyLabel->setText(u"訊息"_s);
        m_body->setPlaceholderText(u"例如：{顧客名} 您好！本月會員日全品項 9 折…"_s);
        lines(3, 8);
    }
}

void MessageEditor::refreshError()
{
    const auto error = shownError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    // Repaints the border, which paintEvent colours from shownError.
    update();
}

void MessageEditor::insertName()
{
    QTextCursor cursor = m_body->textCursor();
    // Until the body has had focus or a click, the name goes at its end rather than at the stored
    // cursor.
    if (!m_bodyHadCursor)
        cursor.movePosition(QTextCursor::End);
    // insertText replaces the selection and leaves the cursor after the text.
    cursor.insertText(u"{顧客名}"_s);
    // Setting the cursor back puts the caret after the inserted name. The insertion also fires
    // textChanged, so the watchLimits handler cuts the text and emits the change.
    m_body->setTextCursor(cursor);
    // Later inserts follow the caret left by this one.
    m_bodyHadCursor = true;
}

bool MessageEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Only records the event; it is never consumed and still goes on to the base filter.
    if ((watched == m_body || watched == m_body->viewport())
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress))
        m_bodyHadCursor = true;
    return QWidget::eventFilter(watched, event);
}

void MessageEditor::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &tokens = theme::AppTheme::tokens();
    QColor border = tokens.border;
    // A message with a shown error gets a half-transparent error-coloured border instead of the
    // plain one.
    if (shownError()) {
        border = theme::AppTheme::scheme().error;
        border.setAlphaF(0.5f);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1-px pen inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

// ---- number field

NumberField::NumberField(int value, const QString &prefix, const QString &suffix, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The prefix and suffix labels are only added when their text is non-empty.
    if (!prefix.isEmpty())
        row->addWidget(new kit::Text(prefix, theme::TextStyle::bodyMedium, theme::Role::onSurface, this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(u"broadcastNumber"_s);
    m_edit->setFixedWidth(kFieldWidth);
    m_edit->setAlignment(Qt::AlignCenter);
    // The length cap and the validator both hold input to at most 4 digits. The validator still
    // lets the field be empty.
    m_edit->setMaxLength(kMaxDigits);
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"^[0-9]{0,4}$"_s), m_edit));
    m_edit->setInputMethodHints(Qt::ImhDigitsOnly);
    m_edit->setText(QString::number(value));
    row->addWidget(m_edit);
    if (!suffix.isEmpty())
        row->addWidget(new kit::Text(suffix, theme::TextStyle::bodyMedium, theme::Role::onSurface, this));
    row->addStretch(1);
    // textEdited fires only for user edits, not for setText, so setValue never echoes back as
    // valueEdited.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int v = text.toInt(&ok);
        // Empty text, "0" or "0000" emit nothing. The shown digits stay until the owner's next
        // setValue.
        if (ok && v > 0)
            Q_EMIT valueEdited(v);
    });
}

void NumberField::setValue(int value)
{
    bool ok = false;
    // Skips the rewrite when the text already parses to the value, so "05" stays as typed for 5
    // and typing is not disturbed.
    if (m_edit->text().toInt(&ok) == value && ok)
        return;
    m_edit->setText(QString::number(value));
}

// ---- tag row

TagPickRow::TagPickRow(const QString &label, const QStringList &tags, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(theme::space::sm);
    auto *name = new kit::Text(label, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    // Fixed width and word wrap keep every row's editor starting at the same x.
    name->setFixedWidth(kLabelWidth);
    name->setWordWrap(true);
    name->setContentsMargins(0, 6, 0, 0);
    row->addWidget(name, 0, Qt::AlignTop);
    m_editor = new widgets::CustomerTagsEditor(this);
    m_editor->setTags(tags);
    m_editor->setEditable(true);
    row->addWidget(m_editor, 1);
    connect(m_editor, &widgets::CustomerTagsEditor::tagsChanged, this, [this](const QStringList &t) {
        // The editor is given its own new list back before the row relays it.
        m_editor->setTags(t);
        Q_EMIT tagsChanged(t);
    });
    // The shop's tags often arrive after the editor opened: an open add
    // dialog offers them then.
    connect(&core::CustomerTagStore::instance(), &core::CustomerTagStore::changed, this, [this] {
        // Does nothing unless the add dialog is open at the moment the store changes.
        if (widgets::AddTagDialog *dialog = m_editor->addDialog())
            dialog->setKnown(core::CustomerTagStore::instance().names());
    });
}

void TagPickRow::setTags(const QStringList &tags)
{
    // Equal lists leave the editor untouched.
    if (m_editor->tags() != tags)
        m_editor->setTags(tags);
}

QStringList TagPickRow::tags() const
{
    return m_editor->tags();
}

} // namespace broadcast
