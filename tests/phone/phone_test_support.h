// What the phone tests share: the stand-in started on a device whose own
// time zone is not Taipei's, shops by name, and the phone sizes a tab is
// tried at.
#pragma once

#include "standin_process.h"
#include "theme/app_theme.h"

#include <QSize>
#include <QString>
#include <QTest>

#include <ctime>
#include <memory>

namespace phonetest {

// Puts the device elsewhere (every day and hour the tests name is Taipei's),
// the light theme on, and starts the stand-in; what went wrong, or empty.
inline QString startElsewhere(std::unique_ptr<testsupport::StandinProcess> &standin)
{
    qputenv("TZ", "America/Los_Angeles");
    tzset();
    theme::AppTheme::instance()->setDark(false, false);
    standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // The test routes: race tests hold answers back.
    return standin->start({QStringLiteral("--test-routes")});
}

// The id of the stand-in's shop with this name, or empty.
inline QString shopIdOf(const testsupport::StandinProcess &standin, const QString &name)
{
    return standin.sqlText(QStringLiteral("SELECT id FROM workspaces WHERE shop_name = ?"), {name})
        .value_or(QString());
}

// A "size" column with the smallest and a large common phone screen.
inline void phoneSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("360x780") << QSize(360, 780);
    QTest::newRow("412x915") << QSize(412, 915);
}

} // namespace phonetest
