#pragma once

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace core {

// A CSV text written into a folder as a new file: UTF-8 with one byte-order
// mark in front, under the name or, when that is taken, "stem-2.csv" …
// "stem-99.csv". An existing file is never opened for writing.
struct CsvWriteOutcome {
    std::optional<QString> path;  // the written file; none when nothing was written
    QString error;                // why, when nothing was written
};

// Does the whole write on the calling thread (the async form below runs it
// on a worker thread).
CsvWriteOutcome writeCsvFile(const QString &folder, const QString &name, const QString &text);

// writeCsvFile off the UI thread; done runs on context's thread while it lives.
void writeCsvFileAsync(const QString &folder, const QString &name, const QString &text, QObject *context,
                       std::function<void(const CsvWriteOutcome &)> done);

// "customers-yyyyMMdd.csv" of the local date.
QString customerCsvName(const QDate &day);

// The text without a leading byte-order mark (what the clipboard gets).
QString withoutByteOrderMark(const QString &text);

} // namespace core
