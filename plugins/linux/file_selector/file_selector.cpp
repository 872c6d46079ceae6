// File open and save dialogs for the application. Dialogs are opened with
// open() and answered from their finished signal, so the UI thread never
// waits inside a nested event loop of ours.
#include "ravosk/plugins.h"

#include "../common/channel_support.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace ravosk::plugins {
namespace {

// dialogs holds guarded pointers, which become null once a dialog is deleted, so the list never
// points at a freed dialog.
struct FileSelector {
    RavoskPluginRegistrarRef registrar = nullptr;
    QList<QPointer<QFileDialog>> dialogs;
};

// The settings read from the call's arguments. nameFilters and defaultSuffix come from typeGroups.
struct DialogOptions {
    QString title;
    QString initialDirectory;
    QString suggestedName;
    QString confirmButtonText;
    bool multiple = false;
    QStringList nameFilters;
    QString defaultSuffix;
};

// Extensions become glob patterns; anything but plain name characters would
// change what the filter matches, so such entries are refused.
bool readTypeGroups(const QJsonValue &value, DialogOptions *options, QString *error)
{
    // Missing or null typeGroups means no filters, so the dialog lists every file.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray()) {
        *error = u"typeGroups 必須是陣列"_s;
        return false;
    }
    // Accepts name characters in dot-separated parts, such as "png" or "tar.gz".
    static const QRegularExpression plain(u"^[A-Za-z0-9_+\\-]+(\\.[A-Za-z0-9_+\\-]+)*$"_s);
    const QJsonArray groups = value.toArray();
    for (const QJsonValue &groupValue : groups) {
        // A non-object becomes an empty object here, and the check below rejects it by testing
        // groupValue itself.
        const QJsonObject group = groupValue.toObject();
        const QJsonValue label = group.value("label"_L1);
        const QJsonValue extensions = group.value("extensions"_L1);
        if (!groupValue.isObject() || !(label.isString() || label.isUndefined())
            || !(extensions.isArray() || extensions.isUndefined())) {
            *error = u"每個類型群組須為 {\"label\": 字串, \"extensions\": [字串]}"_s;
            return false;
        }
        QStringList patterns;
        for (const QJsonValue &ext : extensions.toArray()) {
            // "*.PDF" and ".PDF" both become "PDF". A non-string gives empty text and is rejected
            // next.
            QString e = ext.toString().trimmed();
            if (e.startsWith("*."_L1))
                e.remove(0, 2);
            else if (e.startsWith(u'.'))
                e.remove(0, 1);
            if (!ext.isString() || !plain.match(e).hasMatch()) {
                *error = u"不是副檔名："_s + ext.toString();
                return false;
            }
            // The default suffix is the first extension of the first group that has one.
            if (options->defaultSuffix.isEmpty())
                options->defaultSuffix = e;
            patterns.append(u"*."_s + e);
        }
        // A group without extensions matches every file.
        if (patterns.isEmpty())
            patterns.append(u"*"_s);
        QString name = label.toString().simplified();
        if (name.isEmpty())
            name = patterns.join(u' ');
        // A group labelled Images with png and jpg becomes "Images (*.png *.jpg)"; an empty label
        // falls back to the patterns themselves.
        options->nameFilters.append(name + u" ("_s + patterns.join(u' ') + u')');
    }
    return true;
}

// Only save reads suggestedName and only open reads multiple; each ignores the other's member.
std::optional<DialogOptions> readOptions(const QJsonValue &args, bool save, QString *error)
{
    const std::optional<QJsonObject> object = optionalObject(args);
    if (!object) {
        *error = u"參數必須是物件"_s;
        return std::nullopt;
    }
    DialogOptions options;
    if (!optionalString(*object, "title"_L1, &options.title)
        || !optionalString(*object, "initialDirectory"_L1, &options.initialDirectory)
        || !optionalString(*object, "confirmButtonText"_L1, &options.confirmButtonText)
        || (save && !optionalString(*object, "suggestedName"_L1, &options.suggestedName))
        || (!save && !optionalBool(*object, "multiple"_L1, &options.multiple))) {
        *error = u"title、initialDirectory、confirmButtonText、suggestedName 須為字串，multiple 須為布林值"_s;
        return std::nullopt;
    }
    if (!readTypeGroups(object->value("typeGroups"_L1), &options, error))
        return std::nullopt;
    return options;
}

void openDialog(FileSelector *self, const DialogOptions &options, bool save, const SharedReply &reply)
{
    // The dialog is a child of the registrar's view, so it is deleted along with that view.
    auto *view = static_cast<QWidget *>(RavoskRegistrarGetView(self->registrar));
    auto *dialog = new QFileDialog(view, options.title);
    // Qt's own dialog matches the type filters in any letter case (a.PDF
    // too); a desktop's native dialog may compare them exactly.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (!options.initialDirectory.isEmpty())
        dialog->setDirectory(options.initialDirectory);
    if (!options.nameFilters.isEmpty())
        dialog->setNameFilters(options.nameFilters);
    if (!options.confirmButtonText.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, options.confirmButtonText);
    if (save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!options.defaultSuffix.isEmpty())
            dialog->setDefaultSuffix(options.defaultSuffix);
        // Only a name: a suggested "../x" must not pick the folder.
        const QString name = QFileInfo(options.suggestedName).fileName();
        if (!name.isEmpty())
            dialog->selectFile(name);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    }

    // The lambda owns the reply: if the dialog goes away without finishing
    // (its parent closed), the reply's fallback answers "cancelled".
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, save, reply](int result) {
        QStringList paths;
        // A rejected dialog leaves paths empty. A save then answers null and an open answers an
        // empty array, the same as the fallbacks.
        if (result == QDialog::Accepted) {
            const QStringList selected = dialog->selectedFiles();
            for (const QString &path : selected)
                paths.append(QFileInfo(path).absoluteFilePath());
        }
        if (save)
            reply->success(paths.isEmpty() ? QJsonValue() : QJsonValue(paths.first()));
        else
            reply->success(QJsonArray::fromStringList(paths));
        // deleteLater waits until the signal handler has returned before the dialog is freed.
        dialog->deleteLater();
    });
    // Guards of deleted dialogs are pruned here, so the list does not grow with finished dialogs.
    self->dialogs.removeAll(nullptr);
    self->dialogs.append(dialog);
    // open() shows the dialog window-modal and returns at once; the answer comes from the finished
    // signal.
    dialog->open();
}

void handle(const char *method, const char *argsJson, RavoskMethodReplyRef reply, void *user)
{
    auto *self = static_cast<FileSelector *>(user);
    const bool open = qstrcmp(method, "openFile") == 0;
    const bool save = qstrcmp(method, "getSavePath") == 0;
    // The method is checked before any parsing, so unknown methods are never validated.
    if (!open && !save) {
        RavoskMethodReplyNotImplemented(reply);
        return;
    }
    const std::optional<QJsonValue> args = parseArgs(argsJson);
    // This message stays when the text is not JSON; readOptions replaces it with its own message
    // when it fails.
    QString error = u"參數不是 JSON"_s;
    const std::optional<DialogOptions> options =
        args ? readOptions(*args, save, &error) : std::nullopt;
    if (!options) {
        replyBadArgs(reply, error);
        return;
    }
    // The fallback equals a cancelled dialog's answer: null for a save path and an empty array for
    // opened files.
    openDialog(self, *options, save,
               PendingReply::withFallbackValue(reply, save ? QJsonValue() : QJsonValue(QJsonArray())));
}

void destroy(void *user)
{
    auto *self = static_cast<FileSelector *>(user);
    // Deleting a dialog drops its connection, whose reply then answers "cancelled".
    for (const QPointer<QFileDialog> &dialog : std::as_const(self->dialogs))
        delete dialog.data();
    // The dialogs are deleted before their owner, while the guarded list is still valid.
    delete self;
}

} // namespace
} // namespace ravosk::plugins

extern "C" void FileSelectorPluginRegisterWithRegistrar(RavoskPluginRegistrarRef registrar)
{
    // The state lives until the registrar calls the destroy callback.
    auto *self = new ravosk::plugins::FileSelector;
    self->registrar = registrar;
    RavoskRegistrarSetMethodHandler(registrar, RAVOSK_CHANNEL_FILE_SELECTOR,
                                    &ravosk::plugins::handle, self);
    RavoskRegistrarSetDestroyCallback(registrar, &ravosk::plugins::destroy, self);
}
