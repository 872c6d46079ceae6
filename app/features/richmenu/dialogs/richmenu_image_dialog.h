#pragma once

// The image dialog: the user picks a file (or pastes its path) for the
// background of one rich-menu page; a file that already fits is used as is,
// a picture of another size goes through the crop dialog, anything else is
// recompressed. Reading, decoding and preparing run as background jobs; the
// dialog orders the steps, shows progress and explains failures.

#include "features/richmenu/data/richmenu_image.h"
#include "features/richmenu/data/richmenu_models.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QProgressBar;
class QLabel;
class QVBoxLayout;

namespace kit {
class AppDialog;
class Button;
class Callout;
class IconButton;
class Text;
class TextField;
} // namespace kit

namespace richmenu {

struct PickedRichMenuImage
{
    QByteArray bytes;
    models::ImageHeader header;
    QString note;
};

// Path cleaning: trim, one pair of surrounding quotes, "file://" addresses,
// "\ " for a space (not on Windows, where a folder name may begin with a
// space), and a leading "~" for the home folder when there is one.
QString normalizePath(const QString &text);
QString normalizePath(const QString &text, const QString &home, bool windowsRules);

// The user text of a refused or failed read, by the operating system's own
// error code (Windows: 5 for a refusal; elsewhere EACCES and EPERM).
QString pictureReadFailure(int osCode, const QString &osText, bool windowsRules);

struct PictureFileRead
{
    QByteArray bytes;
    QString message; // empty on success
};
// Reads the file at path, refusing one over 80 MiB before reading.
PictureFileRead readPictureFile(const QString &path);

class RichMenuImagePanel : public QWidget
{
    Q_OBJECT
public:
    RichMenuImagePanel(models::RichMenuAreas areas, QString size, QWidget *parent = nullptr);

    void browse();
    // Reads the path in the field (Enter, the arrow button, "檢查圖片").
    void read();
    void openCrop();

    int targetHeight() const { return m_th; }
    bool needsCrop() const;
    bool busy() const { return !m_busyText.isEmpty(); }
    QString busyText() const { return m_busyText; }
    QString error() const { return m_error; }
    bool cropOffered() const { return m_cropOffered; }
    const std::optional<PickedRichMenuImage> &picked() const { return m_picked; }
    const std::optional<core::RmPrepResult> &prepared() const { return m_prepared; }
    const std::optional<core::RmSource> &source() const { return m_source; }
    const QImage &previewPicture() const { return m_preview; }
    const std::optional<core::RmRect> &cropRect() const { return m_cropRect; }
    core::RmBg bg() const { return m_bg; }
    // The crop dialog open over this one; null when none.
    kit::AppDialog *cropDialog() const;

    kit::TextField *pathField() const { return m_path; }
    kit::Button *fileButton() const { return m_fileButton; }
    kit::Button *cancelButton() const { return m_cancel; }
    kit::Button *mainButton() const { return m_main; }
    kit::Text *summaryText() const { return m_summary; }
    kit::Text *tipText() const { return m_tipText; }
    kit::Callout *cropCallout() const { return m_cropCallout; }
    kit::Button *recropButton() const { return m_recrop; }
    QLabel *thumbnail() const { return m_thumb; }
    bool thumbnailReady() const { return !m_thumbImage.isNull(); }

    // "使用這張圖".
    std::function<void(const PickedRichMenuImage &)> onUse;
    // The dialog closed: jobs still running finish without effect and the
    // preview picture is released.
    void closeDown();

private:
    void addPathField(QVBoxLayout *col);
    void addTip(QVBoxLayout *col);
    void addBusyBox(QVBoxLayout *col);
    void addPickedBox(QVBoxLayout *col);
    void resetPicked();
    void process(const QByteArray &bytes);
    void decoded(const core::RmDecoded &d, const QByteArray &bytes);
    void finish(const core::RmPrepResult &result);
    void fail(const QString &message);
    void setBusy(const QString &text);
    void mainPressed();
    void makeThumbnail();
    void refresh();

    models::RichMenuAreas m_areas;
    QString m_size;
    int m_th = 1686;
    QString m_error;
    std::optional<PickedRichMenuImage> m_picked;
    std::optional<core::RmPrepResult> m_prepared;
    QString m_busyText;
    std::optional<QByteArray> m_fileBytes;
    std::optional<core::RmSource> m_source;
    QImage m_preview;
    QImage m_thumbImage;
    std::optional<core::RmRect> m_cropRect;
    core::RmBg m_bg = core::RmBg::white;
    bool m_cropOffered = false;
    // Bumped by every reset: a job finishing for an older run is dropped.
    int m_run = 0;
    QPointer<kit::AppDialog> m_cropDialog;

    kit::Button *m_fileButton = nullptr;
    kit::TextField *m_path = nullptr;
    kit::IconButton *m_check = nullptr;
    kit::Text *m_errorText = nullptr;
    QWidget *m_tip = nullptr;
    kit::Text *m_tipText = nullptr;
    QWidget *m_busyBox = nullptr;
    kit::Text *m_busyLabel = nullptr;
    kit::Callout *m_cropCallout = nullptr;
    kit::Button *m_cropCalloutButton = nullptr;
    QWidget *m_pickedBox = nullptr;
    QLabel *m_thumb = nullptr;
    kit::Text *m_pickedTitle = nullptr;
    kit::Text *m_summary = nullptr;
    kit::Button *m_recrop = nullptr;
    kit::Button *m_cancel = nullptr;
    kit::Button *m_main = nullptr;
};

// Shows the dialog for one page; done gets the picked picture after
// "使用這張圖", or none when the dialog closes otherwise. done is not called
// when context goes first.
kit::AppDialog *showRichMenuImageDialog(QWidget *context, const models::RichMenuAreas &areas, const QString &size,
                                        std::function<void(const std::optional<PickedRichMenuImage> &)> done);

} // namespace richmenu
