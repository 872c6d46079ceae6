#include "features/broadcast/broadcast_editor.h"

#include "core/clock.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/broadcast/broadcast_customer_picker.h"
#include "features/broadcast/broadcast_editor_view.h"
#include "features/broadcast/broadcast_message_editor.h"
#include "features/shared/broadcast_preview.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/check_box.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/meters.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/select.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/time_field.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/unsaved_changes.h"
#include "features/shared/customer_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using models::broadcast::Broadcast;
using models::broadcast::BroadcastMessage;
using models::broadcast::BroadcastStatus;
using models::customers::Customer;
using models::customers::CustomerSegment;

namespace broadcast {

QWidget *openBroadcastEditor(const BroadcastEditorInputs &inputs, QWidget *parent)
{
    if (!inputs.broadcasts || !inputs.customers)
        return nullptr;
    return new BroadcastEditorView(inputs, parent);
}

// ---- audience

Audience Audience::fromSegment(const CustomerSegment &s, int currentMonth)
{
    Audience a;
    a.birthdayMonth = currentMonth;
    a.tagsAny = s.tagsAny;
    a.tagsAll = s.tagsAll;
    a.excludeTags = s.excludeTags;
    if (s.neverVisited) {
        a.visit = VisitMode::never;
    } else if (s.lastVisitWithinDays) {
        a.visit = VisitMode::within;
        a.visitDays = int(*s.lastVisitWithinDays);
    } else if (s.lastVisitBeforeDays) {
        a.visit = VisitMode::before;
        a.visitDays = int(*s.lastVisitBeforeDays);
    }
    if (s.minVisits)
        a.minVisits = int(*s.minVisits);
    if (s.birthdayMonth) {
        if (const auto *text = std::get_if<QString>(&*s.birthdayMonth); text && *text == u"current"_s) {
            a.birthday = BirthdayMode::current;
        } else if (const auto *month = std::get_if<qint64>(&*s.birthdayMonth); month && *month >= 1 && *month <= 12) {
            a.birthday = BirthdayMode::month;
            a.birthdayMonth = int(*month);
        }
    }
    a.serviceIds = s.serviceIds;
    std::sort(a.serviceIds.begin(), a.serviceIds.end());
    a.serviceIds.erase(std::unique(a.serviceIds.begin(), a.serviceIds.end()), a.serviceIds.end());
    if (s.bookedWithinDays)
        a.bookedWithinDays = int(*s.bookedWithinDays);
    a.customerIds = s.customerIds;
    a.includeBlocked = s.includeBlocked;
    a.blockedOnly = s.blockedOnly;
    return a;
}

CustomerSegment Audience::segment() const
{
    CustomerSegment s;
    s.tagsAny = tagsAny;
    s.tagsAll = tagsAll;
    s.excludeTags = excludeTags;
    switch (visit) {
    case VisitMode::within: s.lastVisitWithinDays = visitDays; break;
    case VisitMode::before: s.lastVisitBeforeDays = visitDays; break;
    case VisitMode::never: s.neverVisited = true; break;
    case VisitMode::any: break;
    }
    switch (birthday) {
    case BirthdayMode::current: s.birthdayMonth = std::variant<QString, qint64>(u"current"_s); break;
    case BirthdayMode::month: s.birthdayMonth = std::variant<QString, qint64>(qint64(birthdayMonth)); break;
    case BirthdayMode::any: break;
    }
    s.serviceIds = serviceIds;
    if (bookedWithinDays)
        s.bookedWithinDays = *bookedWithinDays;
    if (minVisits)
        s.minVisits = *minVisits;
    s.customerIds = customerIds;
    s.includeBlocked = includeBlocked || blockedOnly;
    s.blockedOnly = blockedOnly;
    return s;
}

void Audience::setBlockedSwitch(bool on)
{
    includeBlocked = on;
    if (!on)
        blockedOnly = false;
}

void Audience::toggleService(qint64 id)
{
    if (serviceIds.contains(id))
        serviceIds.removeAll(id);
    else
        serviceIds.append(id);
    std::sort(serviceIds.begin(), serviceIds.end());
}

kit::StatusTone broadcastTone(const QString &status)
{
    if (status == "scheduled"_L1)
        return kit::StatusTone::info;
    if (status == "sending"_L1)
        return kit::StatusTone::brand;
    if (status == "sent"_L1)
        return kit::StatusTone::success;
    if (status == "failed"_L1)
        return kit::StatusTone::danger;
    return kit::StatusTone::neutral;
}

// ---- the count box: "預計傳送", the count, and the first sample avatars

class CountBox : public QWidget
{
public:
    static constexpr int kAvatar = 32;
    static constexpr int kStep = 26;
    static constexpr int kShown = 5;

    explicit CountBox(QWidget *parent) : QWidget(parent)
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

    kit::Text *countText() const { return m_count; }

    void setSample(const QList<Customer> &sample, const QString &tooltip)
    {
        m_faces->setToolTip(kit::plainToolTip(tooltip));
        QStringList faces;
        for (qsizetype i = 0; i < std::min<qsizetype>(kShown, sample.size()); ++i)
            faces << sample.at(i).label() + u'\n' + sample.at(i).pictureUrl;
        // Typing in a message repaints the card; the faces change with the sample only.
        if (faces == m_shownFaces)
            return;
        m_shownFaces = faces;
        qDeleteAll(m_avatars);
        m_avatars.clear();
        const int shown = int(std::min<qsizetype>(kShown, sample.size()));
        m_faces->setFixedSize(shown == 0 ? 0 : kAvatar + 4 + (shown - 1) * kStep, kAvatar + 4);
        for (int i = 0; i < shown; ++i) {
            const Customer &c = sample.at(i);
            auto *ring = new Ring(m_faces);
            ring->setGeometry(i * kStep, 0, kAvatar + 4, kAvatar + 4);
            auto *avatar = new kit::ContactAvatar(c.label(), c.pictureUrl, kAvatar, ring);
            avatar->setGeometry(2, 2, kAvatar, kAvatar);
            avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
            ring->setAttribute(Qt::WA_TransparentForMouseEvents);
            ring->show();
            m_avatars.append(ring);
        }
        m_faces->setVisible(shown > 0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const theme::GroupTint tint = theme::AppTheme::tokens().groupColor(u"customers"_s);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), theme::radius::card, theme::radius::card);
        p.fillPath(box, tint.soft);
    }

private:
    class Ring : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(theme::AppTheme::tokens().groupColor(u"customers"_s).soft);
            p.drawEllipse(QRectF(rect()));
        }
    };

    kit::Text *m_count;
    QWidget *m_faces;
    QList<QWidget *> m_avatars;
    QStringList m_shownFaces;
};

namespace {

const QLocale &zhTW()
{
    static const QLocale locale(QLocale::Chinese, QLocale::Taiwan);
    return locale;
}

const QString kSampleName = u"陳美玲"_s;

// A label column beside (or above) a control.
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
    line->setStyleSheet(u"QFrame { border: none; background: %1; }"_s.arg(theme::AppTheme::tokens().border.name()));
    return line;
}

QWidget *hbox(QWidget *parent, const QList<QWidget *> &children, int spacing = theme::space::sm)
{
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

QWidget *column(QWidget *parent, int spacing = theme::space::sm)
{
    auto *box = new QWidget(parent);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return box;
}

// A dialog's own check of the time: a time field, "取消" and "確定".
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

} // namespace

// ---- editor

BroadcastEditorView::BroadcastEditorView(const BroadcastEditorInputs &inputs, QWidget *parent)
    : QWidget(parent), m_inputs(inputs), m_api(*inputs.broadcasts), m_customers(*inputs.customers)
{
    setObjectName(u"broadcastEditor"_s);
    m_clock = inputs.clock;
    if (!m_clock && inputs.workspace)
        m_clock = inputs.workspace->clock();
    if (!m_clock)
        m_clock = core::Clock::system();
    if (inputs.broadcast)
        m_record = *inputs.broadcast;
    if (inputs.quota)
        m_quota = *inputs.quota;
    // Everything given by address is copied above; keep no address of it.
    m_inputs.broadcasts = nullptr;
    m_inputs.customers = nullptr;
    m_inputs.broadcast = nullptr;
    m_inputs.quota = nullptr;

    // Creation: audience, drafts and schedule from the broadcast given.
    m_audience.birthdayMonth = now().date().month();
    if (m_record) {
        m_audience = Audience::fromSegment(m_record->segment, now().date().month());
        for (const BroadcastMessage &m : std::as_const(m_record->messages))
            m_drafts.append({++m_draftCounter, m});
        if (m_record->scheduledAt) {
            m_scheduleMode = true;
            m_scheduledAt = m_record->scheduledAt;
        }
    }
    if (m_drafts.isEmpty())
        m_drafts.append({++m_draftCounter, BroadcastMessage{}});

    build();
    refreshAll();
    refreshCount(true);

    QPointer<BroadcastEditorView> self(this);
    if (m_record && m_record->status == u"sending"_s) {
        m_api.get(m_record->id, this, [self](const core::ApiResult<Broadcast> &r) {
            if (!self || self->m_closed)
                return;
            if (r.ok() && r.value().id != 0)
                self->setRecord(r.value());
            self->pollProgress();
        });
    }
    core::CustomerTagStore::instance().load(m_customers);
    m_api.services(this, [self](const core::ApiResult<core::BroadcastApi::ServiceNames> &r) {
        if (!self || self->m_closed || !r.ok())
            return;
        self->m_services = r.value();
        self->refreshServices();
    });
    if (!m_audience.customerIds.isEmpty())
        loadCustomerNames(0);

    m_baseline = snapshot();
    // The draft compares as one snapshot; dropping it closes the editor.
    const auto startSave = [this] {
        if (m_busy)
            return false;
        save(false, [self = QPointer<BroadcastEditorView>(this)](std::optional<qint64> id) {
            if (self)
                self->m_form->finished(id.has_value());
        });
        return true;
    };
    m_form = new kit::EditorForm(this, {startSave, [this] { return dirty(); }, [this] { return !validate(); },
                                        [this] { back(); }});
}

QJsonObject BroadcastEditorView::snapshot() const
{
    QJsonArray messages;
    for (const Draft &d : m_drafts)
        messages.append(d.message.toJson());
    return {{u"name"_s, m_nameField ? m_nameField->text() : QString()},
            {u"segment"_s, m_audience.segment().toJson()},
            {u"messages"_s, messages}};
}

bool BroadcastEditorView::dirty() const
{
    return !m_closed && !readOnly() && snapshot() != m_baseline;
}

BroadcastEditorView::~BroadcastEditorView()
{
    m_closed = true;
    if (m_countTimer)
        m_countTimer->stop();
    if (m_pollTimer)
        m_pollTimer->stop();
}

QDateTime BroadcastEditorView::now() const
{
    return m_clock->now();
}

bool BroadcastEditorView::readOnly() const
{
    return m_record && !BroadcastStatus::editable(m_record->status);
}

bool BroadcastEditorView::following() const
{
    return m_pollTimer && m_pollTimer->active();
}

QString BroadcastEditorView::headerTitle() const
{
    if (!m_record)
        return u"新增群發"_s;
    if (BroadcastStatus::editable(m_record->status))
        return u"編輯群發"_s;
    return m_record->displayTitle();
}

QString BroadcastEditorView::headerSubtitle() const
{
    if (!m_record)
        return u"挑選對象、寫好訊息，先傳給自己測試，再立即送出或排程。"_s;
    const QString &s = m_record->status;
    if (s == u"sending"_s)
        return u"正在傳送，可以隨時回到列表，傳送會在背景繼續。"_s;
    if (s == u"sent"_s)
        return u"已送出，以下是當時的對象與內容。"_s;
    if (s == u"scheduled"_s)
        return u"已排程，送出前仍可以修改或取消。"_s;
    return u"草稿只有你看得到，送出前可以隨時修改。"_s;
}

QList<BroadcastMessage> BroadcastEditorView::messages() const
{
    QList<BroadcastMessage> out;
    for (const Draft &d : m_drafts)
        out.append(d.message);
    return out;
}

bool BroadcastEditorView::personal() const
{
    return std::any_of(m_drafts.begin(), m_drafts.end(), [](const Draft &d) { return d.message.personal(); });
}

std::optional<QString> BroadcastEditorView::validate() const
{
    if (m_drafts.isEmpty())
        return u"至少需要一則訊息"_s;
    for (qsizetype i = 0; i < m_drafts.size(); ++i) {
        if (const auto problem = m_drafts.at(i).message.validate())
            return u"第 %1 則：%2"_s.arg(i + 1).arg(*problem);
    }
    return std::nullopt;
}

QString BroadcastEditorView::sampleName() const
{
    return m_sample.isEmpty() ? kSampleName : m_sample.first().label();
}

QString BroadcastEditorView::sampleLine() const
{
    const QString rule = u"只會傳給已加好友、且綁定 LINE 的顧客"_s;
    if (m_sample.isEmpty())
        return rule;
    QStringList names;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, m_sample.size()); ++i)
        names << m_sample.at(i).label();
    QString line = names.join(u"、"_s);
    if (m_count.value_or(0) >= 4)
        line += u" 等人"_s;
    return line + u"・"_s + rule;
}

QString BroadcastEditorView::sampleTooltip() const
{
    QStringList names;
    for (qsizetype i = 0; i < std::min<qsizetype>(10, m_sample.size()); ++i)
        names << m_sample.at(i).label();
    if (m_count.value_or(0) > 10)
        names << u"…"_s;
    return names.join(u"、"_s);
}

std::optional<std::pair<kit::StatusTone, QString>> BroadcastEditorView::quotaHint() const
{
    if (!m_quota || m_quota->unlimited() || !m_count)
        return std::nullopt;
    if (m_quota->remaining < *m_count)
        return std::pair{kit::StatusTone::warning,
                         u"約需要 %1 則額度，但本月只剩 %2 則；額度不足時部分顧客會收不到。"_s.arg(*m_count).arg(
                             m_quota->remaining)};
    return std::pair{kit::StatusTone::info,
                     u"約使用 %1 則額度，本月剩餘 %2 則。"_s.arg(*m_count).arg(m_quota->remaining)};
}

// ---- building

void BroadcastEditorView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_statusPill = new kit::StatusPill(QString(), kit::StatusTone::neutral);
    m_statusPill->setObjectName(u"broadcastStatusPill"_s);
    m_backButton = new kit::Button(u"返回列表"_s, kit::Button::Variant::outlined, kit::Icon::chevronLeft);
    m_backButton->setObjectName(u"broadcastBack"_s);
    m_saveButton = new kit::Button(u"儲存草稿"_s, kit::Button::Variant::outlined, kit::Icon::save);
    m_saveButton->setObjectName(u"broadcastSave"_s);
    // Back to the list drops a composed broadcast only when the user says so.
    connect(m_backButton, &QAbstractButton::clicked, this, [this] {
        if (dirty())
            kit::askDiscard(this, {m_form->unsaved()}, {});  // discarding goes back
        else
            back();
    });
    connect(m_saveButton, &QAbstractButton::clicked, this, [this] { save(false); });
    m_header = new kit::PageHeader(headerTitle(), QString(), {m_statusPill, m_backButton, m_saveButton}, nullptr,
                                   kit::Icon::send, false, this);
    m_header->setObjectName(u"broadcastEditorHeader"_s);
    outer->addWidget(m_header);

    m_columns = new QWidget(this);
    auto *row = new QHBoxLayout(m_columns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::lg);
    const auto makeScroll = [this](QVBoxLayout *&column) {
        auto *scroll = new kit::ScrollArea(m_columns);
        auto *content = new QWidget;
        column = new QVBoxLayout(content);
        column->setSpacing(theme::space::lg);
        scroll->setContent(content);
        return scroll;
    };
    m_leftScroll = makeScroll(m_leftColumn);
    m_rightScroll = makeScroll(m_rightColumn);
    m_leftScroll->setObjectName(u"broadcastEditorLeft"_s);
    m_rightScroll->setObjectName(u"broadcastEditorRight"_s);
    row->addWidget(m_leftScroll, 1);
    row->addWidget(m_rightScroll, 0);
    outer->addWidget(m_columns, 1);

    m_statusCard = buildStatusCard();
    m_nameCard = buildNameCard();
    m_audienceCard = buildAudienceCard();
    m_messagesCard = buildMessagesCard();
    m_previewCard = buildPreviewCard();
    m_sendCard = buildSendCard();
    for (QWidget *card : {m_audienceCard, m_messagesCard, m_previewCard})
        card->setProperty("shown", true);
    arrange();
}

QWidget *BroadcastEditorView::buildStatusCard()
{
    auto *body = column(nullptr, theme::space::md);
    auto *figures = new QWidget(body);
    auto *figRow = new QHBoxLayout(figures);
    figRow->setContentsMargins(0, 0, 0, 0);
    figRow->setSpacing(theme::space::xl);
    for (const QString &label : {u"對象"_s, u"成功"_s, u"失敗"_s}) {
        auto *box = column(figures, theme::space::xxs);
        box->layout()->addWidget(muted(label, box));
        auto *value = new kit::Text(QString(), theme::TextStyle::headlineSmall, theme::Role::onSurface, box);
        value->setTextStyle(theme::TextStyle::headlineSmall, 0, 700);
        box->layout()->addWidget(value);
        m_figures.append(value);
        figRow->addWidget(box);
    }
    figRow->addStretch(1);
    body->layout()->addWidget(figures);
    m_progressBox = column(body, theme::space::xs);
    m_meter = new kit::MeterBar(0, 8, 101, kit::toneSolid(kit::StatusTone::brand), m_progressBox);
    m_progressBox->layout()->addWidget(m_meter);
    m_progressLine = muted(QString(), m_progressBox);
    m_progressLine->setObjectName(u"broadcastProgressLine"_s);
    m_progressBox->layout()->addWidget(m_progressLine);
    body->layout()->addWidget(m_progressBox);
    m_errorCallout = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, QString(), nullptr, body);
    m_errorCallout->setObjectName(u"broadcastErrorCallout"_s);
    body->layout()->addWidget(m_errorCallout);
    m_sentAtText = muted(QString(), nullptr);
    auto *card = new kit::SectionCard(u"傳送狀態"_s, QString(), kit::Icon::barChart, body,
                                      QMargins(20, 16, 20, 20), m_sentAtText);
    card->setObjectName(u"broadcastStatusCard"_s);
    return card;
}

QWidget *BroadcastEditorView::buildNameCard()
{
    auto *body = column(nullptr, theme::space::xs);
    body->layout()->addWidget(new kit::Text(u"群發名稱"_s, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, body));
    m_nameField = new kit::TextField(body);
    m_nameField->setObjectName(u"broadcastName"_s);
    m_nameField->setLeadingIcon(kit::Icon::editNote);
    m_nameField->setPlaceholder(u"只有你看得到，例如：十二月會員優惠"_s);
    m_nameField->setMaxLetters(kNameMax);
    m_nameField->setText(m_record ? m_record->title : QString());
    body->layout()->addWidget(m_nameField);
    auto *card = new kit::AppCard(body, QMargins(20, 16, 20, 16));
    card->setObjectName(u"broadcastNameCard"_s);
    return card;
}

QWidget *BroadcastEditorView::buildAudienceCard()
{
    auto *body = column(nullptr, 0);
    m_audienceBody = body;
    auto *col = static_cast<QVBoxLayout *>(body->layout());

    // Tags
    auto *tags = column(nullptr, 0);
    const QList<std::pair<QString, QStringList Audience::*>> tagRows{
        {u"有任一標籤"_s, &Audience::tagsAny}, {u"同時有這些標籤"_s, &Audience::tagsAll},
        {u"排除有這些標籤的"_s, &Audience::excludeTags}};
    for (const auto &tagRow : tagRows) {
        auto *r = new TagPickRow(tagRow.first, m_audience.*(tagRow.second), tags);
        const auto member = tagRow.second;
        connect(r, &TagPickRow::tagsChanged, this,
                [this, member](const QStringList &t) { editAudience([&](Audience &a) { a.*member = t; }); });
        tags->layout()->addWidget(r);
        m_tagRows.append(r);
    }
    col->addWidget(audienceRow(u"標籤"_s, QString(), tags, m_rowLayouts, body));
    col->addWidget(divider(body));

    // Visits
    m_visitSwitch = new kit::SegmentedControl({{u"any"_s, u"不限"_s, {}, {}},
                                               {u"within"_s, u"最近來過"_s, {}, {}},
                                               {u"before"_s, u"很久沒來"_s, {}, {}},
                                               {u"never"_s, u"從未到店"_s, {}, {}}},
                                              u"any"_s);
    m_visitSwitch->setObjectName(u"broadcastVisitMode"_s);
    m_withinField = new NumberField(m_audience.visitDays, QString(), u"天內來過"_s);
    m_beforeField = new NumberField(m_audience.visitDays, u"超過"_s, u"天沒來"_s);
    connect(m_visitSwitch, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        const VisitMode mode = id == u"within"_s   ? VisitMode::within
                               : id == u"before"_s ? VisitMode::before
                               : id == u"never"_s  ? VisitMode::never
                                                   : VisitMode::any;
        editAudience([mode](Audience &a) { a.visit = mode; });
    });
    for (NumberField *f : {m_withinField, m_beforeField})
        connect(f, &NumberField::valueEdited, this, [this](int v) { editAudience([v](Audience &a) { a.visitDays = v; }); });
    auto *visits = column(nullptr);
    visits->layout()->addWidget(hbox(visits, {m_visitSwitch}));
    visits->layout()->addWidget(m_withinField);
    visits->layout()->addWidget(m_beforeField);
    col->addWidget(audienceRow(u"到店紀錄"_s, QString(), visits, m_rowLayouts, body));
    col->addWidget(divider(body));

    // Minimum visits
    m_minVisitsBox = new kit::CheckBox;
    m_minVisitsBox->setObjectName(u"broadcastMinVisitsBox"_s);
    m_minVisitsField = new NumberField(2, QString(), u"次"_s);
    connect(m_minVisitsBox, &QCheckBox::toggled, this, [this](bool on) {
        editAudience([on](Audience &a) { a.minVisits = on ? std::optional<int>(2) : std::nullopt; });
    });
    connect(m_minVisitsField, &NumberField::valueEdited, this,
            [this](int v) { editAudience([v](Audience &a) { a.minVisits = v; }); });
    auto *atLeast = new kit::Text(u"至少"_s, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    col->addWidget(audienceRow(u"到店次數"_s, QString(), hbox(nullptr, {m_minVisitsBox, atLeast, m_minVisitsField}),
                               m_rowLayouts, body));
    col->addWidget(divider(body));

    // Birthdays
    m_birthdaySwitch = new kit::SegmentedControl({{u"any"_s, u"不限"_s, {}, {}},
                                                  {u"current"_s, u"傳送當月壽星"_s, {}, {}},
                                                  {u"month"_s, u"指定月份"_s, {}, {}}},
                                                 u"any"_s);
    m_birthdaySwitch->setObjectName(u"broadcastBirthdayMode"_s);
    m_monthBox = new kit::Select;
    m_monthBox->setObjectName(u"broadcastBirthdayMonth"_s);
    for (int m = 1; m <= 12; ++m)
        m_monthBox->addItem(u"%1 月"_s.arg(m), m);
    connect(m_birthdaySwitch, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        const BirthdayMode mode = id == u"current"_s ? BirthdayMode::current
                                  : id == u"month"_s ? BirthdayMode::month
                                                     : BirthdayMode::any;
        editAudience([mode](Audience &a) { a.birthday = mode; });
    });
    connect(m_monthBox, &QComboBox::activated, this,
            [this](int index) { editAudience([index](Audience &a) { a.birthdayMonth = index + 1; }); });
    auto *birthdays = column(nullptr);
    birthdays->layout()->addWidget(hbox(birthdays, {m_birthdaySwitch}));
    birthdays->layout()->addWidget(hbox(birthdays, {m_monthBox}));
    col->addWidget(audienceRow(u"生日"_s, QString(), birthdays, m_rowLayouts, body));
    col->addWidget(divider(body));

    // Services
    m_servicesBox = new QWidget;
    m_servicesFlow = new kit::FlowLayout(m_servicesBox, 6, 6);
    col->addWidget(audienceRow(u"做過的服務"_s, u"曾經完成過其中任一項服務的顧客"_s, m_servicesBox, m_rowLayouts, body));
    col->addWidget(divider(body));

    // Booked lately
    m_bookedBox = new kit::CheckBox;
    m_bookedBox->setObjectName(u"broadcastBookedBox"_s);
    m_bookedField = new NumberField(30, u"最近"_s, u"天內有預約"_s);
    connect(m_bookedBox, &QCheckBox::toggled, this, [this](bool on) {
        editAudience([on](Audience &a) { a.bookedWithinDays = on ? std::optional<int>(30) : std::nullopt; });
    });
    connect(m_bookedField, &NumberField::valueEdited, this,
            [this](int v) { editAudience([v](Audience &a) { a.bookedWithinDays = v; }); });
    col->addWidget(
        audienceRow(u"最近有預約"_s, QString(), hbox(nullptr, {m_bookedBox, m_bookedField}), m_rowLayouts, body));
    col->addWidget(divider(body));

    // Picked customers
    m_pickedBox = new QWidget;
    m_pickedFlow = new kit::FlowLayout(m_pickedBox, 6, 6);
    auto *addChip = new widgets::CustomerChip(u"加入顧客"_s, kit::Icon::personAdd, false, m_pickedBox);
    addChip->setObjectName(u"broadcastAddCustomer"_s);
    connect(addChip, &QAbstractButton::clicked, this, &BroadcastEditorView::pickCustomers);
    m_addCustomerChip = addChip;
    m_pickedFlow->addWidget(addChip);
    col->addWidget(audienceRow(u"指定顧客"_s, u"只傳給這些顧客（仍會套用上面的條件）"_s, m_pickedBox, m_rowLayouts, body));
    col->addWidget(divider(body));

    // Blocked customers
    m_blockedSwitch = new kit::ToggleSwitch(false);
    m_blockedSwitch->setObjectName(u"broadcastBlockedSwitch"_s);
    connect(m_blockedSwitch, &QAbstractButton::toggled, this,
            [this](bool on) { editAudience([on](Audience &a) { a.setBlockedSwitch(on); }); });
    auto *blockedText = column(nullptr, theme::space::xxs);
    blockedText->layout()->addWidget(strong(u"包含已封鎖的顧客"_s, blockedText));
    blockedText->layout()->addWidget(muted(u"預設不會傳給你在顧客名冊中封鎖的人"_s, blockedText));
    auto *blockedRow = new QWidget(body);
    auto *br = new QHBoxLayout(blockedRow);
    br->setContentsMargins(0, theme::space::md, 0, 0);
    blockedText->setParent(blockedRow);
    m_blockedSwitch->setParent(blockedRow);
    br->addWidget(blockedText, 1);
    br->addWidget(m_blockedSwitch, 0, Qt::AlignVCenter);
    col->addWidget(blockedRow);

    // Tags the shop uses arrive later; the rows offer them once they do.
    auto *card = new kit::SectionCard(u"傳給誰"_s, u"不設條件＝所有已加好友的顧客；條件之間是「而且」。"_s, kit::Icon::group,
                                      body, QMargins(20, 16, 20, 16));
    card->setObjectName(u"broadcastAudienceCard"_s);
    return card;
}

QWidget *BroadcastEditorView::buildMessagesCard()
{
    auto *body = column(nullptr, theme::space::md);
    auto *editors = column(body, theme::space::md);
    m_editorsColumn = static_cast<QVBoxLayout *>(editors->layout());
    body->layout()->addWidget(editors);
    m_personalCallout = new kit::Callout(
        u"用了顧客變數（{顧客名}、{下次預約}…）：會逐一傳送給每位顧客，約每小時 480 人。"_s, kit::StatusTone::warning,
        kit::Icon::person, QString(), nullptr, body);
    m_personalCallout->setObjectName(u"broadcastPersonalCallout"_s);
    body->layout()->addWidget(m_personalCallout);
    m_groupCallout = new kit::Callout(u"沒有顧客變數：會一次群發給所有對象，速度很快。"_s, kit::StatusTone::info,
                                      kit::Icon::bolt, QString(), nullptr, body);
    m_groupCallout->setObjectName(u"broadcastGroupCallout"_s);
    body->layout()->addWidget(m_groupCallout);

    m_addButton = new kit::Button(u"新增一則"_s, kit::Button::Variant::outlined, kit::Icon::add);
    m_addButton->setObjectName(u"broadcastAddMessage"_s);
    auto *menu = new QMenu(m_addButton);
    menu->setObjectName(u"broadcastAddMenu"_s);
    menu->addAction(u"文字訊息"_s, this, [this] { addDraft(u"text"_s); });
    menu->addAction(u"卡片（圖片＋按鈕）"_s, this, [this] { addDraft(u"card"_s); });
    connect(m_addButton, &QAbstractButton::clicked, this,
            [this, menu] { menu->popup(m_addButton->mapToGlobal(QPoint(0, m_addButton->height()))); });
    auto *card = new kit::SectionCard(
        u"訊息內容"_s, u"最多 3 則，會依序送出（每位顧客只算 1 則額度）。可以用 {顧客名} 代入每位顧客的名字。"_s,
        kit::Icon::chat, body, QMargins(20, 16, 20, 20), m_addButton);
    card->setObjectName(u"broadcastMessagesCard"_s);
    return card;
}

QWidget *BroadcastEditorView::buildPreviewCard()
{
    auto *body = column(nullptr, theme::space::md);
    m_countBox = new CountBox(body);
    m_countText = m_countBox->countText();
    body->layout()->addWidget(m_countBox);
    m_sampleLine = muted(QString(), body);
    m_sampleLine->setObjectName(u"broadcastSampleLine"_s);
    m_sampleLine->setMaximumHeight(int(2 * theme::lineHeightPx(theme::TextStyle::bodySmall)) + 2);
    body->layout()->addWidget(m_sampleLine);
    m_countErrorCallout = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, QString(), nullptr, body);
    m_countErrorCallout->setObjectName(u"broadcastCountError"_s);
    body->layout()->addWidget(m_countErrorCallout);
    m_quotaShort = new kit::Callout(QString(), kit::StatusTone::warning, kit::Icon::warning, QString(), nullptr, body);
    m_quotaShort->setObjectName(u"broadcastQuotaShort"_s);
    body->layout()->addWidget(m_quotaShort);
    m_quotaCallout = new kit::Callout(QString(), kit::StatusTone::info, kit::Icon::info, QString(), nullptr, body);
    m_quotaCallout->setObjectName(u"broadcastQuotaHint"_s);
    body->layout()->addWidget(m_quotaCallout);
    m_preview = new BroadcastLinePreview(messages(), QString(), sampleName(), body);
    body->layout()->addWidget(m_preview);
    m_previewNote = muted(QString(), body);
    m_previewNote->setAlignment(Qt::AlignHCenter);
    body->layout()->addWidget(m_previewNote);
    m_countSpinner = new kit::Spinner(16, theme::colorOf(theme::Role::primary));
    auto *card = new kit::SectionCard(u"預覽"_s, u"顧客在 LINE 會看到的樣子"_s, kit::Icon::eye, body,
                                      QMargins(20, 16, 20, 20), m_countSpinner);
    card->setObjectName(u"broadcastPreviewCard"_s);
    return card;
}

QWidget *BroadcastEditorView::buildSendCard()
{
    auto *body = column(nullptr, theme::space::sm);
    auto *col = static_cast<QVBoxLayout *>(body->layout());
    col->addWidget(strong(u"先傳給自己測試"_s, body));
    m_testField = new kit::TextField;
    m_testField->setObjectName(u"broadcastTestId"_s);
    m_testField->setPlaceholder(u"LINE userId（U 開頭）"_s);
    m_testField->setFontProvider([] {
        QFont f = theme::font(theme::TextStyle::bodyMedium);
        f.setFamilies(QStringList{u"monospace"_s} + theme::fontFamilies());
        f.setStyleHint(QFont::Monospace);
        return f;
    });
    m_testButton = new kit::Button(u"測試"_s, kit::Button::Variant::outlined);
    m_testButton->setObjectName(u"broadcastTest"_s);
    connect(m_testButton, &QAbstractButton::clicked, this, &BroadcastEditorView::test);
    auto *testRow = new QWidget(body);
    auto *tr = new QHBoxLayout(testRow);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(theme::space::sm);
    m_testField->setParent(testRow);
    m_testButton->setParent(testRow);
    tr->addWidget(m_testField, 1);
    tr->addWidget(m_testButton);
    col->addWidget(testRow);
    col->addWidget(muted(u"在收件匣自己的對話中按「複製 LINE userId」取得。測試訊息不計入群發紀錄。"_s, body));
    col->addSpacing(theme::space::xs);
    col->addWidget(divider(body));
    col->addSpacing(theme::space::xs);
    col->addWidget(strong(u"傳送時間"_s, body));
    m_whenSwitch = new kit::SegmentedControl(
        {{u"now"_s, u"立即傳送"_s, kit::Icon::bolt, {}}, {u"schedule"_s, u"排程傳送"_s, kit::Icon::schedule, {}}},
        u"now"_s, body);
    m_whenSwitch->setObjectName(u"broadcastWhen"_s);
    m_whenSwitch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_whenSwitch, &kit::SegmentedControl::changed, this,
            [this](const QString &id) { setScheduleMode(id == u"schedule"_s); });
    col->addWidget(m_whenSwitch);

    auto *scheduleBody = new QWidget;
    auto *sr = new QHBoxLayout(scheduleBody);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->setSpacing(theme::space::sm);
    auto *icon = new kit::IconTile(kit::Icon::event, std::nullopt, std::nullopt, scheduleBody);
    m_scheduleText = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurface, scheduleBody);
    m_scheduleText->setObjectName(u"broadcastScheduleText"_s);
    m_scheduleButton = new kit::Button(QString(), kit::Button::Variant::text);
    m_scheduleButton->setObjectName(u"broadcastPickSchedule"_s);
    m_scheduleButton->setParent(scheduleBody);
    connect(m_scheduleButton, &QAbstractButton::clicked, this, &BroadcastEditorView::pickSchedule);
    sr->addWidget(icon);
    sr->addWidget(m_scheduleText, 1);
    sr->addWidget(m_scheduleButton);
    auto *scheduleCard = new kit::AppCard(scheduleBody, QMargins(12, 8, 8, 8), [this] { pickSchedule(); });
    scheduleCard->setObjectName(u"broadcastScheduleCard"_s);
    m_scheduleBox = scheduleCard;
    col->addWidget(scheduleCard);

    col->addSpacing(theme::space::xs);
    m_sendButton = new kit::Button(u"立即群發"_s, kit::Button::Variant::filled, kit::Icon::send, body);
    m_sendButton->setObjectName(u"broadcastSend"_s);
    m_sendButton->setFullWidth(true);
    m_sendButton->setFixedHeight(44);
    connect(m_sendButton, &QAbstractButton::clicked, this, &BroadcastEditorView::send);
    col->addWidget(m_sendButton);
    m_zeroNote = new kit::Text(u"目前條件沒有符合的顧客"_s, theme::TextStyle::bodySmall, theme::Role::error, body);
    m_zeroNote->setObjectName(u"broadcastZeroNote"_s);
    col->addWidget(m_zeroNote);
    auto *card = new kit::SectionCard(u"傳送"_s, QString(), kit::Icon::send, body, QMargins(20, 16, 20, 20));
    card->setObjectName(u"broadcastSendCard"_s);
    return card;
}

void BroadcastEditorView::arrange()
{
    const int w = width();
    const bool two = w >= kTwoColumnsFrom;
    const int margin = w < 600 ? 16 : w < 900 ? 24 : 32;
    const int side = w >= kWideSideFrom ? 400 : 360;
    const QList<QWidget *> left{m_statusCard, m_nameCard, m_audienceCard, m_messagesCard};
    const QList<QWidget *> right{m_previewCard, m_sendCard};
    const int shape = two ? side : 0;
    if (shape != m_shape) {
        m_shape = shape;
        // Cards move between the columns; none is made again.
        for (QLayout *column : {static_cast<QLayout *>(m_leftColumn), static_cast<QLayout *>(m_rightColumn)}) {
            while (QLayoutItem *item = column->takeAt(0))
                delete item;
        }
        for (QWidget *card : left)
            m_leftColumn->addWidget(card);
        for (QWidget *card : right)
            (two ? m_rightColumn : m_leftColumn)->addWidget(card);
        m_leftColumn->addStretch(1);
        m_rightColumn->addStretch(1);
        m_rightScroll->setVisible(two);
        for (QWidget *card : left + right)
            card->setVisible(card->property("shown").toBool());
    }
    m_twoColumns = two;
    if (two) {
        m_rightScroll->setFixedWidth(side + margin);
        m_leftColumn->setContentsMargins(margin, theme::space::lg, 0, 48);
        m_rightColumn->setContentsMargins(0, theme::space::lg, margin, 48);
    } else {
        m_leftColumn->setContentsMargins(margin, theme::space::lg, margin, 48);
    }
    // The audience rows put their labels above the controls when narrow.
    const int cardWidth = two ? w - 2 * margin - side - theme::space::lg : w - 2 * margin;
    const auto dir = cardWidth >= kRowsBesideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    for (QBoxLayout *lay : std::as_const(m_rowLayouts)) {
        lay->setDirection(dir);
        // The label column: 132 beside the control, the card's width above it.
        if (QWidget *head = lay->itemAt(0)->widget()) {
            head->setMinimumWidth(dir == QBoxLayout::LeftToRight ? kRowLabelWidth : 0);
            head->setMaximumWidth(dir == QBoxLayout::LeftToRight ? kRowLabelWidth : QWIDGETSIZE_MAX);
        }
    }
}

void BroadcastEditorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
    refreshHeader();
}

bool BroadcastEditorView::event(QEvent *event)
{
    if (event->type() == QEvent::Show)
        refreshHeader();
    return QWidget::event(event);
}

// ---- refreshing in place

void BroadcastEditorView::refreshAll()
{
    refreshHeader();
    refreshStatusCard();
    refreshAudience();
    refreshServices();
    refreshPicked();
    refreshMessages();
    refreshPreview();
    refreshSend();
    refreshBusy();
}

void BroadcastEditorView::refreshHeader()
{
    m_header->setTitle(headerTitle());
    const QWidget *top = window();
    m_header->setSubtitle(top && top->height() >= kSubtitleFromHeight ? headerSubtitle() : QString());
    if (m_record) {
        m_statusPill->setLabel(BroadcastStatus::label(m_record->status));
        m_statusPill->setTone(broadcastTone(m_record->status));
    }
    m_statusPill->setVisible(m_record.has_value());
    m_saveButton->setVisible(!readOnly());
}

void BroadcastEditorView::refreshStatusCard()
{
    const bool ro = readOnly();
    m_statusCard->setProperty("shown", ro);
    m_nameCard->setProperty("shown", !ro);
    m_statusCard->setVisible(ro);
    m_nameCard->setVisible(!ro);
    if (!ro || !m_record)
        return;
    const Broadcast &b = *m_record;
    m_sentAtText->setText(b.sentAt ? u"送出於 "_s + kit::fmtDateTime(b.sentAt) : QString());
    m_figures[0]->setText(kit::fmtInt(double(b.recipients)));
    m_figures[1]->setText(kit::fmtInt(double(b.sent)));
    m_figures[1]->setColor(theme::colorOf(theme::Role::success));
    m_figures[2]->setText(kit::fmtInt(double(b.failed)));
    m_figures[2]->setColor(theme::colorOf(b.failed >= 1 ? theme::Role::error : theme::Role::onSurface));
    const auto progress = b.progress();
    const bool showProgress = progress.has_value() || b.status == u"sending"_s;
    m_progressBox->setVisible(showProgress);
    if (showProgress) {
        m_meter->setPercent(progress.value_or(0) * 100);
        QStringList parts;
        if (const auto numbers = b.progressNumbers())
            parts << u"已處理 %1 / %2"_s.arg(numbers->first).arg(numbers->second);
        parts << (b.personal() ? u"逐一傳送，約每小時 480 人"_s : u"一次群發，通常幾分鐘內完成"_s);
        m_progressLine->setText(parts.join(u" · "_s));
    }
    m_errorCallout->setMessage(b.error);
    m_errorCallout->setVisible(!b.error.isEmpty());
}

void BroadcastEditorView::refreshAudience()
{
    const Audience &a = m_audience;
    const QSignalBlocker b1(m_visitSwitch), b2(m_minVisitsBox), b3(m_birthdaySwitch), b4(m_monthBox),
        b5(m_bookedBox), b6(m_blockedSwitch);
    const QStringList visitIds{u"any"_s, u"within"_s, u"before"_s, u"never"_s};
    m_visitSwitch->setCurrent(visitIds.at(int(a.visit)));
    m_withinField->setValue(a.visitDays);
    m_beforeField->setValue(a.visitDays);
    m_withinField->setVisible(a.visit == VisitMode::within);
    m_beforeField->setVisible(a.visit == VisitMode::before);
    m_minVisitsBox->setChecked(a.minVisits.has_value());
    m_minVisitsField->setValue(a.minVisits.value_or(2));
    m_minVisitsField->setEnabled(a.minVisits.has_value());
    const QStringList birthdayIds{u"any"_s, u"current"_s, u"month"_s};
    m_birthdaySwitch->setCurrent(birthdayIds.at(int(a.birthday)));
    m_monthBox->setCurrentIndex(a.birthdayMonth - 1);
    m_monthBox->parentWidget()->setVisible(a.birthday == BirthdayMode::month);
    m_bookedBox->setChecked(a.bookedWithinDays.has_value());
    m_bookedField->setValue(a.bookedWithinDays.value_or(30));
    m_bookedField->setEnabled(a.bookedWithinDays.has_value());
    m_blockedSwitch->setChecked(a.blockedSwitch());
    m_tagRows[0]->setTags(a.tagsAny);
    m_tagRows[1]->setTags(a.tagsAll);
    m_tagRows[2]->setTags(a.excludeTags);
    m_audienceBody->setEnabled(!readOnly());
    for (TagPickRow *row : std::as_const(m_tagRows))
        row->editor()->setEditable(!readOnly());
    m_addCustomerChip->setVisible(!readOnly());
}

void BroadcastEditorView::refreshServices()
{
    // Rebuilt only when the services or the chosen ones change.
    QStringList signature;
    for (const auto &service : std::as_const(m_services))
        signature << QString::number(service.first) + u':' + service.second;
    signature << u"|"_s;
    for (const qint64 id : std::as_const(m_audience.serviceIds))
        signature << QString::number(id);
    if (signature == m_servicesShown)
        return;
    m_servicesShown = signature;
    for (QAbstractButton *chip : std::as_const(m_serviceChips)) {
        m_servicesFlow->removeWidget(chip);
        chip->hide();
        chip->deleteLater();  // it may be the chip being clicked
    }
    m_serviceChips.clear();
    while (QLayoutItem *item = m_servicesFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QSet<qint64> known;
    for (const auto &service : std::as_const(m_services)) {
        known.insert(service.first);
        auto *chip = new kit::ChoiceChip(service.second, std::nullopt, std::nullopt, m_servicesBox);
        chip->setChecked(m_audience.serviceIds.contains(service.first));
        const qint64 id = service.first;
        connect(chip, &QAbstractButton::clicked, this,
                [this, id] { editAudience([id](Audience &a) { a.toggleService(id); }); });
        m_servicesFlow->addWidget(chip);
        m_serviceChips.append(chip);
    }
    // A chosen service the shop no longer lists stays chosen and removable.
    for (const qint64 id : std::as_const(m_audience.serviceIds)) {
        if (known.contains(id))
            continue;
        auto *chip = new widgets::CustomerChip(u"#%1"_s.arg(id), std::nullopt, true, m_servicesBox);
        const auto remove = [this, id] { editAudience([id](Audience &a) { a.serviceIds.removeAll(id); }); };
        connect(chip, &widgets::CustomerChip::removeClicked, this, remove);
        m_servicesFlow->addWidget(chip);
        m_serviceChips.append(chip);
    }
    if (m_serviceChips.isEmpty()) {
        auto *none = muted(u"（尚未建立服務項目）"_s, m_servicesBox);
        none->setObjectName(u"broadcastNoServices"_s);
        m_servicesFlow->addWidget(none);
    }
}

QList<std::pair<QString, bool>> BroadcastEditorView::serviceChips() const
{
    QList<std::pair<QString, bool>> out;
    for (QAbstractButton *chip : m_serviceChips) {
        const auto *c = qobject_cast<widgets::CustomerChip *>(chip);
        out.append({c ? c->label() : chip->text(), c ? true : chip->isChecked()});
    }
    return out;
}

QAbstractButton *BroadcastEditorView::serviceChip(const QString &label) const
{
    for (QAbstractButton *chip : m_serviceChips) {
        const auto *c = qobject_cast<widgets::CustomerChip *>(chip);
        if ((c ? c->label() : chip->text()) == label)
            return chip;
    }
    return nullptr;
}

void BroadcastEditorView::refreshPicked()
{
    QStringList shown;
    for (const qint64 id : std::as_const(m_audience.customerIds))
        shown << m_names.value(id, u"#%1"_s.arg(id));
    if (shown == m_pickedShown && m_pickedChips.size() == shown.size())
        return;
    m_pickedShown = shown;
    for (QAbstractButton *chip : std::as_const(m_pickedChips)) {
        m_pickedFlow->removeWidget(chip);
        chip->hide();
        chip->deleteLater();  // it may be the chip whose cross was pressed
    }
    m_pickedChips.clear();
    m_pickedFlow->removeWidget(m_addCustomerChip);
    for (const qint64 id : std::as_const(m_audience.customerIds)) {
        const QString label = m_names.value(id, u"#%1"_s.arg(id));
        auto *chip = new widgets::CustomerChip(label, std::nullopt, true, m_pickedBox);
        connect(chip, &widgets::CustomerChip::removeClicked, this,
                [this, id] { editAudience([id](Audience &a) { a.customerIds.removeAll(id); }); });
        m_pickedFlow->addWidget(chip);
        m_pickedChips.append(chip);
    }
    m_pickedFlow->addWidget(m_addCustomerChip);
}

QStringList BroadcastEditorView::pickedChips() const
{
    QStringList out;
    for (QAbstractButton *chip : m_pickedChips)
        out << static_cast<widgets::CustomerChip *>(chip)->label();
    return out;
}

QList<MessageEditor *> BroadcastEditorView::messageEditors() const
{
    QList<MessageEditor *> out;
    for (const Draft &d : m_drafts) {
        if (MessageEditor *e = m_editors.value(d.id))
            out.append(e);
    }
    return out;
}

void BroadcastEditorView::refreshMessages()
{
    // One editor per draft id, kept as long as its draft.
    QSet<int> alive;
    for (const Draft &d : std::as_const(m_drafts))
        alive.insert(d.id);
    for (auto it = m_editors.begin(); it != m_editors.end();) {
        if (!alive.contains(it.key())) {
            m_editorsColumn->removeWidget(it.value());
            delete it.value();
            it = m_editors.erase(it);
        } else {
            ++it;
        }
    }
    const bool ro = readOnly();
    for (qsizetype i = 0; i < m_drafts.size(); ++i) {
        const Draft &d = m_drafts.at(i);
        const bool removeOffered = !ro && m_drafts.size() > 1;
        const bool upOffered = !ro && i > 0;
        MessageEditor *editor = m_editors.value(d.id);
        if (!editor) {
            editor = new MessageEditor(int(i), d.message, removeOffered, upOffered,
                                       m_editorsColumn->parentWidget());
            editor->setObjectName(u"msg-%1"_s.arg(d.id));
            const int id = d.id;
            connect(editor, &MessageEditor::changed, this,
                    [this, id](const BroadcastMessage &m) { changeDraft(id, m); });
            connect(editor, &MessageEditor::removeRequested, this, [this, id] { removeDraft(id); });
            connect(editor, &MessageEditor::moveUpRequested, this, [this, id] { moveDraftUp(id); });
            m_editors.insert(d.id, editor);
        } else {
            editor->setInputs(int(i), d.message, removeOffered, upOffered);
        }
        if (m_editorsColumn->indexOf(editor) != int(i)) {
            m_editorsColumn->removeWidget(editor);
            m_editorsColumn->insertWidget(int(i), editor);
        }
        editor->setEnabled(!ro);
        editor->show();
    }
    m_addButton->setVisible(!ro && m_drafts.size() < kMaxDrafts);
    const bool isPersonal = personal();
    m_personalCallout->setVisible(isPersonal);
    m_groupCallout->setVisible(!isPersonal);
}

void BroadcastEditorView::refreshPreview()
{
    m_countSpinner->setVisible(m_counting);
    m_countText->setText((m_count ? kit::fmtInt(double(*m_count)) : u"—"_s) + u" 人"_s);
    m_countText->setColor(theme::colorOf(m_count && *m_count == 0 ? theme::Role::error : theme::Role::onSurface));
    m_countBox->setSample(m_sample, sampleTooltip());
    m_sampleLine->setText(sampleLine());
    m_countErrorCallout->setMessage(m_countError ? u"無法計算人數："_s + *m_countError : QString());
    m_countErrorCallout->setVisible(m_countError.has_value());
    const auto hint = quotaHint();
    const bool shortOf = hint && hint->first == kit::StatusTone::warning;
    m_quotaShort->setVisible(shortOf);
    m_quotaCallout->setVisible(hint && !shortOf);
    if (hint)
        (shortOf ? m_quotaShort : m_quotaCallout)->setMessage(hint->second);
    QString account;
    if (m_inputs.workspace && m_inputs.workspace->workspace())
        account = m_inputs.workspace->workspace()->shopName;
    m_preview->setInputs(messages(), account, sampleName());
    const bool isPersonal = personal();
    m_previewNote->setText(isPersonal ? u"預覽以「%1」代入 {顧客名}"_s.arg(sampleName()) : QString());
    m_previewNote->setVisible(isPersonal);
}

void BroadcastEditorView::refreshSend()
{
    const bool ro = readOnly();
    m_sendCard->setProperty("shown", !ro);
    m_sendCard->setVisible(!ro);
    {
        const QSignalBlocker block(m_whenSwitch);
        m_whenSwitch->setCurrent(m_scheduleMode ? u"schedule"_s : u"now"_s);
    }
    m_scheduleBox->setVisible(m_scheduleMode);
    if (m_scheduledAt) {
        m_scheduleText->setText(zhTW().toString(*m_scheduledAt, u"yyyy/M/d（ddd）HH:mm"_s));
        m_scheduleText->setTextStyle(theme::TextStyle::bodyMedium, 0, 600);
        m_scheduleText->setColor(theme::colorOf(theme::Role::onSurface));
    } else {
        m_scheduleText->setText(u"尚未選擇時間"_s);
        m_scheduleText->setTextStyle(theme::TextStyle::bodyMedium);
        m_scheduleText->setColor(theme::colorOf(theme::Role::onSurfaceVariant));
    }
    m_scheduleButton->setText(m_scheduledAt ? u"更改"_s : u"選擇時間"_s);
    m_sendButton->setText(m_scheduleMode ? u"排程群發"_s : u"立即群發"_s);
    m_sendButton->setLeadingIcon(m_scheduleMode ? kit::Icon::schedule : kit::Icon::send);
    m_zeroNote->setVisible(m_count && *m_count == 0);
    refreshBusy();
}

void BroadcastEditorView::refreshBusy()
{
    m_saveButton->setEnabled(!m_busy);
    m_testButton->setEnabled(!m_busy);
    m_sendButton->setBusy(m_busy);
    m_sendButton->setEnabled(!m_busy && m_count.value_or(1) != 0);
}

void BroadcastEditorView::setBusy(bool busy)
{
    m_busy = busy;
    refreshBusy();
}

// ---- audience edits and the count

void BroadcastEditorView::editAudience(const std::function<void(Audience &)> &edit)
{
    if (readOnly())
        return;
    edit(m_audience);
    refreshAudience();
    refreshServices();
    refreshPicked();
    refreshCount();
}

void BroadcastEditorView::refreshCount(bool immediate)
{
    if (m_countTimer)
        m_countTimer->stop();
    QPointer<BroadcastEditorView> self(this);
    m_countTimer = m_clock->singleShot(immediate ? 0 : kCountDelayMs, this, [self] {
        if (!self)
            return;
        const int number = ++self->m_countCounter;
        self->m_counting = true;
        self->refreshPreview();
        self->m_api.preview(self->segment(), self, [self, number](const core::ApiResult<core::BroadcastApi::Preview> &r) {
            // Only the latest audience's answer counts, in whatever order answers come.
            if (!self || self->m_closed || number != self->m_countCounter)
                return;
            if (r.ok()) {
                self->m_count = r.value().count;
                self->m_sample = r.value().sample;
                self->m_countError.reset();
            } else {
                self->m_countError = core::customerErrorText(r.error());
            }
            self->m_counting = false;
            self->refreshPreview();
            self->refreshSend();
        });
    });
}

void BroadcastEditorView::loadCustomerNames(int from)
{
    const int limit = int(std::min<qsizetype>(kMaxNames, m_audience.customerIds.size()));
    if (from >= limit)
        return;
    const qint64 id = m_audience.customerIds.at(from);
    QPointer<BroadcastEditorView> self(this);
    m_customers.get(id, this, [self, id, from](const core::ApiResult<models::customers::CustomerDetail> &r) {
        if (!self || self->m_closed)
            return;
        if (r.ok()) {
            self->m_names.insert(id, r.value().customer.label());
            self->refreshPicked();
        }
        self->loadCustomerNames(from + 1);
    });
}

void BroadcastEditorView::pickCustomers()
{
    if (readOnly())
        return;
    const QSet<qint64> picked(m_audience.customerIds.begin(), m_audience.customerIds.end());
    QPointer<BroadcastEditorView> self(this);
    auto *dialog = showBroadcastCustomerPicker(
        this, m_customers, picked,
        [self](std::optional<Customer> c) {
            if (!self || self->m_closed || !c)
                return;
            self->m_names.insert(c->id, c->label());
            const qint64 id = c->id;
            self->editAudience([id](Audience &a) {
                if (!a.customerIds.contains(id))
                    a.customerIds.append(id);
            });
        },
        m_clock);
    if (dialog)
        Q_EMIT dialogOpened(dialog);
}

// ---- drafts

void BroadcastEditorView::addDraft(const QString &type)
{
    if (readOnly() || m_drafts.size() >= kMaxDrafts)
        return;
    BroadcastMessage m;
    m.type = type == u"card"_s ? u"card"_s : u"text"_s;
    m_drafts.append({++m_draftCounter, m});
    refreshMessages();
    refreshPreview();
}

void BroadcastEditorView::changeDraft(int id, const BroadcastMessage &message)
{
    for (Draft &d : m_drafts) {
        if (d.id == id)
            d.message = message;
    }
    refreshMessages();
    refreshPreview();
}

void BroadcastEditorView::removeDraft(int id)
{
    if (m_drafts.size() <= 1)
        return;
    m_drafts.removeIf([id](const Draft &d) { return d.id == id; });
    refreshMessages();
    refreshPreview();
}

void BroadcastEditorView::moveDraftUp(int id)
{
    for (qsizetype i = 1; i < m_drafts.size(); ++i) {
        if (m_drafts.at(i).id == id) {
            m_drafts.move(i, i - 1);
            break;
        }
    }
    refreshMessages();
    refreshPreview();
}

// ---- server work

void BroadcastEditorView::setRecord(const Broadcast &record)
{
    m_record = record;
    refreshHeader();
    refreshStatusCard();
    refreshAudience();
    refreshMessages();
    refreshSend();
    arrange();
}

void BroadcastEditorView::snack(const QString &text, bool error)
{
    widgets::showCustomerSnack(this, text, error);
}

void BroadcastEditorView::save(bool quiet, std::function<void(std::optional<qint64>)> done)
{
    const auto finish = [done](std::optional<qint64> id) {
        if (done)
            done(id);
    };
    if (const auto problem = validate()) {
        snack(*problem, true);
        return finish(std::nullopt);
    }
    setBusy(true);
    QPointer<BroadcastEditorView> self(this);
    const auto answer = [self, quiet, finish](const core::ApiResult<Broadcast> &r) {
        if (!self || self->m_closed)
            return finish(std::nullopt);
        self->setBusy(false);
        if (!r.ok()) {
            self->snack(u"儲存失敗："_s + core::customerErrorText(r.error()), true);
            return finish(std::nullopt);
        }
        if (!(r.value().id == 0 && self->m_record))
            self->setRecord(r.value());
        self->m_changed = true;
        self->m_baseline = self->snapshot();
        if (!quiet)
            self->snack(u"已儲存草稿"_s);
        finish(self->m_record ? std::optional<qint64>(self->m_record->id) : std::nullopt);
    };
    const QString name = m_nameField->text();
    if (!m_record)
        m_api.create(name, segment(), messages(), this, answer);
    else
        m_api.update(m_record->id, name, segment(), messages(), this, answer);
}

void BroadcastEditorView::send()
{
    if (readOnly() || m_busy)
        return;
    if (const auto problem = validate())
        return snack(*problem, true);
    if (m_scheduleMode) {
        if (!m_scheduledAt)
            return snack(u"請選擇排程時間"_s, true);
        if (*m_scheduledAt < now().addSecs(kMinScheduleLeadSeconds))
            return snack(u"排程時間需要晚於現在"_s, true);
    }
    QPointer<BroadcastEditorView> self(this);
    confirmSend([self] {
        if (!self || self->m_closed)
            return;
        self->save(true, [self](std::optional<qint64> id) {
            if (self && !self->m_closed && id)
                self->doSend(*id, false);
        });
    });
}

void BroadcastEditorView::confirmSend(std::function<void()> onYes)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(theme::space::xl, theme::space::md, theme::space::xl, theme::space::lg);
    col->setSpacing(theme::space::sm);
    col->addWidget(new kit::KeyValueRow(
        u"對象"_s, u"約 %1 位顧客（已加好友且綁定 LINE）"_s.arg(m_count ? QString::number(*m_count) : u"?"_s)));
    col->addWidget(new kit::KeyValueRow(u"訊息"_s, u"%1 則"_s.arg(m_drafts.size())));
    if (m_scheduleMode && m_scheduledAt)
        col->addWidget(new kit::KeyValueRow(u"傳送時間"_s, zhTW().toString(*m_scheduledAt, u"M/d（ddd）HH:mm"_s)));
    if (m_quota && !m_quota->unlimited())
        col->addWidget(new kit::KeyValueRow(u"本月剩餘額度"_s, u"%1 則"_s.arg(m_quota->remaining)));
    col->addSpacing(theme::space::xs);
    col->addWidget(new kit::Callout(
        personal() ? u"訊息含顧客變數（例如 {顧客名}），會逐一傳送，約每小時 480 人，人數多時需要一段時間才會全部送達。送出後無法收回。"_s
                   : u"會一次群發，通常幾分鐘內送達。送出後無法收回，每位顧客計入 1 則 LINE 訊息額度。"_s,
        kit::StatusTone::warning, kit::Icon::warning));
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"broadcastConfirmCancel"_s);
    auto *yes = new kit::Button(m_scheduleMode ? u"排程"_s : u"立即傳送"_s, kit::Button::Variant::filled);
    yes->setObjectName(u"broadcastConfirmYes"_s);
    kit::AppDialog::Options o;
    o.group = u"customers"_s;
    o.width = 480;
    o.actions = {cancel, yes};
    auto *dialog = new kit::AppDialog(m_scheduleMode ? u"排程群發？"_s : u"立即群發？"_s,
                                      m_scheduleMode ? kit::Icon::schedule : kit::Icon::send, body, o, this);
    dialog->setObjectName(u"broadcastConfirmDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    connect(yes, &QAbstractButton::clicked, dialog, &QDialog::accept);
    connect(dialog, &QDialog::finished, this, [onYes](int result) {
        if (result == QDialog::Accepted)
            onYes();
    });
    dialog->open();
    Q_EMIT dialogOpened(dialog);
}

void BroadcastEditorView::askQuota(const QString &message, std::function<void()> onYes)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(theme::space::xl, theme::space::md, theme::space::xl, theme::space::lg);
    auto *text = new kit::Text(message + u"\n\n"_s
                                   + u"額度用完後，剩下的顧客會收不到訊息（LINE 會拒絕傳送），也會影響本月的一般回覆。可以先到 LINE 官方帳號後台升級方案，或縮小對象範圍。"_s,
                               theme::TextStyle::bodyMedium, theme::Role::onSurface, body);
    text->setWordWrap(true);
    col->addWidget(text);
    auto *no = new kit::Button(u"先不要"_s, kit::Button::Variant::text);
    no->setObjectName(u"broadcastQuotaNo"_s);
    auto *yes = new kit::Button(u"仍要傳送"_s, kit::Button::Variant::filled);
    yes->setObjectName(u"broadcastQuotaYes"_s);
    kit::AppDialog::Options o;
    o.destructive = true;
    o.width = 480;
    o.actions = {no, yes};
    auto *dialog = new kit::AppDialog(u"LINE 訊息額度可能不足"_s, kit::Icon::warning, body, o, this);
    dialog->setObjectName(u"broadcastQuotaDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(no, &QAbstractButton::clicked, dialog, &QDialog::reject);
    connect(yes, &QAbstractButton::clicked, dialog, &QDialog::accept);
    connect(dialog, &QDialog::finished, this, [onYes](int result) {
        if (result == QDialog::Accepted)
            onYes();
    });
    dialog->open();
    Q_EMIT dialogOpened(dialog);
}

void BroadcastEditorView::doSend(qint64 id, bool force)
{
    setBusy(true);
    const std::optional<QDateTime> when = m_scheduleMode ? m_scheduledAt : std::nullopt;
    const bool scheduled = m_scheduleMode;
    QPointer<BroadcastEditorView> self(this);
    m_api.send(id, force, when, this, [self, id, force, scheduled](const core::ApiResult<core::BroadcastApi::SendResult> &r) {
        if (!self || self->m_closed)
            return;
        self->setBusy(false);
        if (r.ok()) {
            const auto &estimate = r.value().estimate;
            QString text = (scheduled ? u"已排程，預計傳給 "_s : u"開始傳送給 "_s) + QString::number(estimate.recipients)
                           + u" 人（約 "_s + QString::number(estimate.messagesNeeded) + u" 則"_s;
            if (estimate.quotaRemaining)
                text += u"，剩餘額度 "_s + QString::number(*estimate.quotaRemaining) + u" 則"_s;
            text += u"）"_s;
            self->snack(text);
            if (r.value().broadcast.id != 0)
                self->setRecord(r.value().broadcast);
            self->m_changed = true;
            self->m_closed = true;
            if (self->m_inputs.onClose)
                self->m_inputs.onClose(true);
            return;
        }
        const core::ApiException *api = r.apiException();
        if (api && api->error == u"quota_exceeded"_s && !force) {
            self->askQuota(api->message, [self, id] {
                if (self && !self->m_closed)
                    self->doSend(id, true);
            });
            return;
        }
        if (api)
            self->snack(u"傳送失敗："_s + (api->status == 403 ? u"你的帳號沒有這個權限"_s : api->message), true);
        else
            self->snack(u"傳送失敗："_s + core::customerErrorText(r.error()), true);
    });
}

void BroadcastEditorView::test()
{
    if (readOnly() || m_busy)
        return;
    const QString userId = m_testField->text().trimmed();
    static const QRegularExpression pattern(u"^U[0-9a-f]{32}$"_s);
    if (!pattern.match(userId).hasMatch())
        return snack(u"請貼上正確的 LINE userId（U 開頭，共 33 碼）"_s, true);
    QPointer<BroadcastEditorView> self(this);
    save(true, [self, userId](std::optional<qint64> id) {
        if (!self || self->m_closed || !id)
            return;
        self->setBusy(true);
        self->m_api.test(*id, userId, self, [self](const core::ApiResult<QJsonObject> &r) {
            if (!self || self->m_closed)
                return;
            self->setBusy(false);
            if (r.ok())
                self->snack(u"已傳送測試訊息，請到 LINE 查看"_s);
            else
                self->snack(u"測試傳送失敗："_s + core::customerErrorText(r.error()), true);
        });
    });
}

void BroadcastEditorView::pickSchedule()
{
    if (readOnly())
        return;
    const QDateTime current = now();
    const QDateTime start = m_scheduledAt.value_or(current.addSecs(3600));
    kit::DatePickerOptions o;
    o.help = u"選擇傳送日期"_s;
    o.first = current.date();
    o.last = current.addDays(kScheduleDays).date();
    o.initial = start < current ? current.date() : start.date();
    o.today = current.date();
    QPointer<BroadcastEditorView> self(this);
    kit::AppDialog *dialog = kit::pickDate(this, o, [self, start](std::optional<QDate> day) {
        if (!self || self->m_closed || !day)
            return;
        const QDate picked = *day;
        pickTime(self, start.time(), self, [self, picked](std::optional<QTime> time) {
            if (!self || self->m_closed || !time)
                return;
            self->m_scheduleMode = true;
            self->m_scheduledAt = QDateTime(picked, QTime(time->hour(), time->minute(), 0));
            self->refreshSend();
        });
    });
    if (dialog)
        Q_EMIT dialogOpened(dialog);
}

void BroadcastEditorView::setScheduleMode(bool on)
{
    m_scheduleMode = on;
    refreshSend();
}

void BroadcastEditorView::setScheduledAt(const QDateTime &at)
{
    m_scheduledAt = at;
    refreshSend();
}

void BroadcastEditorView::setTestRecipient(const QString &lineUserId)
{
    m_testField->setText(lineUserId);
}

void BroadcastEditorView::setName(const QString &name)
{
    m_nameField->setText(name);
}

void BroadcastEditorView::back()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_countTimer)
        m_countTimer->stop();
    if (m_pollTimer)
        m_pollTimer->stop();
    if (m_inputs.onClose)
        m_inputs.onClose(m_changed);
}

void BroadcastEditorView::pollProgress()
{
    if (m_pollTimer)
        m_pollTimer->stop();
    if (m_closed || !m_record || m_record->status != u"sending"_s)
        return;
    QPointer<BroadcastEditorView> self(this);
    m_pollTimer = m_clock->singleShot(kPollMs, this, [self] {
        if (!self || !self->m_record)
            return;
        self->m_api.get(self->m_record->id, self, [self](const core::ApiResult<Broadcast> &r) {
            if (!self || self->m_closed)
                return;
            if (r.ok() && r.value().id != 0) {
                self->setRecord(r.value());
                self->m_changed = true;
            }
            self->pollProgress();
        });
    });
}

} // namespace broadcast
