/*
 * Asks the platform's file-selector plug-in for paths to open or a path to save, and turns its
 * JSON replies into typed results. Both calls build their arguments through argsOf. argsOf sends
 * the fields both dialogs share and adds the one field each kind uses. Replies come back through
 * PlatformClient, which copies ok, code and message unchanged, so only the value is reshaped.
 */
#include "platform/file_selector.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Type groups go out as one object per group, in the given order. The accept label is sent only
// when it is set.
QJsonObject argsOf(const FileDialogOptions &o, bool save)
{
    QJsonArray groups;
    for (const FileTypeGroup &g : o.typeGroups)
        groups.append(QJsonObject{{u"label"_s, g.label},
                                  {u"extensions"_s, QJsonArray::fromStringList(g.extensions)}});
    QJsonObject args{{u"title"_s, o.title},
                     {u"initialDirectory"_s, o.initialDirectory},
                     {u"typeGroups"_s, groups}};
    if (!o.confirmButtonText.isEmpty())
        args.insert(u"confirmButtonText"_s, o.confirmButtonText);
    if (save)
        args.insert(u"suggestedName"_s, o.suggestedName);
    else
        args.insert(u"multiple"_s, o.multiple);
    return args;
}

} // namespace

FileSelector::FileSelector(ravosk::Messenger *messenger)
    : m_client(messenger, QStringLiteral(RAVOSK_CHANNEL_FILE_SELECTOR))
{
}

void FileSelector::openFiles(const FileDialogOptions &options, QObject *context,
                             std::function<void(const Result<QStringList> &)> done) const
{
    m_client.call(u"openFile"_s, argsOf(options, false), context,
                  [done = std::move(done)](const ravosk::MethodResult &r) {
                      Result<QStringList> out{r.ok, {}, r.code, r.message};
                      // A reply that is not an array gives an empty list, and entries that are not
                      // strings are skipped. A cancel and a failed call therefore both end with no
                      // paths, and ok tells them apart.
                      for (const QJsonValue &v : r.value.toArray()) {
                          if (v.isString())
                              out.value.append(v.toString());
                      }
                      done(out);
                  });
}

void FileSelector::savePath(const FileDialogOptions &options, QObject *context,
                            std::function<void(const Result<std::optional<QString>> &)> done) const
{
    m_client.call(u"getSavePath"_s, argsOf(options, true), context,
                  [done = std::move(done)](const ravosk::MethodResult &r) {
                      Result<std::optional<QString>> out{r.ok, {}, r.code, r.message};
                      // An empty string counts as cancelled, the same as no value at all.
                      if (r.ok && r.value.isString() && !r.value.toString().isEmpty())
                          out.value = r.value.toString();
                      done(out);
                  });
}

} // namespace platform
