/*
 * Writes CSV text as a new UTF-8 file with a byte-order mark, and reports the path or an error.
 * The asynchronous variant runs the write on a worker thread and delivers the outcome on the
 * thread of the context object. Also builds dated customer file names and strips the mark from
 * text.
 */
#include "core/csv_export.h"

#include "core/paths.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace core {

namespace {
constexpr QChar kMark(0xFEFF);
} // namespace

CsvWriteOutcome writeCsvFile(const QString &folder, const QString &name, const QString &text)
{
    // The mark is added only when it is missing, so text that already starts with one does not get
    // a second.
    const QByteArray bytes = (text.startsWith(kMark) ? text : QString(kMark) + text).toUtf8();
    QString error;
    // Without the folder the text goes to the clipboard instead.
    const std::optional<QString> path = writeNewFile(folder, name, bytes, false, &error);
    if (!path)
        return {std::nullopt, error};
    return {*path, {}};
}

void writeCsvFileAsync(const QString &folder, const QString &name, const QString &text, QObject *context,
                       std::function<void(const CsvWriteOutcome &)> done)
{
    // The watcher is a child of context, so if context is destroyed first the watcher goes with it
    // and done never runs.
    auto *watcher = new QFutureWatcher<CsvWriteOutcome>(context);
    QObject::connect(watcher, &QFutureWatcher<CsvWriteOutcome>::finished, context,
                     [watcher, done = std::move(done)] {
                         // Deletion is deferred, so the result can still be read in the next line.
                         watcher->deleteLater();
                         done(watcher->result());
                     });
    // The strings are captured by value, so the worker thread works on its own copies.
    watcher->setFuture(QtConcurrent::run([folder, name, text] { return writeCsvFile(folder, name, text); }));
}

QString customerCsvName(const QDate &day)
{
    // The date becomes eight zero-padded digits, year first.
    return u"customers-"_s + day.toString(u"yyyyMMdd"_s) + u".csv"_s;
}

QString withoutByteOrderMark(const QString &text)
{
    return text.startsWith(kMark) ? text.mid(1) : text;
}

} // namespace core
