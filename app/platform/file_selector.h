#pragma once

#include "platform/platform_client.h"

#include <QStringList>
#include <optional>

namespace platform {

struct FileTypeGroup {
    QString label;
    QStringList extensions; // without dots: "png", "jpg"
};

struct FileDialogOptions {
    QString title;
    QString initialDirectory;
    QString suggestedName;          // save dialogs only
    QString confirmButtonText;      // the accept button's label; empty: the system's
    QList<FileTypeGroup> typeGroups;
    bool multiple = false;          // open dialogs only
};

class FileSelector
{
public:
    explicit FileSelector(ravosk::Messenger *messenger);

    // An empty list when the user cancelled.
    void openFiles(const FileDialogOptions &options, QObject *context,
                   std::function<void(const Result<QStringList> &)> done) const;
    // No value when the user cancelled.
    void savePath(const FileDialogOptions &options, QObject *context,
                  std::function<void(const Result<std::optional<QString>> &)> done) const;

private:
    PlatformClient m_client;
};

} // namespace platform
