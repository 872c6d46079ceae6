/*
 * Builds the LINE connection guide from a static list of steps. LineGuide lays each step out as
 * two grid rows: a numbered dot beside the title, then a vertical rail beside the detail text and
 * an optional console button. It keeps one entry per step in m_actions, null when the step has no
 * button, so actionOf can find a step's button by its 1-based number. LineGuideExpander creates
 * the guide only on first open. Its expanded state comes from the guide holder's visibility rather
 * than a stored flag.
 */
#include <QMargins>
#include "features/line/line_guide.h"

#include "app_info.h"
#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/list_row.h"
#include "widgets/common/marks.h"
#include "widgets/common/open_url.h"
#include "widgets/common/text.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {

// kDetailTop is the gap above a step's text. kStepGap sits under each step's detail except the
// last, and is the space between steps. The two toggle values size the expander's row. kPadInsets
// frames the guide inside the expander.
constexpr int kDetailTop = 2;
constexpr int kStepGap = 18;
constexpr int kToggleIcon = 22;
constexpr int kToggleHeight = 60;
constexpr QMargins kPadInsets(20, 12, 20, 20);

using Console = LineGuideStep::Console;

// One size serves as the dot's diameter, the rail's fixed width (and so column 0's width), and the
// title's minimum height, so a one-line title is centred on its dot.
constexpr int kDotSize = 26;

// Read from the theme tokens at each call rather than cached.
QColor lineColor()
{
    return theme::AppTheme::tokens().groupColor(u"line"_s).color;
}

// The vertical line from a step's dot down to the next step.
class StepRail : public QWidget
{
public:
    // The rail ignores the mouse, so clicks go to whatever lies beneath it.
    explicit StepRail(bool last, QWidget *parent = nullptr) : QWidget(parent), m_last(last)
    {
        setFixedWidth(kDotSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The last step has no next step to reach, so its rail still takes its grid cell but draws
        // nothing.
        if (m_last)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::withAlpha(lineColor(), 0.35), 2, Qt::SolidLine, Qt::RoundCap));
        // The line is inset 4 px at both ends so its round caps stop short of the dots. For
        // example, with a height of 100 it runs from y 4 to y 96.
        const double x = width() / 2.0;
        p.drawLine(QPointF(x, 4), QPointF(x, height() - 4));
    }

private:
    bool m_last;
};

} // namespace

QUrl lineManagerUrl()
{
    return QUrl(u"https://manager.line.biz/"_s);
}

QUrl lineDevelopersUrl()
{
    return QUrl(u"https://developers.line.biz/console/"_s);
}

const QList<LineGuideStep> &lineGuideSteps()
{
    // Built once, on the first call, and returned by reference. The numbers run 1 to 8 in list
    // order, which matches the positions actionOf indexes. Steps whose console is none have an
    // empty action label.
    static const QList<LineGuideStep> steps{
    {1, u"啟用 Messaging API"_s, u"開啟 LINE 官方帳號管理後台，選擇你的官方帳號 →「設定」→「Messaging API」→ 按「啟用 Messaging API」，選擇或建立一個服務提供者（Provider）後確認。Provider 之後不能更換，建議用店家或公司名稱建立。"_s, u"開啟 LINE 官方帳號管理後台"_s, Console::manager},
    {2, u"複製 Channel secret"_s, u"開啟 LINE Developers，點選剛才的 Provider → 你的官方帳號（Channel）→「Basic settings」分頁，找到最下方的「Channel secret」並複製。"_s, u"開啟 LINE Developers"_s, Console::developers},
    {3, u"發行 Channel access token"_s, u"同一個 Channel 切到「Messaging API」分頁，捲到最下方「Channel access token (long-lived)」，按「Issue」後複製產生的長串文字。"_s, QString(), Console::none},
    {4, u"原本已經有 Webhook？先記下網址"_s, u"同一個「Messaging API」分頁往上找到「Webhook settings」，看「Webhook URL」欄位：\n・如果已經填了其他系統的網址，請整串複製下來保存（例如貼到記事本）。下一步儲存後，這裡會被換成" RAVOSK_PRODUCT_NAME u"的網址，原本的網址在第 7 步加回去。\n・如果是空的，直接進行下一步。"_s, QString(), Console::none},
    {5, u"貼上憑證並儲存"_s, u"把 Channel secret 與 Channel access token 貼到本頁的憑證欄位，按「儲存並連接」。系統會自動驗證憑證、把本頁最上方的 Webhook URL 填到 LINE，並送出一次連線測試。"_s, QString(), Console::none},
    {6, u"到 LINE Developers 確認 Webhook URL"_s, u"回到 LINE Developers 的「Messaging API」分頁 →「Webhook settings」：\n① 「Webhook URL」應該已經是本頁最上方的網址。如果不是或是空的，按「Edit」，貼上本頁最上方的 Webhook URL（按旁邊的複製圖示），再按「Update」。\n② 按「Verify」，出現「Success」代表 LINE 已經連得到" RAVOSK_PRODUCT_NAME u"。\n③ 打開下方的「Use webhook」開關（變成綠色）。"_s, u"開啟 LINE Developers"_s, Console::developers},
    {7, u"原本的系統要繼續用？設定 Webhook 轉送"_s, u"第 4 步沒有記下網址的話可以跳過。\n有的話，到" RAVOSK_PRODUCT_NAME u"的「設定 → Webhook 轉送」→ 按「新增 Webhook」→ 填名稱、貼上第 4 步的網址 → 按「測試」確認對方收得到 → 儲存。之後" RAVOSK_PRODUCT_NAME u"會把 LINE 訊息原封不動轉過去，原本的系統（例如會員點數、訂單）就能繼續運作。\n不建議同時讓兩套以上的 AI 客服回覆顧客，容易重複回覆、互相干擾；請保留一套 AI 自動回覆，關閉原本系統的自動回覆。"_s, QString(), Console::none},
    {8, u"開啟 Webhook、關閉內建自動回覆"_s, u"到 LINE 官方帳號管理後台 →「設定」→「回應設定」：\n① 打開「Webhook」（和第 6 步的「Use webhook」是同一個開關，已經打開就不用動）。\n② 關閉「自動回應訊息」。\n③ 關閉「加入好友的歡迎訊息」，歡迎訊息改在" RAVOSK_PRODUCT_NAME u"的「LINE 官方帳號 → 自動回覆訊息」設定，避免顧客收到重複的回覆。\n之後請在" RAVOSK_PRODUCT_NAME u"的收件匣回覆顧客：在 LINE 官方帳號 App 回覆的話，AI 不知道你在處理，不會暫停。"_s, u"開啟 LINE 官方帳號管理後台"_s, Console::manager},
    };
    return steps;
}

LineGuide::LineGuide(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"lineGuide"_s);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(0);
    const QList<LineGuideStep> &steps = lineGuideSteps();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const LineGuideStep &step = steps[i];
        const bool last = i == steps.size() - 1;
        // Each step takes two grid rows. For example, index 3 uses rows 6 and 7.
        const int row = int(i) * 2;
        auto *dot = new kit::StepDot(step.number, lineColor, kDotSize, this);
        grid->addWidget(dot, row, 0, Qt::AlignTop | Qt::AlignHCenter);
        // The rail shares a row with the detail, so it stretches to the detail's height, including
        // its bottom gap, and reaches the next dot.
        grid->addWidget(new StepRail(last, this), row + 1, 0);

        auto *title = new kit::Text(step.title, theme::TextStyle::titleSmall, theme::Role::onSurface, this);
        title->setWordWrap(true);
        title->setMinimumHeight(kDotSize);
        title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(title, row, 1);

        auto *detail = new QWidget(this);
        auto *column = new QVBoxLayout(detail);
        // The space between steps lives in the detail's bottom margin rather than in grid spacing,
        // so the rail spans it. The last step gets no gap.
        column->setContentsMargins(0, kDetailTop, 0, last ? 0 : kStepGap);
        column->setSpacing(theme::space::smMd);
        auto *body = new kit::Text(step.body, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, detail);
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(body);
        // A step without a button still appends null, so m_actions stays aligned with the step
        // list.
        QAbstractButton *action = nullptr;
        if (step.console != Console::none) {
            auto *button = new kit::Button(step.action, kit::Button::Variant::outlined, kit::Icon::openInNew, detail);
            // Every console value other than manager, which here can only be developers, opens the
            // developers console.
            const QUrl url = step.console == Console::manager ? lineManagerUrl() : lineDevelopersUrl();
            connect(button, &QAbstractButton::clicked, this, [this, url] { kit::openUrl(this, url); });
            column->addWidget(button, 0, Qt::AlignLeft);
            action = button;
        }
        m_actions.append(action);
        grid->addWidget(detail, row + 1, 1);
    }
    // Column 1 takes all the extra width, while column 0 stays at the dot's width.
    grid->setColumnStretch(1, 1);
}

QAbstractButton *LineGuide::actionOf(int number) const
{
    // Out-of-range numbers give null. For example, number 3 gives m_actions[2], which is null
    // because step 3 has no console, while 0 or 9 give null without indexing.
    return number >= 1 && number <= m_actions.size() ? m_actions[number - 1] : nullptr;
}

LineGuideExpander::LineGuideExpander(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"lineGuideExpander"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto *chevron = new kit::IconView(kit::Icon::expandMore, 20, theme::colorOf(theme::Role::onSurfaceVariant));
    auto *leading = new kit::IconView(kit::Icon::book, kToggleIcon, lineColor);
    // The row's own callback flips the state on each activation.
    auto *row = new kit::ListRow(u"連接 LINE 的 8 個步驟"_s, leading, u"大約 10 分鐘"_s, chevron, false,
                                 [this] { setExpanded(!expanded()); }, kToggleHeight, theme::insets(theme::space::lg, 0), this);
    m_toggle = row;
    // On each click, the icon is picked from whatever expanded() reports at that moment.
    connect(row, &QAbstractButton::clicked, chevron, [this, chevron] {
        chevron->setIcon(expanded() ? kit::Icon::expandLess : kit::Icon::expandMore);
    });
    m_column->addWidget(row);
}

bool LineGuideExpander::expanded() const
{
    // This is false before the guide is first built. isVisibleTo(this) reports the guide's own
    // shown state even while the expander itself is hidden.
    return m_guide && m_guide->isVisibleTo(this);
}

void LineGuideExpander::setExpanded(bool expanded)
{
    // The guide is built on the first expand only; later calls just show or hide it.
    // setExpanded(false) before any build does nothing.
    if (expanded && !m_guide) {
        auto *holder = new QWidget(this);
        auto *pad = new QVBoxLayout(holder);
        pad->setContentsMargins(kPadInsets);
        pad->addWidget(new LineGuide(holder));
        m_guide = holder;
        m_column->addWidget(holder);
    }
    if (m_guide)
        m_guide->setVisible(expanded);
}

} // namespace widgets
