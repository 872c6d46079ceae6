/*
 * Runs the dialog that uploads chosen files into the knowledge store, plus the entry points that
 * pick files and open it. Added files become shared Items, each checked one at a time on the UI
 * thread for type and size, then uploaded one after another when the main button is pressed: read
 * off the UI thread, sent to the store, and settled as done or failed before the next one starts.
 * After each change of state the item rows are rebuilt from the Items and the buttons and progress
 * are refreshed. Closing is refused while an upload runs and otherwise reports the created
 * documents once through closedWith.
 */
#include "features/knowledge/kb_upload.h"

#include "features/ai/data/ai_stores.h"
#include "core/program.h"
#include "core/worker_api.h"
#include "models/kb_files.h"
#include "platform/file_selector.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_elements.h"
#include "features/ai/public/ai_notice.h"
#include "widgets/common/button.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/meters.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/knowledge/kb_doc_icon.h"
#include "features/knowledge/kb_upload_dialog.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;
using models::KbDoc;
using models::KbFileType;

namespace widgets {

namespace {

// The dialog's size is the window's size less kUploadEdge, held between these bounds; the preview
// cuts at kPreviewMax characters and is at most kPreviewHeight tall, measured at a kPreviewWrap
// width.
constexpr int kUploadEdge = 40;
constexpr int kUploadMinW = 320;
constexpr int kUploadMaxW = 760;
constexpr int kUploadMinH = 340;
constexpr int kUploadMaxH = 720;
constexpr int kUploadIcon = 36;
constexpr int kPreviewMax = 1500;
constexpr int kPreviewHeight = 220;
constexpr int kPreviewWrap = 600;

// A file's bytes, read off the UI thread; the size is checked again here,
// since the file may have grown after it was measured.
struct ReadOutcome {
    QByteArray bytes;
    std::optional<QString> problem;  // a size text, or why it could not be read
};

// Runs on a worker thread, so it touches only the file and KbFileType and returns plain values;
// exactly one of bytes or problem is meaningful.
ReadOutcome readChecked(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, u"發生錯誤：無法讀取檔案（"_s + file.errorString() + u"）"_s};
    if (const auto problem = KbFileType::sizeProblem(file.size()))
        return {{}, problem};
    // Asks for one byte past the limit, so a file that grew past it after the size check shows up
    // as an oversized read rather than being silently cut.
    QByteArray bytes = file.read(KbFileType::kMaxBytes + 1);
    if (bytes.size() > KbFileType::kMaxBytes) {
        // Grew after the size was read: name the size it has now.
        return {{}, KbFileType::sizeProblem(std::max<qint64>(file.size(), bytes.size()))};
    }
    // A file that reads as empty is reported as a size problem of zero bytes rather than uploaded.
    if (bytes.isEmpty())
        return {{}, KbFileType::sizeProblem(0)};
    return {bytes, std::nullopt};
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// With no parent, the maximum size is used. Example: a 1000×600 window gives width clamp(960, 320,
// 760) = 760 and height clamp(560, 340, 720) = 560.
QSize room(QWidget *parent)
{
    const QSize r = parent ? parent->window()->size() : QSize(kUploadMaxW, kUploadMaxH);
    return {std::clamp(r.width() - kUploadEdge, kUploadMinW, kUploadMaxW), std::clamp(r.height() - kUploadEdge, kUploadMinH, kUploadMaxH)};
}

} // namespace

// One chosen file. It is held by shared_ptr so queued uploads, timers and row lambdas keep it
// alive even after it is removed from the list.
struct KbUploadDialog::Item {
    QString path;
    QString name;
    QString title;
    qint64 size = 0;
    // True once checkNext has measured it and tested its type and size, whatever the outcome.
    bool checked = false;
    State state = State::ready;
    QString error;
    std::optional<KbDoc> doc;
    bool previewOpen = false;
    // Made at the first try and sent with every retry, so a file whose
    // answer was lost is stored once.
    QString requestKey;
};

// The body and the action widgets, made before the base class is built because AppDialog takes
// them in its constructor.
struct KbUploadDialog::Parts {
    QWidget *body;
    kit::Button *addMore;
    kit::Text *doneNote;
    kit::Button *main;
};

KbUploadDialog::Parts KbUploadDialog::makeParts()
{
    Parts p;
    p.body = new QWidget;
    p.addMore = new kit::Button(u"加入更多檔案"_s, kit::Button::Variant::text, kit::Icon::add);
    p.doneNote = new kit::Text({}, theme::TextStyle::labelLarge, theme::Role::primary);
    p.main = new kit::Button(u"完成"_s, kit::Button::Variant::filled, kit::Icon::cloudUpload);
    return p;
}

// Delegates so the parts exist before AppDialog's constructor runs and can also be stored in the
// members.
KbUploadDialog::KbUploadDialog(core::KbStore *store, QWidget *parent) : KbUploadDialog(store, makeParts(), parent) {}

KbUploadDialog::KbUploadDialog(core::KbStore *store, const Parts &parts, QWidget *parent)
    : kit::AppDialog(u"上傳檔案到知識庫"_s, kit::Icon::cloudUpload, parts.body,
                     [&] {
                         Options o;
                         o.group = u"ai"_s;
                         o.subtitle = u"支援 PDF、Word（.docx）、ODT、TXT、Markdown、CSV、HTML，每個檔案 10 MB 以內。"
                                      u"檔案會轉成文字存入知識庫。"_s;
                         o.actions = {parts.addMore, parts.doneNote, parts.main};
                         // The width is fixed at construction from the parent window's size at
                         // that moment; the height is set the same way below.
                         o.width = room(parent).width();
                         return o;
                     }(),
                     parent),
      m_store(store), m_addMore(parts.addMore), m_doneNote(parts.doneNote), m_main(parts.main)
{
    setFixedHeight(room(parent).height());
    if (closeButton())
        closeButton()->setToolTip(u"關閉"_s);
    setPrimaryAction(m_main);
    auto *col = new QVBoxLayout(parts.body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    m_progressRow = new QWidget;
    auto *progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    m_bar = new kit::MeterBar(0, 6, 101, theme::AppTheme::scheme().primary);
    m_progressText = new kit::Text({}, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant);
    progress->addWidget(m_bar, 1);
    progress->addWidget(m_progressText);
    col->addWidget(m_progressRow);
    m_rowsHost = new QWidget;
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(theme::space::sm);
    col->addWidget(m_rowsHost);
    col->addStretch();
    connect(m_addMore, &QAbstractButton::clicked, this, &KbUploadDialog::pickMore);
    // One button serves both roles: with pending items or a run in progress it starts (start
    // ignores a second press while running), otherwise it closes.
    connect(m_main, &QAbstractButton::clicked, this, [this] {
        if (pendingCount() > 0 || m_running)
            start();
        else
            closeDialog();
    });
    refresh();
}

KbUploadDialog::~KbUploadDialog() = default;

int KbUploadDialog::itemCount() const
{
    return int(m_items.size());
}
QString KbUploadDialog::itemName(int i) const
{
    // Out of range, value() gives a null pointer and the name is empty.
    return m_items.value(i) ? m_items[i]->name : QString();
}
KbUploadDialog::State KbUploadDialog::itemState(int i) const
{
    return m_items[i]->state;
}
QString KbUploadDialog::itemError(int i) const
{
    return m_items[i]->error;
}
qint64 KbUploadDialog::itemSize(int i) const
{
    return m_items[i]->size;
}
bool KbUploadDialog::itemChecked(int i) const
{
    return m_items[i]->checked;
}
void KbUploadDialog::setItemTitle(int i, const QString &title)
{
    m_items[i]->title = title;
    rebuildRows();
}

// Items that a press of the main button would send: ready ones and failed ones to retry.
int KbUploadDialog::pendingCount() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(), [](const auto &it) {
        return it->state == State::ready || it->state == State::failed;
    }));
}

// Example: one done, one failed and one ready item give "重試 2 個", since any failure switches the
// wording to retry.
QString KbUploadDialog::mainLabel() const
{
    if (m_running)
        return u"上傳中…"_s;
    const int n = pendingCount();
    if (n == 0)
        return u"完成"_s;
    const bool failed = std::any_of(m_items.cbegin(), m_items.cend(),
                                    [](const auto &it) { return it->state == State::failed; });
    return (failed ? u"重試 "_s : u"開始上傳 "_s) + QString::number(n) + u" 個"_s;
}

// With no pending items it is enabled so the button can close.
bool KbUploadDialog::mainEnabled() const
{
    if (m_running)
        return false;
    // Only once every chosen file passed its size and type checks.
    return pendingCount() == 0 || std::all_of(m_items.cbegin(), m_items.cend(), [](const auto &it) { return it->checked; });
}

// Invalid items are left out of the total. Example: one invalid, two done and one uploading give
// "2 / 3".
QString KbUploadDialog::progressText() const
{
    const int total = int(std::count_if(m_items.cbegin(), m_items.cend(),
                                        [](const auto &it) { return it->state != State::invalid; }));
    const int finished = int(std::count_if(m_items.cbegin(), m_items.cend(), [](const auto &it) {
        return it->state == State::done || it->state == State::failed;
    }));
    return QString::number(finished) + u" / "_s + QString::number(total);
}

QList<KbDoc> KbUploadDialog::createdDocs() const
{
    QList<KbDoc> out;
    for (const auto &it : m_items) {
        if (it->doc)
            out << *it->doc;
    }
    return out;
}

// Paths already listed or repeated within the call are skipped, except empty paths, which are
// always added. New items start ready and unchecked, and the title defaults to the name's stem.
void KbUploadDialog::addFiles(const QStringList &paths)
{
    QSet<QString> seen;
    for (const auto &it : std::as_const(m_items))
        seen.insert(it->path);
    for (const QString &path : paths) {
        if (!path.isEmpty() && seen.contains(path))
            continue;
        seen.insert(path);
        auto item = std::make_shared<Item>();
        item->path = path;
        item->name = fileNameOf(path);
        item->title = KbFileType::stem(item->name);
        m_items << item;
    }
    rebuildRows();
    refresh();
    checkNext();
}

// Checks are chained: each finished check calls this again, and m_checking keeps at most one check
// scheduled.
void KbUploadDialog::checkNext()
{
    if (m_checking)
        return;
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(), [](const auto &i) { return !i->checked; });
    if (it == m_items.cend())
        return;
    m_checking = true;
    // One file at a time, after the rows have shown.
    QTimer::singleShot(0, this, [this, item = *it] {
        // Cleared first so the checkNext call at the end of this check can schedule the next item.
        m_checking = false;
        const QFileInfo info(item->path);
        // A missing file gets size 0, which sizeProblem then reports.
        item->size = info.exists() ? info.size() : 0;
        // The type is tested before the size, so an unsupported file shows only the type reason.
        if (const auto reason = KbFileType::unsupportedReason(item->name)) {
            item->state = State::invalid;
            item->error = *reason;
        } else if (const auto problem = KbFileType::sizeProblem(item->size)) {
            item->state = State::invalid;
            item->error = *problem;
        }
        item->checked = true;
        rebuildRows();
        refresh();
        Q_EMIT itemsChanged();
        checkNext();
    });
}

// Ignored during a run; the guard pointer drops the answer if the dialog was closed while the
// selector was open, and an empty choice adds nothing.
void KbUploadDialog::pickMore()
{
    if (m_running)
        return;
    QPointer<KbUploadDialog> self(this);
    pickKbFiles(this, [self](const QStringList &files) {
        if (self && !files.isEmpty())
            self->addFiles(files);
    });
}

// Refused during a run because the upload queue holds indexes into m_items.
void KbUploadDialog::removeAt(int index)
{
    if (index < 0 || index >= m_items.size() || m_running)
        return;
    m_items.removeAt(index);
    rebuildRows();
    refresh();
}

// Queues the indexes of ready and failed items in list order. The indexes stay valid because
// removal is refused while running and additions only append.
void KbUploadDialog::start()
{
    if (m_running || !mainEnabled())
        return;
    auto queue = std::make_shared<QList<int>>();
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->state == State::ready || m_items[i]->state == State::failed)
            queue->append(i);
    }
    if (queue->isEmpty())
        return;
    m_running = true;
    // m_started stays true from here on, which keeps the progress row visible after the first run.
    m_started = true;
    uploadNext(queue);
}

// Handles one queued item, then calls itself again through settle. The shared queue is carried in
// each callback so the chain needs no member state.
void KbUploadDialog::uploadNext(std::shared_ptr<QList<int>> queue)
{
    // An empty queue, or a store or its api gone, ends the run; items still in the queue stay
    // ready or failed and can be sent by another press.
    if (queue->isEmpty() || !m_store || !m_store->api()) {
        m_running = false;
        rebuildRows();
        refresh();
        Q_EMIT itemsChanged();
        return;
    }
    // The item is marked uploading and its old error cleared before the read, so its row shows the
    // spinner while the file is read.
    const std::shared_ptr<Item> item = m_items.value(queue->takeFirst());
    item->state = State::uploading;
    item->error.clear();
    rebuildRows();
    refresh();
    Q_EMIT itemsChanged();
    // The title is taken now, so edits made after this point do not reach this upload.
    const QString title = item->title.trimmed();
    auto *watcher = new QFutureWatcher<ReadOutcome>(this);
    QPointer<KbUploadDialog> self(this);
    // The watcher is parented to the dialog, and the callbacks hold a guard pointer, so a dialog
    // destroyed mid-read or mid-upload stops the chain.
    connect(watcher, &QFutureWatcher<ReadOutcome>::finished, this, [self, watcher, item, title, queue] {
        const ReadOutcome read = watcher->result();
        watcher->deleteLater();
        if (!self)
            return;
        // Rebuilds, refreshes, notifies and moves on; every outcome below ends by calling it
        // exactly once.
        const auto settle = [self, item, queue] {
            if (!self)
                return;
            self->rebuildRows();
            self->refresh();
            Q_EMIT self->itemsChanged();
            self->uploadNext(queue);
        };
        if (read.problem) {
            item->state = State::failed;
            item->error = *read.problem;
            settle();
            return;
        }
        // The key is made only once per item, so a retry reuses it.
        if (item->requestKey.isEmpty())
            item->requestKey = core::newRequestKey();
        self->m_store->upload(
            read.bytes, item->name, title, item->requestKey, self,
            [self, item, settle](const core::ApiResult<std::optional<KbDoc>> &result) {
                if (result.ok()) {
                    item->doc = result.value();
                    // The document is put into the store right away so other views see it; a
                    // success with no document still counts as done.
                    if (item->doc && self->m_store)
                        self->m_store->upsert(*item->doc);
                    item->state = State::done;
                } else {
                    const core::ApiException *e = result.apiException();
                    item->state = State::failed;
                    // A convert_failed error shows the server's message after a fixed lead-in;
                    // every other error goes through aiErrText.
                    item->error = e && e->error == "convert_failed"_L1 ? u"無法轉換這個檔案："_s + e->message
                                                                       : aiErrText(result.error());
                }
                settle();
            });
    });
    // The read starts only after the finished handler is connected, so the result cannot be
    // missed.
    watcher->setFuture(QtConcurrent::run(readChecked, item->path));
}

// Does nothing during a run, and m_finished makes closedWith fire at most once even if both the
// button and reject arrive.
void KbUploadDialog::closeDialog()
{
    if (m_running || m_finished)
        return;
    m_finished = true;
    Q_EMIT closedWith(createdDocs());
    kit::AppDialog::reject();
}

// Routes the dialog's own reject path, such as Escape, through closeDialog so the guards and
// closedWith apply there too.
void KbUploadDialog::reject()
{
    closeDialog();
}

// Pushes the item states into the progress bar, the done note and the buttons. Example: 2 finished
// of 3 counted gives 66.7 percent.
void KbUploadDialog::refresh()
{
    const int total = int(std::count_if(m_items.cbegin(), m_items.cend(),
                                        [](const auto &it) { return it->state != State::invalid; }));
    const int finished = int(std::count_if(m_items.cbegin(), m_items.cend(), [](const auto &it) {
        return it->state == State::done || it->state == State::failed;
    }));
    // The progress row stays hidden until the first start and when no items are counted.
    m_progressRow->setVisible(m_started && total > 0);
    m_bar->setPercent(total > 0 ? 100.0 * finished / total : 0);
    m_progressText->setText(progressText());
    const int done = int(std::count_if(m_items.cbegin(), m_items.cend(),
                                       [](const auto &it) { return it->state == State::done; }));
    m_doneNote->setText(u"已加入 "_s + QString::number(done) + u" 份"_s);
    // The count of added documents appears only between runs.
    m_doneNote->setVisible(done > 0 && !m_running);
    // Adding files and closing are blocked during a run, matching the guards in pickMore and
    // closeDialog.
    m_addMore->setEnabled(!m_running);
    if (closeButton())
        closeButton()->setEnabled(!m_running);
    m_main->setText(mainLabel());
    m_main->setBusy(m_running);
    m_main->setLeadingIcon(pendingCount() > 0 ? std::optional(kit::Icon::cloudUpload) : std::nullopt);
    m_main->setEnabled(mainEnabled());
}

// Throws away every row widget and builds them again from the items, so the rows always match the
// current states. With no items it shows a prompt with its own pick button.
void KbUploadDialog::rebuildRows()
{
    while (QLayoutItem *li = m_rows->takeAt(0)) {
        delete li->widget();
        delete li;
    }
    if (m_items.isEmpty()) {
        auto *empty = new QWidget;
        auto *col = new QVBoxLayout(empty);
        col->setSpacing(theme::space::sm);
        col->addWidget(new kit::IconView(kit::Icon::folder, theme::size::control,
                                         [] { return theme::AppTheme::tokens().textFaint; }),
                       0, Qt::AlignHCenter);
        auto *t = new kit::Text(u"還沒有選擇檔案"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
        t->setAlignment(Qt::AlignCenter);
        col->addWidget(t);
        auto *pick = new kit::Button(u"選擇檔案…"_s, kit::Button::Variant::outlined);
        connect(pick, &QAbstractButton::clicked, this, &KbUploadDialog::pickMore);
        col->addWidget(pick, 0, Qt::AlignHCenter);
        m_rows->addWidget(empty);
        return;
    }
    for (int i = 0; i < m_items.size(); ++i)
        m_rows->addWidget(rowFor(i));
}

namespace {

// An item's box: tinted for problems, outlined in the primary colour while
// it uploads.
class ItemBox : public QWidget
{
public:
    // problem gives a faint error tint; active gives a thicker primary outline.
    ItemBox(bool problem, bool active) : m_problem(problem), m_active(active) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &scheme = theme::AppTheme::scheme();
        QColor fill = scheme.surface;
        if (m_problem) {
            fill = scheme.errorContainer;
            fill.setAlphaF(0.25);
        }
        p.setBrush(fill);
        p.setPen(QPen(m_active ? scheme.primary : theme::AppTheme::tokens().border, m_active ? 1.5 : 1));
        // Inset by half a pixel so the one-pixel border is drawn inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control,
                          theme::radius::control);
    }

private:
    bool m_problem;
    bool m_active;
};

} // namespace

// Builds one item's box. Lambdas capture the item by shared_ptr, not by index, since the list can
// change after the row is made.
QWidget *KbUploadDialog::rowFor(int index)
{
    const std::shared_ptr<Item> item = m_items[index];
    auto *box = new ItemBox(item->state == State::invalid || item->state == State::failed,
                            item->state == State::uploading);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(theme::insets(theme::space::md));
    col->setSpacing(theme::space::sm);
    auto *row = new QHBoxLayout;
    row->setSpacing(theme::space::md);
    const QString ext = KbFileType::extOf(item->name);
    row->addWidget(new KbDocIcon(true, ext, kUploadIcon, item->state == State::invalid));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xxs);
    auto *name = new kit::Text({}, theme::TextStyle::titleSmall, theme::Role::onSurface);
    // Long names are shortened in the middle to 420 pixels; the tooltip keeps the full name.
    name->setText(name->fontMetrics().elidedText(item->name, Qt::ElideMiddle, 420));
    name->setToolTip(kit::plainToolTip(item->name));
    texts->addWidget(name);
    texts->addLayout(statusLine(*item));
    row->addLayout(texts, 1);
    // Uses the document's full content when present, otherwise its excerpt.
    const QString preview = item->doc ? item->doc->content.value_or(item->doc->excerpt) : QString();
    if (item->state == State::done && !preview.isEmpty()) {
        auto *toggle = new kit::Button(item->previewOpen ? u"收合預覽"_s : u"預覽"_s, kit::Button::Variant::text);
        connect(toggle, &QAbstractButton::clicked, this, [this, item] {
            item->previewOpen = !item->previewOpen;
            rebuildRows();
        });
        row->addWidget(toggle);
    }
    // Title and remove are offered only for items that are not running and can still be sent;
    // invalid items can be removed but not retitled.
    const bool editable = (item->state == State::ready || item->state == State::failed) && !m_running;
    if (editable || item->state == State::invalid) {
        auto *remove = new kit::IconButton(kit::Icon::close, u"移除"_s);
        remove->setEnabled(!m_running);
        // The index is looked up at click time, when the item's position may have changed.
        connect(remove, &QAbstractButton::clicked, this, [this, item] { removeAt(int(m_items.indexOf(item))); });
        row->addWidget(remove);
    }
    col->addLayout(row);
    if (!item->error.isEmpty()) {
        auto *error = new kit::Text(item->error, theme::TextStyle::bodySmall, theme::Role::error);
        error->setWordWrap(true);
        col->addWidget(error);
    }
    if (editable) {
        col->addWidget(new kit::Text(u"標題（選填）"_s, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant));
        auto *field = new kit::TextField;
        field->setPlaceholder(u"預設使用檔名"_s);
        field->setMaxLetters(200);
        field->setText(item->title);
        // Typing writes straight into the item without a rebuild, which would otherwise destroy
        // the field being typed in.
        connect(field->editor(), &QLineEdit::textChanged, this, [item](const QString &t) { item->title = t; });
        col->addWidget(field);
    }
    if (item->state == State::done && item->previewOpen && !preview.isEmpty()) {
        col->addWidget(previewBox(preview));
    }
    return box;
}

// The file's type and size, then where its upload stands.
QBoxLayout *KbUploadDialog::statusLine(const Item &item)
{
    const QString ext = KbFileType::extOf(item.name);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(theme::space::sm);
    // A size below 1 byte, as for an unchecked or missing file, is shown as a dash.
    meta->addWidget(new kit::Text(KbFileType::label(ext) + u"・"_s
                                      + (item.size < 1 ? u"—"_s : KbFileType::sizeText(item.size)),
                                  theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant));
    switch (item.state) {
    case State::ready:
        meta->addWidget(new kit::Text(u"等待上傳"_s, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant));
        break;
    case State::invalid:
        meta->addWidget(new kit::StatusPill(u"無法上傳"_s, kit::StatusTone::danger, kit::Icon::block));
        break;
    case State::uploading:
        meta->addWidget(new kit::Spinner(theme::size::iconSmall, [] { return theme::AppTheme::scheme().primary; }));
        meta->addWidget(new kit::Text(u"上傳並轉換中…"_s, theme::TextStyle::bodySmall, theme::Role::primary));
        break;
    case State::done:
        meta->addWidget(new kit::StatusPill(u"已加入・"_s + kit::fmtInt(double(item.doc ? item.doc->chars : 0))
                                                + u" 字"_s,
                                            kit::StatusTone::success, kit::Icon::check));
        break;
    case State::failed:
        meta->addWidget(new kit::StatusPill(u"失敗"_s, kit::StatusTone::danger, kit::Icon::error));
        break;
    }
    meta->addStretch();
    return meta;
}

// The converted text, cut to its first part, in a box that scrolls.
QWidget *KbUploadDialog::previewBox(const QString &preview)
{
    // Longer text is cut to kPreviewMax characters and ends with a note saying only the first part
    // is shown.
    QString shown = preview;
    if (shown.size() > kPreviewMax)
        shown = shown.left(kPreviewMax) + u"…\n\n（只顯示前 1,500 字，完整內容可在知識庫開啟編輯）"_s;
    // A box of its own that scrolls once the text is taller than it.
    auto *text = new QPlainTextEdit(shown);
    text->setObjectName(u"kbPreview"_s);
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(theme::font(theme::TextStyle::bodySmall));
    text->setStyleSheet(u"QPlainTextEdit#kbPreview { background: %1; color: %2; border: 1px solid %3;"
                        u" border-radius: %4px; padding: 6px; }"_s.arg(theme::AppTheme::tokens().fillMuted.name(QColor::HexArgb))
                            .arg(theme::AppTheme::scheme().onSurface.name(QColor::HexArgb))
                            .arg(theme::AppTheme::tokens().border.name(QColor::HexArgb))
                            .arg(theme::radius::tag));
    // As tall as the text at the dialog's width, at most the box's limit.
    const QFontMetrics fm(text->font());
    const QRect need = fm.boundingRect(QRect(0, 0, kPreviewWrap, 100000), Qt::TextWordWrap, shown);
    // The height is the wrapped text's height plus padding, capped at kPreviewHeight, after which
    // the box scrolls.
    text->setFixedHeight(std::min(kPreviewHeight, need.height() + 2 * theme::space::md + 2));
    return text;
}

// ---- entry points

void pickKbFiles(QWidget *context, std::function<void(const QStringList &)> done)
{
    // Offers only the knowledge file extensions and allows several files at once; the answer comes
    // back asynchronously.
    const platform::FileSelector selector(core::programMessenger());
    platform::FileDialogOptions options;
    options.typeGroups = {{u"文件"_s, KbFileType::extensions()}};
    options.multiple = true;
    selector.openFiles(options, context, [context = QPointer<QWidget>(context), done = std::move(done)](
                                             const platform::Result<QStringList> &result) {
        // On failure the reason is logged, and a snack is shown only if the context widget still
        // exists; done is not called.
        if (!result.ok) {
            qDebug().noquote() << "pickKbFiles:" << result.code << result.message;
            if (context)
                showAiSnack(context, u"無法開啟檔案選擇視窗："_s + result.message, {}, true);
            return;
        }
        // The list may be empty; callers decide what that means.
        done(result.value);
    });
}

// Opens a dialog that deletes itself on close and starts checking the given files at once.
void showKbUploadDialog(QWidget *context, const QStringList &files, core::KbStore *store,
                        std::function<void(const QList<KbDoc> &)> done)
{
    auto *dialog = new KbUploadDialog(store, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // When context is given, it is used as the receiver, so the callback is dropped if the context
    // goes away before the dialog closes.
    if (done)
        QObject::connect(dialog, &KbUploadDialog::closedWith, context ? static_cast<QObject *>(context) : dialog,
                         [done = std::move(done)](const QList<KbDoc> &docs) { done(docs); });
    // Files are added before open, so their rows and first check are in place when the dialog
    // first shows.
    dialog->addFiles(files);
    dialog->open();
}

} // namespace widgets
