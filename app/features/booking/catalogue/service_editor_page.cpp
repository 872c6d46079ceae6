/*
 * Builds the full-page service editor as a widget layer over ServiceEditorModel. Each input is
 * bound through the scaffold's form, so an edit goes into the model through edit(). The model's
 * changed signal runs sync(), which replays the registered m_syncs closures, rebuilds the section
 * list and copies the saving, dirty and error state onto the frame. Only the basics section is
 * made in the constructor; the rest wait in LazySection placeholders that paintEvent and buildNext
 * fill in section order, while buildThrough fills them ahead of a jump. finish emits finished at
 * most once, and showServiceEditor turns that into hiding and deleting the overlay page.
 */
#include "features/booking/catalogue/service_editor_page.h"

#include "features/booking/data/booking_store.h"
#include "core/nav_registry.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/fixed_colors.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/catalogue/booking_editor_page.h"
#include "features/booking/kit/booking_form_parts.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/catalogue/resource_editor.h"
#include "features/booking/hours/public/schedule_editor.h"
#include "features/booking/catalogue/service_editor_model.h"
#include "features/booking/catalogue/service_editor_parts.h"
#include "features/booking/catalogue/service_extras_sections.h"
#include "features/booking/catalogue/service_preview.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {
// How long one turn of the event loop goes on making sections.
constexpr int kBuildSliceMs = 4;
} // namespace

// ---- field

ServiceField::ServiceField(const QString &label, const QString &help, const QString &hint, QWidget *parent)
    : QWidget(parent)
{
    // Stacks the label, the text field, an error line and, when given, muted help text, with no
    // outer margins so it lines up with other rows.
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(theme::space::xs);
    box->addWidget(new kit::Text(label, theme::TextStyle::titleSmall, theme::Role::onSurface));
    m_field = new kit::TextField(this);
    m_field->setPlaceholder(hint);
    // The visible label is a separate widget, so the editor gets the same text as its accessible
    // name.
    m_field->editor()->setAccessibleName(label);
    box->addWidget(m_field);
    m_error = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, this);
    m_error->setObjectName(u"fieldError"_s);
    m_error->setWordWrap(true);
    // The error line starts hidden and only setMessage shows it.
    m_error->hide();
    box->addWidget(m_error);
    if (!help.isEmpty())
        box->addWidget(mutedText(help));
}

QString ServiceField::text() const
{
    return m_field->text();
}

void ServiceField::setMessage(const std::optional<QString> &message)
{
    // A message shows the line and gives the field its error look; nullopt clears the text, hides
    // the line and drops the error look.
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    m_field->setError(message.has_value());
}

QString ServiceField::message() const
{
    // Reports empty while the line is hidden, so text left in a hidden label is never returned.
    return m_error->isHidden() ? QString() : m_error->text();
}

// ---- page

ServiceEditorPage::ServiceEditorPage(core::BookingData *store, const std::optional<Service> &service,
                                     QWidget *parent)
    : QWidget(parent), m_model(new ServiceEditorModel(store, service, this))
{
    setObjectName(u"serviceEditorPage"_s);
    setAutoFillBackground(true);
    // Read once: it decides whether variants, add-ons and the combo aside exist, or only the
    // upgrade section.
    const bool combinations = m_model->hasCombinationPricing();
    // The first frame holds the first section; the others are made after
    // it (making and laying them out was most of an opening).
    m_basics = buildBasics();
    // Each lambda runs when its placeholder is built and also stores the new widget in its member,
    // so these members stay null until then.
    m_modePlace = later([this] { return m_modeSection = buildMode(); });
    m_rulesPlace = later([this] { return m_rules = buildRules(); });
    m_formPlace = later([this] { return m_formSection = buildForm(); });
    m_schedulePlace = later([this] {
        m_scheduleSection = buildSchedule();
        buildScheduleEditor();
        return m_scheduleSection;
    });
    m_previewPlace = later([this] {
        m_preview = new ServicePreviewSection(m_model);
        // Syncs added during a build are run by buildOne for that section alone; later they run
        // with every sync().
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
        m_addonsPlace = later([this] { return m_addons = new ServiceAddonsSection(m_model, [this] { goAddons(); }); });
        // Beside the first section on wide windows: in the first frame.
        m_combo = new ServiceComboPreview(m_model);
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
        // With no store the version is empty; it is captured by value because the section is made
        // later.
        const QString version = store ? store->workerVersion() : QString();
        m_upgradePlace = later([version] { return new ServiceCombinationUpgradeSection(version); });
    }

    BookingEditorScaffold::Options options;
    options.title = service ? u"編輯服務"_s : u"新增服務"_s;
    options.subtitle = service ? service->name : QString();
    options.icon = kit::Icon::designTool;
    options.aside = m_combo;
    options.asidePosition = 3;
    m_frame = new BookingEditorScaffold(options, this);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_frame);
    connect(m_frame, &BookingEditorScaffold::saveRequested, this, &ServiceEditorPage::save);
    // Closing the frame finishes with no saved service; a successful model save finishes with the
    // saved one.
    connect(m_frame, &BookingEditorScaffold::closed, this, [this] { finish(std::nullopt); });
    // A jump to a section first builds everything up to it, so the frame reads a real position.
    connect(m_frame, &BookingEditorScaffold::aboutToJump, this, &ServiceEditorPage::buildThrough);
    connect(m_model, &ServiceEditorModel::closed, this, [this](const Service &saved) { finish(saved); });
    connect(m_model, &ServiceEditorModel::changed, this, &ServiceEditorPage::sync);
    const auto &in = m_model->inputs();
    bindText(m_name, in.name, [this](const QString &t) { m_model->edit([&](auto &i) { i.name = t; }); });
    bindText(m_image, in.image, [this](const QString &t) { m_model->edit([&](auto &i) { i.image = t; }); });
    bindText(m_price, in.price, [this](const QString &t) { m_model->edit([&](auto &i) { i.price = t; }); });
    bindText(m_priceNote, in.priceNote, [this](const QString &t) { m_model->edit([&](auto &i) { i.priceNote = t; }); });
    // After the counter's own handler, which cuts the text at its limit.
    m_frame->form()->add(kit::fieldOf(m_desc)).onEdited([this](const QString &t) {
        m_model->edit([&](auto &i) { i.desc = t; });
    });
    kit::Field<bool> *active = bindSwitch(m_active, [this](bool on) { m_model->edit([&](auto &i) { i.active = on; }); });
    bindStepper(m_duration, &ServiceEditorModel::Inputs::duration);
    bindStepper(m_before, &ServiceEditorModel::Inputs::before);
    bindStepper(m_after, &ServiceEditorModel::Inputs::after);
    m_syncs << [this, active] { active->show(m_model->inputs().active); };
    // Runs every sync collected so far and builds the first section list.
    sync();
    // A new service opens with the cursor in its name field.
    if (!service)
        m_name->field()->editor()->setFocus();
}

LazySection *ServiceEditorPage::later(std::function<QWidget *()> make)
{
    // Placeholders are kept as QPointers, so placesBuilt skips one that has been deleted instead
    // of waiting on it.
    auto *place = new LazySection(std::move(make));
    m_later << place;
    return place;
}

bool ServiceEditorPage::placesBuilt() const
{
    for (const QPointer<LazySection> &p : m_later)
        if (p && !p->built())
            return false;
    return true;
}

bool ServiceEditorPage::settled() const
{
    // Also waits for the staff list to finish making its lines, which it does in slices of its
    // own.
    return placesBuilt() && (!m_staff || m_staff->linesMade());
}

void ServiceEditorPage::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Marks that the first frame is on screen; syncSections uses this to decide whether a new
    // staff section is built at once.
    m_painted = true;
    // After the first frame, one section a turn, from the top.
    if (!m_building && !placesBuilt()) {
        // m_building keeps more paints from queueing a second build pass.
        m_building = true;
        QTimer::singleShot(0, this, &ServiceEditorPage::buildNext);
    }
}

void ServiceEditorPage::buildNext()
{
    // Cleared first so the requeue below is allowed; nothing is built once the page has finished.
    m_building = false;
    if (m_finished)
        return;
    // Small sections share a turn: each turn lays the column out and
    // repaints once more.
    QElapsedTimer turn;
    turn.start();
    // Time is checked only after each build, so a turn always makes at least one section and may
    // overrun 4 ms by one section's cost.
    while (buildOne() && turn.elapsed() < kBuildSliceMs) {
    }
    if (!placesBuilt()) {
        m_building = true;
        QTimer::singleShot(0, this, &ServiceEditorPage::buildNext);
    }
}

bool ServiceEditorPage::buildOne()
{
    // Walks the sections in display order and builds the first unbuilt placeholder; content that
    // is not a placeholder, such as the basics, is skipped.
    for (const BookingEditorSection &s : std::as_const(m_sections)) {
        auto *place = dynamic_cast<LazySection *>(s.content);
        if (!place || place->built())
            continue;
        // The sync count before the build marks where this section's own syncs start.
        const qsizetype before = m_syncs.size();
        place->build();
        m_frame->fitColumn();
        // The new section's own syncs, not the whole page's.
        m_syncing = true;
        for (qsizetype i = before; i < m_syncs.size(); ++i)
            m_syncs.at(i)();
        m_syncing = false;
        // The staff section's sync is not in m_syncs, so it is called here once the section
        // exists.
        if (m_staff && place == m_staffPlace)
            m_staff->sync();
        // The notice and max-days fields only exist now; the messages recorded by an earlier save
        // are shown on them.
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
    // Since buildOne always builds the earliest unbuilt section, looping until this place is built
    // also builds every section before it.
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
    buildName();
    QWidget *description = buildDescription();
    QWidget *pictureRow = buildPictureRow();
    // Everything in the first section is made eagerly, as the constructor shows it in the first
    // frame.
    QList<QWidget *> rows{m_name, description, pictureRow, subHead(u"時間與間隔"_s)};
    rows << buildTimeRows();
    rows << subHead(u"價格與狀態"_s);
    rows << buildPriceRows();
    auto *section = new BookingFormSection(
        u"基本資料"_s, u"顧客在 LINE 的服務卡片上會看到名稱、圖片、時長、價格與說明。"_s, kit::Icon::info, nullptr, rows);
    section->setObjectName(u"serviceBasics"_s);
    return section;
}

void ServiceEditorPage::bindText(ServiceField *field, const QString &saved, std::function<void(const QString &)> edit)
{
    // Registers the field with the form, routes its edits to the model and loads the stored value.
    m_frame->form()->add(kit::fieldOf(field->field())).onEdited(std::move(edit)).load(saved);
}

kit::Field<bool> *ServiceEditorPage::bindSwitch(kit::ToggleSwitch *toggle, std::function<void(bool)> edit)
{
    return &m_frame->form()->add(kit::fieldOf(toggle)).onEdited(std::move(edit));
}

void ServiceEditorPage::bindStepper(BookingStepperBase *stepper, int ServiceEditorModel::Inputs::*input)
{
    // A pointer to an Inputs member lets duration, before and after share one binding: edits write
    // that member and each sync shows it back.
    kit::Field<int> *field = &m_frame->form()->add(fieldOf(stepper)).onEdited([this, input](int v) {
        m_model->edit([&](auto &i) { i.*input = v; });
    });
    m_syncs << [this, field, input] { field->show(m_model->inputs().*input); };
}

void ServiceEditorPage::buildName()
{
    const auto &in = m_model->inputs();
    m_name = new ServiceField(u"服務名稱 *"_s, {}, u"例如：剪髮、瑜珈體驗課、包廂 2 小時"_s);
    m_name->setObjectName(u"serviceName"_s);
    // The limit matches the x/40 counter beside the field.
    m_name->field()->setMaxLetters(40);
    auto *nameCount = new kit::Text({}, theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant);
    m_name->field()->addTrailingWidget(nameCount);
    m_name->field()->setText(in.name);
    connect(m_name->field()->editor(), &QLineEdit::textChanged, nameCount,
            [nameCount](const QString &t) { nameCount->setText(u"%1/40"_s.arg(t.size())); });
    // setText ran before the counter was connected, so the first count is set by hand.
    nameCount->setText(u"%1/40"_s.arg(in.name.size()));
}

QWidget *ServiceEditorPage::buildDescription()
{
    const auto &in = m_model->inputs();
    auto *descLabel = new kit::Text(u"說明（選填）"_s, theme::TextStyle::titleSmall, theme::Role::onSurface);
    m_desc = new QPlainTextEdit;
    m_desc->setObjectName(u"serviceDesc"_s);
    m_desc->setPlaceholderText(u"例如：含洗髮、造型"_s);
    m_desc->setPlainText(in.desc);
    m_desc->setTabChangesFocus(true);
    m_desc->setFont(theme::font(theme::TextStyle::bodyMedium));
    const int line = QFontMetrics(m_desc->font()).lineSpacing();
    // The box grows between two and four lines; with a line spacing of 20 px that is 50 to 90 px.
    m_desc->setMinimumHeight(line * 2 + 10);
    m_desc->setMaximumHeight(line * 4 + 10);
    auto *descCount = mutedText({});
    descCount->setAlignment(Qt::AlignRight);
    connect(m_desc, &QPlainTextEdit::textChanged, this, [this, descCount] {
        QString t = m_desc->toPlainText();
        // Over 300 characters the text is cut and reset with signals blocked, so the reset does
        // not run this handler again; the cursor moves to the end so typing goes on there.
        if (t.size() > 300) {
            t.truncate(300);
            const QSignalBlocker block(m_desc);
            m_desc->setPlainText(t);
            m_desc->moveCursor(QTextCursor::End);
        }
        descCount->setText(u"%1/300"_s.arg(t.size()));
    });
    descCount->setText(u"%1/300"_s.arg(in.desc.size()));
    return column({descLabel, new AreaBox(m_desc), descCount}, theme::space::xs);
}

QWidget *ServiceEditorPage::buildPictureRow()
{
    const auto &in = m_model->inputs();
    m_image = new ServiceField(u"圖片網址（選填）"_s, u"顯示在 LINE 服務卡片上；建議橫式、https 開頭的圖片連結"_s,
                               u"https://…"_s);
    m_image->setObjectName(u"serviceImage"_s);
    m_image->field()->editor()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_image->field()->setText(in.image);
    auto *picture = new PictureBox;
    picture->setAddress(in.image);
    // The preview follows the address text as it is typed, without going through the model.
    connect(m_image->field()->editor(), &QLineEdit::textChanged, picture, &PictureBox::setAddress);
    auto *pictureRow = new QWidget;
    auto *pr = new QHBoxLayout(pictureRow);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->setSpacing(theme::space::lg);
    pr->addWidget(m_image, 1);
    pr->addWidget(picture, 0, Qt::AlignTop);
    return pictureRow;
}

QList<QWidget *> ServiceEditorPage::buildTimeRows()
{
    const auto &in = m_model->inputs();
    auto *variantsHint = new BookingHint({}, kit::Icon::layers);
    m_syncs << [this, variantsHint] {
        const int n = int(m_model->extras()->rows().size());
        // Shown only with combination pricing and at least one variant row; the count comes from
        // the extras rows.
        variantsHint->setVisible(m_model->hasCombinationPricing() && n > 0);
        variantsHint->setMessage(
            u"已設定 %1 個方案：顧客預約時以方案的時長與價格為準，下方的服務時間與價格只在沒有方案時使用。"_s.arg(n));
    };

    m_duration = new BookingMinuteStepper(u"服務時間"_s, in.duration, 5, 720, nullptr, u"顧客實際接受服務的時間"_s);
    m_duration->setObjectName(u"serviceDuration"_s);
    m_before = new BookingMinuteStepper(u"預約前間隔"_s, in.before, 0, 240, nullptr, {}, u"無"_s);
    m_before->setObjectName(u"serviceBefore"_s);
    m_after = new BookingMinuteStepper(u"預約後間隔"_s, in.after, 0, 240, nullptr, {}, u"無"_s);
    m_after->setObjectName(u"serviceAfter"_s);

    auto *gapBox = new TintBox;
    auto *gapColumn = new QVBoxLayout(gapBox);
    gapColumn->setContentsMargins(14, 14, 14, 14);
    gapColumn->setSpacing(theme::space::smMd);
    auto *bar = new GapBar;
    gapColumn->addWidget(bar);
    m_gapText = mutedText({});
    m_gapText->setObjectName(u"serviceGapText"_s);
    gapColumn->addWidget(m_gapText);
    m_syncs << [this, bar] {
        const auto &i = m_model->inputs();
        // The bar and total use before + duration + after; 10, 60 and 15 give 85 minutes in all.
        bar->setMinutes(i.before, i.duration, i.after);
        m_gapText->setText(u"預約和預約之間保留的準備／清潔時間，顧客看不到，但會佔用人員與名額。整段佔用 "_s
                           + fmtMinutes(i.before + i.duration + i.after) + u"。\n"_s
                           + serviceGapExample(i.interval, i.before, i.duration, i.after));
    };
    return {variantsHint, m_duration, new BookingPair(m_before, m_after), gapBox};
}

QList<QWidget *> ServiceEditorPage::buildPriceRows()
{
    const auto &in = m_model->inputs();
    m_price = new ServiceField(u"價格"_s, u"填 0 表示不顯示價格"_s, u"0"_s);
    m_price->setObjectName(u"servicePrice"_s);
    digitsOnly(m_price->field(), 7);
    m_price->field()->addLeadingWidget(affix(u"NT$ "_s));
    m_price->field()->setText(in.price);
    m_priceNote = new ServiceField(u"價格說明（選填）"_s, u"顯示在價格後面"_s, u"例如：起、每人、含材料費"_s);
    m_priceNote->field()->setMaxLetters(30);
    m_priceNote->field()->setText(in.priceNote);

    m_active = new kit::ToggleSwitch(in.active);
    m_active->setObjectName(u"serviceActive"_s);
    return {new BookingPair(m_price, m_priceNote),
            switchRow(u"開放預約"_s, u"關閉後顧客在 LINE 內看不到這項服務，已成立的預約不受影響"_s, m_active,
                      kit::Icon::eye)};
}

void ServiceEditorPage::goAddons()
{
    // The editor asks the frame to close before navigating to the add-ons page.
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
    // Gives nullopt both for an unknown title and for a listed section with no badge.
    for (const BookingEditorSection &s : m_sections)
        if (s.title == title)
            return s.badge;
    return std::nullopt;
}

void ServiceEditorPage::syncSections()
{
    const bool combinations = m_model->hasCombinationPricing();
    // The staff pricing section is listed only with combination pricing and a booking mode other
    // than none.
    const bool staffShown = combinations && m_model->inputs().mode != ResourceMode::none;
    // Once the page is made, a section that comes with a choice is made at
    // once.
    bool buildStaff = false;
    if (staffShown && !m_staffPlace) {
        // Taken before this placeholder is added: true only when lazy building is already done, so
        // nothing else would build it.
        buildStaff = m_painted && placesBuilt();
        m_staffPlace = later([this] {
            m_staff = new ServiceStaffPricingSection(m_model);
            // The list grows once its last line is made.
            connect(m_staff, &ServiceStaffPricingSection::linesDone, m_frame, &BookingEditorScaffold::fitColumn);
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
    // The key joins each title with its badge; if no title or badge changed, the frame is left
    // alone and keeps its state.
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
    // The guard stops re-entry from syncs that change the model, and the whole run during a build
    // or after the page has finished.
    if (m_syncing || m_finished)
        return;
    m_syncing = true;
    for (const auto &fn : std::as_const(m_syncs))
        fn();
    if (m_staff)
        m_staff->sync();
    m_syncing = false;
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
    m_frame->setSaving(saving);
    m_frame->setDirty(m_model->dirty());
    m_frame->setError(m_model->errorText());
}

void ServiceEditorPage::save()
{
    // A second request while a save is running is ignored.
    if (m_model->saving())
        return;
    // From the inputs, not the fields: a section not made yet is checked
    // too, and shows its messages when it is made.
    const auto &in = m_model->inputs();
    bool failed = false;
    // A field not made yet is skipped for display, yet its message still counts as a failure.
    const auto check = [&failed](ServiceField *f, const std::optional<QString> &message) {
        if (f)
            f->setMessage(message);
        failed |= message.has_value();
    };
    // Lets sections built later, variants and rules, show the checks from this save.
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
        // Without a made variants section the rows are checked straight from the extras, with no
        // messages shown.
        for (const core::VariantRow &row : m_model->extras()->rows())
            failed |= variantNameError(row.name).has_value() || variantMinutesError(row.minutes).has_value();
    }
    // The removal question is only shown while the page still exists; its answer goes back to the
    // model to continue the save.
    QPointer<ServiceEditorPage> self(this);
    m_model->save(failed, [self](std::function<void(bool)> answer) {
        if (!self)
            return;
        confirmBookingAction(self, u"目前服務另外設有時段限制。關閉後將只依資源的時段開放預約。"_s, u"移除並儲存"_s,
                             u"移除這項服務自己的時段？"_s, false, std::move(answer));
    });
}

void ServiceEditorPage::finish(const std::optional<Service> &saved)
{
    if (m_finished)
        return;
    // Set once, so a second close or a model signal cannot emit twice; it also stops sync and
    // further building.
    m_finished = true;
    Q_EMIT finished(saved);
}

ServiceEditorPage *showServiceEditor(QWidget *context, core::BookingData *store, const std::optional<Service> &service,
                                     std::function<void(std::optional<Service>)> done)
{
    QWidget *window = context->window();
    // The page is a child of the context's window, covers it and follows its size.
    auto *page = new ServiceEditorPage(store, service, window);
    page->setGeometry(window->rect());
    followWindowSize(window, page);
    QObject::connect(page, &ServiceEditorPage::finished, page, [page, done](const std::optional<Service> &saved) {
        // The page is hidden and queued for deletion before done runs; done may be empty.
        page->hide();
        page->deleteLater();
        if (done)
            done(saved);
    });
    page->show();
    page->raise();
    return page;
}

} // namespace booking
