// The booking words and pieces under the offscreen platform: status labels
// and tones, error texts, formats, the confirm, reason and in-use dialogs and
// the booking notice (with screenshots in light and dark when asked for).
#include "theme/app_theme.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/message_field.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"

#include <QAbstractButton>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace booking;
using core::ApiException;
using core::NetworkException;

namespace {

// Builds midnight UTC on the given day. The date rows in formats_data use it.
QDateTime date(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

QAbstractButton *button(QWidget *dialog, const QString &name)
{
    // Looks a button up by its object name. It returns null when the dialog is already gone.
    return dialog ? dialog->findChild<QAbstractButton *>(name) : nullptr;
}

QWidget *noticeOf(QWidget *window)
{
    // The floating notice is a direct child of the window with this object name. The snack test
    // uses it to measure the notice's width.
    return window->findChild<QWidget *>(u"kitFloatingNotice"_s, Qt::FindDirectChildrenOnly);
}

} // namespace

// Each test gets a new 900×640 window that is shown and exposed. Afterwards cleanup() deletes it
// and sets the light theme back, so a theme switch made in one test does not carry into the next.
class TestBookingWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void statusWords_data();
    void statusWords();
    void errorTexts_data();
    void errorTexts();
    void notDeployedIsNotInUse();
    void formats_data();
    void formats();
    void resourceColours();
    void confirmDialog_data();
    void confirmDialog();
    void reasonDialog();
    void inUseDialog();
    void snack();
    void screenshots();

private:
    // Owns the window that the dialogs and notices attach to. cleanup() resets it after every
    // test.
    std::unique_ptr<QWidget> m_window;
};

void TestBookingWidgets::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 640);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestBookingWidgets::cleanup()
{
    m_window.reset();
    theme::AppTheme::instance()->setDark(false, false);
}

void TestBookingWidgets::statusWords_data()
{
    // Status keys must match exactly in lowercase. A capitalised or unknown key is used as its own
    // label, has no description and gets a muted tone. Among the known keys, only rejected,
    // cancelled and expired are muted.
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("muted");
    QTest::newRow("held") << u"held"_s << u"暫保中"_s << u"顧客正在 LINE 內確認，逾時自動釋出"_s << false;
    QTest::newRow("pending") << u"pending"_s << u"待確認"_s << u"等待店家確認"_s << false;
    QTest::newRow("confirmed") << u"confirmed"_s << u"已確認"_s << u"預約成立"_s << false;
    QTest::newRow("checked in") << u"checked_in"_s << u"已報到"_s << u"顧客已到店"_s << false;
    QTest::newRow("completed") << u"completed"_s << u"已完成"_s << u"服務已完成"_s << false;
    QTest::newRow("no show") << u"no_show"_s << u"未到"_s << u"顧客未到店"_s << false;
    QTest::newRow("rejected") << u"rejected"_s << u"已拒絕"_s << u"店家已拒絕，時段已釋出"_s << true;
    QTest::newRow("cancelled") << u"cancelled"_s << u"已取消"_s << u"已取消，時段已釋出"_s << true;
    QTest::newRow("expired") << u"expired"_s << u"已逾期"_s << u"未在期限內確認，自動失效"_s << true;
    QTest::newRow("capitalised is unknown") << u"Confirmed"_s << u"Confirmed"_s << QString() << true;
    QTest::newRow("unknown") << u"waiting"_s << u"waiting"_s << QString() << true;
}

void TestBookingWidgets::statusWords()
{
    QFETCH(QString, status);
    QTEST(BookingStatus::label(status), "label");
    QTEST(BookingStatus::describe(status), "description");
    // Tones are checked in both the light and the dark scheme, because their colours come from the
    // current scheme.
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const BookingTone tone = BookingTone::of(status);
        QTEST(tone.muted, "muted");
        QVERIFY(tone.background.isValid() && tone.foreground.isValid() && tone.accent.isValid());
        // Only a rejection's accent is the error colour among the muted ones.
        const QColor error = theme::AppTheme::scheme().error;
        // Here an error accent means the same RGB as the scheme's error colour with an alpha below
        // 0.7. Only "rejected" may match this, in either theme.
        const bool errorAccent = tone.accent.rgb() == error.rgb() && tone.accent.alphaF() < 0.7;
        QCOMPARE(errorAccent, status == "rejected"_L1);
    }
    BookingStatusChip chip(status);
    // The chip's tooltip is the status description, so unknown keys get an empty tooltip.
    QCOMPARE(chip.toolTip(), BookingStatus::describe(status));
    QVERIFY(chip.sizeHint().width() > 7 + 6);
}

void TestBookingWidgets::errorTexts_data()
{
    // isSlotTaken depends on the code. "slot_taken" counts at 400 and at 401, while "in_use"
    // counts only at 409. isInUse follows the "in_use" code whatever the status. "conflict" and a
    // 401 get fixed texts, and other codes show the server's message.
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("slotTaken");
    QTest::addColumn<bool>("inUse");
    QTest::newRow("slot taken at 401") << u"slot_taken"_s << 401 << u"這個時段剛剛被訂走了，請改選其他時段。"_s << true << false;
    QTest::newRow("slot taken at 400") << u"slot_taken"_s << 400 << u"這個時段剛剛被訂走了，請改選其他時段。"_s << true << false;
    QTest::newRow("conflict") << u"conflict"_s << 409 << u"資料已被其他人更新，已重新整理，請再試一次。"_s << false << false;
    QTest::newRow("in use") << u"in_use"_s << 409 << u"伺服器說明"_s << true << true;
    QTest::newRow("in use at 400") << u"in_use"_s << 400 << u"伺服器說明"_s << false << true;
    QTest::newRow("401") << u"expired_token"_s << 401 << u"雲端客服憑證失效，請稍後再試或重新登入。"_s << false << false;
    QTest::newRow("forbidden") << u"forbidden"_s << 403 << u"伺服器說明"_s << false << false;
}

void TestBookingWidgets::errorTexts()
{
    QFETCH(QString, code);
    QFETCH(int, status);
    const core::ApiError error = ApiException{code, u"伺服器說明"_s, status, {}};
    QTEST(bookingErrorText(error), "text");
    QTEST(isSlotTaken(error), "slotTaken");
    QTEST(isInUse(error), "inUse");
    // A network error's own text passes through, and it is neither a taken slot nor in use.
    // OtherError's message passes through unchanged as well.
    const core::ApiError network = NetworkException{u"無法連線到雲端客服，請檢查網路"_s};
    QCOMPARE(bookingErrorText(network), u"無法連線到雲端客服，請檢查網路"_s);
    QVERIFY(!isSlotTaken(network));
    QVERIFY(!isInUse(network));
    QCOMPARE(bookingErrorText(core::OtherError{u"別的"_s}), u"別的"_s);
}

// The client's own refusal when the shop has no Worker is not "in use": its
// text shows instead of the offer to switch the record off.
void TestBookingWidgets::notDeployedIsNotInUse()
{
    // Even at 409, "not_deployed" is not treated as in use, and its server text is shown as it is.
    const core::ApiError notDeployed = ApiException{u"not_deployed"_s, u"尚未完成雲端部署"_s, 409, {}};
    QVERIFY(!isInUse(notDeployed));
    QCOMPARE(bookingErrorText(notDeployed), u"尚未完成雲端部署"_s);
}

void TestBookingWidgets::formats_data()
{
    // Every value is computed here, so formats() only compares strings. For minutes: under an hour
    // gives minutes, a whole hour gives hours only, and 150 gives 2 hours 30. For fmtRelativeDay,
    // the first argument is the day shown and the second is today. For gutters, 599.9 still gets
    // 16, so the step happens at exactly 600.
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    QTest::newRow("price") << fmtPrice(1200) << u"NT$1,200"_s;
    QTest::newRow("price 0") << fmtPrice(0) << u"NT$0"_s;
    QTest::newRow("price millions") << fmtPrice(1234567) << u"NT$1,234,567"_s;
    QTest::newRow("minutes 0") << fmtMinutes(0) << u"0 分鐘"_s;
    QTest::newRow("minutes 59") << fmtMinutes(59) << u"59 分鐘"_s;
    QTest::newRow("minutes 60") << fmtMinutes(60) << u"1 小時"_s;
    QTest::newRow("minutes 61") << fmtMinutes(61) << u"1 小時 1 分"_s;
    QTest::newRow("minutes 150") << fmtMinutes(150) << u"2 小時 30 分"_s;
    QTest::newRow("ymd with weekday") << fmtDateWithWeekday(date(2024, 3, 5)) << u"2024/03/05（二）"_s;
    QTest::newRow("md with weekday") << fmtMonthDayWithWeekday(date(2024, 12, 25)) << u"12/25（三）"_s;
    QTest::newRow("today") << fmtRelativeDay(date(2025, 3, 1), date(2025, 3, 1)) << u"今天"_s;
    QTest::newRow("tomorrow") << fmtRelativeDay(date(2025, 3, 1), date(2025, 2, 28)) << u"明天"_s;
    QTest::newRow("after tomorrow") << fmtRelativeDay(date(2025, 3, 2), date(2025, 2, 28)) << u"後天"_s;
    QTest::newRow("yesterday") << fmtRelativeDay(date(2025, 2, 28), date(2025, 3, 1)) << u"昨天"_s;
    // Three days ahead is past the named days, so the result falls back to month and day with the
    // weekday.
    QTest::newRow("three days on") << fmtRelativeDay(date(2025, 3, 4), date(2025, 3, 1)) << u"3/4（二）"_s;
    QTest::newRow("instant none") << fmtInstant(std::nullopt) << u"—"_s;
    QTest::newRow("instant at 16:30 UTC")
        << fmtInstant(QDateTime(QDate(2025, 3, 1), QTime(16, 30), Qt::UTC).toLocalTime()) << u"2025/03/02 00:30"_s;
    QTest::newRow("range") << fmtRange(date(2025, 3, 1).addSecs(9 * 3600), date(2025, 3, 1).addSecs(10 * 3600 + 1800))
                           << u"09:00–10:30"_s;
    QTest::newRow("gutter 599.9") << QString::number(bookingGutter(599.9)) << u"16"_s;
    QTest::newRow("gutter 600") << QString::number(bookingGutter(600)) << u"24"_s;
    QTest::newRow("gutter 900") << QString::number(bookingGutter(900)) << u"32"_s;
}

void TestBookingWidgets::formats()
{
    QFETCH(QString, got);
    QTEST(got, "expected");
}

void TestBookingWidgets::resourceColours()
{
    // With no colour set, the id picks the colour, and a negative id gets one too. A six-digit hex
    // colour overrides it and comes back in lowercase. The three-digit form is ignored, so the id
    // colour returns. No resource at all gives a fixed, fully opaque default.
    models::Resource r;
    r.id = 13;
    QCOMPARE(resourceColor(r).name(), u"#c2255c"_s);
    r.id = -7;
    QCOMPARE(resourceColor(r).name(), u"#5c940d"_s);
    r.color = u"#12AB3c"_s;
    QCOMPARE(resourceColor(r).name(), u"#12ab3c"_s);
    r.color = u"#abc"_s;
    QCOMPARE(resourceColor(r).name(), u"#5c940d"_s);
    QCOMPARE(resourceColor(std::nullopt).name(), u"#06a94d"_s);
    QCOMPARE(resourceColor(std::nullopt).alpha(), 255);
}

void TestBookingWidgets::confirmDialog_data()
{
    // Only the confirm button answers true. Cancel, the close button and Escape all answer false.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("result");
    QTest::newRow("confirm") << u"bookingConfirmOk"_s << true;
    QTest::newRow("cancel") << u"bookingConfirmCancel"_s << false;
    QTest::newRow("close button") << u"close"_s << false;
    QTest::newRow("escape") << u"escape"_s << false;
}

void TestBookingWidgets::confirmDialog()
{
    QFETCH(QString, how);
    QFETCH(bool, result);
    std::optional<bool> answer;
    QPointer<kit::AppDialog> dialog = confirmBookingAction(m_window.get(), u"確定要刪除這個服務嗎？"_s, u"刪除"_s,
                                                           u"刪除服務"_s, true, [&](bool ok) { answer = ok; });
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // The dialog opens at a fixed width of 480.
    QCOMPARE(dialog->width(), 480);
    if (how == "close"_L1)
        static_cast<QAbstractButton *>(dialog->closeButton())->click();
    else if (how == "escape"_L1)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        button(dialog, how)->click();
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(*answer, result);
    // Once it has answered, the dialog deletes itself, which sets the QPointer to null.
    QTRY_VERIFY(!dialog);
}

void TestBookingWidgets::reasonDialog()
{
    const QStringList presets{u"當天已客滿"_s, u"設計師請假"_s, u"請改約其他時段"_s};
    // The outer optional is set once the callback runs. An empty inner value means the user backed
    // out, while an empty string means they confirmed with no reason.
    std::optional<std::optional<QString>> result;
    QPointer<kit::AppDialog> dialog = askBookingReason(m_window.get(), u"拒絕後會通知顧客。"_s, u"拒絕預約"_s, presets,
                                                       u"拒絕這筆預約？"_s, [&](std::optional<QString> r) { result = r; });
    QTRY_VERIFY(dialog && dialog->isVisible());
    auto *field = dialog->findChild<QPlainTextEdit *>(u"bookingReasonField"_s);
    QVERIFY(field);
    // The reason field takes focus when the dialog opens, so typing goes straight into it.
    QTRY_VERIFY(field->hasFocus());
    // A preset replaces what was typed.
    QTest::keyClicks(field, u"typed first"_s);
    QCOMPARE(field->toPlainText(), u"typed first"_s);
    // The field says what it is for also once typed in.
    const auto labels = dialog->findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
        return l->isVisible() && l->text() == u"原因（選填，會通知顧客）"_s;
    }));
    const auto chips = dialog->findChildren<QAbstractButton *>(u"bookingReasonPreset"_s);
    QCOMPARE(chips.size(), 3);
    chips[1]->click();
    // The preset replaces the whole typed text rather than being added to it.
    QCOMPARE(field->toPlainText(), u"設計師請假"_s);
    // At most 200 letters as a reader counts them (a family emoji is one).
    const QString family = u"👨‍👩‍👧"_s;
    QString many;
    for (int i = 0; i < 205; ++i)
        many += family;
    field->setPlainText(many);
    // The 205 emoji are cut to exactly 200 whole emoji. The expected length is 200 times the
    // emoji's UTF-16 size, so the cut falls on a letter boundary.
    QCOMPARE(field->toPlainText(), many.left(family.size() * 200));
    QCOMPARE(dialog->findChild<kit::MessageField *>(u"bookingReasonInput"_s)->counterText(), u"200 / 200"_s);
    // Only blanks: an empty reason, not none.
    field->setPlainText(u"   "_s);
    button(dialog, u"bookingReasonOk"_s)->click();
    QTRY_VERIFY(result.has_value());
    QVERIFY(result->has_value());
    // Blanks are trimmed to an empty string, which is still a confirmed answer.
    QCOMPARE(**result, QString());

    // Without presets no chips are shown. Back and close both report no answer, even when text has
    // been typed.
    for (const QString &how : {u"back"_s, u"close"_s}) {
        result.reset();
        dialog = askBookingReason(m_window.get(), u"取消後會通知顧客。"_s, u"取消預約"_s, {}, u"取消這筆預約？"_s,
                                  [&](std::optional<QString> r) { result = r; });
        QTRY_VERIFY(dialog && dialog->isVisible());
        QVERIFY(dialog->findChildren<QAbstractButton *>(u"bookingReasonPreset"_s).isEmpty());
        dialog->findChild<QPlainTextEdit *>(u"bookingReasonField"_s)->setPlainText(u"顧客來電"_s);
        if (how == "back"_L1)
            button(dialog, u"bookingReasonBack"_s)->click();
        else
            static_cast<QAbstractButton *>(dialog->closeButton())->click();
        QTRY_VERIFY2(result.has_value(), qPrintable(how));
        QVERIFY2(!result->has_value(), qPrintable(how));
    }
}

void TestBookingWidgets::inUseDialog()
{
    // The disable button answers true and the plain OK button answers false. Each pass opens a new
    // dialog.
    for (const auto &[name, expected] : {std::pair(u"bookingInUseDisable"_s, true), std::pair(u"bookingInUseOk"_s, false)}) {
        std::optional<bool> result;
        QPointer<kit::AppDialog> dialog = showInUseDialog(m_window.get(), u"還有 3 筆未完成的預約使用它"_s,
                                                          u"「染髮」還有未完成的預約"_s, [&](bool r) { result = r; });
        QTRY_VERIFY(dialog && dialog->isVisible());
        button(dialog, name)->click();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, expected);
    }
}

// A plain notice has no action and is not an error. The checks below read it through the window it
// was shown on.
void TestBookingWidgets::snack()
{
    // Without a screen nothing shows and nothing breaks.
    showBookingSnack(nullptr, u"已儲存"_s);

    showBookingSnack(m_window.get(), u"已儲存"_s);
    QCOMPARE(kit::floatingNoticeText(m_window.get()), u"已儲存"_s);
    QVERIFY(!kit::floatingNoticeIsError(m_window.get()));
    QVERIFY(!kit::floatingNoticeAction(m_window.get()));
    // 480 wide (plus its shadow) from a 600-wide window on.
    QCOMPARE(noticeOf(m_window.get())->width(), 480 + 24);

    // An error replaces it; a narrow window gives it the whole width.
    showBookingSnack(m_window.get(), u"這個時段剛剛被訂走了"_s, {}, {}, true);
    QCOMPARE(kit::floatingNoticeText(m_window.get()), u"這個時段剛剛被訂走了"_s);
    QVERIFY(kit::floatingNoticeIsError(m_window.get()));
    m_window->resize(560, 640);
    // From 600 wide down, the notice spans the window less 24 on each side, plus its shadow: 560 −
    // 48 + 24 = 536.
    QTRY_COMPARE(noticeOf(m_window.get())->width(), 560 - 2 * 24 + 24);

    // With an action it stays until the action is used.
    int opened = 0;
    showBookingSnack(m_window.get(), u"已匯出 42 筆預約"_s, u"開啟"_s, [&] { ++opened; });
    QAbstractButton *action = kit::floatingNoticeAction(m_window.get());
    QVERIFY(action);
    QCOMPARE(action->text(), u"開啟"_s);
    action->click();
    QCOMPARE(opened, 1);
    // Using the action runs its callback once and then removes the notice, which leaves the text
    // empty.
    QTRY_VERIFY(kit::floatingNoticeText(m_window.get()).isEmpty());
}

void TestBookingWidgets::screenshots()
{
    // The test writes files only when this variable names a directory. Otherwise it is skipped.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        // The short wait lets the dialog or notice finish laying out and painting before the grab.
        // Files are named by piece and tone, for example booking-confirm-dark.png.
        const auto shoot = [&](QWidget *what, const QString &name) {
            QTest::qWait(120);
            QVERIFY(what->grab().save(dir + u"/booking-%1-%2.png"_s.arg(name, tone)));
        };
        QPointer<kit::AppDialog> d = confirmBookingAction(m_window.get(), u"刪除後無法復原，確定要刪除「染髮」嗎？"_s,
                                                          u"刪除"_s, u"刪除服務"_s, true, {});
        QTRY_VERIFY(d && d->isVisible());
        shoot(d, u"confirm"_s);
        // Each dialog is rejected before the next one opens. After the last one, the test waits
        // until it has been deleted, so the notice shots show no dialog.
        d->reject();
        d = askBookingReason(m_window.get(), u"拒絕後會以 LINE 通知顧客，可附上原因。"_s, u"拒絕預約"_s,
                             {u"當天已客滿"_s, u"設計師請假"_s, u"請改約其他時段"_s}, u"拒絕這筆預約？"_s, {});
        QTRY_VERIFY(d && d->isVisible());
        shoot(d, u"reason"_s);
        d->reject();
        d = showInUseDialog(m_window.get(), u"還有 3 筆未完成的預約使用它，暫時無法刪除。"_s,
                            u"「染髮」還有未完成的預約"_s, {});
        QTRY_VERIFY(d && d->isVisible());
        shoot(d, u"in-use"_s);
        d->reject();
        QTRY_VERIFY(!d);
        showBookingSnack(m_window.get(), u"已確認預約"_s);
        shoot(m_window.get(), u"snack"_s);
        showBookingSnack(m_window.get(), u"這個時段剛剛被訂走了，請改選其他時段。"_s, {}, {}, true);
        shoot(m_window.get(), u"snack-error"_s);
        showBookingSnack(m_window.get(), u"已匯出 42 筆預約"_s, u"開啟"_s, [] {});
        shoot(m_window.get(), u"snack-action"_s);
        // The notice with an action stays until used, so it is hidden here before the theme
        // changes on the next pass.
        kit::hideFloatingNotice(m_window.get());

        // Every status's chip, normal and compact.
        QWidget chips;
        chips.setAutoFillBackground(true);
        QPalette palette = chips.palette();
        palette.setColor(QPalette::Window, theme::AppTheme::scheme().surface);
        chips.setPalette(palette);
        auto *grid = new QGridLayout(&chips);
        int row = 0;
        for (const QString &status : {u"held"_s, u"pending"_s, u"confirmed"_s, u"checked_in"_s, u"completed"_s,
                                      u"no_show"_s, u"rejected"_s, u"cancelled"_s, u"expired"_s, u"other"_s}) {
            grid->addWidget(new BookingStatusChip(status), row, 0, Qt::AlignLeft);
            grid->addWidget(new BookingStatusChip(status, true), row++, 1, Qt::AlignLeft);
        }
        // Sizing to the hint crops the image to the grid of chips.
        chips.resize(chips.sizeHint());
        shoot(&chips, u"chips"_s);
    }
}

QTEST_MAIN(TestBookingWidgets)
#include "tst_booking_widgets.moc"
