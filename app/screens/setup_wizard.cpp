#include "screens/setup_wizard.h"

#include "core/auth_controller.h"
#include "core/nav_registry.h"
#include "core/workspace_controller.h"
#include "models/account.h"
#include "pages/line_connect_page.h"
#include "theme/app_theme.h"
#include "widgets/common/app_card.h"
#include "widgets/common/brand_mark.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/centering_host.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/link_text.h"
#include "widgets/common/open_url.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/setup/setup_frame.h"
#include "widgets/setup/setup_parts.h"
#include "widgets/setup/setup_rules.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using models::CfAccount;
using theme::AppTheme;
using theme::Role;
using theme::TextStyle;

namespace screens {

namespace setup = widgets::setup;

const char *const SetupWizard::kSignupUrl = "https://dash.cloudflare.com/sign-up";

namespace {

// The framed summary of the completion step.
class SummaryFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &tokens = AppTheme::tokens();
        QColor fill = tokens.fillMuted;
        fill.setAlphaF(fill.alphaF() * 0.5);
        p.setBrush(fill);
        p.setPen(QPen(tokens.border, 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

int letterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString firstLetters(const QString &text, int letters)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < letters; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace

SetupWizard::SetupWizard(core::WorkspaceController *controller, const QString &initialShopName, bool upgrade,
                         QWidget *parent)
    : QWidget(parent), m_ws(controller), m_initialShop(initialShopName), m_upgrade(upgrade)
{
    setObjectName(u"setupWizard"_s);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    if (m_ws) {
        m_owner = m_ws->role() == "owner"_L1;
        if (const auto &run = m_ws->run())
            m_initialRunId = run->id;
    }

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_frame = new setup::SetupFrame(this);
    root->addWidget(m_frame);
    connect(m_frame, &setup::SetupFrame::closeRequested, this, &SetupWizard::closeWizard);

    if (m_ws) {
        connect(m_ws, &core::WorkspaceController::changed, this, &SetupWizard::refresh);
        // The shell's controller goes with its workspace; so does this page.
        connect(m_ws, &QObject::destroyed, this, &SetupWizard::closeWizard);
    }
    connect(AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    if (parent) {
        parent->installEventFilter(this);
        followWindow();
        coverWindow();
    }
    refresh();
}

SetupWizard::~SetupWizard()
{
    uncoverWindow();
}

void SetupWizard::coverWindow()
{
    // What lies under the page takes neither focus nor shortcuts meanwhile.
    for (QObject *child : parentWidget()->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget == this || widget->isWindow() || !widget->isEnabled())
            continue;
        if (qobject_cast<SetupWizard *>(widget))
            continue;
        widget->setEnabled(false);
        m_covered << widget;
    }
}

void SetupWizard::uncoverWindow()
{
    for (const QPointer<QWidget> &widget : std::as_const(m_covered)) {
        if (widget)
            widget->setEnabled(true);
    }
    m_covered.clear();
}

core::WorkspaceController *SetupWizard::controller() const
{
    return m_ws;
}

QString SetupWizard::title() const
{
    return m_upgrade ? u"更新雲端客服"_s : u"雲端客服設定"_s;
}

void SetupWizard::closeWizard()
{
    if (m_closed)
        return;
    m_closed = true;
    m_frame->stopAnimation();
    uncoverWindow();
    hide();
    Q_EMIT closed();
    deleteLater();
}

void SetupWizard::followWindow()
{
    if (QWidget *p = parentWidget())
        setGeometry(p->rect());
}

bool SetupWizard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        followWindow();
    return QWidget::eventFilter(watched, event);
}

void SetupWizard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeWizard();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SetupWizard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::tokens().canvas);
}

bool SetupWizard::multiOa() const
{
    if (!m_ws || !m_ws->auth())
        return false;
    return m_ws->auth()->ownedWorkspaces().size() >= 2 || m_ws->auth()->lineAccounts().used > 1;
}

int SetupWizard::computeStep() const
{
    if (!m_ws)
        return 0;
    setup::StepInputs in;
    const auto &ws = m_ws->workspace();
    in.hasRecord = ws.has_value();
    in.status = ws ? ws->status : QString();
    in.upgrade = m_upgrade;
    in.run = m_ws->run();
    in.initialRunId = m_initialRunId;
    in.busy = m_ws->deploying();
    in.cfState = m_ws->cfState();
    return setup::wizardStep(in);
}

void SetupWizard::refresh()
{
    if (!m_ws)
        return;
    pickUpRunningRun();
    const int previous = m_step;
    m_step = computeStep();

    const QString shop = m_ws->workspace() ? m_ws->workspace()->shopName : QString();
    m_frame->setTitle(title(), multiOa() ? shop : QString());
    m_frame->setSteps({u"建立店家"_s, u"連接 Cloudflare"_s, u"一鍵部署"_s, u"完成"_s}, m_step);
    m_frame->setNotices(!m_ws->cfReady(), !m_owner);

    rebuildCard(previous);
    if (m_step == 3 && !m_cloudCheckStarted)
        checkCloudOnce();
}

void SetupWizard::pickUpRunningRun()
{
    // A run left running (the console closed, or an earlier drive gave up)
    // moves on only while someone asks for its steps: follow it once here.
    const auto run = setup::shownRun(m_ws->run(), m_initialRunId, m_upgrade);
    if (!m_owner || m_ws->deploying() || !run || run->status != "running"_L1 || m_pickedUpRuns.contains(run->id))
        return;
    m_pickedUpRuns.insert(run->id);
    QTimer::singleShot(0, this, [this] {
        if (m_ws)
            m_ws->continueRun();
    });
}

void SetupWizard::rebuildCard(int previousStep)
{
    const int fromHeight = m_frame->cardHeight();
    const bool shopHadFocus = m_shop && m_shop->editor()->hasFocus();
    if (m_shop) {
        // The field outlives the step's widgets, with what was typed in it.
        m_shop->hide();
        m_shop->setParent(this);
    }
    m_frame->dropContent();
    QWidget *content = nullptr;
    switch (m_step) {
    case 0:
        content = shopStep();
        break;
    case 1:
        content = cfStep();
        break;
    case 2:
        content = deployStep();
        break;
    default:
        content = doneStep();
        break;
    }
    m_frame->setContent(content);
    if (m_step == 0 && m_shop && (shopHadFocus || previousStep != 0))
        m_shop->editor()->setFocus();
    if (previousStep >= 0 && isVisible())
        m_frame->animateCard(fromHeight);
}

// ---- step 0: shop name

QWidget *SetupWizard::shopStep()
{
    auto *box = new QWidget;
    box->setObjectName(u"shopStep"_s);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    v->addWidget(setup::stepHeader(Icon::store, u"建立店家"_s, u"店家名稱會顯示在 App 與系統通知中，之後可以修改。"_s, box));

    if (!m_shop) {
        m_shop = new kit::TextField(this);
        m_shop->setObjectName(u"shopNameField"_s);
        m_shop->setLeadingIcon(Icon::store);
        m_shop->setPlaceholder(u"例如：晨光美學沙龍"_s);
        const auto &ws = m_ws->workspace();
        m_shop->setText(ws && !ws->shopName.isEmpty() ? ws->shopName : m_initialShop);
        QLineEdit *editor = m_shop->editor();
        // The limit counts letters as a reader does, not UTF-16 units.
        connect(editor, &QLineEdit::textEdited, this, [editor](const QString &text) {
            if (letterCount(text) > kShopNameMax) {
                editor->setText(firstLetters(text, kShopNameMax));
                editor->end(false);
            }
        });
        connect(editor, &QLineEdit::returnPressed, this, [this] {
            if (!m_saving)
                saveShop();
        });
    }
    m_shop->setError(m_shopError.has_value());
    m_shop->setEnabled(canAct());

    auto *label = new kit::Text(u"店家名稱"_s, TextStyle::labelLarge, Role::onSurface, box);
    auto *fieldBox = new QVBoxLayout;
    fieldBox->setSpacing(6);
    fieldBox->addWidget(label);
    m_shop->setParent(box);
    fieldBox->addWidget(m_shop);
    m_shop->show();
    v->addSpacing(4);
    v->addLayout(fieldBox);

    auto *under = new QHBoxLayout;
    under->setContentsMargins(2, 0, 2, 0);
    if (m_shopError) {
        auto *error = setup::errorText(*m_shopError, box);
        error->setObjectName(u"shopError"_s);
        under->addWidget(error, 1);
    } else {
        under->addStretch(1);
    }
    auto *counter = new kit::Text(QString(), TextStyle::bodySmall, Role::onSurfaceVariant, box);
    counter->setObjectName(u"shopCounter"_s);
    QLineEdit *editor = m_shop->editor();
    // The editor's text now, not the signal's: a cut to the limit may have
    // replaced it while the signal was on its way.
    const auto count = [counter, editor] {
        counter->setText(QString::number(letterCount(editor->text())) + u"/"_s + QString::number(kShopNameMax));
    };
    count();
    connect(editor, &QLineEdit::textChanged, counter, count);
    under->addWidget(counter, 0, Qt::AlignTop);
    fieldBox->addLayout(under);

    auto *next = new kit::Button(m_saving ? u"儲存中…"_s : u"下一步"_s, kit::Button::Variant::filled, Icon::arrowForward);
    next->setObjectName(u"shopNext"_s);
    next->setEnabled(!m_saving && canAct());
    connect(next, &QAbstractButton::clicked, this, &SetupWizard::saveShop);
    v->addWidget(setup::buttonRow({next}, box));
    return box;
}

void SetupWizard::saveShop()
{
    if (!m_ws || !m_shop || m_saving || !canAct())
        return;
    const QString name = m_shop->text().trimmed();
    if (name.isEmpty()) {
        m_shopError = u"請輸入店家名稱"_s;
        refresh();
        return;
    }
    m_saving = true;
    m_shopError.reset();
    refresh();
    m_ws->saveShop(name, this, [this](const std::optional<QString> &error) {
        m_saving = false;
        m_shopError = error;
        refresh();
    });
}

// ---- step 1: Cloudflare

QWidget *SetupWizard::cfStep()
{
    auto *box = new QWidget;
    box->setObjectName(u"cfStep"_s);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    v->addWidget(setup::stepHeader(
        Icon::cloud, u"連接 Cloudflare"_s,
        u"客服服務會建立在「你自己的」Cloudflare 帳號，App 關閉時 LINE 客服照常運作。按下按鈕後會開啟 Cloudflare 官方登入頁，登入並按「授權」即可。"_s,
        box));

    const auto &ws = m_ws->workspace();
    const QString currentName = ws ? ws->cfAccountName.value_or(QString()) : QString();
    if (m_upgrade && !currentName.isEmpty()) {
        auto *current = new kit::Callout(
            u"「"_s + currentName + u"」\n"_s
                + u"授權時登入這個帳號，就會在原處更新。若登入另一個 Cloudflare 帳號，下一步可以選擇把雲端客服搬過去：資料、LINE 連接、AI API key 與對話紀錄都會自動搬移。"_s,
            StatusTone::brand, Icon::cloud, u"目前連接的 Cloudflare 帳號"_s, nullptr, box);
        current->setObjectName(u"cfCurrentAccount"_s);
        v->addWidget(current);
    }

    auto *rows = new QVBoxLayout;
    rows->setSpacing(10);
    rows->addWidget(setup::infoRow(Icon::lock, u"只會要求部署需要的權限：Workers、D1、Queues、Workers AI 與帳號讀取。"_s, box));
    rows->addWidget(setup::infoRow(Icon::check, u"部署完成後，授權會立即撤銷，不會保留在我們的伺服器。"_s, box));
    rows->addWidget(setup::infoRow(Icon::info, u"Cloudflare 免費方案即可試營運，費用由你的 Cloudflare 帳號計算。"_s, box));
    rows->addWidget(setup::infoRow(
        Icon::mail, u"剛註冊 Cloudflare 的話，請先到信箱點 Cloudflare 寄來的驗證信，信箱沒驗證時無法部署。"_s, box));
    if (multiOa())
        rows->addWidget(setup::infoRow(Icon::group, setup::sharedAllowanceText(), box));
    v->addLayout(rows);

    const QString state = m_ws->cfState();
    if (state == "failed"_L1 || state == "expired"_L1) {
        auto *error = setup::errorText(m_ws->cfError().isEmpty() ? u"授權未完成，請再試一次。"_s : m_ws->cfError(), box);
        error->setObjectName(u"cfError"_s);
        v->addWidget(error);
    }

    if (state == "waiting"_L1) {
        auto *waiting = new QWidget(box);
        waiting->setObjectName(u"cfWaiting"_s);
        auto *wv = new QVBoxLayout(waiting);
        wv->setContentsMargins(0, 4, 0, 0);
        wv->setSpacing(10);
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        line->addWidget(new setup::LiveSpinner(20, waiting));
        auto *text = new kit::Text(u"等待你在瀏覽器完成 Cloudflare 授權…"_s, TextStyle::bodyLarge, Role::onSurface, waiting);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::outlined);
        cancel->setObjectName(u"cfCancel"_s);
        cancel->setParent(waiting);
        cancel->setEnabled(canAct());
        connect(cancel, &QAbstractButton::clicked, this, [this] {
            if (m_ws)
                m_ws->cancelCf();
        });
        line->addWidget(cancel);
        wv->addLayout(line);
        auto *reopen = new kit::LinkText(u"沒有看到瀏覽器？重新開啟授權頁"_s, TextStyle::labelLarge, 600, waiting);
        reopen->setObjectName(u"cfReopen"_s);
        reopen->setEnabled(canAct());
        connect(reopen, &QAbstractButton::clicked, this, &SetupWizard::connectCf);
        wv->addWidget(reopen, 0, Qt::AlignLeft);
        v->addWidget(waiting);
    } else {
        auto *connectButton = new kit::Button(u"連接 Cloudflare"_s, kit::Button::Variant::filled, Icon::openInNew);
        connectButton->setObjectName(u"cfConnect"_s);
        connectButton->setEnabled(m_ws->cfReady() && canAct());
        connect(connectButton, &QAbstractButton::clicked, this, &SetupWizard::connectCf);
        v->addWidget(setup::buttonRow({connectButton}, box));
    }

    auto *signup = new kit::LinkText(u"還沒有 Cloudflare 帳號？免費註冊"_s, TextStyle::labelLarge, 600, box);
    signup->setObjectName(u"cfSignup"_s);
    connect(signup, &QAbstractButton::clicked, this,
            [this] { openAddress(QString::fromLatin1(kSignupUrl)); });
    v->addWidget(signup, 0, Qt::AlignLeft);
    return box;
}

void SetupWizard::connectCf()
{
    if (!m_ws || !canAct())
        return;
    m_ws->startCf(this, [this](const std::optional<QString> &address) {
        if (address)
            openAddress(*address);
    });
}

void SetupWizard::openAddress(const QString &address)
{
    // Addresses come from the servers: only web pages go to the browser.
    if (!setup::isWebAddress(address)) {
        kit::showFloatingNotice(this, u"網址無效，沒有開啟："_s + address);
        return;
    }
    kit::openUrl(this, QUrl(address));
}

// ---- step 2: deployment

QWidget *SetupWizard::deployStep()
{
    auto *box = new QWidget;
    box->setObjectName(u"deployStep"_s);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);

    const auto &ws = m_ws->workspace();
    const auto run = setup::shownRun(m_ws->run(), m_initialRunId, m_upgrade);
    const QString currentName = ws ? ws->cfAccountName.value_or(QString()) : QString();
    const std::optional<QString> currentId = m_ws->cfAccountId();
    const QList<CfAccount> &offered = m_ws->cfAccounts();
    const bool busy = m_ws->deploying();

    m_selectedAccountId = setup::chooseAccount(offered, m_selectedAccountId, currentId, ws);
    const CfAccount *selected = nullptr;
    for (const CfAccount &a : offered) {
        if (m_selectedAccountId && a.id == *m_selectedAccountId) {
            selected = &a;
            break;
        }
    }
    const auto blocked = [&](const CfAccount &a) { return setup::cfAccountBlocked(a, currentId, ws); };
    const bool allBlocked = !offered.isEmpty() && std::all_of(offered.begin(), offered.end(), blocked);
    const bool moveChosen = !run && m_upgrade && ws && ws->deployed() && !currentName.isEmpty() && selected
        && !setup::isCurrentAccount(*selected, currentId, currentName);
    const bool movePossible = setup::workerSupportsMigration(ws ? ws->workerVersion : std::nullopt);
    const QString selectedName = selected ? selected->name : QString();
    const QString displayName =
        m_upgrade && !currentName.isEmpty() ? currentName : (selected ? selectedName : currentName);

    const auto subtitleOf = [&](const CfAccount &a, bool markCurrent) {
        QStringList parts;
        if (markCurrent)
            parts << u"目前使用中"_s;
        if (blocked(a))
            parts << a.fullLabel();
        else if (const auto count = a.countLabel())
            parts << *count;
        return parts.join(u" · "_s);
    };

    // 1. header
    if (moveChosen) {
        v->addWidget(setup::stepHeader(Icon::swap, u"換 Cloudflare 帳號"_s,
                                       u"會在新的帳號建立雲端客服，再把目前的資料與設定整個搬過去，大約 3–5 分鐘（資料多時會久一點）。"_s,
                                       box));
    } else if (m_upgrade) {
        const QString latest = ws && !ws->latestWorkerVersion.isEmpty() ? ws->latestWorkerVersion : u"最新版"_s;
        v->addWidget(setup::stepHeader(Icon::rocket, u"更新雲端客服"_s,
                                       u"會把客服 Worker 更新到 "_s + latest + u"，資料庫、Queue 與 LINE 設定都會保留，大約 1 分鐘。"_s,
                                       box));
    } else {
        v->addWidget(setup::stepHeader(Icon::rocket, u"一鍵部署"_s,
                                       u"會在你的 Cloudflare 帳號建立 D1 資料庫、Queue、排程與客服 Worker，大約 1–3 分鐘。"_s,
                                       box));
    }

    // 2. account part
    if (!run && offered.size() > 1) {
        auto *heading = new kit::Text(u"選擇要部署的 Cloudflare 帳號"_s, TextStyle::titleSmall, Role::onSurface, box);
        v->addWidget(heading);
        auto *list = new QVBoxLayout;
        list->setSpacing(8);
        for (const CfAccount &a : offered) {
            const bool markCurrent = m_upgrade && setup::isCurrentAccount(a, currentId, currentName);
            auto *choice = new setup::AccountChoice(a, subtitleOf(a, markCurrent), blocked(a), box);
            choice->setChecked(m_selectedAccountId && a.id == *m_selectedAccountId);
            if (!canAct())
                choice->setEnabled(false);
            const QString id = a.id;
            connect(choice, &QAbstractButton::clicked, this, [this, id] {
                m_selectedAccountId = id;
                QTimer::singleShot(0, this, &SetupWizard::refresh);
            });
            list->addWidget(choice);
        }
        v->addLayout(list);
        if (multiOa() && !m_upgrade)
            v->addWidget(setup::infoRow(Icon::group, setup::sharedAllowanceText(), box));
    } else if ((run && !displayName.isEmpty()) || (!run && offered.size() == 1)) {
        QString verb;
        QString name;
        if (run) {
            verb = m_upgrade ? u"更新"_s : u"部署到"_s;
            name = displayName;
        } else {
            verb = moveChosen ? u"搬到"_s : (m_upgrade ? u"更新"_s : u"部署到"_s);
            name = offered.first().name;
        }
        auto *line = new QWidget(box);
        line->setObjectName(u"accountLine"_s);
        auto *lh = new QHBoxLayout(line);
        lh->setContentsMargins(0, 0, 0, 0);
        lh->setSpacing(10);
        lh->addWidget(new kit::IconView(Icon::cloud, 20, theme::colorOf(Role::primary), line), 0, Qt::AlignTop);
        auto *lv = new QVBoxLayout;
        lv->setSpacing(2);
        auto *text = new kit::Text(verb + u" Cloudflare 帳號："_s + name, TextStyle::bodyLarge, Role::onSurface, line);
        text->setObjectName(u"accountLineText"_s);
        text->setWordWrap(true);
        lv->addWidget(text);
        if (!run) {
            const CfAccount &only = offered.first();
            if (const QString sub = subtitleOf(only, false); !sub.isEmpty()) {
                auto *subText = new kit::Text(sub, TextStyle::bodySmall,
                                              blocked(only) ? Role::error : Role::onSurfaceVariant, line);
                subText->setObjectName(u"accountLineSubtitle"_s);
                if (blocked(only))
                    subText->setTextStyle(TextStyle::bodySmall, 0, 600);
                lv->addWidget(subText);
            }
        }
        lh->addLayout(lv, 1);
        v->addWidget(line);
    }

    // 3. all full
    if (!run && allBlocked) {
        const QString max = QString::number(offered.first().oaMax);
        auto *full = new kit::Callout(
            u"每個 Cloudflare 帳號最多部署 "_s + max
                + u" 個 LINE 官方帳號（對應 Cloudflare 免費方案每個帳號 5 個排程）。請按「重新連接 Cloudflare」並登入另一個 Cloudflare 帳號（沒有的話可以免費註冊一個）。"_s,
            StatusTone::warning, Icon::cloudOff,
            offered.size() == 1 ? u"這個 Cloudflare 帳號已經滿了"_s : u"這些 Cloudflare 帳號都已經滿了"_s, nullptr, box);
        full->setObjectName(u"accountsFull"_s);
        v->addWidget(full);
    }

    // 4. move
    if (moveChosen) {
        kit::Callout *move = nullptr;
        if (!movePossible) {
            const QString version = ws->workerVersion && !ws->workerVersion->isEmpty() ? *ws->workerVersion : u"舊版"_s;
            move = new kit::Callout(u"要換帳號，請先選原本的帳號「"_s + currentName + u"」更新到 0.8.0 以上（目前是 "_s
                                        + version + u"），再回來選新的帳號搬移。"_s,
                                    StatusTone::danger, Icon::block, u"目前的版本還不能換帳號"_s, nullptr, box);
        } else {
            move = new kit::Callout(u"你選的是另一個 Cloudflare 帳號。會在「"_s + selectedName
                                        + u"」建立新的雲端客服，並把所有資料、LINE 連接、AI API key 與對話紀錄搬過去；原本帳號「"_s
                                        + currentName + u"」的雲端客服會停用（不會刪除，之後可自行到 Cloudflare 刪除）。"_s,
                                    StatusTone::warning, Icon::swap, u"換到另一個 Cloudflare 帳號"_s, nullptr, box);
        }
        move->setObjectName(u"moveNotice"_s);
        v->addWidget(move);
    }

    // 5. run
    if (run) {
        const double fraction = run->steps.isEmpty() ? -1.0 : double(run->doneCount()) / double(run->steps.size());
        if (fraction < 0) {
            auto *moving = new kit::LinearProgress(theme::colorOf(Role::primary),
                                                   [] { return AppTheme::tokens().fillMuted; }, box);
            moving->setObjectName(u"runProgressMoving"_s);
            moving->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            v->addWidget(moving);
        } else {
            v->addWidget(new setup::RunProgress(fraction, box));
        }
        auto *steps = new QVBoxLayout;
        steps->setSpacing(10);
        for (const models::DeployStep &s : run->steps)
            steps->addWidget(setup::runStepRow(s, box));
        v->addLayout(steps);
        if (run->failed()) {
            auto *failure = new QVBoxLayout;
            failure->setSpacing(2);
            auto *error = setup::errorText(run->error.isEmpty() ? u"部署沒有完成。"_s : run->error, box);
            error->setObjectName(u"runError"_s);
            failure->addWidget(error);
            if (!run->traceId.isEmpty()) {
                auto *trace = setup::mutedText(u"追蹤碼："_s + run->traceId, box, TextStyle::bodySmall);
                trace->setObjectName(u"runTrace"_s);
                trace->setTextInteractionFlags(Qt::TextSelectableByMouse);
                failure->addWidget(trace);
            }
            v->addLayout(failure);
        }
    }

    // 6. controller error
    if (const auto &error = m_ws->error()) {
        auto *text = setup::errorText(*error, box);
        text->setObjectName(u"wsError"_s);
        v->addWidget(text);
    }

    // 7. buttons
    QList<QWidget *> buttons;
    const auto reconnect = [&](std::optional<Icon> icon) {
        auto *b = new kit::Button(u"重新連接 Cloudflare"_s, kit::Button::Variant::outlined, icon);
        b->setObjectName(u"deployReconnect"_s);
        b->setEnabled(!busy && canAct());
        connect(b, &QAbstractButton::clicked, this, &SetupWizard::connectCf);
        return b;
    };
    if (run && run->failed()) {
        const auto help = run->helpUrl();
        if (help && setup::isWebAddress(*help)) {
            auto *b = new kit::Button(u"開啟 Cloudflare 設定頁"_s, kit::Button::Variant::outlined, Icon::openInNew);
            b->setObjectName(u"deployHelp"_s);
            const QString address = *help;
            connect(b, &QAbstractButton::clicked, this, [this, address] { openAddress(address); });
            buttons << b;
        } else {
            buttons << reconnect(std::nullopt);
        }
        auto *resume = new kit::Button(u"繼續部署"_s, kit::Button::Variant::filled, Icon::refresh);
        resume->setObjectName(u"deployResume"_s);
        resume->setEnabled(!busy && canAct());
        connect(resume, &QAbstractButton::clicked, this, [this] {
            if (m_ws)
                m_ws->resume();
        });
        buttons << resume;
    } else if (moveChosen) {
        auto *move = new kit::Button(u"開始搬移"_s, kit::Button::Variant::filled, Icon::swap);
        move->setObjectName(u"moveStart"_s);
        move->setEnabled(!busy && movePossible && canAct());
        connect(move, &QAbstractButton::clicked, this,
                [this] { kit::showFloatingNotice(this, u"搬移到另一個 Cloudflare 帳號即將開放。"_s); });
        buttons << move;
    } else if (run && (run->status == "running"_L1 || run->succeeded())) {
        auto *b = new kit::Button(u"部署中…"_s, kit::Button::Variant::filled);
        b->setObjectName(u"deployBusy"_s);
        b->setEnabled(false);
        buttons << b;
    } else {
        if (allBlocked || m_ws->error())
            buttons << reconnect(Icon::swap);
        auto *start = new kit::Button(m_upgrade ? u"開始更新"_s : u"開始部署"_s, kit::Button::Variant::filled, Icon::rocket);
        start->setObjectName(u"deployStart"_s);
        start->setEnabled(!busy && m_selectedAccountId.has_value() && !allBlocked && canAct());
        if (busy)
            start->setBusy(true);
        connect(start, &QAbstractButton::clicked, this, [this] {
            if (m_ws && m_selectedAccountId)
                m_ws->deploy(*m_selectedAccountId);
        });
        buttons << start;
    }
    v->addWidget(setup::buttonRow(buttons, box));
    return box;
}

// ---- step 3: completion

QWidget *SetupWizard::doneStep()
{
    auto *box = new QWidget;
    box->setObjectName(u"doneStep"_s);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 6, 0, 0);
    v->setSpacing(14);
    v->addWidget(new setup::DoneBadge(64, box), 0, Qt::AlignHCenter);
    auto *title = new kit::Text(m_upgrade ? u"雲端客服已更新"_s : u"雲端客服已部署完成"_s, TextStyle::headlineSmall,
                                Role::onSurface, box);
    title->setObjectName(u"doneTitle"_s);
    title->setAlignment(Qt::AlignHCenter);
    v->addWidget(title);
    auto *subtitle = setup::mutedText(m_upgrade ? u"已更新到最新版本，資料與 LINE 設定都保留。"_s
                                         : u"LINE 客服已經在你的 Cloudflare 帳號上 24 小時運作。"_s,
                               box);
    subtitle->setAlignment(Qt::AlignHCenter);
    v->addWidget(subtitle);
    v->addSpacing(4);

    const auto &ws = m_ws->workspace();
    const auto valueOr = [](const std::optional<QString> &value) {
        return value && !value->isEmpty() ? *value : u"—"_s;
    };
    struct Row {
        QString label;
        QString value;
        bool copyable;
    };
    const QList<Row> rows{
        {u"Cloudflare 帳號"_s, valueOr(ws ? ws->cfAccountName : std::nullopt), false},
        {u"服務網址"_s, valueOr(ws ? ws->workerUrl : std::nullopt), true},
        {u"LINE Webhook URL"_s, valueOr(ws ? ws->webhookUrl : std::nullopt), true},
        {u"Worker 版本"_s, valueOr(ws ? ws->workerVersion : std::nullopt), false},
    };
    auto *summary = new SummaryFrame(box);
    summary->setObjectName(u"doneSummary"_s);
    auto *sv = new QVBoxLayout(summary);
    sv->setContentsMargins(18, 6, 10, 6);
    sv->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &r = rows.at(i);
        if (i > 0)
            sv->addWidget(new kit::Rule(0, summary));
        auto *line = new QWidget(summary);
        line->setObjectName(u"summaryRow"_s);
        line->setProperty("label", r.label);
        line->setMinimumHeight(kit::IconButton::kSize + 8);
        auto *lh = new QHBoxLayout(line);
        lh->setContentsMargins(0, 4, 0, 4);
        lh->setSpacing(12);
        auto *label = setup::mutedText(r.label, line);
        label->setWordWrap(false);
        label->setFixedWidth(132);
        lh->addWidget(label);
        auto *value = new kit::Text(r.value, TextStyle::bodyMedium, Role::onSurface, line);
        value->setObjectName(u"summaryValue"_s);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        value->setToolTip(r.value);
        lh->addWidget(value, 1);
        if (r.copyable && r.value != u"—"_s) {
            auto *copy = new kit::IconButton(Icon::copy, u"複製"_s, line, 18);
            copy->setObjectName(u"copyButton"_s);
            const QString text = r.value;
            const QString what = r.label;
            connect(copy, &QAbstractButton::clicked, this, [this, what, text] { copyValue(what, text); });
            lh->addWidget(copy);
        } else {
            lh->addSpacing(kit::IconButton::kSize);
        }
        sv->addWidget(line);
    }
    v->addWidget(summary);

    const auto &cloud = m_ws->cloud();
    const bool connected = cloud && cloud->ok && cloud->lineConfigured;
    const bool notConnected = m_cloudCheckDone && cloud && cloud->ok && !cloud->lineConfigured;
    if (connected) {
        auto *ok = new kit::Callout(u"LINE 官方帳號已連接，不需要重新設定。"_s, StatusTone::success, Icon::checkCircle,
                                    QString(), nullptr, box);
        ok->setObjectName(u"lineConnected"_s);
        v->addWidget(ok);
    } else if (notConnected) {
        auto *next = new kit::Callout(
            u"貼上 Channel 憑證後，系統會自動把 Webhook URL 設定到 LINE。如果原本已經用其他系統的 Webhook，請先在 LINE Developers 複製原本的網址，連接後到「設定 → Webhook 轉送」加回去，原本的系統就能繼續運作（不建議同時有兩套以上的 AI 客服回覆顧客）。"_s,
            StatusTone::brand, Icon::link, u"下一步：連接 LINE 官方帳號"_s, nullptr, box);
        next->setObjectName(u"lineNext"_s);
        v->addWidget(next);
    } else if (!m_cloudCheckDone) {
        auto *checking = new QWidget(box);
        checking->setObjectName(u"lineChecking"_s);
        auto *ch = new QHBoxLayout(checking);
        ch->setContentsMargins(0, 0, 0, 0);
        ch->setSpacing(10);
        ch->addWidget(new setup::LiveSpinner(16, checking));
        ch->addWidget(setup::mutedText(u"正在確認 LINE 連接狀態…"_s, checking), 1);
        v->addWidget(checking);
    } else {
        auto *unknown = setup::mutedText(u"暫時無法確認 LINE 連接狀態，可以稍後在工作台查看。"_s, box);
        unknown->setObjectName(u"lineUnknown"_s);
        v->addWidget(unknown);
    }

    QList<QWidget *> buttons;
    auto *back = new kit::Button(u"回到工作台"_s,
                                 notConnected ? kit::Button::Variant::outlined : kit::Button::Variant::filled);
    back->setObjectName(u"doneBack"_s);
    connect(back, &QAbstractButton::clicked, this, &SetupWizard::closeWizard);
    buttons << back;
    if (notConnected) {
        auto *line = new kit::Button(u"連接 LINE 官方帳號"_s, kit::Button::Variant::filled, Icon::link);
        line->setObjectName(u"doneLine"_s);
        line->setEnabled(canAct());
        connect(line, &QAbstractButton::clicked, this, &SetupWizard::goLineConnect);
        buttons << line;
    }
    v->addWidget(setup::buttonRow(buttons, box));
    return box;
}

void SetupWizard::copyValue(const QString &label, const QString &value)
{
    QGuiApplication::clipboard()->setText(value);
    kit::showFloatingNotice(this, u"已複製"_s + label);
}

void SetupWizard::checkCloudOnce()
{
    m_cloudCheckStarted = true;
    // After this drawing, not inside it.
    QTimer::singleShot(0, this, [this] {
        if (!m_ws)
            return;
        m_ws->refreshCloud(this, [this] {
            m_cloudCheckDone = true;
            refresh();
        });
    });
}

void SetupWizard::goLineConnect()
{
    if (core::AppNav::go(u"line.connect"_s)) {
        closeWizard();
        return;
    }
    // No shell to take it: a LINE connection page of its own takes the wizard's place.
    QWidget *host = parentWidget() ? parentWidget() : this;
    pages::openLineConnectPage(host, m_ws);
    closeWizard();
}

} // namespace screens
