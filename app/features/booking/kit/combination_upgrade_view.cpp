/*
 * Builds the placeholder that stands where a booking feature needs a newer cloud Worker: a
 * bookings empty state whose title asks for version 0.9.0 and whose body names the feature and the
 * running version.
 */
#include "features/booking/kit/combination_upgrade_view.h"

#include "features/booking/data/booking_store.h"
#include "features/booking/kit/booking_views.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace booking {

QString CombinationUpgradeView::bodyText(const QString &feature, const QString &version)
{
    // An unknown version is shown as 舊版. It is empty, for example, when no store is given.
    return u"「"_s + feature + u"」需要雲端客服 0.9.0 以上（目前 "_s + (version.isEmpty() ? u"舊版"_s : version)
           + u"）。請在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s;
}

CombinationUpgradeView::CombinationUpgradeView(core::BookingData *data, const QString &feature, kit::Icon icon,
                                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"combinationUpgrade"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new BookingEmptyView(icon, u"需要先把雲端客服更新到 0.9.0"_s,
                                        bodyText(feature, data ? data->workerVersion() : QString())));
}

} // namespace booking
