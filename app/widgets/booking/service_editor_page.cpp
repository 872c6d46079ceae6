/*
 * Builds the full-window editor for one booking service and wires each widget to a
 * ServiceEditorModel. The constructor makes only the basics section; every other section starts as
 * an empty LazySection, and after the first paint their bodies are made in order, a few per
 * event-loop turn. Each widget writes into the model through edit(), and each builder appends
 * closures to m_syncs. The model's changed signal runs sync(), which replays those closures to
 * push the model's inputs back into the widgets, with m_syncing set so the widgets' own change
 * handlers skip their edits. save() checks the model's inputs, including those of sections not
 * made yet, and finish() emits finished once. showServiceEditor lays the page over its window and
 * deletes it when it finishes.
 */
#include "widgets/booking/service_editor_page.h"
#include "widgets/common/field_frame.h"

#include "core/booking_store.h"
#include "core/nav_registry.h"
#include "core/net/picture_loader.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/fixed_colors.h"
#include "widgets/booking/booking_dialogs.h"
#include "widgets/booking/booking_editor_page.h"
#include "widgets/booking/booking_marks.h"
#include "widgets/booking/booking_status.h"
#include "widgets/booking/booking_views.h"
#include "widgets/booking/resource_editor.h"
#include "widgets/booking/schedule_editor.h"
#include "widgets/booking/service_editor_model.h"
#include "widgets/booking/service_extras_sections.h"
#include "widgets/booking/service_preview.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/check_box.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;
using namespace models;
using Pictures = core::net::PictureLoader;

namespace booking {

namespace {

// Wrapped small text in the variant role; with no parent it is owned by whatever layout or widget
// it is later added to.
kit::Text *mutedText(const QString &text, QWidget *parent = nullptr)
{
    auto *t = new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, parent);
    t->setWordWrap(true);
    return t;
}

// A bold title with a thin line filling the rest of the row.
QWidget *subHead(const QString &title)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 22 - theme::space::md, 0, 14 - theme::space::md);
    row->setSpacing(theme::space::md);
    row->addWidget(new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface));
    // Fills its whole rect with the border token at every paint, so the line takes the current
    // theme's color whenever it repaints.
    class Line : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter(this).fillRect(rect(), theme::AppTheme::tokens().border);
        }
    };
    auto *rule = new Line;
    // A 1 px height with stretch 1 makes the rule take all the width the title leaves and sit
    // centred on the title's line.
    rule->setFixedHeight(1);
    row->addWidget(rule, 1, Qt::AlignVCenter);
    return w;
}

QWidget *switchRow(const QString &title, const QString &text, kit::ToggleSwitch *toggle, kit::Icon icon)
{
    // The row's title is given to the switch as its accessible name.
    toggle->setAccessibleName(title);
    return new kit::SettingsRow(title, icon, text, {}, toggle);
}

// Zero margins keep the stacked children flush with sibling rows; spacing defaults to the theme's
// md gap.
QWidget *column(const QList<QWidget *> &children, int spacing = theme::space::md)
{
    auto *w = new QWidget;
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    for (QWidget *c : children)
        box->addWidget(c);
    return w;
}

// Takes items from the front until the layout is empty. Widgets are hidden at once, so they vanish
// from the next paint, but are deleted later by the event loop, because a rebuild can start inside
// a signal of one of the widgets being removed, such as the retry button in the schedule error
// view. Each is marked with the "gone" property while it waits for deletion. The layout item
// itself is deleted immediately.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->setProperty("gone", true);
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// The picture box beside the address: the picture, a spinner while it
// loads, or an icon (broken with "無法載入" after a failure).
class PictureBox : public QWidget
{
public:
    // Fixed 120×80 box; the 20 px spinner at (50, 30) is centred, since (120−20)/2 = 50 and
    // (80−20)/2 = 30.
    explicit PictureBox(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(u"servicePictureBox"_s);
        setFixedSize(120, 80);
        m_spinner = new kit::Spinner(20, theme::colorOf(theme::Role::primary), this);
        m_spinner->move(50, 30);
        m_spinner->hide();
        // The loader is shared by every picture in the app, so only updates for this box's own
        // address trigger a refresh.
        connect(&Pictures::instance(), &Pictures::updated, this, [this](const QString &a) {
            if (a == m_address)
                refresh();
        });
        theme::whenThemeChanges(this, [this] { update(); });
    }
    void setAddress(const QString &text)
    {
        const QString address = text.trimmed();
        if (address == m_address)
            return;
        m_address = address;
        if (m_address.startsWith(u"https://"_s))
            Pictures::instance().request(m_address, Pictures::kServicePicture);
        refresh();
    }
    Pictures::State state() const
    {
        // A non-https address is never passed to the loader and always reads as none.
        if (!m_address.startsWith(u"https://"_s))
            return Pictures::State::none;
        return Pictures::instance().state(m_address, Pictures::kServicePicture);
    }

protected:
    // The rect is inset by half a pixel so the 1 px rounded border falls on pixel centres. Loading
    // paints nothing here; the child spinner shows instead.
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        clip.addRoundedRect(box, 10, 10);
        p.fillPath(clip, s.surfaceContainerLow);
        const auto st = state();
        if (st == Pictures::State::ready) {
            const QImage img = Pictures::instance().image(m_address, Pictures::kServicePicture);
            p.save();
            p.setClipPath(clip);
            // Scaling by expanding, centring and clipping to the rounded path crops the image to
            // cover the box. Example: a 400×100 image in the 119×79 box scales to 316×79 and loses
            // 98.5 px on each side.
            const QSizeF scaled = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                               scaled.width(), scaled.height()),
                        img);
            p.restore();
        } else if (st == Pictures::State::failed) {
            kit::paintIcon(&p, QRectF(49, 16, 22, 22), kit::Icon::error, s.error);
            p.setPen(s.error);
            p.setFont(theme::font(theme::TextStyle::labelSmall));
            p.drawText(QRectF(0, 44, width(), 20), Qt::AlignCenter, u"無法載入"_s);
        } else if (st == Pictures::State::none) {
            kit::paintIcon(&p, QRectF(47, 27, 26, 26), kit::Icon::designTool, s.onSurfaceVariant);
        }
        // The border is drawn last so the image never covers it.
        p.setPen(QPen(t.border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
    }

private:
    void refresh()
    {
        // The spinner is visible only while the loader reports loading; update() repaints for
        // every other state.
        m_spinner->setVisible(state() == Pictures::State::loading);
        update();
    }

    QString m_address;
    kit::Spinner *m_spinner;
};

// The description's box in the look of the kit's text fields.
class AreaBox : public QWidget
{
public:
    // The edit's own frame and background are removed so this widget's kit field frame shows
    // behind it, with 10 px of room on the left and 6 px elsewhere.
    AreaBox(QPlainTextEdit *edit, QWidget *parent = nullptr) : QWidget(parent), m_edit(edit)
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(10, 6, 6, 6);
        box->addWidget(edit);
        edit->setFrameShape(QFrame::NoFrame);
        edit->viewport()->setAutoFillBackground(false);
        edit->setAttribute(Qt::WA_TranslucentBackground);
        // A palette, not a style sheet: a sheet swaps in a style-sheet style
        // whose first use costs the editor's opening tens of milliseconds.
        QPalette clear = edit->palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(clear);
        // Focus changes happen on the child edit, so this filter is what repaints the frame
        // between its focused and unfocused look.
        edit->installEventFilter(this);
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        // Returning false lets the edit still receive its focus events.
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The focused state is read from the edit at paint time instead of being stored.
        kit::paintFieldFrame(p, rect(), {.focused = m_edit->hasFocus(), .enabled = isEnabled()});
    }

private:
    QPlainTextEdit *m_edit;
};

// Before, the service and after as blocks sharing the width by minutes.
class GapBar : public QWidget
{
public:
    explicit GapBar(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(u"serviceGapBar"_s);
        setFixedHeight(30);
        setMinimumWidth(120);
        theme::whenThemeChanges(this, [this] { update(); });
    }
    // Skips the repaint when nothing changed. The members start at −1, so the first call always
    // stores values and repaints.
    void setMinutes(int before, int service, int after)
    {
        if (m_before == before && m_service == service && m_after == after)
            return;
        m_before = before;
        m_service = service;
        m_after = after;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        const QColor group = t.groupColor(u"bookings"_s).color;
        struct Block {
            QString text;
            int minutes;
            bool gap;
        };
        QList<Block> blocks;
        // Gap blocks appear only for positive minutes, while the service block is always drawn,
        // even at zero.
        if (m_before > 0)
            blocks.append({u"前 %1 分"_s.arg(m_before), m_before, true});
        blocks.append({u"服務 "_s + fmtMinutes(m_service), m_service, false});
        if (m_after > 0)
            blocks.append({u"後 %1 分"_s.arg(m_after), m_after, true});
        // Clamped to at least 1 so the percentage division below never divides by zero when all
        // three values are zero.
        const int total = std::max(1, m_before + m_service + m_after);
        QList<int> shares;
        int sum = 0;
        for (const Block &b : blocks) {
            // Each block gets a rounded percentage of the total, with a minimum of 1 so a tiny gap
            // stays visible. Example: 10, 60 and 5 minutes out of 75 give shares 13, 80 and 7.
            shares.append(std::max(1, int(std::lround(b.minutes * 100.0 / total))));
            sum += shares.last();
        }
        // Widths are share/sum of the room left after 3 px gaps between blocks, so shares that do
        // not add to 100 still fill the bar exactly. Example: three blocks on a 300 px bar leave
        // 294 px.
        const double room = width() - 3.0 * (blocks.size() - 1);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = theme::font(theme::TextStyle::labelSmall, 0, 600);
        p.setFont(f);
        double x = 0;
        for (int i = 0; i < blocks.size(); ++i) {
            const double w = room * shares.at(i) / sum;
            const QRectF box(x, 0, w, height());
            QPainterPath path;
            path.addRoundedRect(box, 6, 6);
            // Gaps are hatched and outlined; the service block is filled with the bookings group
            // color, more opaque on a dark theme.
            if (blocks.at(i).gap) {
                p.save();
                p.setClipPath(path);
                paintBookingHatch(&p, box, t.border, s.surface, 6);
                p.restore();
                p.setPen(QPen(t.border, 1));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
                p.setPen(s.onSurfaceVariant);
            } else {
                QColor fill = group;
                fill.setAlphaF(t.dark ? 0.32 : 0.16);
                p.fillPath(path, fill);
                p.setPen(t.dark ? group.lighter(140) : group.darker(120));
            }
            p.save();
            // The label is clipped to the block inset by 4 px, so a narrow block cuts its text
            // instead of spilling into its neighbours.
            p.setClipRect(box.adjusted(4, 0, -4, 0));
            p.drawText(box.adjusted(4, 0, -4, 0), Qt::AlignCenter, blocks.at(i).text);
            p.restore();
            x += w + 3;
        }
    }

private:
    int m_before = -1;
    int m_service = -1;
    int m_after = -1;
};

// A lightly tinted box with rounded corners.
class TintBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = theme::AppTheme::tokens().groupColor(u"bookings"_s).color;
        // The tint is twice as strong on a dark theme: alpha 0.10 against 0.05.
        fill.setAlphaF(theme::AppTheme::tokens().dark ? 0.10 : 0.05);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// Chips whose natural width is a few chips, not all of them in one row: the
// page's layout asks every text for its height at the widest child's hint.
class ResourceChips : public kit::ChoiceChips
{
public:
    using kit::ChoiceChips::ChoiceChips;
    QSize sizeHint() const override
    {
        const QSize hint = kit::ChoiceChips::sizeHint();
        // Example: a base hint 900 px wide reports 480; the height comes from the base hint
        // unchanged.
        return {std::min(hint.width(), 480), hint.height()};
    }
};

// Enter in a field runs an action.
class EnterFilter : public QObject
{
public:
    EnterFilter(QObject *parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}

protected:
    // Return and the keypad Enter are both caught and consumed, so the field does not also handle
    // them; every other event passes on.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_action();
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

// The pattern allows 0 to `digits` digits, so an empty field is valid and can be cleared. The
// length limit matches it, and the validator is parented to the field so it is freed with it.
// Example: digits = 7 accepts up to 9999999.
void digitsOnly(kit::TextField *field, int digits)
{
    field->editor()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,%1}"_s.arg(digits)), field));
    field->editor()->setMaxLength(digits);
    field->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
}

kit::Text *affix(const QString &text)
{
    return new kit::Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
}

} // namespace

namespace {
// How long one turn of the event loop goes on making sections.
constexpr int kBuildSliceMs = 4;
} // namespace

// A lower section's place in the column: empty until its body is made.
class LazySection : public QWidget
{
public:
    // Stores the maker and adds a margin-free layout that stays empty until build() adds the body.
    explicit LazySection(std::function<QWidget *()> make, QWidget *parent = nullptr)
        : QWidget(parent), m_make(std::move(make))
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
    }
    bool built() const { return m_body != nullptr; }
    QWidget *body() const { return m_body; }
    // Makes the body once; it shows with its place, not a turn later as a
    // layout shows new children.
    QWidget *build()
    {
        if (m_body)
            return m_body;
        // std::exchange leaves m_make empty after its single call, releasing whatever the maker
        // captured.
        m_body = std::exchange(m_make, nullptr)();
        layout()->addWidget(m_body);
        // The column asks this place anew, not its empty size of before.
        updateGeometry();
        // A hidden place needs nothing more here: the body is shown along with its place whenever
        // that place is shown.
        if (isVisible()) {
            // Sized for its place before it shows: a widget lays itself out
            // when shown, and again at every new size.
            const int w = width();
            // Height for width is used when the body supports it, so wrapped text gets the height
            // it needs at the current width instead of its single-line hint.
            const int h = m_body->hasHeightForWidth() ? m_body->heightForWidth(w) : m_body->sizeHint().height();
            m_body->resize(w, h);
            resize(w, h);
            m_body->show();
        }
        return m_body;
    }

private:
    std::function<QWidget *()> m_make;
    QWidget *m_body = nullptr;
};

// ---- field

ServiceField::ServiceField(const QString &label, const QString &help, const QString &hint, QWidget *parent)
    : QWidget(parent)
{
    // Stacks the label, the text field, a hidden error line and, when given, a help line, with xs
    // spacing and no margins.
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(theme::space::xs);
    box->addWidget(new kit::Text(label, theme::TextStyle::titleSmall, theme::Role::onSurface));
    m_field = new kit::TextField(this);
    m_field->setPlaceholder(hint);
    // The label text doubles as the editor's accessible name.
    m_field->editor()->setAccessibleName(label);
    box->addWidget(m_field);
    m_error = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, this);
    m_error->setObjectName(u"fieldError"_s);
    m_error->setWordWrap(true);
    m_error->hide();
    box->addWidget(m_error);
    if (!help.isEmpty())
        box->addWidget(mutedText(help));
}

QString ServiceField::text() const
{
    return m_field->text();
}

// nullopt clears and hides the error and drops the field's error look. Any value, even an empty
// string, shows the error line and marks the field.
void ServiceField::setMessage(const std::optional<QString> &message)
{
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    m_field->setError(message.has_value());
}

QString ServiceField::message() const
{
    // A hidden error reads as an empty string, so no message and an empty shown message look the
    // same to callers.
    return m_error->isHidden() ? QString() : m_error->text();
}

// ---- page

ServiceEditorPage::ServiceEditorPage(core::BookingData *store, const std::optional<Service> &service,
                                     QWidget *parent)
    : QWidget(parent), m_model(new ServiceEditorModel(store, service, this))
{
    setObjectName(u"serviceEditorPage"_s);
    setAutoFillBackground(true);
    // Read once here: it decides whether the variant and add-on places or the single upgrade place
    // are created.
    const bool combinations = m_model->hasCombinationPricing();
    // The first frame holds the first section; the others are made after
    // it (making and laying them out was most of an opening).
    m_basics = buildBasics();
    // Each maker stores the new section in its member as well as returning it, so the page keeps
    // direct pointers once a place is built.
    m_modePlace = later([this] { return m_modeSection = buildMode(); });
    m_rulesPlace = later([this] { return m_rules = buildRules(); });
    m_formPlace = later([this] { return m_formSection = buildForm(); });
    m_schedulePlace = later([this] {
        m_scheduleSection = buildSchedule();
        // The hours editor needs m_scheduleHost, which buildSchedule has just created.
        buildScheduleEditor();
        return m_scheduleSection;
    });
    m_previewPlace = later([this] {
        m_preview = new ServicePreviewSection(m_model);
        // The preview's sync joins m_syncs only when it is made; buildOne runs just that tail
        // right away.
        m_syncs << [this] { m_preview->sync(); };
        return m_preview;
    });
    if (combinations) {
        m_variantsPlace = later([this] {
            m_variants = new ServiceVariantsSection(m_model);
            // Its rows now, so it is measured and laid out once, whole.
            m_variants->makeLines();
            // A save before the section was made shows its checks now.
            if (m_checked)
                m_variants->validate();
            return m_variants;
        });
        // The add-ons section gets goAddons as its action, which closes this page and navigates
        // away.
        m_addonsPlace = later([this] { return m_addons = new ServiceAddonsSection(m_model, [this] { goAddons(); }); });
        // Beside the first section on wide windows: in the first frame.
        m_combo = new ServiceComboPreview(m_model);
        // One closure serves all the combination widgets. Each lazily made one is checked for
        // null, while m_combo exists from the start.
        m_syncs << [this] {
            if (m_variants)
                m_variants->sync();
            if (m_addons)
                m_addons->sync();
            m_combo->sync();
            if (m_staff)
                m_staff->sync();
        };
    } else {
        // With no store the version is empty; it is copied into the maker because that runs on a
        // later turn.
        const QString version = store ? store->workerVersion() : QString();
        m_upgradePlace = later([version] { return new ServiceCombinationUpgradeSection(version); });
    }

    BookingEditorScaffold::Options options;
    options.title = service ? u"編輯服務"_s : u"新增服務"_s;
    options.subtitle = service ? service->name : QString();
    options.icon = kit::Icon::designTool;
    options.aside = m_combo;
    options.asidePosition = 3;
    // The scaffold is made after the first section and the aside, since its options point at both.
    m_frame = new BookingEditorScaffold(options, this);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_frame);
    connect(m_frame, &BookingEditorScaffold::saveRequested, this, &ServiceEditorPage::save);
    connect(m_frame, &BookingEditorScaffold::closed, this, [this] { finish(std::nullopt); });
    // A jump to a section first builds every place up to it, so the scaffold finds the target's
    // real position.
    connect(m_frame, &BookingEditorScaffold::aboutToJump, this, &ServiceEditorPage::buildThrough);
    // After a successful save the model closes with the saved service, which finish passes on.
    connect(m_model, &ServiceEditorModel::closed, this, [this](const Service &saved) { finish(saved); });
    connect(m_model, &ServiceEditorModel::changed, this, &ServiceEditorPage::sync);
    // The first sync fills the basics from the model and hands the section list to the scaffold.
    // It must follow the scaffold's creation, because syncSections uses m_frame.
    sync();
    // Only a new service starts with the cursor in the name field.
    if (!service)
        m_name->field()->editor()->setFocus();
}

// The place is created without a parent and recorded in m_later, which placesBuilt scans.
LazySection *ServiceEditorPage::later(std::function<QWidget *()> make)
{
    auto *place = new LazySection(std::move(make));
    m_later << place;
    return place;
}

bool ServiceEditorPage::placesBuilt() const
{
    // A place already deleted counts as built, so a dropped staff place never holds back the build
    // loop.
    for (const QPointer<LazySection> &p : m_later)
        if (p && !p->built())
            return false;
    return true;
}

bool ServiceEditorPage::settled() const
{
    // Also waits for the staff list, which makes its lines in slices after its section exists.
    return placesBuilt() && (!m_staff || m_staff->linesMade());
}

void ServiceEditorPage::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // m_painted tells syncSections that the first frame is out, after which a newly needed section
    // may be made at once.
    m_painted = true;
    // After the first frame, one section a turn, from the top.
    if (!m_building && !placesBuilt()) {
        m_building = true;
        QTimer::singleShot(0, this, &ServiceEditorPage::buildNext);
    }
}

void ServiceEditorPage::buildNext()
{
    // Cleared first so this turn can queue the next one; after finish nothing more is made.
    m_building = false;
    if (m_finished)
        return;
    // Small sections share a turn: each turn lays the column out and
    // repaints once more.
    QElapsedTimer turn;
    turn.start();
    // The time check comes after each build, so each turn makes at least one section and finishes
    // the one that crosses 4 ms. Example: sections taking 3, 2 and 1 ms build the first two this
    // turn and the third on the next.
    while (buildOne() && turn.elapsed() < kBuildSliceMs) {
    }
    if (!placesBuilt()) {
        m_building = true;
        QTimer::singleShot(0, this, &ServiceEditorPage::buildNext);
    }
}

bool ServiceEditorPage::buildOne()
{
    // Walks the listed sections top-first, so only places in the current list are made, in the
    // order the user sees them.
    for (const BookingEditorSection &s : std::as_const(m_sections)) {
        auto *place = dynamic_cast<LazySection *>(s.content);
        if (!place || place->built())
            continue;
        // Remembers where m_syncs ends, so only the closures this build appends are run below.
        const qsizetype before = m_syncs.size();
        place->build();
        // The column is refitted before syncing so the scaffold measures the new body.
        m_frame->fitColumn();
        // The new section's own syncs, not the whole page's.
        m_syncing = true;
        for (qsizetype i = before; i < m_syncs.size(); ++i)
            m_syncs.at(i)();
        m_syncing = false;
        // The staff section's sync is not in m_syncs; it is called from the combination closure
        // and from sync(), so a newly made staff section is synced here.
        if (m_staff && place == m_staffPlace)
            m_staff->sync();
        // Rule fields made after a failed save show the messages save() stored for them.
        if (m_checked && place == m_rulesPlace) {
            m_notice->setMessage(m_noticeMessage);
            m_maxDays->setMessage(m_maxDaysMessage);
        }
        return true;
    }
    return false;
}

// The frame lays out what this makes before it reads where the section is.
void ServiceEditorPage::buildThrough(int index)
{
    // Builds in list order up to and including index. buildOne always makes the first unbuilt
    // listed place, so the inner loop runs until place i itself is made. Example: a jump to index
    // 3 makes any unbuilt places 1 to 3, top down.
    for (int i = 0; i <= index && i < m_sections.size(); ++i) {
        auto *place = dynamic_cast<LazySection *>(m_sections.at(i).content);
        while (place && !place->built() && buildOne()) {
        }
        // A half-made staff list is made whole: the jump lands where it stays.
        if (m_staff && place == m_staffPlace && !m_staff->linesMade())
            m_staff->makeAllLines();
    }
}

ServiceEditorPage::~ServiceEditorPage() = default;

QWidget *ServiceEditorPage::buildBasics()
{
    // `in` holds the model's starting values; later changes reach the widgets only through the
    // m_syncs closures.
    const auto &in = m_model->inputs();
    m_name = new ServiceField(u"服務名稱 *"_s, {}, u"例如：剪髮、瑜珈體驗課、包廂 2 小時"_s);
    m_name->setObjectName(u"serviceName"_s);
    m_name->field()->setMaxLetters(40);
    auto *nameCount = new kit::Text({}, theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant);
    m_name->field()->addTrailingWidget(nameCount);
    m_name->field()->setText(in.name);
    // The counter tracks every change, but the model edit is skipped during sync so text pushed in
    // from the model is not written back.
    connect(m_name->field()->editor(), &QLineEdit::textChanged, this, [this, nameCount](const QString &t) {
        nameCount->setText(u"%1/40"_s.arg(t.size()));
        if (!m_syncing)
            m_model->edit([&](auto &i) { i.name = t; });
    });
    nameCount->setText(u"%1/40"_s.arg(in.name.size()));

    auto *descLabel = new kit::Text(u"說明（選填）"_s, theme::TextStyle::titleSmall, theme::Role::onSurface);
    m_desc = new QPlainTextEdit;
    m_desc->setObjectName(u"serviceDesc"_s);
    m_desc->setPlaceholderText(u"例如：含洗髮、造型"_s);
    m_desc->setPlainText(in.desc);
    m_desc->setTabChangesFocus(true);
    m_desc->setFont(theme::font(theme::TextStyle::bodyMedium));
    // The description is limited to between two and four lines of its font, plus 10 px.
    const int line = QFontMetrics(m_desc->font()).lineSpacing();
    m_desc->setMinimumHeight(line * 2 + 10);
    m_desc->setMaximumHeight(line * 4 + 10);
    auto *descCount = mutedText({});
    descCount->setAlignment(Qt::AlignRight);
    connect(m_desc, &QPlainTextEdit::textChanged, this, [this, descCount] {
        QString t = m_desc->toPlainText();
        // Text longer than 300 characters is cut back. Signals are blocked so setPlainText does
        // not re-enter this handler, and the cursor is moved to the end because setPlainText
        // resets it. Example: pasting to 320 characters leaves 300 and shows 300/300.
        if (t.size() > 300) {
            t.truncate(300);
            const QSignalBlocker block(m_desc);
            m_desc->setPlainText(t);
            m_desc->moveCursor(QTextCursor::End);
        }
        descCount->setText(u"%1/300"_s.arg(t.size()));
        if (!m_syncing)
            m_model->edit([&](auto &i) { i.desc = t; });
    });
    descCount->setText(u"%1/300"_s.arg(in.desc.size()));

    m_image = new ServiceField(u"圖片網址（選填）"_s, u"顯示在 LINE 服務卡片上；建議橫式、https 開頭的圖片連結"_s,
                               u"https://…"_s);
    m_image->setObjectName(u"serviceImage"_s);
    m_image->field()->editor()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_image->field()->setText(in.image);
    // The picture follows the address on each keystroke; PictureBox ignores changes that only add
    // spaces.
    auto *picture = new PictureBox;
    picture->setAddress(in.image);
    connect(m_image->field()->editor(), &QLineEdit::textChanged, this, [this, picture](const QString &t) {
        picture->setAddress(t);
        if (!m_syncing)
            m_model->edit([&](auto &i) { i.image = t; });
    });
    auto *pictureRow = new QWidget;
    auto *pr = new QHBoxLayout(pictureRow);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->setSpacing(theme::space::lg);
    pr->addWidget(m_image, 1);
    pr->addWidget(picture, 0, Qt::AlignTop);

    auto *variantsHint = new BookingHint({}, kit::Icon::layers);
    // Shown only with combination pricing and at least one variant row, since variant durations
    // and prices then take the place of the values below.
    m_syncs << [this, variantsHint] {
        const int n = int(m_model->extras()->rows().size());
        variantsHint->setVisible(m_model->hasCombinationPricing() && n > 0);
        variantsHint->setMessage(
            u"已設定 %1 個方案：顧客預約時以方案的時長與價格為準，下方的服務時間與價格只在沒有方案時使用。"_s.arg(n));
    };

    // Steppers edit the model directly, with no m_syncing check of their own.
    auto *duration = new BookingMinuteStepper(u"服務時間"_s, in.duration, 5, 720, [this](int v) {
        m_model->edit([&](auto &i) { i.duration = v; });
    }, u"顧客實際接受服務的時間"_s);
    duration->setObjectName(u"serviceDuration"_s);
    auto *before = new BookingMinuteStepper(u"預約前間隔"_s, in.before, 0, 240, [this](int v) {
        m_model->edit([&](auto &i) { i.before = v; });
    }, {}, u"無"_s);
    before->setObjectName(u"serviceBefore"_s);
    auto *after = new BookingMinuteStepper(u"預約後間隔"_s, in.after, 0, 240, [this](int v) {
        m_model->edit([&](auto &i) { i.after = v; });
    }, {}, u"無"_s);
    after->setObjectName(u"serviceAfter"_s);
    // A single closure pushes all three minute values back, so changes made on the model side show
    // in the steppers.
    m_syncs << [this, duration, before, after] {
        const auto &i = m_model->inputs();
        duration->setValue(i.duration);
        before->setValue(i.before);
        after->setValue(i.after);
    };

    auto *gapBox = new TintBox;
    auto *gapColumn = new QVBoxLayout(gapBox);
    gapColumn->setContentsMargins(14, 14, 14, 14);
    gapColumn->setSpacing(theme::space::smMd);
    auto *bar = new GapBar;
    gapColumn->addWidget(bar);
    m_gapText = mutedText({});
    m_gapText->setObjectName(u"serviceGapText"_s);
    gapColumn->addWidget(m_gapText);
    // The bar and the text both show the whole span that is taken: before + duration + after.
    // Example: 10, 60 and 15 give 85 minutes.
    m_syncs << [this, bar] {
        const auto &i = m_model->inputs();
        bar->setMinutes(i.before, i.duration, i.after);
        m_gapText->setText(u"預約和預約之間保留的準備／清潔時間，顧客看不到，但會佔用人員與名額。整段佔用 "_s
                           + fmtMinutes(i.before + i.duration + i.after) + u"。\n"_s
                           + serviceGapExample(i.interval, i.before, i.duration, i.after));
    };

    m_price = new ServiceField(u"價格"_s, u"填 0 表示不顯示價格"_s, u"0"_s);
    m_price->setObjectName(u"servicePrice"_s);
    // Price accepts up to seven digits; the help text treats 0 as no price shown.
    digitsOnly(m_price->field(), 7);
    m_price->field()->addLeadingWidget(affix(u"NT$ "_s));
    m_price->field()->setText(in.price);
    connect(m_price->field()->editor(), &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!m_syncing)
            m_model->edit([&](auto &i) { i.price = t; });
    });
    m_priceNote = new ServiceField(u"價格說明（選填）"_s, u"顯示在價格後面"_s, u"例如：起、每人、含材料費"_s);
    m_priceNote->field()->setMaxLetters(30);
    m_priceNote->field()->setText(in.priceNote);
    connect(m_priceNote->field()->editor(), &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!m_syncing)
            m_model->edit([&](auto &i) { i.priceNote = t; });
    });

    auto *active = new kit::ToggleSwitch(in.active);
    active->setObjectName(u"serviceActive"_s);
    connect(active, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_syncing)
            m_model->edit([&](auto &i) { i.active = on; });
    });
    // Runs with m_syncing set, so the toggled handler above does not turn it into an edit.
    m_syncs << [this, active] { active->setChecked(m_model->inputs().active); };

    auto *section = new BookingFormSection(
        u"基本資料"_s, u"顧客在 LINE 的服務卡片上會看到名稱、圖片、時長、價格與說明。"_s, kit::Icon::info, nullptr,
        {m_name, column({descLabel, new AreaBox(m_desc), descCount}, theme::space::xs), pictureRow, subHead(u"時間與間隔"_s),
         variantsHint, duration, new BookingPair(before, after), gapBox, subHead(u"價格與狀態"_s),
         new BookingPair(m_price, m_priceNote),
         switchRow(u"開放預約"_s, u"關閉後顧客在 LINE 內看不到這項服務，已成立的預約不受影響"_s, active,
                   kit::Icon::eye)});
    section->setObjectName(u"serviceBasics"_s);
    return section;
}

QWidget *ServiceEditorPage::buildMode()
{
    // The segment ids none, auto and choose convert to and from ResourceMode through wireOf and
    // parseResourceMode.
    auto *segments = new kit::SegmentedControl(
        {{u"none"_s, u"直接預約服務"_s, kit::Icon::calendarCheck, {}},
         {u"auto"_s, u"自動安排資源"_s, kit::Icon::swap, {}},
         {u"choose"_s, u"讓顧客選擇"_s, kit::Icon::person, {}}},
        wireOf(m_model->inputs().mode));
    segments->setObjectName(u"serviceMode"_s);
    connect(segments, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        m_model->edit([&](auto &i) { i.mode = parseResourceMode(id); });
    });
    auto *hint = new BookingHint({}, kit::Icon::kbBulb);
    auto *capacity = new BookingIntStepper(u"每個時段的名額"_s, m_model->inputs().capacity, 1, 500, [this](int v) {
        m_model->edit([&](auto &i) { i.capacity = v; });
    }, u"位"_s);
    capacity->setObjectName(u"serviceCapacity"_s);
    capacity->setMaximumWidth(360);
    auto *capacityHelp = mutedText({});
    auto *capacityBox = column({capacity, capacityHelp}, theme::space::xs);
    m_pickerHost = new QWidget;
    m_pickerHost->setObjectName(u"serviceResourcePicker"_s);
    auto *pickerColumn = new QVBoxLayout(m_pickerHost);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    pickerColumn->setSpacing(theme::space::md);
    // One closure drives the whole section: a hint per mode, the capacity stepper only for direct
    // booking, and the resource picker only otherwise.
    m_syncs << [this, segments, hint, capacity, capacityHelp, capacityBox] {
        const auto &i = m_model->inputs();
        segments->setCurrent(wireOf(i.mode));
        switch (i.mode) {
        case ResourceMode::none:
            hint->setMessage(u"顧客直接預約這項服務本身，不分人員或場地。適合團體課程、活動報名、一人店。每個時段可以有多個名額，時段在下方「可預約時段」設定。"_s);
            break;
        case ResourceMode::auto_:
            hint->setMessage(u"顧客只選服務與時間，系統從下面勾選的資源中自動安排有空的一個（例如任一位設計師、任一間包廂）。"_s);
            break;
        case ResourceMode::choose:
            hint->setMessage(u"顧客先選擇資源（例如指定設計師、指定包廂），再選時間。也可以選「不指定」由系統安排。"_s);
            break;
        }
        capacity->setValue(i.capacity);
        // Example: capacity 8 shows the wording for a class of 8; capacity 1 shows the
        // single-customer wording.
        capacityHelp->setText(i.capacity == 1 ? u"同一時段只接一位（一人店）"_s
                                              : u"例如課程 %1 人：同一時段最多 %1 位"_s.arg(i.capacity));
        capacityBox->setVisible(i.mode == ResourceMode::none);
        m_pickerHost->setVisible(i.mode != ResourceMode::none);
        syncResourcePicker();
    };
    auto *section = new BookingFormSection(u"預約方式"_s, u"決定顧客「約的是什麼」。"_s, kit::Icon::route, nullptr,
                                           {segments, hint, capacityBox, m_pickerHost});
    section->setObjectName(u"serviceModeSection"_s);
    return section;
}

void ServiceEditorPage::syncResourcePicker()
{
    const auto &in = m_model->inputs();
    // With direct booking the picker is hidden and left as it was last built.
    if (in.mode == ResourceMode::none)
        return;
    core::BookingData *store = m_model->store();
    QList<Resource> candidates;
    // Only resources that have an id are offered, since selections are stored by id.
    if (store)
        for (const Resource &r : store->resources())
            if (r.id)
                candidates.append(r);
    // The chosen resources are not part of the key: a tap updates the chips
    // in place instead of building them again.
    QStringList keyParts{wireOf(in.mode), QString::number(isEnabled())};
    // Example: a resource with id 12, name A, capacity 2 that is active adds the part "12A21"; any
    // change to a listed resource, to the mode or to the enabled state rebuilds the picker.
    for (const Resource &r : std::as_const(candidates))
        keyParts << QString::number(*r.id) + r.name + QString::number(r.capacity) + QString::number(r.active);
    const QString key = keyParts.join(u'|');
    if (key != m_pickerKey) {
        m_pickerKey = key;
        buildResourcePicker(candidates);
    }
    if (m_pickerLabel)
        m_pickerLabel->setText(u"已選 %1 個。每個資源依自己的時段與「同時可接組數」計算是否有空。"_s.arg(in.resources.size()));
    if (m_pickerNone)
        m_pickerNone->setVisible(in.resources.isEmpty());
    // For each type group, finds which of its ids are selected, in the group's order, and whether
    // all are. The group button switches between select-all and clear-all, and the chips are only
    // set when their selection differs.
    for (const PickerGroup &g : std::as_const(m_pickerGroups)) {
        QStringList selected;
        bool all = true;
        for (qint64 id : g.ids) {
            all &= in.resources.contains(id);
            if (in.resources.contains(id))
                selected << QString::number(id);
        }
        g.toggleAll->setText(all ? u"全不選"_s : u"全選"_s);
        if (g.chips->selected() != selected)
            g.chips->setSelected(selected);
    }
}

void ServiceEditorPage::buildResourcePicker(const QList<Resource> &candidates)
{
    const auto &in = m_model->inputs();
    // The host's layout is the QVBoxLayout made in buildMode, which is why the static cast holds.
    auto *box = static_cast<QVBoxLayout *>(m_pickerHost->layout());
    clearLayout(box);
    // The old widgets are being deleted, so every pointer into them is cleared before rebuilding.
    m_pickerGroups.clear();
    m_pickerLabel = nullptr;
    m_pickerNone = nullptr;
    if (candidates.isEmpty()) {
        box->addWidget(new BookingHint(u"還沒有任何資源。請先新增人員、包廂或設備，或改用「直接預約服務」。"_s,
                                       kit::Icon::warning, u"warn"_s));
        auto *add = new kit::Button(u"新增資源"_s, kit::Button::Variant::outlined, kit::Icon::add);
        add->setObjectName(u"serviceAddResource"_s);
        connect(add, &QAbstractButton::clicked, this, [this] {
            // The resource editor answers later, so the page is held by QPointer. A saved resource
            // that has an id joins this service's selection.
            QPointer<ServiceEditorPage> self(this);
            showResourceEditor(this, m_model->store(), std::nullopt, std::nullopt,
                               [self](const std::optional<Resource> &saved) {
                                   if (self && saved && saved->id)
                                       self->m_model->edit([&](auto &i) { i.resources.insert(*saved->id); });
                               });
        });
        box->addWidget(add, 0, Qt::AlignLeft);
        return;
    }
    auto *label = new BookingFieldLabel(in.mode == ResourceMode::auto_ ? u"可安排的資源 *"_s : u"顧客可選的資源 *"_s,
                                        u" "_s);
    // The help is a single space so that sync can later write the selection count into the label's
    // second text. With fewer than two texts the count is not shown.
    const auto texts = label->findChildren<kit::Text *>();
    m_pickerLabel = texts.size() > 1 ? texts.at(1) : nullptr;
    box->addWidget(label);
    m_pickerNone = new kit::Text(u"請至少選一個資源"_s, theme::TextStyle::bodySmall, theme::Role::error);
    m_pickerNone->setObjectName(u"serviceNoResource"_s);
    box->addWidget(m_pickerNone);
    // Groups always appear in this type order; types with no resources are skipped.
    for (ResourceType type : {ResourceType::staff, ResourceType::room, ResourceType::seat, ResourceType::equipment,
                              ResourceType::other}) {
        QList<Resource> ofType;
        for (const Resource &r : std::as_const(candidates))
            if (r.type == type)
                ofType.append(r);
        if (ofType.isEmpty())
            continue;
        auto *head = new QWidget;
        auto *hr = new QHBoxLayout(head);
        hr->setContentsMargins(0, 0, 0, 0);
        hr->setSpacing(theme::space::sm);
        auto *icon = new kit::IconView(resourceTypeIcon(type), 18, theme::colorOf(theme::Role::onSurfaceVariant));
        hr->addWidget(icon);
        hr->addWidget(new kit::Text(labelOf(type), theme::TextStyle::labelLarge, theme::Role::onSurface));
        auto *toggleAll = new kit::Button(u"全選"_s, kit::Button::Variant::text);
        toggleAll->setObjectName(u"serviceTypeAll_"_s + wireOf(type));
        hr->addWidget(toggleAll);
        hr->addStretch(1);
        QList<qint64> ids;
        for (const Resource &r : std::as_const(ofType))
            ids.append(*r.id);
        // If every id of the group is selected, a click removes them all; otherwise it adds the
        // missing ones. Example: ids {3, 5} with {3} selected becomes {3, 5}, and the next click
        // clears both.
        connect(toggleAll, &QAbstractButton::clicked, this, [this, ids] {
            m_model->edit([&](auto &i) {
                bool all = true;
                for (qint64 id : ids)
                    all &= i.resources.contains(id);
                for (qint64 id : ids) {
                    if (all)
                        i.resources.remove(id);
                    else
                        i.resources.insert(id);
                }
            });
        });
        box->addWidget(head);
        QList<kit::ChoiceChips::Choice> choices;
        QStringList selected;
        for (const Resource &r : std::as_const(ofType)) {
            QString text = r.name;
            // Capacity of 2 or more is shown in the chip text, and inactive resources are marked.
            if (r.capacity >= 2)
                text += u"（%1 組）"_s.arg(r.capacity);
            if (!r.active)
                text += u"・停用"_s;
            // Chip ids are decimal resource ids, which syncResourcePicker compares against.
            choices.append({QString::number(*r.id), text, std::nullopt, std::nullopt, resourceColor(r)});
            if (in.resources.contains(*r.id))
                selected << QString::number(*r.id);
        }
        auto *chips = new ResourceChips(choices, selected, kit::ChoiceChips::Mode::multiple);
        chips->setObjectName(u"serviceResources_"_s + wireOf(type));
        // Only this group's ids are added or removed, so selections in other type groups stay
        // untouched.
        connect(chips, &kit::ChoiceChips::selectionChanged, this, [this, ids](const QStringList &chosen) {
            m_model->edit([&](auto &i) {
                for (qint64 id : ids) {
                    if (chosen.contains(QString::number(id)))
                        i.resources.insert(id);
                    else
                        i.resources.remove(id);
                }
            });
        });
        box->addWidget(chips);
        m_pickerGroups.append({ids, toggleAll, chips});
    }
}

QWidget *ServiceEditorPage::buildRules()
{
    const auto &in = m_model->inputs();
    auto *intervalLabel = new BookingFieldLabel(u"開始時間間隔"_s, {});
    QList<kit::ChoiceChips::Choice> choices;
    // One chip per preset interval, followed by a chip that opens the custom dialog.
    for (int m : kServiceIntervals)
        choices.append({QString::number(m), serviceIntervalLabel(m), std::nullopt, std::nullopt});
    choices.append({u"custom"_s, u"自訂…"_s, std::nullopt, kit::Icon::editNote});
    auto *chips = new kit::ChoiceChips(choices, {}, kit::ChoiceChips::Mode::single);
    chips->setObjectName(u"serviceInterval"_s);
    connect(chips, &kit::ChoiceChips::selectionChanged, this, [this](const QStringList &ids) {
        // Selections set by the sync closure are ignored here.
        if (m_syncing)
            return;
        const QString id = ids.value(0);
        // For the custom chip, or a deselect that leaves nothing chosen, sync first puts the chips
        // back to the model's value. The dialog then changes the model only if it is confirmed.
        if (id == "custom"_L1 || id.isEmpty()) {
            sync();
            customInterval();
            return;
        }
        m_model->edit([&](auto &i) { i.interval = id.toInt(); });
    });
    auto *intervalHelp = mutedText({});
    // A value not in the presets selects the custom chip and shows the minutes on it.
    m_syncs << [this, chips, intervalHelp] {
        const auto &i = m_model->inputs();
        const bool preset = kServiceIntervals.contains(i.interval);
        chips->setSelected({preset ? QString::number(i.interval) : u"custom"_s});
        if (auto *custom = chips->chip(u"custom"_s))
            custom->setText(preset ? u"自訂…"_s : u"自訂：%1 分"_s.arg(i.interval));
        intervalHelp->setText(u"每隔多久提供一個開始時間，從開店時間起算。例如 10:00 開店、30 分鐘＝10:00、10:30、11:00…（服務 "_s
                              + fmtMinutes(i.duration) + u"）。預約之間要留空檔，請設定上方的「預約後間隔」。"_s);
    };

    // At most 50 people per booking, starting from 1.
    auto *maxQty = new BookingIntStepper(u"每筆最多可預約人數"_s, in.maxQty, 1, 50, [this](int v) {
        m_model->edit([&](auto &i) { i.maxQty = v; });
    }, u"位"_s);
    maxQty->setObjectName(u"serviceMaxQty"_s);
    maxQty->setMaximumWidth(360);
    auto *maxQtyHelp = mutedText({});
    m_syncs << [this, maxQty, maxQtyHelp] {
        const int n = m_model->inputs().maxQty;
        maxQty->setValue(n);
        maxQtyHelp->setText(n == 1 ? u"每筆預約只算 1 位"_s : u"顧客可一次預約 1–%1 位，會佔用相同數量的名額"_s.arg(n));
    };

    auto *windowLabel = new BookingFieldLabel(u"可預約期間"_s, u"只在某段日期開放（例如期間限定活動）。不設定＝長期開放。"_s);
    auto *windowButton = new kit::Button({}, kit::Button::Variant::outlined, kit::Icon::event);
    windowButton->setObjectName(u"serviceWindow"_s);
    auto *clear = new kit::Button(u"清除"_s, kit::Button::Variant::text);
    clear->setObjectName(u"serviceWindowClear"_s);
    auto *windowRow = new QWidget;
    auto *wr = new QHBoxLayout(windowRow);
    wr->setContentsMargins(0, 0, 0, 0);
    wr->setSpacing(theme::space::sm);
    wr->addWidget(windowButton);
    wr->addWidget(clear);
    wr->addStretch(1);
    connect(clear, &QAbstractButton::clicked, this, [this] {
        // Clearing removes both ends of the window at once.
        m_model->edit([](auto &i) {
            i.windowFrom.reset();
            i.windowTo.reset();
        });
    });
    connect(windowButton, &QAbstractButton::clicked, this, [this] {
        // Today is taken in Taipei time. The picker spans from 1 January of last year to 31
        // December three years ahead, so for year Y that is Y−1 to Y+3.
        const QDate today = core::taipeiToday().date();
        kit::DateRangeOptions o;
        o.help = u"只在這段期間開放預約"_s;
        o.confirmLabel = u"套用"_s;
        o.first = QDate(today.year() - 1, 1, 1);
        o.last = QDate(today.year() + 3, 12, 31);
        o.today = today;
        const auto &i = m_model->inputs();
        // The current window is offered as the start only when both ends are set.
        if (i.windowFrom && i.windowTo)
            o.initial = {*i.windowFrom, *i.windowTo};
        // The picker answers later, so the page is held by QPointer, and a cancelled pick
        // (nullopt) changes nothing.
        QPointer<ServiceEditorPage> self(this);
        kit::pickDateRange(this, o, [self](std::optional<kit::DateRange> range) {
            if (!self || !range)
                return;
            self->m_model->edit([&](auto &v) {
                v.windowFrom = range->from;
                v.windowTo = range->to;
            });
        });
    });
    m_syncs << [this, windowButton, clear] {
        const auto &i = m_model->inputs();
        // The clear button is shown when either end is set; an unset end is shown with the
        // "unlimited" text.
        const bool any = i.windowFrom || i.windowTo;
        const auto end = [](const std::optional<QDate> &d) {
            return d ? fmtDateWithWeekday(QDateTime(*d, QTime(0, 0))) : u"不限"_s;
        };
        windowButton->setText(any ? end(i.windowFrom) + u" – "_s + end(i.windowTo) : u"不限期間（設定…）"_s);
        clear->setVisible(any);
    };

    // Default settings are used when there is no store. They are read here only for the switch's
    // description.
    const BookingSettings shop = m_model->store() ? m_model->store()->settings() : BookingSettings{};
    auto *useShop = new kit::ToggleSwitch(in.useShopLimits);
    useShop->setObjectName(u"serviceUseShopLimits"_s);
    connect(useShop, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_syncing)
            m_model->edit([&](auto &i) { i.useShopLimits = on; });
    });
    auto *useShopRow = switchRow(u"提前時間與最遠天數使用全店設定"_s,
                                 u"全店：至少提前 "_s + fmtMinutes(shop.minNoticeMinutes) + u"、最遠 "_s
                                     + QString::number(shop.maxDaysAhead) + u" 天"_s,
                                 useShop, kit::Icon::store);
    m_notice = new ServiceField(u"最短提前時間"_s, u"距離現在不足此時間的時段不開放（1440＝1 天）"_s, {});
    m_notice->setObjectName(u"serviceNotice"_s);
    // Notice takes up to five digits of minutes and max days up to three digits, each with its
    // unit as a trailing affix.
    digitsOnly(m_notice->field(), 5);
    m_notice->field()->addTrailingWidget(affix(u"分鐘"_s));
    m_notice->field()->setText(in.notice);
    connect(m_notice->field()->editor(), &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!m_syncing)
            m_model->edit([&](auto &i) { i.notice = t; });
    });
    m_maxDays = new ServiceField(u"最遠可預約"_s, u"只開放今天起幾天內"_s, {});
    m_maxDays->setObjectName(u"serviceMaxDays"_s);
    digitsOnly(m_maxDays->field(), 3);
    m_maxDays->field()->addTrailingWidget(affix(u"天"_s));
    m_maxDays->field()->setText(in.maxDays);
    connect(m_maxDays->field()->editor(), &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!m_syncing)
            m_model->edit([&](auto &i) { i.maxDays = t; });
    });
    auto *limits = new BookingPair(m_notice, m_maxDays);
    m_syncs << [this, useShop, limits] {
        useShop->setChecked(m_model->inputs().useShopLimits);
        // The two fields are hidden while the shop-wide limits are used.
        limits->setVisible(!m_model->inputs().useShopLimits);
    };

    auto *approvalLabel = new BookingFieldLabel(u"確認方式"_s, u" "_s);
    auto *approval = new kit::SegmentedControl({{u"default"_s, u"依全店設定"_s, std::nullopt, {}},
                                                {u"auto"_s, u"自動確認"_s, std::nullopt, {}},
                                                {u"manual"_s, u"人工確認"_s, std::nullopt, {}}},
                                               wireOf(in.approval));
    approval->setObjectName(u"serviceApproval"_s);
    connect(approval, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        m_model->edit([&](auto &i) { i.approval = parseApprovalMode(id); });
    });
    auto *phoneLabel = new BookingFieldLabel(u"LINE 預約時詢問電話"_s, u" "_s);
    auto *phone = new kit::SegmentedControl({{u"shop"_s, u"依全店設定"_s, std::nullopt, {}},
                                             {u"yes"_s, u"要"_s, std::nullopt, {}},
                                             {u"no"_s, u"不要"_s, std::nullopt, {}}},
                                            in.askPhone ? (*in.askPhone ? u"yes"_s : u"no"_s) : u"shop"_s);
    phone->setObjectName(u"serviceAskPhone"_s);
    connect(phone, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        m_model->edit([&](auto &i) {
            // shop maps to nullopt, meaning follow the shop; yes and no map to a stored bool.
            i.askPhone = id == "shop"_L1 ? std::nullopt : std::optional<bool>(id == "yes"_L1);
        });
    });
    // The labels' help is their second text.
    const auto helpOf = [](QWidget *label) {
        const auto texts = label->findChildren<kit::Text *>();
        return texts.size() > 1 ? texts.at(1) : nullptr;
    };
    // Either help may be null, and the sync closure checks for that before writing.
    kit::Text *approvalHelp = helpOf(approvalLabel);
    kit::Text *phoneHelp = helpOf(phoneLabel);
    m_syncs << [this, approval, phone, approvalHelp, phoneHelp] {
        const auto &i = m_model->inputs();
        // Shop settings are read again on each sync, so the follow-the-shop help shows the shop's
        // current choice.
        const BookingSettings s = m_model->store() ? m_model->store()->settings() : BookingSettings{};
        approval->setCurrent(wireOf(i.approval));
        phone->setCurrent(i.askPhone ? (*i.askPhone ? u"yes"_s : u"no"_s) : u"shop"_s);
        if (approvalHelp) {
            switch (i.approval) {
            case ApprovalMode::byDefault:
                approvalHelp->setText(u"依全店設定（目前："_s + (s.autoConfirm ? u"自動確認"_s : u"需店家確認"_s)
                                      + u"）"_s);
                break;
            case ApprovalMode::auto_:
                approvalHelp->setText(u"顧客送出後預約立即成立"_s);
                break;
            case ApprovalMode::manual:
                approvalHelp->setText(u"顧客送出後為「待確認」，需由店家確認或拒絕"_s);
                break;
            }
        }
        if (phoneHelp) {
            if (!i.askPhone)
                phoneHelp->setText(u"依全店設定（目前："_s + (s.askPhone ? u"要詢問"_s : u"不詢問"_s)
                                   + u"）。已留過電話的顧客不會再問。"_s);
            else
                phoneHelp->setText(*i.askPhone ? u"顧客沒有留過電話時，會請他輸入手機號碼"_s : u"不詢問電話"_s);
        }
    };
    auto *askNote = new kit::ToggleSwitch(in.askNote);
    askNote->setObjectName(u"serviceAskNote"_s);
    connect(askNote, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_syncing)
            m_model->edit([&](auto &i) { i.askNote = on; });
    });
    m_syncs << [this, askNote] { askNote->setChecked(m_model->inputs().askNote); };

    auto *section = new BookingFormSection(
        u"時段設定"_s, u"控制顧客能選哪些開始時間、一次可以約幾位，以及這項服務是否沿用全店規則。"_s,
        kit::Icon::tune, nullptr,
        {column({intervalLabel, intervalHelp}, theme::space::xs), chips, column({maxQty, maxQtyHelp}, theme::space::xs),
         windowLabel, windowRow, useShopRow, limits, approvalLabel, approval, phoneLabel, phone,
         switchRow(u"詢問備註"_s, u"預約時請顧客留下備註（例如需求、過敏），顧客可回「略過」"_s, askNote,
                   kit::Icon::editNote)});
    section->setObjectName(u"serviceRules"_s);
    return section;
}

void ServiceEditorPage::customInterval()
{
    // Builds a one-field dialog seeded with the current interval and deleted when it closes.
    auto *body = new QWidget;
    auto *box = new QVBoxLayout(body);
    box->setContentsMargins(0, 0, 0, 0);
    auto *field = new ServiceField(u"間隔"_s, u"5–240 分鐘"_s, {});
    field->setObjectName(u"serviceIntervalField"_s);
    digitsOnly(field->field(), 3);
    field->field()->addTrailingWidget(affix(u"分鐘"_s));
    field->field()->setText(QString::number(m_model->inputs().interval));
    box->addWidget(field);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *ok = new kit::Button(u"確定"_s, kit::Button::Variant::filled);
    ok->setObjectName(u"serviceIntervalOk"_s);
    kit::AppDialog::Options options;
    options.width = 320;
    options.actions = {cancel, ok};
    options.scrollable = false;
    auto *dialog = new kit::AppDialog(u"自訂時段間隔"_s, kit::Icon::schedule, body, options, window());
    dialog->setObjectName(u"serviceIntervalDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(ok);
    QPointer<ServiceEditorPage> self(this);
    // Only an integer from 5 to 240 is taken; anything else leaves the dialog open with no
    // message. Example: "3" or "abc" is ignored, while " 45 " sets 45 and accepts.
    const auto confirm = [self, field, dialog] {
        bool isNumber = false;
        const int n = field->text().trimmed().toInt(&isNumber);
        if (!isNumber || n < 5 || n > 240)
            return;
        if (self)
            self->m_model->edit([&](auto &i) { i.interval = n; });
        dialog->accept();
    };
    // Connected with the dialog as context, so these connections end when the dialog is deleted.
    connect(ok, &QAbstractButton::clicked, dialog, confirm);
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    // Enter in the field runs the same confirm step as the OK button; the filter is parented to
    // the field.
    field->field()->editor()->installEventFilter(new EnterFilter(field, confirm));
    dialog->open();
    // Focus and select-all let the user type a new number straight over the old one.
    field->field()->editor()->setFocus();
    field->field()->editor()->selectAll();
}

QWidget *ServiceEditorPage::buildForm()
{
    auto *empty = new BookingHint(
        u"尚未設定預約表單欄位。到「預約 › 預約表單欄位」新增問題（例如生日、需求）後，就能在這裡選擇。"_s);
    // Segment ids stand for formKeys states: all is nullopt, which also covers fields added later;
    // none is an empty list; pick is an explicit list.
    auto *choice = new kit::SegmentedControl({{u"all"_s, u"全部問題"_s, std::nullopt, {}},
                                              {u"pick"_s, u"自選"_s, std::nullopt, {}},
                                              {u"none"_s, u"不詢問"_s, std::nullopt, {}}},
                                             u"all"_s);
    choice->setObjectName(u"serviceFormChoice"_s);
    connect(choice, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        QStringList all;
        // Switching to pick from all or none starts with every current field ticked; a pick list
        // that is not empty is kept as it is.
        if (m_model->store())
            for (const BookingFormField &f : m_model->store()->formFields())
                all << f.key;
        m_model->edit([&](auto &i) {
            if (id == "all"_L1)
                i.formKeys.reset();
            else if (id == "none"_L1)
                i.formKeys = QStringList{};
            else if (!i.formKeys || i.formKeys->isEmpty())
                i.formKeys = all;
        });
    });
    auto *line = mutedText({});
    line->setObjectName(u"serviceFormLine"_s);
    m_formRowsHost = new QWidget;
    auto *rows = new QVBoxLayout(m_formRowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(theme::space::xs);
    m_syncs << [this, empty, choice, line] {
        const QList<BookingFormField> fields = m_model->store() ? m_model->store()->formFields()
                                                                : QList<BookingFormField>{};
        const auto &keys = m_model->inputs().formKeys;
        empty->setVisible(fields.isEmpty());
        choice->setVisible(!fields.isEmpty());
        line->setVisible(!fields.isEmpty());
        // Example: formKeys {a} gives pick, {} gives none, and no list at all gives all.
        const QString mode = !keys ? u"all"_s : keys->isEmpty() ? u"none"_s : u"pick"_s;
        choice->setCurrent(mode);
        if (mode == "all"_L1) {
            line->setText(u"詢問全部 %1 個問題；之後新增的問題也會自動詢問。"_s.arg(fields.size()));
        } else if (mode == "pick"_L1) {
            int k = 0;
            // Only keys that still match a store field are counted.
            for (const BookingFormField &f : fields)
                k += keys->contains(f.key) ? 1 : 0;
            line->setText(u"只詢問勾選的 %1 個問題；之後新增的問題需要回來勾選。"_s.arg(k));
        } else {
            line->setText(u"不詢問任何自訂問題。"_s);
        }
        m_formRowsHost->setVisible(mode == "pick"_L1 && !fields.isEmpty());
        syncFormRows();
    };
    auto *section = new BookingFormSection(u"預約表單"_s, u"顧客在 LINE 預約這項服務時，填完姓名電話後要回答哪些問題。"_s,
                                           kit::Icon::form, nullptr, {empty, choice, line, m_formRowsHost});
    section->setObjectName(u"serviceFormSection"_s);
    return section;
}

void ServiceEditorPage::syncFormRows()
{
    // The key covers the enabled state, each field's shown attributes and whether it is ticked. So
    // ticking a row also rebuilds the rows.
    const QList<BookingFormField> fields = m_model->store() ? m_model->store()->formFields()
                                                            : QList<BookingFormField>{};
    const auto &keys = m_model->inputs().formKeys;
    QStringList parts{QString::number(isEnabled())};
    for (const BookingFormField &f : fields)
        parts << f.key + f.label + wireOf(f.type) + QString::number(f.required) + QString::number(f.askInLine)
                + (keys && keys->contains(f.key) ? u"+"_s : u"-"_s);
    const QString key = parts.join(u'|');
    // Nothing is rebuilt while the host is hidden, and m_formKey is not updated then, so showing
    // it later rebuilds the rows.
    if (key == m_formKey || !m_formRowsHost->isVisibleTo(this))
        return;
    m_formKey = key;
    auto *box = m_formRowsHost->layout();
    clearLayout(box);
    for (const BookingFormField &f : fields) {
        QString title = f.label + (f.required ? u" *"_s : QString());
        QString sub = labelOf(f.type) + (f.askInLine ? QString() : u"・只在後台填"_s);
        auto *row = new kit::CheckBox(title + u"  ·  "_s + sub);
        row->setObjectName(u"serviceFormKey_"_s + f.key);
        row->setChecked(keys && keys->contains(f.key));
        const QString fieldKey = f.key;
        // The new list follows the store's field order, keeping the other rows' current ticks and
        // dropping keys the store no longer has. Example: fields a, b, c with {c} ticked; ticking
        // a gives {a, c}.
        connect(row, &QCheckBox::toggled, this, [this, fieldKey](bool on) {
            QStringList next;
            const auto &cur = m_model->inputs().formKeys;
            for (const BookingFormField &g : m_model->store()->formFields()) {
                const bool ticked = g.key == fieldKey ? on : (cur && cur->contains(g.key));
                if (ticked)
                    next << g.key;
            }
            m_model->edit([&](auto &i) { i.formKeys = next; });
        });
        box->addWidget(row);
    }
}

QWidget *ServiceEditorPage::buildSchedule()
{
    // The loading and error views have fixed heights so that switching between them does not jump
    // the column much.
    auto *loading = new BookingLoadingView(u"載入時段中…"_s);
    loading->setFixedHeight(160);
    auto *errorHost = new QWidget;
    errorHost->setFixedHeight(200);
    auto *errorBox = new QVBoxLayout(errorHost);
    errorBox->setContentsMargins(0, 0, 0, 0);
    auto *needHint = new BookingHint(u"「直接預約服務」一定要設定時段，顧客才約得到。"_s, kit::Icon::warning, u"warn"_s);
    m_ownSwitch = new kit::ToggleSwitch(m_model->ownSchedule());
    m_ownSwitch->setObjectName(u"serviceOwnSchedule"_s);
    connect(m_ownSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        // Ignored during sync, whose closure sets the switch from the model.
        if (!m_syncing)
            m_model->setOwnSchedule(on);
    });
    auto *ownRow = switchRow(u"另外限制這項服務的時段"_s,
                             u"關閉＝依資源的時段開放。打開後只在「資源有空」且「在服務時段內」才可預約（例如早鳥方案只開放上午）。"_s,
                             m_ownSwitch, kit::Icon::schedule);
    // The hours' editor is made when the section first shows (it is not in
    // an opening's first frame).
    m_scheduleHost = new QWidget;
    auto *hostBox = new QVBoxLayout(m_scheduleHost);
    hostBox->setContentsMargins(0, 0, 0, 0);
    // Its own mark: a direct booking cannot be saved without hours.
    auto *required = new kit::Text(u"必填"_s, theme::TextStyle::labelMedium, theme::Role::error);
    required->setObjectName(u"serviceScheduleRequired"_s);
    auto *section = new BookingFormSection(u"可預約時段"_s, u" "_s, kit::Icon::schedule, required,
                                           {loading, errorHost, needHint, ownRow, m_scheduleHost});
    section->setObjectName(u"serviceScheduleSection"_s);
    // Copied into a mutable closure, so each sync remembers the error it last showed and rebuilds
    // the error view only when the text changes or the view is empty.
    QString shownError;
    m_syncs << [this, section, required, loading, errorHost, errorBox, needHint, ownRow, shownError]() mutable {
        const auto load = m_model->scheduleLoad();
        // When the model needs hours of its own, the required badge and the direct-booking
        // subtitle with the current capacity are shown.
        const bool none = m_model->needsSchedule();
        required->setVisible(none);
        section->header()->setSubtitle(none ? u"這項服務開放預約的時間（必填）。名額＝每個時段 %1 位。"_s.arg(
                                                  m_model->inputs().capacity)
                                            : u"額外限制此服務的時段，留空＝依資源時段。"_s);
        loading->setVisible(load == ServiceEditorModel::Load::loading);
        const bool failed = load == ServiceEditorModel::Load::failed;
        errorHost->setVisible(failed);
        if (failed) {
            const QString text = bookingErrorText(*m_model->scheduleError());
            if (text != shownError || errorBox->count() == 0) {
                shownError = text;
                clearLayout(errorBox);
                errorBox->addWidget(new BookingErrorView(text, [this] { m_model->loadSchedule(); }));
            }
        }
        // Hints, the switch and the editor show only when hours are neither loading nor failed.
        // The editor also needs either required hours or the own-hours switch on.
        const bool usable = !failed && load != ServiceEditorModel::Load::loading;
        needHint->setVisible(usable && none && m_model->schedule()->isEmpty());
        ownRow->setVisible(usable && !none);
        m_ownSwitch->setChecked(m_model->ownSchedule());
        m_scheduleHost->setVisible(usable && (none || m_model->ownSchedule()));
        // The editor is locked while saving; it may not exist until the section has been made.
        if (m_scheduleEditor)
            m_scheduleEditor->setEditable(!m_model->saving());
    };
    return section;
}

void ServiceEditorPage::buildScheduleEditor()
{
    // Made once. It edits the model's schedule object directly, and emptyMeansUnlimited is false.
    if (m_scheduleEditor)
        return;
    ScheduleEditor::Options o;
    o.previewTitle = u"月曆預覽"_s;
    o.emptyMeansUnlimited = false;
    m_scheduleEditor = new ScheduleEditor(m_model->schedule(), o, m_scheduleHost);
    m_scheduleEditor->setEditable(!m_model->saving());
    m_scheduleHost->layout()->addWidget(m_scheduleEditor);
}

void ServiceEditorPage::goAddons()
{
    // Asks the scaffold to close before navigating to the add-ons page.
    m_frame->requestClose();
    core::AppNav::go(u"bookings.addons"_s);
}

QStringList ServiceEditorPage::sectionTitles() const
{
    QStringList out;
    for (const BookingEditorSection &s : m_sections)
        out << s.title;
    return out;
}

std::optional<QString> ServiceEditorPage::sectionMark(const QString &title) const
{
    // Returns the badge of the first section with that title. nullopt covers both an unknown title
    // and a section without a badge.
    for (const BookingEditorSection &s : m_sections)
        if (s.title == title)
            return s.badge;
    return std::nullopt;
}

void ServiceEditorPage::syncSections()
{
    const bool combinations = m_model->hasCombinationPricing();
    // The staff pricing section exists only with combination pricing and a mode that uses
    // resources.
    const bool staffShown = combinations && m_model->inputs().mode != ResourceMode::none;
    // Once the page is made, a section that comes with a choice is made at
    // once.
    bool buildStaff = false;
    // The place is created the first time it is needed. It is built right away only if the first
    // frame is out and every other place is done; otherwise buildNext reaches it in list order.
    if (staffShown && !m_staffPlace) {
        buildStaff = m_painted && placesBuilt();
        m_staffPlace = later([this] {
            m_staff = new ServiceStaffPricingSection(m_model);
            // The list grows once its last line is made.
            connect(m_staff, &ServiceStaffPricingSection::linesDone, m_frame, &BookingEditorScaffold::fitColumn);
            // m_sliceStaff decides whether makeLines makes its lines in slices or all at once.
            m_staff->makeLines(m_sliceStaff);
            return m_staff;
        });
    }
    QList<BookingEditorSection> list;
    list.append({u"基本資料"_s, kit::Icon::info, m_basics, std::nullopt});
    if (combinations) {
        list.append({u"方案"_s, kit::Icon::layers, m_variantsPlace, m_model->variantsMark()});
        list.append({u"加選項目"_s, kit::Icon::add, m_addonsPlace, std::nullopt});
    } else {
        list.append({u"方案與加選"_s, kit::Icon::layers, m_upgradePlace, std::nullopt});
    }
    list.append({u"預約方式"_s, kit::Icon::route, m_modePlace, m_model->modeMark()});
    if (staffShown)
        list.append({u"人員分價"_s, kit::Icon::people, m_staffPlace, m_model->staffMark()});
    list.append({u"時段設定"_s, kit::Icon::tune, m_rulesPlace, std::nullopt});
    list.append({u"預約表單"_s, kit::Icon::form, m_formPlace, std::nullopt});
    list.append({u"可預約時段"_s, kit::Icon::schedule, m_schedulePlace, m_model->scheduleMark()});
    list.append({u"預覽"_s, kit::Icon::eye, m_previewPlace, std::nullopt});
    // Each entry adds "title=badge", with an empty badge when there is none. Only a change of
    // titles or badges hands a new list to the scaffold.
    QStringList keyParts;
    for (const BookingEditorSection &s : std::as_const(list))
        keyParts << s.title + u'=' + s.badge.value_or(QString());
    const QString key = keyParts.join(u'|');
    if (key == m_sectionsKey)
        return;
    m_sectionsKey = key;
    m_sections = list;
    m_frame->setSections(list);
    if (buildStaff) {
        // Shown now, not a turn later as a layout shows new children.
        m_staffPlace->show();
        // Whole at once: it opens where the user is looking.
        m_sliceStaff = false;
        // Every other place is built by now, so the first unbuilt listed place buildOne makes is
        // the staff place.
        buildOne();
    }
    if (!staffShown) {
        // The frame lets go of an unlisted section.
        m_staffPlace = nullptr;
        m_staff = nullptr;
    }
}

void ServiceEditorPage::sync()
{
    // Guards against re-entry from edits made inside sync closures, and does nothing once the page
    // has finished.
    if (m_syncing || m_finished)
        return;
    m_syncing = true;
    for (const auto &fn : std::as_const(m_syncs))
        fn();
    if (m_staff)
        m_staff->sync();
    m_syncing = false;
    // The scaffold does not exist during construction, so the section list and save state are
    // skipped until it does.
    if (!m_frame)
        return;
    syncSections();
    const bool saving = m_model->saving();
    // A section made later takes its place's state.
    for (QWidget *w : {m_basics, static_cast<QWidget *>(m_modePlace), static_cast<QWidget *>(m_rulesPlace),
                       static_cast<QWidget *>(m_formPlace), static_cast<QWidget *>(m_schedulePlace),
                       static_cast<QWidget *>(m_variantsPlace), static_cast<QWidget *>(m_addonsPlace),
                       static_cast<QWidget *>(m_staffPlace.data())})
        if (w)
            w->setEnabled(!saving);
    // The scaffold mirrors the model's saving, dirty and error state after every change.
    m_frame->setSaving(saving);
    m_frame->setDirty(m_model->dirty());
    m_frame->setError(m_model->errorText());
}

void ServiceEditorPage::save()
{
    // Repeated save requests are ignored while a save is running.
    if (m_model->saving())
        return;
    // From the inputs, not the fields: a section not made yet is checked
    // too, and shows its messages when it is made.
    const auto &in = m_model->inputs();
    bool failed = false;
    // Sets the message on a field that exists and records any failure. A field not made yet only
    // counts toward the result.
    const auto check = [&failed](ServiceField *f, const std::optional<QString> &message) {
        if (f)
            f->setMessage(message);
        failed |= message.has_value();
    };
    // From now on, rule fields and variant rows made later show their checks as soon as they are
    // built.
    m_checked = true;
    m_noticeMessage = serviceNoticeError(in.notice, in.useShopLimits);
    m_maxDaysMessage = serviceMaxDaysError(in.maxDays, in.useShopLimits);
    check(m_name, serviceNameError(in.name));
    check(m_image, serviceImageError(in.image));
    check(m_notice, m_noticeMessage);
    check(m_maxDays, m_maxDaysMessage);
    if (m_variants) {
        if (!m_variants->validate())
            failed = true;
    } else if (m_model->hasCombinationPricing()) {
        for (const core::VariantRow &row : m_model->extras()->rows())
            failed |= variantNameError(row.name).has_value() || variantMinutesError(row.minutes).has_value();
    }
    QPointer<ServiceEditorPage> self(this);
    // The model gets the overall result and a callback it can use to ask for confirmation. That
    // callback shows a dialog about removing the service's own hours and passes the answer back,
    // unless the page is gone.
    m_model->save(failed, [self](std::function<void(bool)> answer) {
        if (!self)
            return;
        confirmBookingAction(self, u"目前服務另外設有時段限制。關閉後將只依資源的時段開放預約。"_s, u"移除並儲存"_s,
                             u"移除這項服務自己的時段？"_s, false, std::move(answer));
    });
}

void ServiceEditorPage::finish(const std::optional<Service> &saved)
{
    // Only the first call emits, whether it comes from closing or from a save.
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished(saved);
}

namespace {

// Keeps the page over the whole window.
class CoverFilter : public QObject
{
public:
    // Parented to the page so it is freed with it. The page covers the window now and again on
    // each window resize.
    CoverFilter(QWidget *page, QWidget *window) : QObject(page), m_page(page)
    {
        window->installEventFilter(this);
        m_page->setGeometry(window->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_page->setGeometry(static_cast<QWidget *>(watched)->rect());
        // Returning false leaves the window's events to the window.
        return false;
    }

private:
    QWidget *m_page;
};

} // namespace

ServiceEditorPage *showServiceEditor(QWidget *context, core::BookingData *store, const std::optional<Service> &service,
                                     std::function<void(std::optional<Service>)> done)
{
    QWidget *window = context->window();
    // The page is a child of the top-level window, not of the context widget, so it can cover
    // everything.
    auto *page = new ServiceEditorPage(store, service, window);
    new CoverFilter(page, window);
    // The page is the connection's context and is deleted later, since finished is emitted from
    // inside the page's own slots. done is called after the page is hidden.
    QObject::connect(page, &ServiceEditorPage::finished, page, [page, done](const std::optional<Service> &saved) {
        page->hide();
        page->deleteLater();
        if (done)
            done(saved);
    });
    // raise puts the page above the window's other children.
    page->show();
    page->raise();
    return page;
}

} // namespace booking
