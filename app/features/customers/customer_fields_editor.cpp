/*
 * Builds one input per custom customer field and keeps a draft of the answers in step with those
 * inputs. The shown fields are the definitions saved to the customer, followed by a plain text
 * input for each answer key that no definition covers. setDefinitions and setValues each store
 * their argument and call rebuild, which recreates the inputs only when the fields' shape differs
 * from the last build. They then call handValues, which pushes the stored answers into the inputs
 * without echoing them back as edits. Each input's own change signal goes through edit, which
 * changes the draft in place and emits edited().
 */
#include "features/customers/customer_fields_editor.h"

#include "features/customers/customer_detail_parts.h"
#include "features/shared/customer_views.h"
#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/select.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
namespace mc = models::customers;

namespace widgets {

namespace {
// Only definitions whose saveToCustomer equals this value are shown; any other definition is left
// out unless the draft already holds an answer under its key, which then gets a bare input.
const QString kFieldSave = u"field"_s;

// A multi-line custom field: two lines at rest, growing with its text to
// five, then scrolling.
class FieldArea : public QTextEdit
{
public:
    // Bounds on visible lines: text of one line still shows two, and text of more than five shows
    // five and scrolls the rest.
    static constexpr int kMinLines = 2;
    static constexpr int kMaxLines = 5;

    FieldArea()
    {
        // Plain text only, and Tab moves focus instead of inserting a tab character, so the field
        // behaves like the single-line inputs around it.
        setAcceptRichText(false);
        setTabChangesFocus(true);
        setFont(theme::font(theme::TextStyle::bodyMedium));
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Fixed vertical policy: the height comes only from fit()'s setFixedHeight, never from the
        // enclosing layout.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Reapplied on each theme change so border, background and focus colours follow the
        // current scheme; on focus the border grows by one pixel and the padding shrinks by one,
        // so the text does not shift.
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
        // First sizing, so a new, empty field already has its two-line height before any text
        // arrives.
        fit();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTextEdit::resizeEvent(event);
        // A width change rewraps the text and can change the line count, so the height is
        // recomputed.
        fit();
    }

private:
    void fit()
    {
        // Polished first so the style sheet has been applied before the margins and frame width
        // are read below.
        ensurePolished();
        QTextDocument *doc = document();
        const double margin = doc->documentMargin();
        // Laid out at the viewport's width, so wrapped lines count.
        const double textHeight = std::max(0.0, doc->size().height() - 2 * margin);
        // Counts laid-out lines per block; a block without a layout counts as one, and an empty
        // document still counts one line.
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
        // The current text's average line height, never below the sample's, so an empty field and
        // a one-character field come out the same height.
        const double lineHeight = std::max(sampleHeight, textHeight / lines);
        const int shown = std::clamp(lines, kMinLines, kMaxLines);
        const QMargins m = contentsMargins();
        const QMargins v = viewportMargins();
        // Everything outside the text: the frame on both sides plus the contents and viewport
        // margins.
        const int chrome = 2 * frameWidth() + m.top() + m.bottom() + v.top() + v.bottom();
        const int h = int(std::ceil(shown * lineHeight + 2 * margin)) + chrome;
        // Resizing only when the height differs stops a loop: the resize calls fit() again, which
        // then finds nothing to change.
        if (h != height() || minimumHeight() != h)
            setFixedHeight(h);
    }
};
} // namespace

CustomerFieldsEditor::CustomerFieldsEditor(QWidget *parent) : QWidget(parent)
{
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(theme::space::md);
}

void CustomerFieldsEditor::setDefinitions(const QList<mc::BookingFormField> &definitions)
{
    m_definitions = definitions;
    rebuild();
    handValues();
}

void CustomerFieldsEditor::setValues(const mc::CustomerFieldValues &values)
{
    m_values = values;
    rebuild();
    handValues();
}

// Every member edit goes through here: the draft is changed before edited() is emitted, so a
// listener reading values() already sees the new answer.
void CustomerFieldsEditor::edit(const std::function<void(mc::CustomerFieldValues &)> &change)
{
    change(m_values);
    Q_EMIT edited();
}

// Definitions kept with the customer, in their given order, then one bare field with only key and
// label set for each answer key without a definition. A key already listed is not added a second
// time.
QList<mc::BookingFormField> CustomerFieldsEditor::shownFields() const
{
    QList<mc::BookingFormField> shown;
    for (const auto &f : std::as_const(m_definitions))
        if (f.saveToCustomer == kFieldSave)
            shown << f;
    QStringList keys;
    for (const auto &f : std::as_const(shown))
        keys << f.key;
    for (const QString &k : m_values.keys())
        if (!keys.contains(k)) {
            mc::BookingFormField extra;
            extra.key = k;
            extra.label = k;
            shown << extra;
            keys << k;
        }
    return shown;
}

void CustomerFieldsEditor::rebuild()
{
    // Inputs are made anew only when the set of fields changes; otherwise
    // they keep the member's typing and take only a value handed anew.
    const QList<mc::BookingFormField> shown = shownFields();
    // What the inputs are made from: a definition arriving after the record
    // turns an extra key's plain input into the definition's own.
    QStringList shape;
    // Each field's shape is its key, label, type, options, placeholder and help joined with
    // control-character separators; the list of these shapes is compared with the last build's.
    for (const auto &f : std::as_const(shown))
        shape << QStringList{f.key, f.label, f.type, f.options.join(u'\x1f'), f.placeholder, f.help}.join(u'\x1e');
    if (shape == m_shape)
        return;
    m_shape = shape;
    // Deleting each item's widget also deletes the input it held; m_inputs is cleared right after,
    // before anything can read the freed pointers.
    while (QLayoutItem *item = m_col->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_inputs.clear();
    for (const auto &f : std::as_const(shown)) {
        QWidget *input = makeInput(f);
        // The name joins the owner id and the field key, e.g. owner 42 with key allergy gives
        // f-42-allergy.
        input->setObjectName(u"f-%1-%2"_s.arg(m_owner).arg(f.key));
        QWidget *help = nullptr;
        if (!f.help.isEmpty()) {
            auto *h = new kit::Text(f.help, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
            h->setWrapping(true);
            help = h;
        }
        m_col->addWidget(labelledInput(f.label, input, help, this));
        m_inputs.insert(f.key, input);
    }
    // Signals that any pointer taken earlier from input() now points at a deleted widget.
    Q_EMIT rebuilt();
}

// Chooses the widget by type: a select, a multiselect chip container, a textarea, or otherwise a
// single-line text field. All but the chip container connect their change signal here; the chips
// connect theirs in handChoices.
QWidget *CustomerFieldsEditor::makeInput(const mc::BookingFormField &f)
{
    const QString key = f.key;
    if (f.type == u"select"_s) {
        auto *combo = new kit::Select;
        // The first entry carries an empty string as its data, so choosing it stores an empty
        // answer.
        combo->addItem(u"（未填）"_s, QString());
        // Duplicate options are dropped, keeping the first occurrence of each in order.
        QStringList options;
        for (const QString &o : f.options)
            if (!options.contains(o))
                options << o;
        for (const QString &o : std::as_const(options))
            combo->addItem(o, o);
        // activated fires only on a user's choice, not on setCurrentIndex, so handValues does not
        // turn into edits here.
        connect(combo, &QComboBox::activated, this, [this, combo, key](int index) {
            edit([&](mc::CustomerFieldValues &v) { v.setText(key, combo->itemData(index).toString()); });
        });
        return combo;
    }
    if (f.type == u"multiselect"_s) {
        auto *chips = new QWidget;
        new kit::FlowLayout(chips, theme::space::xsSm, theme::space::xsSm);
        chips->layout()->setContentsMargins(0, 0, 0, 0);
        // The options are parked on the container as a property; handChoices reads them back when
        // it builds the chips.
        chips->setProperty("options", f.options);
        return chips;
    }
    if (f.type == u"textarea"_s) {
        auto *area = new FieldArea;
        if (!f.placeholder.isEmpty())
            area->setPlaceholderText(f.placeholder);
        // textChanged also fires on setPlainText, which is why handValues blocks this widget's
        // signals while handing it a value.
        connect(area, &QTextEdit::textChanged, this, [this, key, area] {
            edit([&](mc::CustomerFieldValues &v) { v.setText(key, area->toPlainText().trimmed()); });
        });
        return area;
    }
    auto *text = new kit::TextField;
    // A date field always shows the fixed format hint instead of the definition's own placeholder.
    if (f.type == u"date"_s)
        text->setPlaceholder(u"YYYY-MM-DD"_s);
    else if (!f.placeholder.isEmpty())
        text->setPlaceholder(f.placeholder);
    if (f.type == u"number"_s)
        text->editor()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    else if (f.type == u"email"_s)
        text->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    const bool number = f.type == u"number"_s;
    // textEdited fires only for typing, not for setText, so handing values in does not come back
    // as edits.
    connect(text->editor(), &QLineEdit::textEdited, this, [this, key, number](const QString &typed) {
        edit([&](mc::CustomerFieldValues &v) { v.setTyped(key, typed, number); });
    });
    return text;
}

// Pushes the draft's answers into the inputs without producing edits. Text is compared after
// trimming, so an input holding "abc " with the answer "abc" is left alone and keeps the member's
// trailing space and cursor.
void CustomerFieldsEditor::handValues()
{
    for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it) {
        const QString handed = m_values.text(it.key());
        if (auto *text = qobject_cast<kit::TextField *>(it.value())) {
            if (text->text().trimmed() != handed)
                text->setText(handed);
        } else if (auto *area = qobject_cast<QTextEdit *>(it.value())) {
            if (area->toPlainText().trimmed() != handed) {
                const QSignalBlocker quiet(area);
                area->setPlainText(handed);
            }
        } else if (auto *combo = qobject_cast<QComboBox *>(it.value())) {
            // An answer that is not among the options is appended as its own item, so it is still
            // shown and kept.
            int index = combo->findData(handed);
            if (index < 0) {
                combo->addItem(handed, handed);
                index = combo->count() - 1;
            }
            combo->setCurrentIndex(index);
        } else {
            handChoices(it.value(), it.key());
        }
    }
}

// Chips are the definition's options followed by any chosen value not among them. They are rebuilt
// only when their labels differ in content or order; each chip's checked state is then set with
// signals blocked, so only a member's click reaches edit().
void CustomerFieldsEditor::handChoices(QWidget *chips, const QString &key)
{
    const QStringList selected = m_values.chosen(key);
    QStringList all = chips->property("options").toStringList();
    for (const QString &s : selected)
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
        for (const QString &o : std::as_const(all)) {
            auto *c = new CustomerChip(o, std::nullopt, false, chips);
            c->setCheckable(true);
            connect(c, &QAbstractButton::toggled, this, [this, key, o](bool on) {
                edit([&](mc::CustomerFieldValues &v) { v.setChosen(key, o, on); });
            });
            chips->layout()->addWidget(c);
        }
    }
    for (auto *c : chips->findChildren<CustomerChip *>(Qt::FindDirectChildrenOnly)) {
        const QSignalBlocker quiet(c);
        c->setChecked(selected.contains(c->label()));
    }
}

} // namespace widgets
