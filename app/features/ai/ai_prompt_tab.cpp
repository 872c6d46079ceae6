/*
 * Edits the AI system prompt against a character limit, saving it through the settings store and
 * keeping unsaved drafts between instances. m_server holds the last saved text, empty until
 * settings arrive, and dirty() compares the editor against it. onStore takes store updates, redraw
 * recomputes every label, colour and button state from the text, m_server and m_saving, and
 * arrange places the help column beside or above the editor by width. Drafts go into a static hash
 * on destruction and come back through takeServer. Saves run through saveText, whose callback
 * adopts the prompt the server returns.
 */
#include "features/ai/public/ai_prompt_tab.h"

#include "widgets/common/unsaved_changes.h"

#include "features/ai/data/ai_stores.h"
#include "core/paths.h"
#include "features/ai/data/ai.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_notice.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/meters.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using theme::Role;
using theme::TextStyle;

namespace widgets {

namespace {

// A template token to insert: a plus and the token in a monospaced face on
// the soft AI background.
class TokenButton : public QAbstractButton
{
public:
    // Pixel layout shared by sizeHint and paintEvent: side padding, plus-sign size and the gap
    // before the token text. Changing one without the other misplaces the text.
    static constexpr int kPadX = 8;
    static constexpr int kHeight = 26;
    static constexpr int kPlus = 10;
    static constexpr int kGap = 5;

    explicit TokenButton(const QString &token)
    {
        setText(token);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setToolTip(u"在游標處插入 "_s + token);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Both measuring and drawing use this one font, so the measured width matches the drawn text.
    static QFont tokenFont()
    {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    QSize sizeHint() const override
    {
        // Width is the token's advance rounded up, plus 2×8 padding, 10 for the plus and 5 for the
        // gap. A token 60.3 px wide gives 61 + 16 + 10 + 5 = 92 px. Height is fixed at 26.
        return {int(std::ceil(QFontMetricsF(tokenFont()).horizontalAdvance(text()))) + 2 * kPadX + kPlus + kGap,
                kHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto tint = theme::AppTheme::tokens().groupColor(u"ai"_s);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.5);
        QColor fill = tint.soft;
        // Hovering darkens the fill by 6% and pressing by 12%. A disabled button gets half opacity
        // and no hover shade.
        if (isEnabled() && underMouse())
            fill = fill.darker(isDown() ? 112 : 106);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        p.setPen(QPen(tint.color, 1.6, Qt::SolidLine, Qt::RoundCap));
        // The plus sign is centred at x = 8 + 5 = 13, with arms 5 px each way, and sits at
        // mid-height.
        const double cx = kPadX + kPlus / 2.0;
        const double cy = height() / 2.0;
        p.drawLine(QPointF(cx - kPlus / 2.0, cy), QPointF(cx + kPlus / 2.0, cy));
        p.drawLine(QPointF(cx, cy - kPlus / 2.0), QPointF(cx, cy + kPlus / 2.0));
        p.setFont(tokenFont());
        p.drawText(QRectF(kPadX + kPlus + kGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The editor's footer: a muted band under a hairline, following the card's
// bottom corners.
class FooterBand : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = theme::AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The corner radius is one less than the card's, so the band's rounded bottom stays inside
        // the card's border. The top edge stays square because the band sits under the editor.
        const double r = theme::radius::card - 1;
        QPainterPath band;
        const QRectF box(rect());
        band.moveTo(box.topLeft());
        band.lineTo(box.topRight());
        band.lineTo(box.right(), box.bottom() - r);
        band.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
        band.lineTo(box.left() + r, box.bottom());
        band.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - r));
        band.closeSubpath();
        p.fillPath(band, theme::withAlpha(t.fillMuted, 0.6));
        p.setPen(QPen(t.border, 1));
        // A 1 px pen at y 0.5 fills exactly the top pixel row instead of blurring across two.
        p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    }
};

constexpr int kEditorPadY = theme::space::lgXl;
constexpr int kPromptCardPad = theme::space::lg;
constexpr double kFocusBorderAlpha = 0.6;
constexpr int kBorderInset = 1;

// Each pair is the label shown in the help panel and the text that gets inserted. Both buildHelp
// and snippets() add a trailing newline.
const QList<std::pair<QString, QString>> &snippetRows()
{
    static const QList<std::pair<QString, QString>> rows{
        {u"語氣：親切活潑"_s, u"- 語氣輕鬆活潑、像朋友聊天，可以適度使用表情符號。"_s},
        {u"語氣：專業簡潔"_s, u"- 語氣專業、簡潔有禮，不使用表情符號。"_s},
        {u"回覆長度"_s, u"- 每次回覆以 1～3 句為主，必要時用條列。"_s},
        {u"轉真人規則"_s, u"- 遇到抱怨、退款、客訴或你不確定的問題，請只輸出 [[HANDOFF]]。"_s},
        {u"預約引導"_s, u"- 顧客想預約、改期或取消時，引導顧客點選單的「立即預約」，不要自己承諾時段。"_s},
    };
    return rows;
}

// The built-in default prompt. The template pill, the apply button and restoreDefault all compare
// against or save this exact text.
const QString &tmpl()
{
    return models::AiSettings::defaultSystemPrompt();
}

QFont monoFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A monospaced face at the point size of bodyMedium, so the editor text matches the size of
    // the page's body text.
    f.setPointSizeF(theme::font(TextStyle::bodyMedium).pointSizeF());
    return f;
}

kit::Text *label(const QString &s, TextStyle style = TextStyle::bodySmall, Role role = Role::onSurfaceVariant)
{
    auto *t = new kit::Text(s, style, role);
    t->setWordWrap(true);
    return t;
}

QWidget *column(const QList<QWidget *> &children, int spacing = theme::space::sm)
{
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    for (QWidget *w : children)
        col->addWidget(w);
    return box;
}

} // namespace

// One hash shared by every tab, keyed by draftKey. The destructor writes to it and takeServer
// reads and removes the entry, so a draft survives one reopen.
QHash<QString, QString> &AiPromptTab::keptDrafts()
{
    static QHash<QString, QString> drafts;
    return drafts;
}

const QStringList &AiPromptTab::snippets()
{
    // Built once on first use.
    static const QStringList all = [] {
        QStringList out;
        for (const auto &row : snippetRows())
            out << row.second + u"\n"_s;
        return out;
    }();
    return all;
}

AiPromptTab::AiPromptTab(core::AiSettingsStore *store, const QString &draftKey, const AiHeaderBuilder &header,
                         std::function<void()> openTester, std::function<void()> openKb, QWidget *parent)
    : QWidget(parent), m_store(store), m_draftKey(draftKey), m_openTester(std::move(openTester)),
      m_openKb(std::move(openKb))
{
    setObjectName(u"aiPromptTab"_s);
    m_helpToggle = new kit::IconButton(Icon::help, u"說明與片段"_s);
    m_helpToggle->setCheckable(true);
    // Only the narrow layout reads m_showHelp; in the wide layout the toggle is hidden.
    connect(m_helpToggle, &QAbstractButton::toggled, this, [this](bool on) {
        m_showHelp = on;
        m_helpToggle->setToolTip(on ? u"隱藏說明與片段"_s : u"說明與片段"_s);
        arrange();
    });
    auto *more = new kit::IconButton(Icon::menu, u"更多"_s);
    m_more = more;
    auto *menu = new QMenu(this);
    menu->addAction(u"用建議範本取代"_s, this, [this] { insertExample(); });
    menu->addAction(u"還原為預設並儲存"_s, this, [this] { restoreDefault(); });
    // The menu opens under the button's bottom-left corner, in global coordinates.
    connect(more, &QAbstractButton::clicked, this, [more, menu] { menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    m_discard = new kit::Button(u"捨棄修改"_s, kit::Button::Variant::outlined);
    connect(m_discard, &QAbstractButton::clicked, this, [this] { discard(); });
    m_save = new kit::Button(u"儲存"_s, kit::Button::Variant::filled, Icon::check);
    m_save->setObjectName(u"aiPromptSave"_s);
    m_save->setToolTip(core::kbd(u"儲存（⌘S）"_s));
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    // The gutter uses the width at construction. arrange recomputes it on every resize and redraw.
    const QMargins gutter = aiGutter(width(), theme::space::xxl);
    row->setContentsMargins(gutter);
    row->setSpacing(theme::space::xxl);
    m_pending = new QWidget;
    auto *pendingCol = new QVBoxLayout(m_pending);
    pendingCol->setContentsMargins(0, 0, 0, 0);
    m_editorCard = buildEditorCard();
    m_help = buildHelp();
    auto *stack = new QVBoxLayout;
    stack->setSpacing(theme::space::lg);
    stack->addWidget(m_pending);
    stack->addWidget(m_help);
    // Only the editor card stretches, so it takes the leftover height under the pending area and
    // the help.
    stack->addWidget(m_editorCard, 1);
    row->addLayout(stack, 1);
    m_body = content;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(aiWithHeader(header, content, {m_helpToggle, m_more, m_discard, m_save}));

    // The three callbacks are: whether there are unsaved edits; save, which reports m_saving, true
    // only if save() really started a request; and discard back to the saved text. saveText later
    // reports the result through finished().
    m_unsaved = new kit::UnsavedChanges(this, {[this] { return dirty(); },
                                               [this] {
                                                   save();
                                                   return m_saving;
                                               },
                                               [this] {
                                                   setText(m_server.value_or(QString()));
                                                   m_restored = false;
                                                   redraw();
                                               }});
    // Settings that are already loaded are taken now. Otherwise a load starts unless one is
    // running, and the changed signal brings them later. Without a store nothing loads and the
    // skeleton stays.
    if (m_store) {
        connect(m_store, &core::AiSettingsStore::changed, this, [this] { onStore(); });
        if (m_store->settings())
            takeServer();
        else if (!m_store->loading())
            m_store->load();
    }
    // Runs once either way, to build the pending skeleton or error view and the first redraw.
    onStore();
}

AiPromptTab::~AiPromptTab()
{
    // A draft is kept only when it differs from the saved text, and a clean tab clears any older
    // draft. Before settings arrive, dirty() is false, so nothing is kept.
    if (dirty())
        keptDrafts().insert(m_draftKey, text());
    else
        keptDrafts().remove(m_draftKey);
}

QWidget *AiPromptTab::buildEditorCard()
{
    auto *chip = new kit::IconChip(Icon::tune, theme::size::chip, u"ai"_s);
    chip->setObjectName(u"aiPromptChip"_s);
    m_status = new kit::StatusPill(u"已儲存"_s, StatusTone::success, std::nullopt, true);
    m_counter = new kit::Text({}, TextStyle::labelMedium, Role::onSurfaceVariant);
    m_meter = new kit::MeterBar(0, kMeterHeight, kWarnPercent);
    m_meter->setFixedWidth(kMeterWidth);
    auto *title = new QWidget;
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(theme::space::sm);
    titleRow->addWidget(chip);
    titleRow->addWidget(new kit::Text(u"指令內容"_s, TextStyle::titleMedium, Role::onSurface));
    titleRow->addWidget(m_status);
    titleRow->addStretch(1);
    titleRow->addWidget(m_counter);
    titleRow->addWidget(m_meter);

    auto *useSaved = new kit::Button(u"改用已儲存的版本"_s, kit::Button::Variant::text);
    // The same reset as the discard path, with no confirmation, since the text being replaced is
    // only a restored draft.
    connect(useSaved, &QAbstractButton::clicked, this, [this] {
        setText(m_server.value_or(QString()));
        m_restored = false;
        redraw();
    });
    m_restoredBox = new kit::Callout(u"已還原你上次離開時尚未儲存的內容。"_s, StatusTone::info, Icon::history, {},
                                     useSaved);

    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(u"aiPromptEditor"_s);
    m_editor->setFrameShape(QFrame::NoFrame);
    // The card's own fill shows behind the text.
    QPalette clear = m_editor->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(clear);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setFont(monoFont());
    m_editor->setPlaceholderText(u"例如：你是「{店名}」的 LINE 客服助理，使用台灣繁體中文，語氣親切簡潔……"_s);
    // The document margin pads the text on all sides inside the editor.
    m_editor->document()->setDocumentMargin(kEditorPadY);
    // Every edit reruns redraw, which updates the counter, meter, hint, border and button states.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { redraw(); });

    auto *footer = new FooterBand;
    auto *footRow = new QHBoxLayout(footer);
    footRow->setContentsMargins(kPromptCardPad, theme::space::sm, kPromptCardPad, theme::space::sm);
    footRow->setSpacing(theme::space::sm);
    footRow->addWidget(new kit::Text(u"插入"_s, TextStyle::labelMedium, Role::onSurfaceVariant));
    // Each button inserts its token at the caret. They are kept in m_tokens so redraw can disable
    // them during a save.
    for (const QString &token : {u"{店名}"_s, u"[[HANDOFF]]"_s}) {
        auto *b = new TokenButton(token);
        connect(b, &QAbstractButton::clicked, this, [this, token] { insertAtCursor(token); });
        m_tokens << b;
        footRow->addWidget(b);
    }
    m_hint = new kit::Text({}, TextStyle::bodySmall, Role::onSurfaceVariant);
    m_hint->setWordWrap(false);
    footRow->addWidget(m_hint, 1, Qt::AlignRight);

    auto *head = column({title, m_restoredBox}, theme::space::md);
    head->layout()->setContentsMargins(kPromptCardPad, kPromptCardPad, kPromptCardPad, kPromptCardPad);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    // Inside the card's border, so the editor never paints over it.
    col->setContentsMargins(kBorderInset, kBorderInset, kBorderInset, kBorderInset);
    col->setSpacing(0);
    col->addWidget(head);
    col->addWidget(new kit::Rule);
    col->addWidget(m_editor, 1);
    col->addWidget(footer);
    // The border tells over the limit first, then where the typing goes.
    QPointer<AiPromptTab> self = this;
    // The border callback may run after the tab is gone, so it checks self and falls back to the
    // plain border.
    auto *card = new kit::AppCard(inner, QMargins(), {}, {}, [self] {
        return self ? self->cardBorder() : theme::AppTheme::tokens().border;
    });
    card->setObjectName(u"aiPromptCard"_s);
    // The filter lets focus changes repaint the card, since cardBorder depends on focus.
    m_editor->installEventFilter(this);
    return card;
}

bool AiPromptTab::eventFilter(QObject *watched, QEvent *event)
{
    // Only focus in and out on the editor cause a repaint. The event is then passed on untouched.
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        && m_editorCard)
        m_editorCard->update();
    return QWidget::eventFilter(watched, event);
}

QColor AiPromptTab::cardBorder() const
{
    const auto &t = theme::AppTheme::tokens();
    // Being over the limit outranks focus, so the border stays red while typing.
    if (over())
        return theme::AppTheme::scheme().error;
    if (m_editor->hasFocus())
        return theme::withAlpha(theme::AppTheme::scheme().primary, kFocusBorderAlpha);
    return t.border;
}

QWidget *AiPromptTab::buildHelp()
{
    // The template card
    QStringList preview;
    // The preview is the template's first kPreviewLines non-blank lines, followed by an ellipsis
    // line. A shorter template shows all of its non-blank lines.
    for (const QString &line : tmpl().split(u'\n')) {
        if (!line.trimmed().isEmpty())
            preview << line;
        if (preview.size() == kPreviewLines)
            break;
    }
    auto *previewText = label(preview.join(u'\n') + u"\n…"_s);
    auto *apply = new kit::Button(u"套用範本"_s, kit::Button::Variant::outlined, Icon::copy);
    m_applyTemplate = apply;
    connect(apply, &QAbstractButton::clicked, this, [this] { insertExample(); });
    m_templateInUse = new kit::StatusPill(u"使用中"_s, StatusTone::success);
    auto *templateCard = new kit::SectionCard(u"建議範本"_s, u"親切店員・只依知識庫回答"_s, Icon::sparkle,
                                              column({static_cast<QWidget *>(previewText), apply}),
                                              theme::insets(kPromptCardPad, kPromptCardPad), m_templateInUse, u"ai"_s);

    QList<QWidget *> rows;
    for (const auto &[label, snippet] : snippetRows()) {
        auto *r = new QWidget;
        auto *rr = new QHBoxLayout(r);
        rr->setContentsMargins(0, 0, 0, 0);
        rr->addWidget(new kit::Text(label, TextStyle::bodyMedium, Role::onSurface), 1);
        rr->addWidget(new kit::Text(u"＋"_s, TextStyle::titleSmall, Role::primary));
        const QString insert = snippet + u"\n"_s;
        rows << new AiHoverRow(r, [this, insert] { insertAtCursor(insert); }, false, false,
                               QMargins(theme::space::sm, theme::space::sm, theme::space::sm, theme::space::sm));
    }
    auto *snippetsCard = new kit::SectionCard(u"常用片段"_s, u"點一下插在游標位置"_s, Icon::add, column(rows, 0),
                                              theme::insets(kPromptCardPad, kPromptCardPad), nullptr, u"ai"_s);

    // Left empty here and filled by redraw, because the shop's name comes with the settings.
    m_shopLine = label(QString());
    auto *toKb = new kit::Button(u"前往知識庫"_s, kit::Button::Variant::text, Icon::book);
    connect(toKb, &QAbstractButton::clicked, this, [this] {
        if (m_openKb)
            m_openKb();
    });
    auto *howCard = new kit::SectionCard(
        u"怎麼寫"_s, {}, Icon::kbBulb,
        column({static_cast<QWidget *>(m_shopLine),
                label(u"[[HANDOFF]]　AI 只回這個標記時，顧客不會看到；系統改傳「無法回答時的訊息」並把對話轉為待人工。適合不確定、客訴、退款。"_s),
                label(u"店家資料寫在知識庫"_s, TextStyle::titleSmall, Role::onSurface),
                label(u"營業時間、價格、地址、預約規定請放在知識庫；這裡只寫角色、語氣與規則。"_s), toKb,
                label(u"系統會自動補上"_s, TextStyle::titleSmall, Role::onSurface),
                label(u"每次回覆會在你的指令後加上店家資訊、知識庫內容與固定的安全規則，即使這裡沒寫也會生效。"_s),
                label(u"小技巧"_s, TextStyle::titleSmall, Role::onSurface),
                label(u"條列短句比長段落有效；寫清楚「要做什麼」與「不要做什麼」。修改後到「測試 AI」問幾個問題確認效果。"_s)}),
        theme::insets(kPromptCardPad, kPromptCardPad), nullptr, u"ai"_s);

    auto *inner = column({templateCard, snippetsCard, howCard}, theme::space::lg);
    auto *scroll = new kit::ScrollArea;
    scroll->setWidget(inner);
    // Resizable, so the cards follow the scroll area's width.
    scroll->setWidgetResizable(true);
    return scroll;
}

// --- state

QString AiPromptTab::text() const
{
    return m_editor->toPlainText();
}

void AiPromptTab::setText(const QString &t)
{
    m_editor->setPlainText(t);
}

bool AiPromptTab::dirty() const
{
    // Never dirty before the saved text is known. With saved "A", an editor showing "A" is clean
    // and "AB" is dirty.
    return m_server && text() != *m_server;
}

int AiPromptTab::count() const
{
    // QString::size counts UTF-16 code units, so a character outside the BMP counts as two.
    return int(text().size());
}

bool AiPromptTab::over() const
{
    // Exactly kLimit characters is allowed; one more is over.
    return count() > kLimit;
}

QString AiPromptTab::counterText() const
{
    return kit::fmtInt(double(count())) + u" / "_s + kit::fmtInt(double(kLimit)) + u" 字"_s;
}

QString AiPromptTab::hintText() const
{
    // Order of precedence: over the limit, then blank, then whether {店名} is already used.
    if (over())
        return u"超過上限 "_s + kit::fmtInt(double(count() - kLimit)) + u" 字，請刪減後再儲存"_s;
    if (text().trimmed().isEmpty())
        return u"目前是空白：AI 只會依系統內建的安全規則回答，建議至少寫下角色與語氣"_s;
    if (text().contains(u"{店名}"_s))
        return core::kbd(u"已使用 {店名}・⌘S 儲存"_s);
    return core::kbd(u"提示：可以用 {店名} 代入店家名稱・⌘S 儲存"_s);
}

QAbstractButton *AiPromptTab::saveButton() const
{
    return m_save;
}

void AiPromptTab::takeServer()
{
    // Requires loaded settings; both callers check first. A kept draft is consumed even when it
    // equals the saved text.
    m_server = m_store->settings()->systemPrompt;
    std::optional<QString> kept;
    if (const auto it = keptDrafts().constFind(m_draftKey); it != keptDrafts().cend()) {
        kept = it.value();
        keptDrafts().remove(m_draftKey);
    }
    // The draft is restored only when it differs from the saved text, and m_restored then shows
    // the callout offering the saved version.
    if (kept && *kept != *m_server) {
        setText(*kept);
        m_restored = true;
    } else {
        setText(*m_server);
    }
}

void AiPromptTab::onStore()
{
    if (m_store && m_store->settings()) {
        const QString s = m_store->settings()->systemPrompt;
        // The first settings take the saved text and any draft. Later changes replace the editor
        // only when it is clean and no save is in flight, so typing is never overwritten. A change
        // arriving while dirty is ignored, and dirty() keeps comparing with the older text.
        if (!m_server)
            takeServer();
        else if (s != *m_server && !dirty() && !m_saving) {
            m_server = s;
            setText(s);
        }
    }
    const bool ready = m_server.has_value();
    if (!ready) {
        // Removes the previous skeleton or error view, so only one shows. Deleting null does
        // nothing.
        delete m_pending->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        QWidget *inside = nullptr;
        // The error view shows only after a failed load with no retry running; otherwise the
        // skeleton shows.
        if (m_store && m_store->error() && !m_store->loading())
            inside = aiErrorView(u"無法載入系統風格指令"_s, *m_store->error(), [this] {
                if (m_store)
                    m_store->load();
            });
        else
            inside = new kit::SkeletonCard(kSkeletonLines, kSkeletonHeight);
        m_pending->layout()->addWidget(inside);
    }
    m_pending->setVisible(!ready);
    redraw();
}

void AiPromptTab::redraw()
{
    const bool ready = m_server.has_value();
    const bool isDirty = dirty();
    const bool isOver = over();
    m_editorCard->setVisible(ready);
    m_status->setLabel(isDirty ? u"尚未儲存"_s : u"已儲存"_s);
    m_status->setTone(isDirty ? StatusTone::warning : StatusTone::success);
    m_status->setToolTip(isDirty ? core::kbd(u"按 ⌘S 或「儲存」套用到自動回覆"_s) : QString());
    m_counter->setText(counterText());
    // Usage as a percent of the limit: a count of half of kLimit gives 50.
    const double percent = double(count()) / kLimit * 100;
    // The counter is red when over the limit, the warning colour above kWarnPercent, and muted
    // otherwise.
    m_counter->setColor(isOver ? theme::colorOf(Role::error)
                               : (percent > kWarnPercent ? theme::ColorFn([] { return theme::AppTheme::tokens().warning; })
                                                         : theme::colorOf(Role::onSurfaceVariant)));
    // Clamped, so an over-limit prompt shows a full bar; the counter and border carry the red.
    m_meter->setPercent(std::clamp(percent, 0.0, 100.0));
    // Repaints the card so cardBorder picks up a change in the limit state.
    m_editorCard->update();
    m_restoredBox->setVisible(m_restored);
    m_hint->setText(hintText());
    // The shop's name comes with the settings, after the page was made.
    const QString shop = m_store ? m_store->shopName().trimmed() : QString();
    m_shopLine->setText(u"{店名}　"_s
                        + (shop.isEmpty() ? u"回覆時換成店家名稱。目前尚未填寫店名，會換成「本店」——請到「設定 › 店家資料」填寫。"_s
                                          : u"回覆時換成店家名稱，目前是「"_s + shop + u"」。"_s));
    m_hint->setColor(theme::colorOf(isOver || text().trimmed().isEmpty() ? Role::error : Role::onSurfaceVariant));
    // While saving, tokens, the editor and the menu are locked, so the text can't change under the
    // request.
    for (QAbstractButton *b : m_tokens)
        b->setEnabled(!m_saving);
    m_editor->setReadOnly(m_saving);
    m_more->setEnabled(!m_saving && ready);
    m_discard->setVisible(isDirty);
    m_discard->setEnabled(!m_saving);
    // Saving needs loaded settings, no save in flight, unsaved edits and a count within the limit.
    m_save->setEnabled(ready && !m_saving && isDirty && !isOver);
    m_save->setBusy(m_saving);
    // Both compare the whole text exactly with the template.
    m_templateInUse->setVisible(text() == tmpl());
    m_applyTemplate->setEnabled(text() != tmpl() && !m_saving);
    arrange();
}

void AiPromptTab::arrange()
{
    // Wide: help sits as a fixed-width column right of the editor. Narrow: help is stacked after
    // the pending area, capped to a share of the window height and shown only when toggled.
    const bool wide = width() >= kWide;
    m_helpToggle->setVisible(!wide);
    auto *row = static_cast<QHBoxLayout *>(m_body->layout());
    auto *stack = static_cast<QVBoxLayout *>(row->itemAt(0)->layout());
    // Checking the current placement means the help moves only when the width crosses kWide.
    const bool helpInRow = row->indexOf(m_help) >= 0;
    if (wide && !helpInRow) {
        stack->removeWidget(m_help);
        row->addWidget(m_help);
    } else if (!wide && helpInRow) {
        row->removeWidget(m_help);
        stack->insertWidget(1, m_help);
    }
    if (wide) {
        m_help->setFixedWidth(width() >= kHelpWideFrom ? kHelpWidthWide : kHelpWidth);
        m_help->setMaximumHeight(QWIDGETSIZE_MAX);
        m_help->setVisible(m_server.has_value());
    } else {
        // Undoes the fixed width from the wide layout, which set both the minimum and the maximum.
        m_help->setMinimumWidth(0);
        m_help->setMaximumWidth(QWIDGETSIZE_MAX);
        m_help->setMaximumHeight(window() ? int(window()->height() * kHelpHeightShare) : QWIDGETSIZE_MAX);
        m_help->setVisible(m_server.has_value() && m_showHelp);
    }
    row->setContentsMargins(aiGutter(width(), theme::space::xxl));
}

void AiPromptTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// --- actions

void AiPromptTab::save()
{
    // Does nothing while saving or when clean. The UnsavedChanges save callback then reports
    // false.
    if (m_saving || !dirty())
        return;
    // An over-limit save shows an error notice instead of saving.
    if (over()) {
        showAiSnack(this, u"系統風格指令最多 "_s + kit::fmtInt(double(kLimit)) + u" 字，請刪減後再儲存"_s, {}, true);
        return;
    }
    saveText(text(), u"系統風格指令已儲存，新的對話會立即套用"_s);
}

void AiPromptTab::saveText(const QString &t, const QString &message)
{
    // Without a store nothing happens and m_saving stays false.
    if (!m_store)
        return;
    // m_saving is set before redraw, so the controls lock at once.
    m_saving = true;
    redraw();
    QPointer<AiPromptTab> self = this;
    m_store->saveSystemPrompt(t, this,
                  [self, message](const core::ApiResult<models::AiSettings> &r) {
                      // If the tab was destroyed before the reply, the result is dropped.
                      if (!self)
                          return;
                      self->m_saving = false;
                      // Tells UnsavedChanges whether a save it may have asked for succeeded.
                      self->m_unsaved->finished(r.ok());
                      if (r.ok()) {
                          // Adopts the prompt the server returns as both the baseline and the
                          // editor text. The editor was read-only meanwhile, so no typing is lost.
                          self->m_server = r.value().systemPrompt;
                          self->setText(*self->m_server);
                          self->m_restored = false;
                          showAiSnack(self, message, {u"去測試"_s, [self] {
                                                          if (self && self->m_openTester)
                                                              self->m_openTester();
                                                      }});
                      } else {
                          // On failure the editor keeps its text and stays dirty.
                          showAiSnack(self, u"儲存失敗："_s + core::aiErrText(r.error()), {}, true);
                      }
                      self->redraw();
                  });
}

void AiPromptTab::discard()
{
    QPointer<AiPromptTab> self = this;
    showAiConfirm(
        this, u"編輯器會回到上次儲存的內容。"_s, u"捨棄"_s, Icon::undo, u"捨棄未儲存的修改？"_s,
        [self](bool yes) {
            if (!yes || !self)
                return;
            // Resets only on yes and only if the tab still exists.
            self->setText(self->m_server.value_or(QString()));
            self->m_restored = false;
            self->redraw();
        },
        true);
}

void AiPromptTab::restoreDefault()
{
    // Nothing to do when the saved text is already the default and the editor is clean. An empty
    // m_server never equals the template.
    if (m_server == tmpl() && !dirty()) {
        showAiSnack(this, u"目前已經是預設的系統風格指令"_s);
        return;
    }
    QPointer<AiPromptTab> self = this;
    showAiConfirm(
        this,
        u"系統風格指令會改回 App 內建的預設內容並立即儲存"_s
            + (dirty() ? u"，編輯器中尚未儲存的修改也會一併捨棄"_s : QString()) + u"。"_s,
        u"還原並儲存"_s, Icon::undo, u"還原為預設指令？"_s,
        [self](bool yes) {
            if (yes && self)
                self->saveText(tmpl(), u"已還原為預設的系統風格指令"_s);
        },
        true);
}

void AiPromptTab::insertExample()
{
    if (text() == tmpl()) {
        showAiSnack(this, u"目前的內容已經是範例了"_s);
        return;
    }
    QPointer<AiPromptTab> self = this;
    // Replaces the text, then moves the caret, focus and scroll to the top. self guards the run
    // from the dialog, which may happen after the tab is gone.
    const auto put = [self] {
        if (!self)
            return;
        self->setText(tmpl());
        QTextCursor c = self->m_editor->textCursor();
        c.movePosition(QTextCursor::Start);
        self->m_editor->setTextCursor(c);
        self->m_editor->setFocus();
        self->m_editor->verticalScrollBar()->setValue(0);
    };
    // A blank editor is replaced at once; otherwise the user confirms first. Either way the new
    // text is not saved until the user saves.
    if (text().trimmed().isEmpty()) {
        put();
        return;
    }
    showAiConfirm(
        this,
        u"編輯器裡的文字會被範例指令取代（尚未儲存，你可以修改後再按「儲存」）。目前的內容不會保留。"_s,
        u"取代"_s, Icon::sparkle, u"用範例取代目前內容？"_s,
        [put](bool yes) {
            if (yes)
                put();
        },
        false);
}

void AiPromptTab::insertAtCursor(const QString &t)
{
    QTextCursor c = m_editor->textCursor();
    // insertText replaces any selection. Setting the cursor back moves the visible caret after the
    // insert, and the resulting textChanged reruns redraw.
    c.insertText(t);
    m_editor->setTextCursor(c);
    m_editor->setFocus();
}

} // namespace widgets
