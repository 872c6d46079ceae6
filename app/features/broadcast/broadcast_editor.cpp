/*
 * The broadcast editor page: choose an audience, write one or more messages, see a preview and
 * count, then save, test or send. The constructor copies its inputs, seeds the audience, drafts
 * and schedule from a given record, and builds the widgets. It then starts asynchronous loads: a
 * record refresh while sending, service names, the tag store and the names of picked customers.
 * Each edit goes through a mutator such as editAudience, addDraft or changeDraft, which changes
 * state and calls the matching refresh functions; these update existing widgets in place. Audience
 * edits also start a delayed, numbered count request, and only the latest answer is kept. dirty
 * compares snapshot() with m_baseline, and kit::EditorForm drives saving through the four
 * callbacks given at construction.
 */
#include "features/broadcast/broadcast_editor.h"

#include "core/clock.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/broadcast/broadcast_customer_picker.h"
#include "features/broadcast/broadcast_editor_parts.h"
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

using namespace editor;

namespace {
const QString kSampleName = u"陳美玲"_s;
} // namespace

QWidget *openBroadcastEditor(const BroadcastEditorInputs &inputs, QWidget *parent)
{
    // Both the broadcast and customer APIs are required; without either one, no editor is created.
    if (!inputs.broadcasts || !inputs.customers)
        return nullptr;
    return new BroadcastEditorView(inputs, parent);
}

// ---- editor

BroadcastEditorView::BroadcastEditorView(const BroadcastEditorInputs &inputs, QWidget *parent)
    : QWidget(parent), m_inputs(inputs), m_api(*inputs.broadcasts), m_customers(*inputs.customers)
{
    setObjectName(u"broadcastEditor"_s);
    // The clock comes from the inputs first, then from the workspace, then from the system.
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
    // The editor always holds at least one draft, an empty message when nothing else was given.
    if (m_drafts.isEmpty())
        m_drafts.append({++m_draftCounter, BroadcastMessage{}});

    build();
    refreshAll();
    // The first count runs without the typing delay.
    refreshCount(true);

    QPointer<BroadcastEditorView> self(this);
    // While the record is sending, the latest copy is fetched before polling starts. A failed
    // fetch, or an answer with id 0, keeps the current record, but pollProgress runs either way.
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
    // Names of picked customers load one at a time, starting from the first id.
    if (!m_audience.customerIds.isEmpty())
        loadCustomerNames(0);

    // The baseline is taken after build and the record's values are applied, so an untouched
    // editor compares equal and is not dirty.
    m_baseline = snapshot();
    // The draft compares as one snapshot; dropping it closes the editor.
    const auto startSave = [this] {
        // Returning false while busy tells the form that no save started. When the save ends, the
        // form learns whether an id came back.
        if (m_busy)
            return false;
        save(false, [self = QPointer<BroadcastEditorView>(this)](std::optional<qint64> id) {
            if (self)
                self->m_form->finished(id.has_value());
        });
        return true;
    };
    // The callbacks are, in order: start a save, report dirty, report valid (no validation
    // problem), and go back.
    m_form = new kit::EditorForm(this, {startSave, [this] { return dirty(); }, [this] { return !validate(); },
                                        [this] { back(); }});
}

models::broadcast::BroadcastDraft BroadcastEditorView::snapshot() const
{
    // The name is empty before build has created the field.
    return {m_nameField ? m_nameField->text() : QString(), m_audience.segment(), messages()};
}

bool BroadcastEditorView::dirty() const
{
    // A closed or read-only editor is never dirty, whatever its snapshot holds.
    return !m_closed && !readOnly() && snapshot() != m_baseline;
}

BroadcastEditorView::~BroadcastEditorView()
{
    // The asynchronous callbacks check m_closed as well as their QPointer, and both timers are
    // stopped so no delayed work starts.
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
    // A new broadcast is never read-only; a record is read-only only when its status is not
    // editable.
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
    // A non-editable record shows its own title instead of a fixed heading.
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
    // Any status other than sending, sent or scheduled gets the draft subtitle.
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
    // The whole broadcast counts as personal if any single message is personal.
    return std::any_of(m_drafts.begin(), m_drafts.end(), [](const Draft &d) { return d.message.personal(); });
}

std::optional<QString> BroadcastEditorView::validate() const
{
    if (m_drafts.isEmpty())
        return u"至少需要一則訊息"_s;
    for (qsizetype i = 0; i < m_drafts.size(); ++i) {
        // The first failing message is reported with its 1-based position, so a problem in the
        // second message reads "第 2 則：" followed by the problem.
        if (const auto problem = m_drafts.at(i).message.validate())
            return u"第 %1 則：%2"_s.arg(i + 1).arg(*problem);
    }
    return std::nullopt;
}

QString BroadcastEditorView::sampleName() const
{
    // Without a sample from the count, a fixed example name stands in for the preview.
    return m_sample.isEmpty() ? kSampleName : m_sample.first().label();
}

QString BroadcastEditorView::sampleLine() const
{
    const QString rule = u"只會傳給已加好友、且綁定 LINE 的顧客"_s;
    if (m_sample.isEmpty())
        return rule;
    QStringList names;
    // Shows up to three sample names, with a trailing suffix once the count reaches 4. For
    // example, a count of 12 lists three names plus the suffix, while a count of 3 lists the names
    // alone.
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
    // Lists up to ten names, with an ellipsis added only when the count exceeds ten.
    if (m_count.value_or(0) > 10)
        names << u"…"_s;
    return names.join(u"、"_s);
}

std::optional<std::pair<kit::StatusTone, QString>> BroadcastEditorView::quotaHint() const
{
    // Gives no hint without a quota, with an unlimited quota, or before a count is known.
    if (!m_quota || m_quota->unlimited() || !m_count)
        return std::nullopt;
    // Warns when the remaining quota is below the count, for example 100 left against 150 needed.
    // When the two are equal, the info line is used instead.
    if (m_quota->remaining < *m_count)
        return std::pair{kit::StatusTone::warning,
                         u"約需要 %1 則額度，但本月只剩 %2 則；額度不足時部分顧客會收不到。"_s.arg(*m_count).arg(
                             m_quota->remaining)};
    return std::pair{kit::StatusTone::info,
                     u"約使用 %1 則額度，本月剩餘 %2 則。"_s.arg(*m_count).arg(m_quota->remaining)};
}

void BroadcastEditorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The header is refreshed too, because the subtitle depends on the window's height.
    arrange();
    refreshHeader();
}

bool BroadcastEditorView::event(QEvent *event)
{
    // On show, the window's real height is known, so the subtitle can be decided.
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
    // The subtitle is dropped in windows shorter than kSubtitleFromHeight.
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
    // The failed figure turns to the error colour from one failure up.
    m_figures[2]->setColor(theme::colorOf(b.failed >= 1 ? theme::Role::error : theme::Role::onSurface));
    const auto progress = b.progress();
    // The progress box shows whenever progress is known, and also while sending without numbers,
    // with the meter then at 0.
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
    // Signals are blocked so that setting these controls does not feed back into editAudience.
    const QSignalBlocker b1(m_visitSwitch), b2(m_minVisitsBox), b3(m_birthdaySwitch), b4(m_monthBox),
        b5(m_bookedBox), b6(m_blockedSwitch);
    const QStringList visitIds{u"any"_s, u"within"_s, u"before"_s, u"never"_s};
    // These lists are indexed by the enum values, so their order must match the enums: any,
    // within, before, never, and any, current, month.
    m_visitSwitch->setCurrent(visitIds.at(int(a.visit)));
    m_withinField->setValue(a.visitDays);
    // Both day fields show the same visitDays, and only the one for the current mode is visible.
    m_beforeField->setValue(a.visitDays);
    m_withinField->setVisible(a.visit == VisitMode::within);
    m_beforeField->setVisible(a.visit == VisitMode::before);
    m_minVisitsBox->setChecked(a.minVisits.has_value());
    // When off, the field shows 2 and is disabled. Turning it on sets minVisits elsewhere.
    m_minVisitsField->setValue(a.minVisits.value_or(2));
    m_minVisitsField->setEnabled(a.minVisits.has_value());
    const QStringList birthdayIds{u"any"_s, u"current"_s, u"month"_s};
    m_birthdaySwitch->setCurrent(birthdayIds.at(int(a.birthday)));
    // Months 1..12 map to combo indexes 0..11.
    m_monthBox->setCurrentIndex(a.birthdayMonth - 1);
    m_monthBox->parentWidget()->setVisible(a.birthday == BirthdayMode::month);
    m_bookedBox->setChecked(a.bookedWithinDays.has_value());
    // The booked-within field shows 30 and is disabled when unset.
    m_bookedField->setValue(a.bookedWithinDays.value_or(30));
    m_bookedField->setEnabled(a.bookedWithinDays.has_value());
    m_blockedSwitch->setChecked(a.blockedSwitch());
    m_tagRows[0]->setTags(a.tagsAny);
    m_tagRows[1]->setTags(a.tagsAll);
    m_tagRows[2]->setTags(a.excludeTags);
    // Read-only disables the whole audience body, and also makes the tag editors and the
    // add-customer chip unavailable.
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
    // Whatever the layout still holds, such as the no-services label, is deleted here.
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
        // Labelled with its id, since no name is known for it.
        auto *chip = new widgets::CustomerChip(u"#%1"_s.arg(id), std::nullopt, true, m_servicesBox);
        const auto remove = [this, id] { editAudience([id](Audience &a) { a.serviceIds.removeAll(id); }); };
        connect(chip, &widgets::CustomerChip::removeClicked, this, remove);
        m_servicesFlow->addWidget(chip);
        m_serviceChips.append(chip);
    }
    // The placeholder shows only when there is neither a listed nor a leftover service.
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
        // Leftover services report as checked, since they are still chosen.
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
    // Labels fall back to "#id" until a name loads. When neither the labels nor the chip count
    // changed, the rebuild is skipped.
    if (shown == m_pickedShown && m_pickedChips.size() == shown.size())
        return;
    m_pickedShown = shown;
    for (QAbstractButton *chip : std::as_const(m_pickedChips)) {
        m_pickedFlow->removeWidget(chip);
        chip->hide();
        chip->deleteLater();  // it may be the chip whose cross was pressed
    }
    m_pickedChips.clear();
    // The add chip is taken out and added back after the new chips, so it always stays last.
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
    // The static_cast relies on refreshPicked creating only CustomerChip instances in
    // m_pickedChips.
    for (QAbstractButton *chip : m_pickedChips)
        out << static_cast<widgets::CustomerChip *>(chip)->label();
    return out;
}

QList<MessageEditor *> BroadcastEditorView::messageEditors() const
{
    QList<MessageEditor *> out;
    for (const Draft &d : m_drafts) {
        // Returns editors in draft order, skipping any draft without an editor yet.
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
    // Editors whose draft is gone are removed from the column and deleted.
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
        // Remove is offered only while more than one draft exists, and move-up never on the first
        // draft.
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
        // An editor is moved only when its column position differs from its draft's position.
        if (m_editorsColumn->indexOf(editor) != int(i)) {
            m_editorsColumn->removeWidget(editor);
            m_editorsColumn->insertWidget(int(i), editor);
        }
        editor->setEnabled(!ro);
        editor->show();
    }
    // The add button hides once kMaxDrafts drafts exist.
    m_addButton->setVisible(!ro && m_drafts.size() < kMaxDrafts);
    const bool isPersonal = personal();
    m_personalCallout->setVisible(isPersonal);
    m_groupCallout->setVisible(!isPersonal);
}

void BroadcastEditorView::refreshPreview()
{
    m_countSpinner->setVisible(m_counting);
    // A dash stands in until a count is known.
    m_countText->setText((m_count ? kit::fmtInt(double(*m_count)) : u"—"_s) + u" 人"_s);
    // A count of zero is drawn in the error colour.
    m_countText->setColor(theme::colorOf(m_count && *m_count == 0 ? theme::Role::error : theme::Role::onSurface));
    m_countBox->setSample(m_sample, sampleTooltip());
    m_sampleLine->setText(sampleLine());
    m_countErrorCallout->setMessage(m_countError ? u"無法計算人數："_s + *m_countError : QString());
    m_countErrorCallout->setVisible(m_countError.has_value());
    const auto hint = quotaHint();
    // A warning goes to m_quotaShort and info goes to m_quotaCallout, so at most one of them
    // shows.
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
        // Signals are blocked so that setting the switch does not fire its own change handler.
        m_whenSwitch->setCurrent(m_scheduleMode ? u"schedule"_s : u"now"_s);
    }
    m_scheduleBox->setVisible(m_scheduleMode);
    if (m_scheduledAt) {
        // The schedule time is formatted with the zhTW locale, so the weekday name is localized.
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
    // The zero note shows only when a count is known and equals zero.
    m_zeroNote->setVisible(m_count && *m_count == 0);
    refreshBusy();
}

void BroadcastEditorView::refreshBusy()
{
    m_saveButton->setEnabled(!m_busy);
    m_testButton->setEnabled(!m_busy);
    m_sendButton->setBusy(m_busy);
    // Send is disabled only when the count is known to be zero; an unknown count is treated as 1.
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
    // Edits to a read-only record are ignored, leaving the audience and count untouched.
    if (readOnly())
        return;
    edit(m_audience);
    refreshAudience();
    refreshServices();
    refreshPicked();
    // The count is then requested again after the usual delay.
    refreshCount();
}

void BroadcastEditorView::refreshCount(bool immediate)
{
    if (m_countTimer)
        m_countTimer->stop();
    QPointer<BroadcastEditorView> self(this);
    // With immediate set, the delay is 0 but the request still runs later through the clock, not
    // inside this call.
    m_countTimer = m_clock->singleShot(immediate ? 0 : kCountDelayMs, this, [self] {
        if (!self)
            return;
        // Numbering happens when the timer fires, so only requests actually sent advance
        // m_countCounter.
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
                // On failure the previous count and sample stay shown, alongside the error.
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
    // At most kMaxNames names are fetched, one request after another. Each answer, success or not,
    // starts the next until the limit.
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
    // Already picked customers are passed so the picker leaves them out.
    const QSet<qint64> picked(m_audience.customerIds.begin(), m_audience.customerIds.end());
    QPointer<BroadcastEditorView> self(this);
    auto *dialog = showBroadcastCustomerPicker(
        this, m_customers, picked,
        [self](std::optional<Customer> c) {
            if (!self || self->m_closed || !c)
                return;
            // The returned label is remembered, so the new chip shows a name without another
            // fetch.
            self->m_names.insert(c->id, c->label());
            const qint64 id = c->id;
            self->editAudience([id](Audience &a) {
                // A customer already in the list is not added twice.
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
    // Any type other than "card" becomes a text message.
    m.type = type == u"card"_s ? u"card"_s : u"text"_s;
    m_drafts.append({++m_draftCounter, m});
    refreshMessages();
    refreshPreview();
}

void BroadcastEditorView::changeDraft(int id, const BroadcastMessage &message)
{
    // Every draft carrying this id takes the new message; an unknown id changes nothing but still
    // refreshes.
    for (Draft &d : m_drafts) {
        if (d.id == id)
            d.message = message;
    }
    refreshMessages();
    refreshPreview();
}

void BroadcastEditorView::removeDraft(int id)
{
    // The last remaining draft can never be removed.
    if (m_drafts.size() <= 1)
        return;
    m_drafts.removeIf([id](const Draft &d) { return d.id == id; });
    refreshMessages();
    refreshPreview();
}

void BroadcastEditorView::moveDraftUp(int id)
{
    // The loop starts at 1, so the first draft never moves; an unknown id leaves the order
    // unchanged.
    for (qsizetype i = 1; i < m_drafts.size(); ++i) {
        if (m_drafts.at(i).id == id) {
            m_drafts.move(i, i - 1);
            break;
        }
    }
    refreshMessages();
    refreshPreview();
}

} // namespace broadcast
