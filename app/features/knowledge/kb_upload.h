#pragma once

#include "features/ai/data/ai.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace core {
class KbStore;
}

namespace widgets {

// Opens the platform's dialog for several files of the knowledge base's
// types; `done` hears the chosen paths (none when cancelled).
void pickKbFiles(QWidget *context, std::function<void(const QStringList &)> done);

// The upload dialog over the given files; `done` hears the documents
// created while it was open, in the order of their files.
void showKbUploadDialog(QWidget *context, const QStringList &files, core::KbStore *store,
                        std::function<void(const QList<models::KbDoc> &)> done);

} // namespace widgets
