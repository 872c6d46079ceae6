// The schedule being edited, away from any widget: the saved signature and
// the dirty test, the time fields of the range dialog, the editor's rules
// (new rule sets, day switches, proposals, special days) and the bounds of
// the week timeline. Runs in New York to keep Taipei dates honest.
#include "features/booking/data/schedule_controller.h"
#include "features/booking/data/booking_models.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using namespace core::schedule;

namespace {

// Builds one weekly stored item for day `dow`. Both validity dates default to unset, so the rule
// has no date bounds unless the test passes them.
ScheduleItem weekly(int dow, const QString &start, const QString &end, std::optional<QString> from = {},
                    std::optional<QString> to = {})
{
    ScheduleItem i;
    i.kind = u"weekly"_s;
    i.dow = dow;
    i.start = start;
    i.end = end;
    i.validFrom = from;
    i.validTo = to;
    return i;
}

// Parses "HH:MM-HH:MM" pieces separated by commas into ranges. An empty or null string gives an
// empty list because empty parts are skipped, which lets data rows pass QString() for "no ranges".
// Each piece must be well formed, since the parsed values are dereferenced unchecked.
QList<TimeRange> ranges(const QString &text)
{
    QList<TimeRange> out;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(u'-');
        out << TimeRange{*parseHm(ends[0]), *parseHm(ends[1])};
    }
    return out;
}

// Joins range labels with commas for comparison. Labels use an en dash, so TimeRange{600, 720}
// reads "10:00–12:00", while the input to ranges() uses a hyphen. An empty list gives an empty
// string.
QString text(const QList<TimeRange> &list)
{
    QStringList out;
    for (const TimeRange &r : list)
        out << r.label();
    return out.join(u',');
}

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies rows to the slot of the
// same name, which reads them with QFETCH.
class TstScheduleController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanNewAndAfterReset();
    void dirtyTest_data();
    void dirtyTest();
    void midnightEndSurvivesAnEdit();

    void timeField_data();
    void timeField();
    void fieldFormatting();
    void rangeError_data();
    void rangeError();
    void errorLineShows();

    void newRuleSets();
    void templates();
    void daySwitchMemory();
    void proposals_data();
    void proposals();
    void rangeEdits();
    void problemOutlines();
    void periodOverlaps();
    void validationTexts();
    void specialDays();
    void copyDayQuickChoices();

    void timelineAxisBounds_data();
    void timelineAxisBounds();
    void timelineTicks_data();
    void timelineTicks();
};

void TstScheduleController::cleanNewAndAfterReset()
{
    core::ScheduleController c;
    QVERIFY(!c.dirty());
    QVERIFY(c.isEmpty());
    QSignalSpy spy(&c, &core::ScheduleController::changed);
    // The two Monday items arrive out of order on purpose. reset() emits changed exactly once and
    // takes this content as the saved baseline, so the controller is not dirty afterwards.
    c.reset({weekly(1, u"10:00"_s, u"18:00"_s), weekly(1, u"08:00"_s, u"09:00"_s)});
    QCOMPARE(spy.count(), 1);
    QVERIFY(!c.dirty());
    QVERIFY(!c.isEmpty());
    // Adds Tuesday 10:00–11:00 (600 to 660 minutes). update() emits changed a second time, and the
    // content now differs from the baseline, so dirty() turns true.
    c.update([](ScheduleDraft &d) { d.ruleSets[0].days[2] << TimeRange{600, 660}; });
    QCOMPARE(spy.count(), 2);
    QVERIFY(c.dirty());
    // items() flattens the draft back into one stored item per range: two Monday ranges plus one
    // Tuesday range gives 3.
    QCOMPARE(c.items().size(), 3);
}

// Dirtiness compares the saved signature with the current content, not the edit history.
// Reordering a day, adding then removing a range, and adding an empty rule set leave it clean. A
// second set with ranges, or a five-minute change, makes it dirty.
void TstScheduleController::dirtyTest_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("dirty");
    QTest::newRow("ranges re-entered in another order") << u"reorder"_s << false;
    QTest::newRow("a range added then removed") << u"add-remove"_s << false;
    QTest::newRow("an empty rule set added") << u"empty-set"_s << false;
    QTest::newRow("a rule set with ranges duplicated") << u"duplicate"_s << true;
    QTest::newRow("a range moved by five minutes") << u"move"_s << true;
}

void TstScheduleController::dirtyTest()
{
    QFETCH(QString, change);
    QFETCH(bool, dirty);
    core::ScheduleController c;
    // Monday holds 08:00–09:00 at index 0 and 10:00–18:00 at index 1, which the branches below
    // rely on.
    c.reset({weekly(1, u"08:00"_s, u"09:00"_s), weekly(1, u"10:00"_s, u"18:00"_s)});
    c.update([&change](ScheduleDraft &d) {
        auto &monday = d.ruleSets[0].days[1];
        if (change == "reorder"_L1) {
            monday = {monday[1], monday[0]};
        } else if (change == "add-remove"_L1) {
            // 1200 to 1260 minutes is 20:00–21:00; it is removed again at once.
            monday << TimeRange{1200, 1260};
            monday.removeLast();
        } else if (change == "empty-set"_L1) {
            d.ruleSets << ScheduleRuleSet{};
        } else if (change == "duplicate"_L1) {
            d.ruleSets.insert(1, d.ruleSets[0].clone());
        } else if (change == "move"_L1) {
            // Moves the 10:00–18:00 end from 1080 to 1085, that is 18:05.
            monday[1].end += 5;
        }
    });
    QCOMPARE(c.dirty(), dirty);
}

void TstScheduleController::midnightEndSurvivesAnEdit()
{
    // A stored day running to midnight keeps 24:00 through the dialog: the
    // end field shows it and reads it back unchanged.
    core::ScheduleController c;
    c.reset({weekly(5, u"18:00"_s, u"24:00"_s)});
    const TimeRange stored = c.draft().ruleSets[0].days[5][0];
    QCOMPARE(stored.end, 1440);
    const QString start = startFieldText(stored.start);
    const QString end = endFieldText(stored.end);
    QCOMPARE(end, u"24:00"_s);
    QCOMPARE(timeRangeError(start, end, {}), std::nullopt);
    // The end field is read with asEnd true, the only mode that accepts 24:00 as 1440.
    const TimeRange answer{*readTimeField(start, false), *readTimeField(end, true)};
    // Replacing index 0 with an identical range keeps the signature equal to the baseline, so
    // nothing becomes dirty.
    c.update([&answer](ScheduleDraft &d) { applyRangeEdit(d.ruleSets[0].days[5], 0, answer); });
    QVERIFY(!c.dirty());
    QCOMPARE(c.items()[0].end, u"24:00"_s);
}

// The rows show the accepted forms. Three or four digits work with or without a colon ("930" gives
// 9*60+30 = 570), and surrounding spaces are ignored. 24:00 is accepted only as an end (1440).
// Minutes above 59, a single minute digit, two bare digits and empty input are refused.
void TstScheduleController::timeField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("asEnd");
    QTest::addColumn<int>("minutes"); // -1: refused
    QTest::newRow("0930") << u"0930"_s << false << 570;
    QTest::newRow("930") << u"930"_s << false << 570;
    QTest::newRow("9:30") << u" 9:30 "_s << false << 570;
    QTest::newRow("00:00") << u"00:00"_s << false << 0;
    QTest::newRow("23:59") << u"23:59"_s << true << 1439;
    QTest::newRow("12:60") << u"12:60"_s << false << -1;
    QTest::newRow("12:60 as end") << u"12:60"_s << true << -1;
    QTest::newRow("24:00 as start") << u"24:00"_s << false << -1;
    QTest::newRow("2400 as start") << u"2400"_s << false << -1;
    QTest::newRow("24:00 as end") << u"24:00"_s << true << 1440;
    QTest::newRow("24:01 as end") << u"24:01"_s << true << -1;
    QTest::newRow("25:00 as end") << u"25:00"_s << true << -1;
    QTest::newRow("93") << u"93"_s << false << -1;
    QTest::newRow("9:3") << u"9:3"_s << false << -1;
    QTest::newRow("empty") << QString() << false << -1;
}

void TstScheduleController::timeField()
{
    QFETCH(QString, typed);
    QFETCH(bool, asEnd);
    QFETCH(int, minutes);
    const auto read = readTimeField(typed, asEnd);
    // value_or(-1) turns a refused field (nullopt) into the -1 used in the minutes column.
    QCOMPARE(read.value_or(-1), minutes);
}

void TstScheduleController::fieldFormatting()
{
    // A colon is inserted only into a four-digit entry. Three digits or a partial "09:3" are left
    // as typed.
    QCOMPARE(formatTimeInput(u"0930"_s), u"09:30"_s);
    QCOMPARE(formatTimeInput(u"930"_s), u"930"_s);
    QCOMPARE(formatTimeInput(u"09:3"_s), u"09:3"_s);
    // Letters, the space and the fullwidth colon are dropped, ASCII digits and colons are kept,
    // and this result stops after five characters, so the trailing "45" is lost.
    QCOMPARE(filterTimeInput(u"0a9：3 0:45"_s), u"0930:"_s);
    // The start field clamps into 00:00–23:59, so 1440 shows 23:59 and -5 shows 00:00. The end
    // field clamps at 24:00, so 1500 shows 24:00.
    QCOMPARE(startFieldText(1440), u"23:59"_s);
    QCOMPARE(startFieldText(-5), u"00:00"_s);
    QCOMPARE(endFieldText(1440), u"24:00"_s);
    QCOMPARE(endFieldText(1500), u"24:00"_s);
}

// An empty error string means the range is accepted. The start is checked before the end, and an
// end equal to the start fails, since "0900" is also 540. Ranges that only touch pass, and the
// overlap message names the conflicting range from the same day.
void TstScheduleController::rangeError_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("others");
    QTest::addColumn<QString>("error");
    QTest::newRow("fine") << u"09:00"_s << u"12:00"_s << QString() << QString();
    QTest::newRow("bad start") << u"24:00"_s << u"12:00"_s << QString() << u"開始時間格式請用 HH:MM（例如 09:30）"_s;
    QTest::newRow("bad end") << u"09:00"_s << u"12:60"_s << QString() << u"結束時間格式請用 HH:MM（例如 18:00）"_s;
    QTest::newRow("both bad: start first") << u"x"_s << u"y"_s << QString() << u"開始時間格式請用 HH:MM（例如 09:30）"_s;
    QTest::newRow("backwards") << u"18:00"_s << u"09:00"_s << QString() << u"結束時間必須晚於開始時間"_s;
    QTest::newRow("empty range") << u"09:00"_s << u"0900"_s << QString() << u"結束時間必須晚於開始時間"_s;
    QTest::newRow("touching before") << u"13:00"_s << u"18:00"_s << u"10:00-13:00"_s << QString();
    QTest::newRow("touching after") << u"08:00"_s << u"10:00"_s << u"10:00-13:00"_s << QString();
    // 12:59–18:00 overlaps 10:00–13:00 by one minute. 08:00–09:00 does not conflict, so only
    // 10:00–13:00 is named.
    QTest::newRow("overlapping") << u"12:59"_s << u"18:00"_s << u"08:00-09:00,10:00-13:00"_s
                                 << u"與同一天的 10:00–13:00 重疊"_s;
    QTest::newRow("inside") << u"11:00"_s << u"12:00"_s << u"10:00-13:00"_s << u"與同一天的 10:00–13:00 重疊"_s;
    QTest::newRow("to midnight") << u"18:00"_s << u"24:00"_s << u"10:00-18:00"_s << QString();
}

void TstScheduleController::rangeError()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, others);
    QFETCH(QString, error);
    // value_or(QString()) maps "no error" to the empty string used in the error column.
    QCOMPARE(timeRangeError(start, end, ranges(others)).value_or(QString()), error);
}

void TstScheduleController::errorLineShows()
{
    // With the first flag false, an end field holding "1" keeps the error line hidden, while
    // "12:6" shows it. With the flag true, the line shows even when both fields are empty.
    QVERIFY(!showTimeRangeError(false, u"0930"_s, u"1"_s));
    QVERIFY(showTimeRangeError(false, u"0930"_s, u"12:6"_s));
    QVERIFY(showTimeRangeError(true, QString(), QString()));
}

void TstScheduleController::newRuleSets()
{
    // Set 5 March 2026 as today; it fixes the validity dates below.
    const QDateTime today = calendarDate(2026, 3, 5);
    ScheduleDraft d;
    // The first set of an empty draft has no dates. It opens Monday to Friday 10:00–18:00 and
    // leaves Sunday (index 0) and Saturday (index 6) empty.
    const ScheduleRuleSet first = newRuleSet(d, today);
    QVERIFY(!first.validFrom && !first.validTo);
    QCOMPARE(text(first.days[0]), QString());
    for (int dow = 1; dow <= 5; ++dow)
        QCOMPARE(text(first.days[std::size_t(dow)]), u"10:00–18:00"_s);
    QCOMPARE(text(first.days[6]), QString());
    d.ruleSets << first;
    d.ruleSets[0].days[6] = ranges(u"09:00-12:00"_s);

    // A later set copies the days of the existing set, including the added Saturday, and gets a
    // fresh tag. Its validity runs from today to thirty days on: 5 March plus 30 days is 4 April.
    const ScheduleRuleSet second = newRuleSet(d, today);
    QCOMPARE(ymd(*second.validFrom), u"2026-03-05"_s);
    QCOMPARE(ymd(*second.validTo), u"2026-04-04"_s);
    QCOMPARE(text(second.days[6]), u"09:00–12:00"_s);
    QCOMPARE(text(second.days[1]), u"10:00–18:00"_s);
    QVERIFY(second.tag != d.ruleSets[0].tag);
}

void TstScheduleController::templates()
{
    ScheduleRuleSet set;
    set.validFrom = calendarDate(2026, 1, 1);
    set.days[0] = ranges(u"08:00-09:00"_s);
    // A template replaces every day's ranges but leaves the validity dates alone. "split" clears
    // Sunday and gives Saturday 10:00–12:00 and 13:00–18:00.
    applyTemplate(set, u"split"_s);
    QCOMPARE(text(set.days[0]), QString());
    QCOMPARE(text(set.days[6]), u"10:00–12:00,13:00–18:00"_s);
    QCOMPARE(ymd(*set.validFrom), u"2026-01-01"_s);
    // "weekday" gives Friday 10:00–20:00 and empties Saturday. "everyday" then fills Sunday too,
    // and "clear" leaves no ranges at all.
    applyTemplate(set, u"weekday"_s);
    QCOMPARE(text(set.days[5]), u"10:00–20:00"_s);
    QCOMPARE(text(set.days[6]), QString());
    applyTemplate(set, u"everyday"_s);
    QCOMPARE(text(set.days[0]), u"10:00–20:00"_s);
    applyTemplate(set, u"clear"_s);
    QVERIFY(set.isEmpty());
}

void TstScheduleController::daySwitchMemory()
{
    DaySwitchMemory memory;
    ScheduleRuleSet set;
    set.days[3] = ranges(u"13:00-18:00,08:00-09:00"_s);
    set.days[5] = ranges(u"10:00-12:00"_s);

    // Off and on again: exactly the former ranges, order kept.
    memory.toggle(set, 3, false);
    QVERIFY(set.days[3].isEmpty());
    memory.toggle(set, 3, true);
    QCOMPARE(text(set.days[3]), u"13:00–18:00,08:00–09:00"_s);
    // Restoring uses up the remembered ranges for that day, so nothing stays remembered.
    QVERIFY(!memory.remembers(set, 3));

    // Memory is per rule set: a copy of another set's day does not match.
    ScheduleRuleSet other = set.clone();
    other.days[5] = ranges(u"15:00-16:00"_s);
    memory.toggle(set, 5, false);
    // Turning off the clone's Friday records its 15:00–16:00 separately. Turning the original's
    // Friday back on therefore restores 10:00–12:00, not the clone's range.
    memory.toggle(other, 5, false);
    memory.toggle(set, 5, true);
    QCOMPARE(text(set.days[5]), u"10:00–12:00"_s);

    // No memory: the nearest earlier day with ranges (Saturday from Monday
    // wraps back through Sunday).
    ScheduleRuleSet wrap;
    wrap.days[4] = ranges(u"09:00-11:00"_s);
    wrap.days[6] = ranges(u"14:00-15:00"_s);
    // Monday looks back to Sunday, which is empty, then wraps round to Saturday, which holds
    // 14:00–15:00.
    memory.toggle(wrap, 1, true);
    QCOMPARE(text(wrap.days[1]), u"14:00–15:00"_s);
    // Friday looks back to Thursday, the nearest earlier day with ranges.
    memory.toggle(wrap, 5, true);
    QCOMPARE(text(wrap.days[5]), u"09:00–11:00"_s);

    // An otherwise empty set: 10:00–18:00.
    ScheduleRuleSet empty;
    memory.toggle(empty, 2, true);
    QCOMPARE(text(empty.days[2]), u"10:00–18:00"_s);
}

// An empty day proposes 10:00–18:00. After a latest end of 15:00 the proposal is 16:00–18:00,
// regardless of list order. Latest ends of 22:00, 23:30 or 24:00 all give 23:00–23:55.
void TstScheduleController::proposals_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("empty") << QString() << u"10:00–18:00"_s;
    QTest::newRow("after the latest end") << u"13:00-15:00,09:00-12:00"_s << u"16:00–18:00"_s;
    QTest::newRow("late") << u"10:00-22:00"_s << u"23:00–23:55"_s;
    QTest::newRow("after 23:00") << u"10:00-23:30"_s << u"23:00–23:55"_s;
    QTest::newRow("to midnight") << u"18:00-24:00"_s << u"23:00–23:55"_s;
}

void TstScheduleController::proposals()
{
    QFETCH(QString, list);
    QFETCH(QString, proposal);
    QCOMPARE(proposeRange(ranges(list)).label(), proposal);
}

void TstScheduleController::rangeEdits()
{
    // Replacing index 1 with 08:00–09:00 leaves the list sorted by start, so the new range comes
    // first.
    QList<TimeRange> day = ranges(u"10:00-12:00,13:00-18:00"_s);
    applyRangeEdit(day, 1, TimeRange{8 * 60, 9 * 60});
    QCOMPARE(text(day), u"08:00–09:00,10:00–12:00"_s);
    applyRangeEdit(day, 0, kDeleteRange);
    QCOMPARE(text(day), u"10:00–12:00"_s);
    // An index past the end with kDeleteRange leaves the list unchanged.
    applyRangeEdit(day, 5, kDeleteRange);
    QCOMPARE(text(day), u"10:00–12:00"_s);
}

void TstScheduleController::problemOutlines()
{
    // Touching ranges are not a problem. Both members of an overlap are returned, but an unrelated
    // 15:00–16:00 is not.
    QCOMPARE(text(problemRanges(ranges(u"10:00-12:00,12:00-13:00"_s))), QString());
    QCOMPARE(text(problemRanges(ranges(u"10:00-12:00,11:00-13:00,15:00-16:00"_s))), u"10:00–12:00,11:00–13:00"_s);
    // A backwards range is flagged on its own. Two identical ranges are reported as a single
    // entry.
    QCOMPARE(text(problemRanges(ranges(u"18:00-09:00,10:00-11:00"_s))), u"18:00–09:00"_s);
    QCOMPARE(text(problemRanges(ranges(u"10:00-11:00,10:00-11:00"_s))), u"10:00–11:00"_s);
}

void TstScheduleController::periodOverlaps()
{
    ScheduleDraft d;
    // Index 0 is a set without dates. It neither reports overlaps nor appears in another set's
    // list.
    d.ruleSets << ScheduleRuleSet{};
    ScheduleRuleSet a;
    a.validFrom = calendarDate(2026, 3, 1);
    a.validTo = calendarDate(2026, 3, 31);
    ScheduleRuleSet b;
    b.validFrom = calendarDate(2026, 3, 31);
    ScheduleRuleSet c;
    c.validTo = calendarDate(2026, 2, 28);
    d.ruleSets << a << b << c;
    // The expected lists hold one-based rule numbers, the numbering validate() uses. So a (index
    // 1) sees b as 3, and b sees a as 2, because both include 31 March. c ends on 28 February,
    // before a begins.
    QCOMPARE(overlappingSets(d, 0), QList<int>());
    QCOMPARE(overlappingSets(d, 1), (QList<int>{3}));
    QCOMPARE(overlappingSets(d, 2), (QList<int>{2}));
    QCOMPARE(overlappingSets(d, 3), QList<int>());
}

void TstScheduleController::validationTexts()
{
    core::ScheduleController c;
    // update() is used without reset(), building the draft from an empty controller. The dateless
    // empty first set produces no message.
    c.update([](ScheduleDraft &d) {
        ScheduleRuleSet set;
        set.validFrom = calendarDate(2026, 3, 10);
        set.validTo = calendarDate(2026, 3, 1);
        set.days[0] = ranges(u"10:00-12:00,11:00-13:00"_s);
        set.days[6] = ranges(u"18:00-09:00"_s);
        d.ruleSets << ScheduleRuleSet{} << set;
        d.overrides << ScheduleOverride{calendarDate(2026, 3, 2), false, {}}
                    << ScheduleOverride{calendarDate(2026, 3, 2), true, {}}
                    << ScheduleOverride{calendarDate(2026, 3, 3), false, ranges(u"09:00-10:00,09:30-11:00"_s)};
    });
    // Messages come in a fixed order: the set's period, then its days from Sunday to Saturday,
    // then special days in list order. Rule numbers are one-based, so index 1 is rule 2. An open
    // special day with no ranges, a repeated date and overlapping ranges each give one line.
    QCOMPARE(c.validate(), (QStringList{u"週期規則 2：有效區間的結束日早於開始日"_s,
                                        u"週期規則 2・週日：10:00–12:00 與 11:00–13:00 重疊"_s,
                                        u"週期規則 2・週六：18:00–09:00 的結束時間必須晚於開始時間"_s,
                                        u"特別日 2026-03-02：請新增時段，或改為「公休」"_s,
                                        u"特別日 2026-03-02 重複設定"_s,
                                        u"特別日 2026-03-03：09:00–10:00 與 09:30–11:00 重疊"_s}));
}

void TstScheduleController::specialDays()
{
    ScheduleDraft d;
    ScheduleRuleSet set;
    set.days[2] = ranges(u"10:00-18:00"_s); // Tuesdays
    d.ruleSets << set;
    const QDateTime tuesday = calendarDate(2026, 3, 10);
    const QDateTime wednesday = calendarDate(2026, 3, 11);

    // A special day flips the usual state of its date. The normally closed Wednesday becomes open
    // with 10:00–18:00, and the normally open Tuesday becomes closed. Adding a date that already
    // exists returns false and changes nothing.
    QVERIFY(addSpecialDay(d, wednesday));
    QVERIFY(addSpecialDay(d, tuesday));
    QVERIFY(!addSpecialDay(d, tuesday));
    QCOMPARE(d.overrides.size(), 2);
    // Special days are kept in date order, so the Tuesday added second sits at index 0.
    QCOMPARE(ymd(d.overrides[0].date), u"2026-03-10"_s);
    QVERIFY(d.overrides[0].closed);
    QVERIFY(!d.overrides[1].closed);
    QCOMPARE(text(d.overrides[1].ranges), u"10:00–18:00"_s);

    // "custom" on an open special day starts from its ranges.
    const QList<TimeRange> base = customBase(d, wednesday);
    QCOMPARE(text(base), u"10:00–18:00"_s);
    // The Wednesday entry is changed in place, keeping two special days. Its ranges become
    // 09:00–12:00 and 19:00–20:00.
    setCustomDay(d, wednesday, TimeRange{9 * 60, 12 * 60}, ranges(u"10:00-18:00,19:00-20:00"_s));
    QCOMPARE(d.overrides.size(), 2);
    QCOMPARE(text(d.overrides[1].ranges), u"09:00–12:00,19:00–20:00"_s);

    // "closed" replaces the day's special day; one date, one special day.
    closeDay(d, wednesday);
    QCOMPARE(d.overrides.size(), 2);
    QVERIFY(d.overrides[1].closed);
    // A closed special day gives an empty base. A date without a special day, Tuesday 17 March,
    // falls back to the weekly Tuesday ranges.
    QCOMPARE(text(customBase(d, wednesday)), QString());
    QCOMPARE(text(customBase(d, calendarDate(2026, 3, 17))), u"10:00–18:00"_s);
    // Removes the Tuesday 10 March entry, leaving only the closed Wednesday.
    removeSpecialDays(d, tuesday);
    QCOMPARE(d.overrides.size(), 1);

    // March 2026 has five Tuesdays; the closed Wednesday was never open.
    QCOMPARE(openDays(d, calendarDate(2026, 3, 1)), 5);
    // 31 March 2026 is the fifth Tuesday, so closing it leaves four open days.
    closeDay(d, calendarDate(2026, 3, 31));
    QCOMPARE(openDays(d, calendarDate(2026, 3, 1)), 4);
}

void TstScheduleController::copyDayQuickChoices()
{
    // A quick choice of target days never includes the source day. "All" from Wednesday gives the
    // other six, "weekend" from Sunday gives only Saturday, "weekdays" from Saturday gives Monday
    // to Friday, and "clear" gives none.
    QCOMPARE(quickDays(u"全部"_s, 3), (QList<int>{0, 1, 2, 4, 5, 6}));
    QCOMPARE(quickDays(u"週末"_s, 0), (QList<int>{6}));
    QCOMPARE(quickDays(u"平日"_s, 6), (QList<int>{1, 2, 3, 4, 5}));
    QCOMPARE(quickDays(u"清除"_s, 1), QList<int>());
}

// The axis pads the week's earliest start and latest end by an hour and rounds outward to whole
// hours, clamped to 00:00–24:00. For example, 10:30 gives 09:00 and 18:10 gives 20:00. A week with
// nothing open shows 08:00–22:00.
void TstScheduleController::timelineAxisBounds_data()
{
    QTest::addColumn<QString>("monday");
    QTest::addColumn<QString>("friday");
    QTest::addColumn<QString>("axis");
    QTest::newRow("nothing open") << QString() << QString() << u"08:00–22:00"_s;
    QTest::newRow("whole hours") << u"10:00-18:00"_s << QString() << u"09:00–19:00"_s;
    QTest::newRow("rounded out") << u"10:30-12:00"_s << u"13:00-18:10"_s << u"09:00–20:00"_s;
    QTest::newRow("clamped to the day") << u"00:30-12:00"_s << u"18:00-24:00"_s << u"00:00–24:00"_s;
    QTest::newRow("late evening") << u"20:00-23:30"_s << QString() << u"19:00–24:00"_s;
}

void TstScheduleController::timelineAxisBounds()
{
    QFETCH(QString, monday);
    QFETCH(QString, friday);
    QFETCH(QString, axis);
    ScheduleDraft d;
    ScheduleRuleSet set;
    set.days[1] = ranges(monday);
    set.days[5] = ranges(friday);
    d.ruleSets << set;
    // A Sunday, so both weekdays fall in the seven days.
    const TimelineAxis a = timelineAxis(d, calendarDate(2026, 3, 8));
    QCOMPARE((TimeRange{a.start, a.end}.label()), axis);
}

// Wide layouts keep 308 pixels beside the track (1000 to 692, 1200 to 892), and narrow ones keep
// 110 (350 to 240, 200 to 90). The track never drops below 80. Ticks get coarser as pixels per
// minute fall: 692 pixels over 360 minutes ticks hourly, and 90 pixels over a whole day only every
// 720 minutes.
void TstScheduleController::timelineTicks_data()
{
    QTest::addColumn<int>("available");
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("track");
    QTest::addColumn<int>("step");
    QTest::newRow("wide, ten hours") << 1000 << 600 << 692 << 120;
    QTest::newRow("wide, six hours") << 1000 << 360 << 692 << 60;
    QTest::newRow("wide, whole day") << 1200 << 1440 << 892 << 180;
    // Narrow: the status reads under the bar, which takes the width.
    QTest::newRow("narrow, ten hours") << 350 << 600 << 240 << 120;
    QTest::newRow("narrow, whole day") << 200 << 1440 << 90 << 720;
    QTest::newRow("too narrow for any") << 150 << 1440 << 80 << 720;
}

void TstScheduleController::timelineTicks()
{
    QFETCH(int, available);
    QFETCH(int, span);
    QFETCH(int, track);
    QFETCH(int, step);
    const TimelineColumns c = timelineColumns(available);
    QCOMPARE(c.track, track);
    QCOMPARE(timelineTickStep(span, c.track), step);
}

// The test runs without a GUI application object, so the controller and helpers are exercised with
// no widgets.
QTEST_GUILESS_MAIN(TstScheduleController)
#include "tst_schedule_controller.moc"
