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
// uniqueFile checks names; another program may take the chosen one before
// it is created, so a few rounds pick again.
constexpr int kRounds = 3;
} // namespace

CsvWriteOutcome writeCsvFile(const QString &folder, const QString &name, const QString &text)
{
    const QByteArray bytes = (text.startsWith(kMark) ? text : QString(kMark) + text).toUtf8();
    for (int round = 0; round < kRounds; ++round) {
        const std::optional<QString> path = uniqueFile(folder, name);
        if (!path)
            return {std::nullopt, u"沒有可用的檔名，或無法讀取資料夾"_s};
        QFile file(*path);
        // NewOnly: fails instead of opening a file that exists by now.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            return {std::nullopt, file.errorString()};
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const QString error = file.errorString();
            file.close();
            file.remove();  // our own half-written file
            return {std::nullopt, error};
        }
        file.close();
        if (file.error() != QFileDevice::NoError)
            return {std::nullopt, file.errorString()};
        return {*path, {}};
    }
    return {std::nullopt, u"沒有可用的檔名"_s};
}

void writeCsvFileAsync(const QString &folder, const QString &name, const QString &text, QObject *context,
                       std::function<void(const CsvWriteOutcome &)> done)
{
    auto *watcher = new QFutureWatcher<CsvWriteOutcome>(context);
    QObject::connect(watcher, &QFutureWatcher<CsvWriteOutcome>::finished, context,
                     [watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         done(watcher->result());
                     });
    watcher->setFuture(QtConcurrent::run([folder, name, text] { return writeCsvFile(folder, name, text); }));
}

QString customerCsvName(const QDate &day)
{
    return u"customers-"_s + day.toString(u"yyyyMMdd"_s) + u".csv"_s;
}

QString withoutByteOrderMark(const QString &text)
{
    return text.startsWith(kMark) ? text.mid(1) : text;
}

} // namespace core
