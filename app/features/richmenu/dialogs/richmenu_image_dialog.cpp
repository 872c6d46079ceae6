/*
 * Lets the user choose or paste the path of a background picture for a rich menu page and turns it
 * into one that fits the page's target size. The panel reads the file on a worker thread, then
 * either prepares it directly when its header already matches the target and the size limit, or
 * decodes it (with Qt's loader as a second chance), opens the crop dialog when the dimensions
 * differ, and compresses it. Every async step captures m_run and drops its result if resetPicked
 * has bumped the counter since, so a new path, cancel or close discards work still in flight.
 * refresh derives all visibility, text and enablement from the panel's fields, and
 * showRichMenuImageDialog wraps the panel in a dialog that reports the picked picture or nullopt.
 */
#include "features/richmenu/dialogs/richmenu_image_dialog.h"

#include "core/paths.h"
#include "core/program.h"
#include "platform/file_selector.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/richmenu/dialogs/richmenu_crop_dialog.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QLabel>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace richmenu {

namespace {

// Checked against QFileInfo before opening and again against the opened handle's size, so a file
// that grows between the two checks is still refused.
constexpr qint64 kMaxFileBytes = 83886080; // 80 MiB

#ifdef Q_OS_WIN
// Chooses the path rules normalizePath applies on this platform.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

QString systemName()
{
#if defined(Q_OS_WIN)
    return u"Windows"_s;
#elif defined(Q_OS_MACOS)
    return u"macOS"_s;
#else
    return u"Linux"_s;
#endif
}

QString pathHint()
{
#if defined(Q_OS_WIN)
    return u"C:\\Users\\你的名字\\Downloads\\menu.png"_s;
#elif defined(Q_OS_MACOS)
    return u"/Users/你的名字/Downloads/menu.png"_s;
#else
    return u"/home/你的名字/Downloads/menu.png"_s;
#endif
}

// A job whose result comes back to the UI thread while receiver lives.
template <typename T, typename F>
void whenDone(QObject *receiver, QFuture<T> future, F done)
{
    // The watcher is a child of receiver and the connection uses receiver as context, so if
    // receiver is destroyed first, done never runs.
    auto *watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, receiver, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->future());
    });
    // Set after connecting so the finished signal cannot be missed.
    watcher->setFuture(future);
}

// Qt's plain picture load, the second decoder; bounded like the first.
std::optional<core::RmDecoded> decodeWithEngine(const QByteArray &bytes)
{
    core::rmApplyAllocationLimit();
    try {
        QImage frame = QImage::fromData(bytes);
        // The pixel count is computed in qint64, so large dimensions cannot overflow int before
        // the comparison with kRmMaxPixels.
        if (frame.isNull() || qint64(frame.width()) * frame.height() > core::kRmMaxPixels)
            return std::nullopt;
        frame.convertTo(QImage::Format_RGBA8888);
        if (frame.isNull())
            return std::nullopt;
        // Rows are copied one at a time, so the packed width × 4 layout does not depend on the
        // image's bytesPerLine.
        QByteArray rgba(qsizetype(frame.width()) * frame.height() * 4, Qt::Uninitialized);
        for (int y = 0; y < frame.height(); ++y)
            std::memcpy(rgba.data() + qsizetype(y) * frame.width() * 4, frame.constScanLine(y),
                        size_t(frame.width()) * 4);
        core::RmDecoded d;
        d.source = core::rmSourceFromRgba(frame.width(), frame.height(), rgba);
        const core::RmPreview p = core::rmPreview(d.source);
        d.previewW = p.width;
        d.previewH = p.height;
        d.previewRgba = p.rgba;
        return d;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// ---- path and file

QString normalizePath(const QString &text, const QString &home, bool windowsRules)
{
    QString s = text.trimmed();
    // Quotes are stripped only when both ends match and the text has at least two characters, so
    // 'a b.png' becomes a b.png while a lone quote stays.
    if (s.size() >= 2 && ((s.startsWith(u'"') && s.endsWith(u'"')) || (s.startsWith(u'\'') && s.endsWith(u'\''))))
        s = s.mid(1, s.size() - 2);
    if (s.startsWith(u"file://"_s)) {
        const QUrl url(s);
        // An invalid or non-local file URL is kept as typed.
        if (url.isValid() && url.isLocalFile())
            s = url.toLocalFile();
    }
    if (!windowsRules)
        s.replace(u"\\ "_s, u" "_s);
    // Expands only "~" alone or "~/...", and only with a known home: with home /home/a, ~/p.png
    // becomes /home/a/p.png, while ~bob/p.png is left unchanged.
    if (!home.isEmpty() && (s == u"~"_s || s.startsWith(u"~/"_s)))
        s = home + s.mid(1);
    return s;
}

QString normalizePath(const QString &text)
{
    return normalizePath(text, core::userHome(), kWindows);
}

QString pictureReadFailure(int osCode, const QString &osText, bool windowsRules)
{
    // Only code 5 under Windows rules, or EACCES/EPERM elsewhere, gets the move-the-file advice;
    // any other code shows the OS text.
    const bool refused = windowsRules ? osCode == 5 : (osCode == EACCES || osCode == EPERM);
    if (refused) {
        const QString downloads = systemName() == u"macOS"_s ? u"「下載項目」"_s : u"「下載」"_s;
        return u"%1 沒有允許 App 讀取這個位置。請先把圖片移到%2資料夾，再貼上新的路徑。"_s.arg(systemName(), downloads);
    }
    return osText.isEmpty() ? u"無法讀取檔案"_s : u"無法讀取檔案："_s + osText;
}

PictureFileRead readPictureFile(const QString &path)
{
    const QFileInfo info(path);
    // Missing paths and directories are rejected before anything is opened.
    if (!info.exists() || info.isDir())
        return {{}, u"找不到這個檔案，請確認路徑是否正確"_s};
    if (info.size() > kMaxFileBytes)
        return {{}, u"檔案太大（%1），請使用 80 MB 以下的圖片"_s.arg(models::fmtBytes(info.size()))};
    PictureFileRead out;
    // Catches std::exception from the buffer resize as well as any other failure in the read.
    try {
#ifdef Q_OS_WIN
        const std::wstring wide = path.toStdWString();
        HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            return {{}, pictureReadFailure(int(code), u"錯誤代碼 %1"_s.arg(code), true)};
        }
        LARGE_INTEGER size{};
        // If GetFileSizeEx fails, size stays zero, so the size test picks the OS-error message
        // rather than the too-large one.
        if (!GetFileSizeEx(h, &size) || size.QuadPart > kMaxFileBytes) {
            CloseHandle(h);
            return {{}, size.QuadPart > kMaxFileBytes
                            ? u"檔案太大（%1），請使用 80 MB 以下的圖片"_s.arg(models::fmtBytes(size.QuadPart))
                            : pictureReadFailure(int(GetLastError()), QString(), true)};
        }
        out.bytes.resize(qsizetype(size.QuadPart));
        qsizetype done = 0;
        // Reads until the buffer is full or ReadFile returns 0 bytes; a file that shrinks
        // meanwhile ends the loop early and the truncate below drops the unused tail.
        while (done < out.bytes.size()) {
            DWORD got = 0;
            if (!ReadFile(h, out.bytes.data() + done, DWORD(out.bytes.size() - done), &got, nullptr)) {
                const DWORD code = GetLastError();
                CloseHandle(h);
                return {{}, pictureReadFailure(int(code), u"錯誤代碼 %1"_s.arg(code), true)};
            }
            if (got == 0)
                break;
            done += got;
        }
        CloseHandle(h);
        out.bytes.truncate(done);
#else
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int code = errno;
            return {{}, pictureReadFailure(code, QString::fromLocal8Bit(std::strerror(code)), false)};
        }
        struct stat st{};
        // errno and the size are taken before close, which could change errno; if fstat itself
        // failed, st is zeroed, so the OS message is chosen.
        if (::fstat(fd, &st) != 0 || st.st_size > kMaxFileBytes) {
            const int code = errno;
            const qint64 size = st.st_size;
            ::close(fd);
            return {{}, size > kMaxFileBytes
                            ? u"檔案太大（%1），請使用 80 MB 以下的圖片"_s.arg(models::fmtBytes(size))
                            : pictureReadFailure(code, QString::fromLocal8Bit(std::strerror(code)), false)};
        }
        out.bytes.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < out.bytes.size()) {
            const ssize_t got = ::read(fd, out.bytes.data() + done, size_t(out.bytes.size() - done));
            // A read interrupted by a signal is simply retried.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                const int code = errno;
                ::close(fd);
                return {{}, pictureReadFailure(code, QString::fromLocal8Bit(std::strerror(code)), false)};
            }
            if (got == 0)
                break;
            done += got;
        }
        ::close(fd);
        out.bytes.truncate(done);
#endif
    } catch (const std::exception &e) {
        return {{}, u"無法讀取檔案："_s + QString::fromLocal8Bit(e.what())};
    }
    return out;
}

// ---- panel

RichMenuImagePanel::RichMenuImagePanel(models::RichMenuAreas areas, QString size, QWidget *parent)
    : QWidget(parent), m_areas(std::move(areas)), m_size(std::move(size))
{
    // Applied on the UI thread as well; the worker-side decoder applies it again in its own
    // thread.
    core::rmApplyAllocationLimit();
    // The target height drives needsCrop, the thumbnail's shape and the crop message.
    m_th = models::richMenuHeight(m_size);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);

    auto *intro = new kit::Text(u"支援 PNG、JPEG、WebP。尺寸不符會先開啟裁切工具，超過 1 MB 自動壓縮。"_s,
                                theme::TextStyle::bodyMedium, theme::Role::onSurface, this);
    intro->setWrapping(true);
    col->addWidget(intro);

    m_fileButton = new kit::Button(u"選擇檔案…"_s, kit::Button::Variant::outlined, kit::Icon::folder, this);
    connect(m_fileButton, &QAbstractButton::clicked, this, [this] { browse(); });
    col->addWidget(m_fileButton, 0, Qt::AlignLeft);

    addPathField(col);
    addTip(col);
    addBusyBox(col);
    m_cropCalloutButton = new kit::Button(u"裁切圖片…"_s, kit::Button::Variant::text, kit::Icon::crop);
    connect(m_cropCalloutButton, &QAbstractButton::clicked, this, [this] { openCrop(); });
    m_cropCallout = new kit::Callout(QString(), kit::StatusTone::info, kit::Icon::crop, {}, m_cropCalloutButton, this);
    col->addWidget(m_cropCallout);

    addPickedBox(col);
    col->addStretch(1);

    // These buttons are not added to the layout; showRichMenuImageDialog places them in the
    // dialog's action row.
    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text, std::nullopt, this);
    m_main = new kit::Button(u"檢查圖片"_s, kit::Button::Variant::filled, kit::Icon::search, this);
    connect(m_main, &QAbstractButton::clicked, this, [this] { mainPressed(); });
    refresh();
}

// The path typed or pasted, with its check button and error line.
void RichMenuImagePanel::addPathField(QVBoxLayout *col)
{
    col->addWidget(new kit::Text(u"或貼上檔案路徑："_s, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this));

    auto *fieldLabel = new kit::Text(u"圖片檔案路徑"_s, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, this);
    col->addWidget(fieldLabel);
    m_path = new kit::TextField(this);
    m_path->setLeadingIcon(kit::Icon::kbDocument);
    m_path->setPlaceholder(pathHint());
    m_path->editor()->setAccessibleName(u"圖片檔案路徑"_s);
    m_check = new kit::IconButton(kit::Icon::arrowForward, u"檢查圖片"_s, m_path);
    connect(m_check, &QAbstractButton::clicked, this, [this] { read(); });
    m_path->addTrailingWidget(m_check);
    connect(m_path->editor(), &QLineEdit::returnPressed, this, [this] { read(); });
    // textEdited fires only for user edits, not for setText, so typing over a path drops the old
    // picture, error and source, while a path set by browse is left for read to reset.
    connect(m_path->editor(), &QLineEdit::textEdited, this, [this] {
        if (m_picked || !m_error.isEmpty() || m_source) {
            resetPicked();
            refresh();
        }
    });
    col->addWidget(m_path);
    m_errorText = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, this);
    m_errorText->setWrapping(true);
    // Long OS messages are capped at four lines (plus 2 px) so the dialog cannot grow without
    // bound.
    m_errorText->setMaximumHeight(QFontMetrics(m_errorText->font()).lineSpacing() * 4 + 2);
    col->addWidget(m_errorText);
}

void RichMenuImagePanel::addTip(QVBoxLayout *col)
{
    m_tip = new QWidget(this);
    auto *tipRow = new QHBoxLayout(m_tip);
    tipRow->setContentsMargins(0, 0, 0, 0);
    tipRow->setSpacing(theme::space::sm);
    tipRow->addWidget(new kit::IconView(kit::Icon::kbBulb, theme::size::iconSmall, theme::colorOf(theme::Role::onSurfaceVariant), m_tip),
                      0, Qt::AlignTop);
    m_tipText = new kit::Text(
        core::kbd(u"建議用「選擇檔案…」。也可以在 Finder 選取檔案後按 ⌥⌘C（Option＋Command＋C）拷貝路徑貼到這裡；貼路徑時若無法讀取，請先把圖片放到「下載項目」資料夾。"_s),
        theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_tip);
    m_tipText->setWrapping(true);
    tipRow->addWidget(m_tipText, 1);
    col->addWidget(m_tip);
}

// The busy bar and its label while a picture is read or prepared.
void RichMenuImagePanel::addBusyBox(QVBoxLayout *col)
{
    m_busyBox = new QWidget(this);
    auto *busyCol = new QVBoxLayout(m_busyBox);
    busyCol->setContentsMargins(0, 0, 0, 0);
    busyCol->setSpacing(theme::space::xs);
    auto *bar = new QProgressBar(m_busyBox);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    busyCol->addWidget(bar);
    m_busyLabel = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_busyBox);
    busyCol->addWidget(m_busyLabel);
    col->addWidget(m_busyBox);
}

// The prepared picture: its thumbnail, title, summary and "重新裁切".
void RichMenuImagePanel::addPickedBox(QVBoxLayout *col)
{
    m_pickedBox = new QWidget(this);
    m_pickedBox->setObjectName(u"rmPickedBox"_s);
    m_pickedBox->setAttribute(Qt::WA_StyledBackground);
    auto *pickedRow = new QHBoxLayout(m_pickedBox);
    pickedRow->setContentsMargins(theme::space::md, theme::space::md, theme::space::md, theme::space::md);
    pickedRow->setSpacing(theme::space::md);
    m_thumb = new QLabel(m_pickedBox);
    m_thumb->setTextFormat(Qt::PlainText);
    // The thumbnail is 200 wide, with its height scaled by the target aspect and rounded: 200 ×
    // m_th / kRmTargetWidth.
    m_thumb->setFixedSize(200, int(std::lround(200.0 * m_th / core::kRmTargetWidth)));
    pickedRow->addWidget(m_thumb, 0, Qt::AlignTop);
    auto *pickedCol = new QVBoxLayout;
    pickedCol->setSpacing(theme::space::xs);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(theme::space::xs);
    titleRow->addWidget(new kit::IconView(kit::Icon::checkCircle, theme::size::iconSmall,
                                          [] { return theme::AppTheme::tokens().success; }, m_pickedBox));
    m_pickedTitle = new kit::Text(QString(), theme::TextStyle::titleSmall, theme::Role::onSurface, m_pickedBox);
    titleRow->addWidget(m_pickedTitle, 1);
    pickedCol->addLayout(titleRow);
    m_summary = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_pickedBox);
    m_summary->setWrapping(true);
    pickedCol->addWidget(m_summary);
    m_recrop = new kit::Button(u"重新裁切"_s, kit::Button::Variant::text, kit::Icon::crop, m_pickedBox);
    connect(m_recrop, &QAbstractButton::clicked, this, [this] { openCrop(); });
    pickedCol->addWidget(m_recrop, 0, Qt::AlignLeft);
    pickedCol->addStretch(1);
    pickedRow->addLayout(pickedCol, 1);
    col->addWidget(m_pickedBox);
    // Re-applied on every theme change so the border follows the current tokens.
    theme::whenThemeChanges(m_pickedBox, [box = m_pickedBox] {
        box->setStyleSheet(u"#rmPickedBox { border: 1px solid %1; border-radius: %2px; }"_s.arg(
            theme::AppTheme::tokens().border.name(QColor::HexArgb)).arg(theme::radius::control));
    });
}

kit::AppDialog *RichMenuImagePanel::cropDialog() const
{
    return m_cropDialog;
}

bool RichMenuImagePanel::needsCrop() const
{
    // False without a source, so a picture taken by the fast path in process never shows "重新裁切".
    return m_source && (m_source->width != core::kRmTargetWidth || m_source->height != m_th);
}

void RichMenuImagePanel::browse()
{
    if (busy())
        return;
    const platform::FileSelector selector(core::programMessenger());
    platform::FileDialogOptions options;
    options.typeGroups = {{u"圖片"_s, {u"png"_s, u"jpg"_s, u"jpeg"_s, u"webp"_s, u"heic"_s, u"heif"_s}}};
    // The reply can arrive after the dialog is hidden; an empty selection (cancelled) or a hidden
    // panel does nothing.
    selector.openFiles(options, this, [this](const platform::Result<QStringList> &result) {
        if (!result.ok) {
            m_error = u"無法開啟檔案選擇視窗："_s + result.message;
            refresh();
            return;
        }
        if (result.value.isEmpty() || !isVisible())
            return;
        // setText does not emit textEdited, so read performs the reset itself.
        m_path->setText(result.value.first());
        read();
    });
}

void RichMenuImagePanel::resetPicked()
{
    // Bumping the counter invalidates every callback still pending, since each one compares its
    // captured run with m_run.
    ++m_run;
    m_picked.reset();
    m_prepared.reset();
    m_error.clear();
    m_fileBytes.reset();
    m_source.reset();
    m_cropRect.reset();
    m_preview = QImage();
    m_thumbImage = QImage();
    m_cropOffered = false;
}

void RichMenuImagePanel::closeDown()
{
    // Called when the dialog finishes, so any result arriving later is dropped.
    resetPicked();
    m_busyText.clear();
}

void RichMenuImagePanel::setBusy(const QString &text)
{
    m_busyText = text;
    refresh();
}

void RichMenuImagePanel::fail(const QString &message)
{
    m_busyText.clear();
    m_error = message;
    refresh();
}

void RichMenuImagePanel::read()
{
    if (busy())
        return;
    const QString path = normalizePath(m_path->text());
    if (path.isEmpty()) {
        m_error = u"請輸入圖片的完整路徑"_s;
        refresh();
        return;
    }
    // Reset before going busy, so older jobs are invalidated, and the run number is captured only
    // after the bump.
    resetPicked();
    setBusy(u"讀取圖片…"_s);
    const int run = m_run;
    whenDone(this, QtConcurrent::run([path] { return readPictureFile(path); }),
             [this, run](QFuture<PictureFileRead> f) {
                 if (run != m_run)
                     return;
                 PictureFileRead r;
                 // rmFailureText turns a failed or thrown future into text; empty means the result
                 // can be used.
                 const QString failure = core::rmFailureText(f, u"無法讀取檔案："_s);
                 if (failure.isEmpty())
                     r = f.result();
                 else
                     r.message = failure;
                 if (!r.message.isEmpty()) {
                     fail(r.message);
                     return;
                 }
                 process(r.bytes);
             });
}

void RichMenuImagePanel::process(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        fail(u"檔案是空的"_s);
        return;
    }
    const auto header = models::parseImageHeader(bytes);
    // Fast path: the header already has the target width and height and the file is within the
    // line limit, so it is only checked by decoding and the original bytes are kept.
    if (header && header->width == core::kRmTargetWidth && header->height == m_th && bytes.size() <= core::kRmLineLimit) {
        // Used unchanged, once it decodes to its end (off this thread).
        const int run = m_run;
        whenDone(this, QtConcurrent::run([bytes, th = m_th] { return core::prepareRichMenuImage(bytes, th); }),
                 [this, run, bytes](QFuture<core::RmPrepResult> f) {
                     if (run != m_run)
                         return;
                     const QString failure = core::rmFailureText(f, u"無法讀取圖片："_s);
                     if (!failure.isEmpty()) {
                         fail(failure);
                         return;
                     }
                     m_fileBytes = bytes;
                     finish(f.result());
                 });
        return;
    }
    const int run = m_run;
    // The main decoder runs first; its failure text is held and shown only if Qt's loader also
    // fails.
    whenDone(this, core::decodeRichMenuSourceAsync(bytes), [this, run, bytes](QFuture<core::RmDecoded> f) {
        if (run != m_run)
            return;
        const QString held = core::rmFailureText(f, u"無法讀取圖片："_s);
        if (held.isEmpty()) {
            decoded(f.result(), bytes);
            return;
        }
        // Qt's plain loader as the second chance; its own failures stay quiet.
        whenDone(this, QtConcurrent::run([bytes] { return decodeWithEngine(bytes); }),
                 [this, run, bytes, held](QFuture<std::optional<core::RmDecoded>> g) {
                     if (run != m_run)
                         return;
                     std::optional<core::RmDecoded> d;
                     // The second decoder's own failure text is discarded on purpose.
                     if (core::rmFailureText(g, QString()).isEmpty())
                         d = g.result();
                     if (!d) {
                         fail(held.isEmpty() ? u"無法讀取這個圖片格式"_s : held);
                         return;
                     }
                     decoded(*d, bytes);
                 });
    });
}

void RichMenuImagePanel::decoded(const core::RmDecoded &d, const QByteArray &bytes)
{
    // The preview buffer is wrapped without copying, then copy() gives m_preview its own pixels
    // that outlive d.
    const QImage view(reinterpret_cast<const uchar *>(d.previewRgba.constData()), d.previewW, d.previewH,
                      qsizetype(d.previewW) * 4, QImage::Format_RGBA8888);
    m_preview = view.copy();
    m_fileBytes = bytes;
    m_source = d.source;
    // A mismatched size stops here: busy ends and nothing is prepared until the crop dialog
    // returns.
    if (needsCrop()) {
        m_busyText.clear();
        refresh();
        openCrop();
        return;
    }
    setBusy(u"壓縮圖片…"_s);
    const int run = m_run;
    whenDone(this, core::prepareRichMenuSourceAsync(*m_source, m_th, bytes), [this, run](QFuture<core::RmPrepResult> f) {
        if (run != m_run)
            return;
        const QString failure = core::rmFailureText(f, u"處理圖片時發生錯誤："_s);
        if (!failure.isEmpty()) {
            fail(failure);
            return;
        }
        finish(f.result());
    });
}

void RichMenuImagePanel::openCrop()
{
    // Also skipped while a crop dialog is already open, so two never stack.
    if (busy() || !m_source || m_preview.isNull() || m_cropDialog)
        return;
    RichMenuCropInput in;
    in.source = *m_source;
    in.picture = m_preview;
    in.size = m_size;
    in.fileBytes = m_fileBytes.value_or(QByteArray());
    in.areas = m_areas;
    // The last crop rectangle and background are passed in, so reopening starts from the previous
    // choice.
    in.initialRect = m_cropRect;
    in.bg = m_bg;
    const int run = m_run;
    m_cropDialog = showRichMenuCropDialog(this, in, [this, run](const std::optional<RmCropOutcome> &outcome) {
        if (run != m_run)
            return;
        if (!outcome) {
            // On cancel the callout offers cropping again, but only if no picture has been
            // prepared yet.
            m_cropOffered = !m_picked;
            refresh();
            return;
        }
        m_cropRect = outcome->rect;
        m_bg = outcome->bg;
        finish(outcome->result);
    });
}

void RichMenuImagePanel::finish(const core::RmPrepResult &result)
{
    m_busyText.clear();
    m_error.clear();
    m_cropOffered = false;
    m_prepared = result;
    // Stores the picture and refreshes before the thumbnail exists, so refresh first paints a
    // muted placeholder.
    m_picked = PickedRichMenuImage{result.bytes, result.header(), result.info.note()};
    m_thumbImage = QImage();
    refresh();
    makeThumbnail();
}

void RichMenuImagePanel::makeThumbnail()
{
    if (!m_picked)
        return;
    const QByteArray bytes = m_picked->bytes;
    const qreal dpr = devicePixelRatioF();
    // Rendered in device pixels: a 200-wide box at ratio 2 asks for 400 pixels, tagged back with
    // the ratio so it displays at 200.
    const QSize box = m_thumb->size() * dpr;
    const int run = m_run;
    whenDone(this, QtConcurrent::run([bytes, box] {
                 return core::rmDisplayPicture(bytes, box);
             }),
             [this, run, dpr](QFuture<QImage> f) {
                 // A thumbnail failure stays quiet and leaves the placeholder.
                 if (run != m_run || !core::rmFailureText(f, QString()).isEmpty())
                     return;
                 m_thumbImage = f.result();
                 m_thumbImage.setDevicePixelRatio(dpr);
                 refresh();
             });
}

void RichMenuImagePanel::mainPressed()
{
    if (busy())
        return;
    // The order matters: a prepared picture is used, then a pending crop offer reopens the crop,
    // and otherwise the path is read.
    if (m_picked) {
        if (onUse)
            onUse(*m_picked);
        return;
    }
    if (m_cropOffered && m_source) {
        openCrop();
        return;
    }
    read();
}

void RichMenuImagePanel::refresh()
{
    const bool isBusy = busy();
    m_fileButton->setEnabled(!isBusy);
    m_path->setEnabled(!isBusy);
    m_check->setEnabled(!isBusy);
    m_path->setError(!m_error.isEmpty());
    m_errorText->setText(m_error);
    m_errorText->setVisible(!m_error.isEmpty());
    // The tip shows only before any picture has been decoded or prepared.
    m_tip->setVisible(!m_picked && !m_source);
    m_busyBox->setVisible(isBusy);
    m_busyLabel->setText(m_busyText);
    const bool offered = m_cropOffered && m_source && !m_picked;
    if (offered) {
        m_cropCallout->setMessage(u"圖片尺寸是 %1×%2，需要裁切成 %3 × %4 才能使用。"_s.arg(m_source->width)
                                      .arg(m_source->height)
                                      .arg(core::kRmTargetWidth)
                                      .arg(m_th));
    }
    m_cropCallout->setVisible(offered);
    m_cropCalloutButton->setEnabled(!isBusy);
    m_pickedBox->setVisible(bool(m_picked));
    if (m_picked) {
        // Any mime other than image/png is labelled JPEG.
        m_pickedTitle->setText(u"%1・%2 × %3・%4"_s.arg(m_picked->header.mime == u"image/png"_s ? u"PNG"_s : u"JPEG"_s)
                                   .arg(m_picked->header.width)
                                   .arg(m_picked->header.height)
                                   .arg(models::fmtBytes(m_picked->bytes.size())));
        const QStringList notes = m_prepared ? m_prepared->info.notes() : QStringList();
        // With no notes from preparation, the file is reported as used unchanged.
        m_summary->setText(notes.isEmpty() ? u"尺寸與大小都符合，直接使用原檔"_s : notes.join(u'\n'));
        m_recrop->setVisible(needsCrop());
        m_recrop->setEnabled(!isBusy);
        if (m_thumbImage.isNull()) {
            QPixmap empty(m_thumb->size() * devicePixelRatioF());
            empty.setDevicePixelRatio(devicePixelRatioF());
            empty.fill(theme::AppTheme::tokens().fillMuted);
            m_thumb->setPixmap(empty);
        } else {
            m_thumb->setPixmap(QPixmap::fromImage(m_thumbImage));
        }
    } else {
        m_thumb->clear();
    }
    m_cancel->setEnabled(!isBusy);
    m_main->setEnabled(!isBusy);
    if (m_picked) {
        m_main->setText(u"使用這張圖"_s);
        m_main->setLeadingIcon(kit::Icon::cloudUpload);
    } else if (m_cropOffered && m_source) {
        m_main->setText(u"裁切圖片…"_s);
        m_main->setLeadingIcon(kit::Icon::crop);
    } else {
        m_main->setText(u"檢查圖片"_s);
        m_main->setLeadingIcon(kit::Icon::search);
    }
    // The dialog follows its content (tip, progress, callout, summary) in height.
    if (auto *dialog = qobject_cast<kit::AppDialog *>(window()); dialog && dialog->isVisible()) {
        // Deferred to the next event-loop turn so the visibility changes above are laid out before
        // adjustSize; the vertical centre is kept, so a centre at y 400 with a new height of 300
        // puts the top at 250.
        QTimer::singleShot(0, dialog, [dialog] {
            const QPoint centre = dialog->geometry().center();
            dialog->adjustSize();
            QRect g = dialog->geometry();
            g.moveCenter(QPoint(g.center().x(), centre.y()));
            dialog->setGeometry(g);
        });
    }
}

// ---- entry point

kit::AppDialog *showRichMenuImageDialog(QWidget *context, const models::RichMenuAreas &areas, const QString &size,
                                        std::function<void(const std::optional<PickedRichMenuImage> &)> done)
{
    // The panel has no parent here; the dialog takes it as its body.
    auto *panel = new RichMenuImagePanel(areas, size);
    kit::AppDialog::Options o;
    o.subtitle = models::richMenuSizeLabel(size) + u"・%1 × %2 像素"_s.arg(core::kRmTargetWidth).arg(panel->targetHeight());
    o.group = u"line"_s;
    o.width = 600;
    // Not a scrolling body: the dialog grows and shrinks with its few states.
    o.scrollable = false;
    o.actions = {panel->cancelButton(), panel->mainButton()};
    // Without a context the dialog has no parent window.
    auto *dialog = new kit::AppDialog(u"上傳背景圖"_s, kit::Icon::image, panel, o, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(panel->mainButton());
    // Only onUse fills the slot, so a cancel or close reports nullopt.
    auto result = std::make_shared<std::optional<PickedRichMenuImage>>();
    QObject::connect(panel->cancelButton(), &QAbstractButton::clicked, dialog, [dialog] { dialog->reject(); });
    panel->onUse = [dialog, result](const PickedRichMenuImage &picked) {
        *result = picked;
        dialog->accept();
    };
    // With a context, done is tied to it, so destroying the context first means done is never
    // called; otherwise it is tied to the dialog.
    QObject *guard = context ? static_cast<QObject *>(context) : dialog;
    // Bumps m_run on any ending, so jobs still running are dropped.
    QObject::connect(dialog, &QDialog::finished, panel, [panel] { panel->closeDown(); });
    QObject::connect(dialog, &QDialog::finished, guard, [result, done = std::move(done)](int) {
        if (done)
            done(*result);
    });
    // open() returns at once; the outcome arrives only through done.
    dialog->open();
    return dialog;
}

} // namespace richmenu
