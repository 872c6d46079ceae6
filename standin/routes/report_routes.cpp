// GET "/v1/reports?from=yyyy-MM-dd&to=yyyy-MM-dd": a shop's figures over
// Taipei days, both ends included, counted from its bookings table (held
// bookings aside), with a steady made-up series per day for the AI, the inbox
// and broadcasts over the last year. Owners and managers only.
//
// The demo salon gets a year of past bookings before its current book the
// first time its reports are read (one transaction), so starting a stand-in
// stays as quick as before.
//
// Test levers, per shop in kv:
//   "switches" "reports": a status from 400 (404 answers "not_found", as a
//   Worker without reports would; 403 "forbidden"; others "server");
//   "switches" "reports_delay_ms": a number, or {"<from>": ms} for requests
//   of that start date only, held back before answering;
//   "reports_reply": an object answered as it is in place of the figures;
//   "reports_seen": {"count"} of the requests that reached the route.
#include "booking_shared.h"
#include "route_helpers.h"
#include "routes.h"
#include "server.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <thread>

namespace standin {

namespace {

constexpr std::int64_t kMaxReportDays = 366;
constexpr int kMaxDelayMs = 30000;
constexpr const char *kHistoryKey = "report_history";
constexpr const char *kDemoShop = "晨光美學沙龍";
constexpr const char *kSeenKey = "reports_seen";

// Parses a yyyy-MM-dd date as Taipei midnight and returns that instant. sscanf must return exactly
// 3, so any trailing character is rejected because it fills tail and makes the count 4. Fields are
// read as up to four and two digits, and month and day are range-checked before timegm runs.
std::optional<std::int64_t> taipeiDayStart(const std::string &date)
{
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    // timegm reads the fields as UTC midnight, and subtracting kTaipei at the return turns that
    // into the instant of Taipei midnight.
    const std::int64_t t = std::int64_t(timegm(&tm));
    // 2 February 31 is not a day: timegm would carry it into March.
    std::tm back{};
    const std::time_t tt = static_cast<std::time_t>(t);
    gmtime_r(&tt, &back);
    // A day that timegm normalised into another month comes back with a different day of the
    // month, so the date is refused rather than moved.
    if (back.tm_mday != d)
        return std::nullopt;
    return t - kTaipei;
}

// Floors an instant to the start of its Taipei day. The double modulo keeps negative local times
// flooring downwards: local = -5 gives kDay - 5 to subtract, which lands on the previous day, not
// the same one.
std::int64_t dayOf(std::int64_t instant)
{
    const std::int64_t local = instant + kTaipei;
    return local - ((local % kDay) + kDay) % kDay - kTaipei;
}

// 0 Sunday … 6 Saturday of a Taipei day start.
int weekdayOf(std::int64_t dayStartAt)
{
    // 1 January 1970 was a Thursday.
    const std::int64_t days = (dayStartAt + kTaipei) / kDay;
    // The +4 maps day number 0 (a Thursday) to 4 in the Sunday-first scheme. For example, days = 3
    // gives (3 + 4) % 7 = 0, a Sunday.
    return int(((days + 4) % 7 + 7) % 7);
}

// A small fixed mix, so the history is the same on every machine.
std::uint32_t mix(std::uint32_t x)
{
    // A fixed series of xor-shifts and unsigned multiplies, which wrap modulo 2^32, so the same
    // input gives the same output on any platform.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// ---- the salon's year of history

struct HistoryService {
    // A weight is a relative frequency. A variantId or resourceId of 0 means none, and it is
    // stored as NULL. designer marks services booked with one of kDesigners.
    std::int64_t id;
    const char *name;
    int minutes;
    int price;
    std::int64_t variantId;
    int weight;
    bool designer;
    std::int64_t resourceId;
};

// The weights add up to 100, so pickService picks by r % 100. The first 30 values give the
// 60-minute cut, and the next 18 give the 90-minute one.
constexpr std::array<HistoryService, 7> kHistoryServices{{
    {1, "女生剪髮", 60, 800, 1, 30, true, 0},
    {1, "女生剪髮", 90, 1100, 2, 18, true, 0},
    {2, "染髮", 120, 2800, 3, 16, true, 0},
    {2, "染髮", 180, 4800, 4, 6, true, 0},
    {3, "燙髮", 150, 3600, 0, 10, true, 0},
    {4, "頭皮養護", 60, 1500, 0, 12, false, 5},
    {5, "髮質諮詢", 30, 0, 0, 8, false, 0},
}};
constexpr std::array<std::pair<std::int64_t, const char *>, 3> kDesigners{{{1, "林小安"}, {2, "陳阿凱"}, {3, "王詩涵"}}};
constexpr std::array<const char *, 20> kReportFamily{"陳", "林", "黃", "張", "李", "王", "吳", "劉", "蔡", "楊",
                                               "許", "鄭", "謝", "郭", "周", "曾", "洪", "邱", "廖", "賴"};
constexpr std::array<const char *, 23> kReportGiven{"怡君", "佩珊", "志明", "雅婷", "宗翰", "雅雯", "欣怡", "家豪",
                                              "佳穎", "淑芬", "文傑", "筱涵", "宜蓁", "俊宏", "品妤", "詩婷",
                                              "冠宇", "思妤", "柏翰", "郁婷", "子晴", "承恩", "語彤"};
// Starting minutes, busier in the afternoon.
constexpr std::array<int, 12> kStarts{600, 630, 690, 780, 810, 840, 870, 900, 960, 990, 1050, 1110};

// Walks the table, subtracting each weight until the remainder falls inside one. For example, r %
// 100 = 40 passes the first entry (40 ≥ 30), leaves 10, and picks the second entry.
const HistoryService &pickService(std::uint32_t r)
{
    int total = 0;
    for (const HistoryService &s : kHistoryServices)
        total += s.weight;
    int k = int(r % std::uint32_t(total));
    for (const HistoryService &s : kHistoryServices) {
        if (k < s.weight)
            return s;
        k -= s.weight;
    }
    return kHistoryServices[0];
}

// Writes 352 days of bookings ending the day before the current book starts. It skips Mondays but
// still advances index, so the year-end growth term runs over the whole span. n counts bookings
// across all days; it seeds each booking and numbers its code RH00001, RH00002 and so on.
void addHistory(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    // Up to the first day of the current book (two weeks before its week).
    std::int64_t bookStart = dayOf(now) - 14 * kDay;
    // booking_week is read as a decimal day start. Without it, the book is taken to start two
    // weeks before today.
    if (const auto week = tx.meta("booking_week"))
        bookStart = std::stoll(*week) - 14 * kDay;
    const std::int64_t first = bookStart - 352 * kDay;
    std::int64_t n = 0;
    for (std::int64_t day = first, index = 0; day < bookStart; day += kDay, ++index) {
        const int wd = weekdayOf(day);
        if (wd == 1)
            continue;  // closed on Mondays
        const std::uint32_t dayMix = mix(std::uint32_t(day / kDay));
        // Busier at the weekend and towards the end of the year.
        int count = 4 + int(dayMix % 4) + (wd == 6 ? 4 : 0) + (wd == 0 ? 3 : 0) + (wd == 5 ? 1 : 0)
                    + int(index * 3 / 352);
        if (dayMix % 29 == 0)
            count = 1;  // a quiet day now and then
        // New customers join through the year.
        const std::int64_t pool = 24 + index * 2 / 3;
        for (int k = 0; k < count; ++k, ++n) {
            // Different bit ranges of this one per-booking value choose the service, designer,
            // customer, start time, status and source.
            const std::uint32_t r = mix(std::uint32_t(n * 2654435761U + 97));
            const HistoryService &s = pickService(r);
            const auto &designer = kDesigners[(r >> 8) % kDesigners.size()];
            const std::int64_t customer = std::int64_t((r >> 4) % std::uint32_t(pool));
            const std::int64_t start = day + kStarts[(r >> 12) % kStarts.size()] * 60;
            // Each booking ends ten minutes after its service length. A 60-minute cut starting at
            // 10:00 ends at 11:10.
            const std::int64_t end = start + (s.minutes + 10) * 60;
            // Status shares: 80% completed, 8% cancelled, 5% no_show, 4% expired and 3% rejected.
            const std::uint32_t fate = (r >> 16) % 100;
            const char *status = fate < 80 ? "completed"
                                 : fate < 88 ? "cancelled"
                                 : fate < 93 ? "no_show"
                                 : fate < 97 ? "expired"
                                             : "rejected";
            // Source shares: 60% line, 30% admin and 10% web.
            const std::uint32_t via = (r >> 20) % 10;
            const char *source = via < 6 ? "line" : (via < 9 ? "admin" : "web");
            const bool done = std::string_view(status) == "completed";
            // The name is built from the customer index: the family name is index % 20 and the
            // given name is (index*7 + index/20) % 23. Customer 25, for instance, gets family 5
            // and given (175 + 1) % 23 = 15.
            std::string name = std::string(kReportFamily[std::size_t(customer) % kReportFamily.size()])
                               + kReportGiven[std::size_t(customer * 7 + customer / 20) % kReportGiven.size()];
            char phone[24];
            // Customer 5 gets 0915-185-565.
            std::snprintf(phone, sizeof phone, "09%02d-%03d-%03d", int(10 + customer % 89), int(customer * 37 % 1000),
                          int(customer * 113 % 1000));
            char lineUser[40];
            // The prefix is followed by the customer number zero-padded to 27 digits, which fits
            // the 40-byte buffer.
            std::snprintf(lineUser, sizeof lineUser, "U7e1d%027lld", static_cast<long long>(customer));
            bool hasLine = true;
            // The book's regulars, so this month's customers have come before.
            if (customer < std::int64_t(kDemoCustomers.size())) {
                const DemoCustomer &regular = kDemoCustomers[std::size_t(customer)];
                name = regular.name;
                std::snprintf(phone, sizeof phone, "%s", regular.phone);
                hasLine = regular.lineUserId != nullptr;
                if (hasLine)
                    std::snprintf(lineUser, sizeof lineUser, "%s", regular.lineUserId);
            }
            // Customers without LINE book by phone or at the counter.
            if (!hasLine && std::string_view(source) == "line")
                source = "admin";
            const bool line = std::string_view(source) == "line";
            char code[32];
            std::snprintf(code, sizeof code, "RH%05lld", static_cast<long long>(n + 1));
            // A service with a fixed resource (5, the wash seat) uses it. A designer service uses
            // the picked designer, and other services get NULL.
            const std::int64_t resource = s.resourceId ? s.resourceId : (s.designer ? designer.first : 0);
            const char *resourceName = s.resourceId == 5 ? "洗髮座位" : (s.designer ? designer.second : "");
            // About one in five completed bookings adds 300 to the price. The amount is stored for
            // completed bookings only.
            const std::int64_t amount = s.price + (done && r % 5 == 0 ? 300 : 0);
            // created_at is three days before the start. Customer confirmation is set a day before
            // the start for about 70% of completed LINE bookings. completed_at equals the end.
            tx.run("INSERT INTO bookings(workspace_id, code, service_id, service_name, variant_id, resource_id, "
                   "resource_name, quantity, line_user_id, customer_name, phone, start_at, end_at, status, source, "
                   "created_at, updated_at, amount, customer_confirmed_at, completed_at, duration_min) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {workspaceId, std::string(code), s.id, s.name, s.variantId ? Value(s.variantId) : Value(nullptr),
                    resource ? Value(resource) : Value(nullptr), resourceName,
                    line ? Value(std::string(lineUser)) : Value(nullptr), name, std::string(phone), start, end, status,
                    source, start - 3 * kDay, end, done ? Value(amount) : Value(nullptr),
                    line && done && r % 10 < 7 ? Value(start - kDay) : Value(nullptr), done ? Value(end) : Value(nullptr),
                    std::int64_t(s.minutes)});
        }
    }
    // This marker records the span and the count, and its presence stops ensureHistory from adding
    // the year again.
    tx.kvPut(workspaceId, kHistoryKey, Json{{"from", ymd(first)}, {"to", ymd(bookStart - kDay)}, {"bookings", n}}, now);
}

// Only the shop named kDemoShop gets history. Any other shop gets a marker with 0 bookings, so the
// name lookup happens once per shop.
void ensureHistory(Tx &tx, std::int64_t workspaceId, std::int64_t now)
{
    if (tx.kvGet(workspaceId, kHistoryKey))
        return;
    const auto shop = tx.one("SELECT shop_name FROM workspaces WHERE id = ?", {workspaceId});
    if (!shop || shop->text("shop_name") != kDemoShop) {
        tx.kvPut(workspaceId, kHistoryKey, Json{{"bookings", 0}}, now);
        return;
    }
    addHistory(tx, workspaceId, now);
}

// ---- the figures

// Who a booking's customer is: the register's id, else the phone (on every
// booking, LINE or not), the LINE user or the name.
std::string customerKey(const Row &row)
{
    // The one-letter prefixes keep the four kinds of key apart, so customer id 12 ("c12") never
    // matches a phone or a name.
    if (!row.isNull("customer_id"))
        return "c" + std::to_string(row.integer("customer_id"));
    if (!row.text("phone").empty())
        return "p" + row.text("phone");
    if (!row.isNull("line_user_id") && !row.text("line_user_id").empty())
        return "l" + row.text("line_user_id");
    return "n" + row.text("customer_name");
}

double rate(std::int64_t part, std::int64_t whole)
{
    // Rounds half up to four decimals: 1/3 gives 3333.83 → 3333 → 0.3333, and 2/3 gives 0.6667. An
    // empty whole gives 0.
    return whole > 0 ? double(std::int64_t(double(part) / double(whole) * 10000 + 0.5)) / 10000 : 0.0;
}

// id stays 0 for customers outside the register until figures gives them a number of 100001 or
// above.
struct CustomerTotal {
    std::string name;
    std::int64_t id = 0;
    std::int64_t visits = 0;
    std::int64_t spent = 0;
};

Json figures(Tx &tx, std::int64_t workspaceId, std::int64_t from, std::int64_t to, std::int64_t now)
{
    // until is exclusive, so bookings on the last day count. Held bookings are left out of every
    // figure.
    const std::int64_t until = to + kDay;
    const auto rows = tx.all("SELECT start_at, status, source, service_id, service_name, resource_id, resource_name, "
                             "amount, customer_id, line_user_id, phone, customer_name, customer_confirmed_at "
                             "FROM bookings WHERE workspace_id = ? AND start_at >= ? AND start_at < ? AND "
                             "status != 'held' ORDER BY start_at, id",
                             {workspaceId, from, until});
    std::map<std::string, std::int64_t> byStatus;
    std::map<std::string, std::int64_t> bySource;
    // std::map keeps days in ascending order, so the daily lists are sorted and hold only days
    // that had bookings.
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> daily;  // day: count, revenue
    // Rows are the 7 weekdays (Sunday first); columns are the Taipei hour of the start.
    std::array<std::array<std::int64_t, 24>, 7> heat{};
    struct ServiceTotal {
        std::int64_t count = 0;
        std::int64_t amount = 0;
        // order is the service's first-seen position, starting at 1 because size() is read after
        // insertion. Rows come in start order, so it ranks ties by earliest booking.
        std::size_t order = 0;
    };
    std::map<std::string, ServiceTotal> services;
    std::map<std::string, ServiceTotal> resources;
    std::map<std::string, CustomerTotal> customers;
    std::int64_t revenue = 0, reminded = 0, confirmedByCustomer = 0;
    for (const Row &row : rows) {
        const std::string status = row.text("status");
        const std::int64_t start = row.integer("start_at");
        const std::int64_t amount = row.isNull("amount") ? 0 : row.integer("amount");
        const bool done = status == "completed";
        ++byStatus[status];
        ++bySource[row.text("source")];
        auto &day = daily[dayOf(start)];
        ++day.first;
        const std::int64_t local = start + kTaipei;
        ++heat[std::size_t(weekdayOf(dayOf(start)))][std::size_t((local % kDay) / 3600)];
        ServiceTotal &service = services[row.text("service_name")];
        if (service.count == 0)
            service.order = services.size();
        ++service.count;
        if (!row.isNull("resource_id")) {
            ServiceTotal &resource = resources[row.text("resource_name")];
            // Resources get no order, so on equal counts stable_sort leaves them in the map's name
            // order.
            ++resource.count;
        }
        // These LINE bookings reached confirmation and count as reminded. confirm_rate is the
        // share that the customer confirmed.
        if (row.text("source") == "line"
            && (status == "confirmed" || status == "checked_in" || status == "completed" || status == "no_show")) {
            ++reminded;
            if (!row.isNull("customer_confirmed_at"))
                ++confirmedByCustomer;
        }
        // Revenue, daily amounts and customer totals come from completed bookings only. The name
        // and id kept are those of the customer's latest booking in the range.
        if (done) {
            revenue += amount;
            day.second += amount;
            service.amount += amount;
            CustomerTotal &c = customers[customerKey(row)];
            c.name = row.text("customer_name");
            c.id = row.isNull("customer_id") ? 0 : row.integer("customer_id");
            ++c.visits;
            c.spent += amount;
        }
    }
    // The total counts every status except held, so cancelled and expired bookings are part of
    // cancel_rate's whole.
    const std::int64_t total = std::int64_t(rows.size());
    const auto count = [&](const char *s) {
        const auto it = byStatus.find(s);
        return it == byStatus.end() ? std::int64_t(0) : it->second;
    };

    // Returning: completed a booking before the range too.
    std::set<std::string> before;
    // These keys must be built with customerKey, as in the loop above, for returning customers to
    // match.
    for (const Row &row : tx.all("SELECT customer_id, line_user_id, phone, customer_name FROM bookings "
                                 "WHERE workspace_id = ? AND start_at < ? AND status = 'completed'",
                                 {workspaceId, from}))
        before.insert(customerKey(row));
    std::int64_t fresh = 0, returning = 0;
    std::vector<CustomerTotal> ranked;
    std::int64_t anonymous = 0;
    // Customers outside the register are numbered 100001, 100002 and so on in key order.
    for (auto &[key, c] : customers) {
        (before.count(key) ? returning : fresh) += 1;
        if (c.id == 0)
            c.id = 100000 + ++anonymous;
        ranked.push_back(c);
    }
    // Ranks by spend, then visits. A full tie keeps key order because the sort is stable.
    std::stable_sort(ranked.begin(), ranked.end(), [](const CustomerTotal &a, const CustomerTotal &b) {
        return a.spent != b.spent ? a.spent > b.spent : a.visits > b.visits;
    });
    Json top = Json::array();
    for (std::size_t k = 0; k < ranked.size() && k < 10; ++k)
        top.push_back({{"id", ranked[k].id}, {"name", ranked[k].name}, {"visits", ranked[k].visits},
                       {"spent", ranked[k].spent}});

    // Ranks by booking count, with ties broken by first-seen order.
    const auto rankList = [](const std::map<std::string, ServiceTotal> &totals, bool withAmount) {
        std::vector<std::pair<std::string, ServiceTotal>> list(totals.begin(), totals.end());
        std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
            return a.second.count != b.second.count ? a.second.count > b.second.count : a.second.order < b.second.order;
        });
        Json out = Json::array();
        for (const auto &[name, t] : list) {
            Json item{{"name", name}, {"count", t.count}};
            if (withAmount)
                item["amount"] = t.amount;
            out.push_back(item);
        }
        return out;
    };

    Json dailyCounts = Json::array();
    Json dailyRevenue = Json::array();
    for (const auto &[day, v] : daily) {
        dailyCounts.push_back({{"date", ymd(day)}, {"count", v.first}});
        dailyRevenue.push_back({{"date", ymd(day)}, {"amount", v.second}});
    }
    Json heatmap = Json::array();
    for (const auto &row : heat)
        heatmap.push_back(row);

    // The steady series: every day of the last year inside the range.
    const std::int64_t today = dayOf(now);
    std::int64_t days = 0, questions = 0, conversations = 0, messagesIn = 0, closed = 0, outAi = 0, outStaff = 0,
                 sent = 0, recipients = 0;
    // The series covers days that are both inside the range and within the last 365 days up to
    // today, so future days add nothing. Each day's numbers depend only on its day number.
    for (std::int64_t day = std::max(from, today - 365 * kDay); day <= std::min(to, today); day += kDay) {
        const std::int64_t d = (day + kTaipei) / kDay;
        ++days;
        questions += 18 + d % 11;
        conversations += 6 + d % 4;
        messagesIn += 21 + d % 9;
        closed += 5 + d % 3;
        outAi += 15 + d % 7;
        outStaff += 5 + d % 5;
        if (d % 10 == 3) {
            ++sent;
            recipients += 380 + d % 50;
        }
    }
    // Integer shares: 100 questions give 78 answered, 12 booking, 6 handoff and 4 fallback.
    const std::int64_t answered = questions * 78 / 100;
    Json inbox{{"conversations", conversations}, {"messages_in", messagesIn}, {"closed", closed},
               {"messages_out_ai", outAi},       {"messages_out_staff", outStaff}};
    // The average first response is only sent when at least one day was counted. It falls between
    // 420 and 420 + 16*23 = 788 seconds.
    if (days > 0)
        inbox["avg_first_response_sec"] = 420 + ((from / kDay + to / kDay) % 17 + 17) % 17 * 23;

    // no_show_rate divides no-shows by completed, no-show and checked-in bookings, that is, those
    // whose time has come.
    return Json{
        {"from", ymd(from)},
        {"to", ymd(to)},
        {"bookings",
         {{"total", total},
          {"by_status", byStatus},
          {"by_source", bySource},
          {"no_show_rate", rate(count("no_show"), count("completed") + count("no_show") + count("checked_in"))},
          {"cancel_rate", rate(count("cancelled"), total)},
          {"confirm_rate", rate(confirmedByCustomer, reminded)},
          {"daily", dailyCounts},
          {"heatmap", heatmap},
          {"by_service", rankList(services, true)},
          {"by_resource", rankList(resources, false)}}},
        {"revenue", {{"total", revenue}, {"daily", dailyRevenue}}},
        {"customers", {{"new", fresh}, {"returning", returning}, {"top", top}}},
        {"ai",
         {{"questions", questions},
          {"answered", answered},
          {"booking", questions * 12 / 100},
          {"handoff", questions * 6 / 100},
          {"fallback", questions * 4 / 100},
          {"answer_rate", rate(answered, questions)}}},
        {"inbox", inbox},
        {"broadcasts", {{"count", sent}, {"recipients", recipients}}},
    };
}

// A plain number delays every request. An object delays only requests whose raw from text matches
// one of its keys. Non-integers give 0, and values are clamped to 0–30000 ms.
int delayFor(const Json &switches, const std::string &from)
{
    const auto it = switches.find("reports_delay_ms");
    if (it == switches.end())
        return 0;
    if (it->is_number_integer())
        return std::clamp(it->get<int>(), 0, kMaxDelayMs);
    if (it->is_object()) {
        const auto one = it->find(from);
        if (one != it->end() && one->is_number_integer())
            return std::clamp(one->get<int>(), 0, kMaxDelayMs);
    }
    return 0;
}

Json reportsRoute(WorkerRequest &req)
{
    // Counted before anything else, so a test can tell that none was sent.
    req.db.write([&](Tx &tx) {
        const auto seen = tx.kvGet(req.workspaceId, kSeenKey);
        const std::int64_t count = seen && seen->is_object() ? seen->value("count", std::int64_t(0)) : 0;
        tx.kvPut(req.workspaceId, kSeenKey, Json{{"count", count + 1}}, req.now);
    });
    const std::string fromText = req.optText("from");
    const std::string toText = req.optText("to");
    // Switch errors, the delay and the canned reply all come before date checks, so they answer
    // even for bad dates.
    int delayMs = 0;
    std::optional<Json> canned;
    req.db.read([&](Tx &tx) {
        if (const auto status = routeSwitch(tx, req.workspaceId, "reports")) {
            if (*status == 404)
                throw ApiError(404, "not_found", "找不到這個路徑");
            if (*status == 403)
                throw ApiError(403, "forbidden", "你的帳號沒有這個權限");
            throw ApiError(*status, "server", "伺服器發生錯誤");
        }
        const auto switches = tx.kvGet(req.workspaceId, "switches");
        if (switches && switches->is_object())
            delayMs = delayFor(*switches, fromText);
        if (const auto reply = tx.kvGet(req.workspaceId, "reports_reply"); reply && reply->is_object())
            canned = *reply;
    });
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    if (canned)
        return *canned;
    const auto from = taipeiDayStart(fromText);
    const auto to = taipeiDayStart(toText);
    if (!from || !to)
        throw ApiError(400, "bad_request", "日期格式錯誤", {{"field", !from ? "from" : "to"}});
    // 2024-01-01 to 2024-12-31 is 365/1 + 1 = 366 days and is allowed, while a range ending
    // 2025-01-01 is 367 days and is refused.
    if (*to < *from || (*to - *from) / kDay + 1 > kMaxReportDays)
        throw ApiError(400, "bad_request", "區間最多 366 天", {{"field", "to"}});
    // A write transaction because ensureHistory may insert the demo year. The figures read it in
    // the same transaction.
    return req.db.write([&](Tx &tx) {
        ensureHistory(tx, req.workspaceId, req.now);
        return figures(tx, req.workspaceId, *from, *to, req.now);
    });
}

}  // namespace

void addReportRoutes(Server &server)
{
    server.worker(Method::Get, "/v1/reports", reportsRoute);
}

}  // namespace standin
