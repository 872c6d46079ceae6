/*
 * Builds a standalone test window for the rich menu editor from two built-in fixtures: one large
 * menu page with a generated background picture, and one group of small tabbed pages. Canvas and
 * area-editor callbacks all funnel edits into applyAreas, which records the change in the undo
 * history, writes the new areas into the owning page and calls refresh. refresh is the single
 * place that pushes the page, selection, validation issues, lock, draw and snap state out to every
 * widget, so each state setter changes a field and then calls it. Undo and redo restore areas by
 * page key, which can move the view to the edited page.
 */
#include "richmenu_harness.h"

#include "models/richmenu_rules.h"
#include "models/richmenu_tools.h"
#include "theme/app_theme.h"
#include "widgets/common/text.h"
#include "widgets/richmenu/richmenu_area_editor.h"
#include "widgets/richmenu/richmenu_canvas.h"
#include "widgets/richmenu/richmenu_image_dialog.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QBoxLayout>

using namespace models;

namespace {

const QString kMapUrl = QStringLiteral("https://maps.app.goo.gl/ravosk");

// A menu picture as a shop would upload it: six tinted tiles with a title.
QByteArray fixturePicture()
{
    QImage img(2500, 1686, QImage::Format_RGB32);
    QPainter p(&img);
    const QColor tiles[6] = {QColor(0x2E, 0x7D, 0x6B), QColor(0x3B, 0x8F, 0x7A), QColor(0x4A, 0xA0, 0x88),
                             QColor(0x25, 0x6E, 0x5E), QColor(0x33, 0x80, 0x6D), QColor(0x41, 0x92, 0x7C)};
    for (int i = 0; i < 6; ++i) {
        const QRect r((i % 3) * 833, (i / 3) * 843, i % 3 == 1 ? 834 : 833, 843);
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, tiles[i].lighter(115));
        g.setColorAt(1, tiles[i].darker(110));
        p.fillRect(r, g);
        p.setPen(QPen(QColor(255, 255, 255, 60), 6));
        p.drawEllipse(r.center(), 170, 170);
    }
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace

// Group 0 holds one page built from a template and marked as having an image. Group 1 holds the
// pages built from a tab template. The fixture combo's two entries map to these two indices.
RichMenuHarness::RichMenuHarness(core::Clock *clock, QWidget *parent) : QWidget(parent), m_history(clock)
{
    setWindowTitle(QStringLiteral("圖文選單編輯器（測試）"));
    m_picture = fixturePicture();
    m_groups[0].name = QStringLiteral("大版選單");
    m_groups[0].pages = {RichMenuTemplate::byId(QStringLiteral("large6"))->buildPage(kMapUrl, QStringLiteral("主選單"))
                             .copyWith({.hasImage = true})};
    m_groups[1].name = QStringLiteral("小版分頁選單");
    m_groups[1].pages = RichMenuTabTemplate::byId(QStringLiteral("tabs3_small"))->buildPages(kMapUrl);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(10);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(12);
    m_fixtureBox = new QComboBox(this);
    m_fixtureBox->addItems({QStringLiteral("大版・6 格"), QStringLiteral("小版・3 分頁")});
    m_fixtureBox->setToolTip(QStringLiteral("尺寸"));
    bar->addWidget(m_fixtureBox);
    m_pageBox = new QComboBox(this);
    bar->addWidget(m_pageBox);
    m_snapBox = new QCheckBox(QStringLiteral("吸附"), this);
    m_snapBox->setChecked(true);
    m_drawBox = new QCheckBox(QStringLiteral("繪製（R）"), this);
    m_lockedBox = new QCheckBox(QStringLiteral("鎖定"), this);
    bar->addWidget(m_snapBox);
    bar->addWidget(m_drawBox);
    bar->addWidget(m_lockedBox);
    bar->addStretch(1);
    m_undo = new QPushButton(QStringLiteral("復原"), this);
    m_redo = new QPushButton(QStringLiteral("重做"), this);
    bar->addWidget(m_undo);
    bar->addWidget(m_redo);
    m_imageButton = new QPushButton(QStringLiteral("背景圖…"), this);
    bar->addWidget(m_imageButton);
    col->addLayout(bar);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_canvas = new richmenu::RichMenuCanvas(this);
    row->addWidget(m_canvas, 1);
    auto *sideHost = new QWidget(this);
    sideHost->setFixedWidth(340);
    m_side = new QStackedLayout(sideHost);
    auto *scroll = new QScrollArea(sideHost);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_editor = new richmenu::RichMenuAreaEditor(scroll);
    scroll->setWidget(m_editor);
    m_side->addWidget(scroll);
    m_editorHint = new kit::Text(QStringLiteral("選取一個區塊來編輯動作、名稱與位置。\n拖曳空白處框選，按 R 畫新區塊。"),
                                 theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, sideHost);
    static_cast<kit::Text *>(m_editorHint)->setWrapping(true);
    m_editorHint->setContentsMargins(16, 16, 16, 16);
    m_side->addWidget(m_editorHint);
    row->addWidget(sideHost);
    col->addLayout(row, 1);
    m_status = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    col->addWidget(m_status);
    // Inserted at index 1 so the dialog bar sits between the toolbar row and the canvas row, above
    // the status line.
    m_dialogBar = makeRichMenuDialogBar(this);
    col->insertWidget(1, m_dialogBar);

    // The canvas reports its changes back through these callbacks rather than editing its own
    // data. Each edit goes through applyAreas, so the lock check and the history record apply to
    // every path.
    m_canvas->onSelectionChanged = [this](const QList<int> &sel) { setSelection(sel); };
    m_canvas->onAreasChanged = [this](const RichMenuAreas &areas, const QString &label,
                                      const std::optional<QString> &key) { applyAreas(areas, label, key); };
    m_canvas->onDelete = [this](const QList<int> &indices) {
        applyAreas(deleteAreas(page().areas, indices), QStringLiteral("刪除區塊"), std::nullopt);
        setSelection({});
    };
    // duplicateAreas also returns the indices of the new copies. Those indices become the
    // selection, so the copies are what stay selected after duplicating.
    m_canvas->onDuplicate = [this] {
        const auto [areas, copies] = duplicateAreas(page().areas, m_selection, page().height());
        applyAreas(areas, QStringLiteral("複製區塊"), std::nullopt);
        setSelection(copies);
    };
    m_canvas->onDrawModeChanged = [this](bool on) { setDraw(on); };
    // The index comes from the editor's last input. If the page's areas have changed size since
    // then, an out-of-range index is ignored instead of writing past the list.
    m_editor->onChanged = [this](const RichMenuArea &area, const QString &label, const std::optional<QString> &key) {
        const int index = m_editor->input().areaIndex;
        if (index < 0 || index >= page().areas.size())
            return;
        RichMenuAreas areas = page().areas;
        areas[index] = area;
        applyAreas(areas, label, key);
    };

    connect(m_fixtureBox, qOverload<int>(&QComboBox::activated), this, [this](int i) { showFixture(i); });
    connect(m_pageBox, qOverload<int>(&QComboBox::activated), this, [this](int i) { showPage(i); });
    connect(m_snapBox, &QCheckBox::toggled, this, [this](bool on) { setSnap(on); });
    connect(m_drawBox, &QCheckBox::toggled, this, [this](bool on) { setDraw(on); });
    connect(m_lockedBox, &QCheckBox::toggled, this, [this](bool on) { setLocked(on); });
    connect(m_undo, &QPushButton::clicked, this, [this] { undo(); });
    connect(m_redo, &QPushButton::clicked, this, [this] { redo(); });
    connect(m_imageButton, &QPushButton::clicked, this, [this] { openImageDialog(); });
    auto *undoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(undoKey, &QShortcut::activated, this, [this] { undo(); });
    auto *redoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
    connect(redoKey, &QShortcut::activated, this, [this] { redo(); });

    // Populates every widget for the first fixture. Until this runs, the page combo and the canvas
    // are empty.
    showFixture(0);
}

// Switching fixture always resets to its first page and an empty selection, because page indices
// and area indices from the other group do not carry over.
void RichMenuHarness::showFixture(int fixture)
{
    m_fixture = std::clamp(fixture, 0, 1);
    m_history.seal();
    m_selection.clear();
    m_page = 0;
    refresh();
}

void RichMenuHarness::showPage(int page)
{
    m_history.seal();
    // The clamp keeps a stale or out-of-range combo index on a real page. For example, asking for
    // page 5 of a three-page group shows page 2.
    m_page = std::clamp(page, 0, int(group().pages.size()) - 1);
    m_selection.clear();
    refresh();
}

void RichMenuHarness::setSelection(const QList<int> &selection)
{
    // The history is sealed only when the selection really changes, so calls that resend the same
    // selection leave it untouched.
    if (selection != m_selection)
        m_history.seal();
    m_selection = selection;
    refresh();
}

void RichMenuHarness::setSnap(bool on)
{
    m_snap = on;
    refresh();
}

void RichMenuHarness::setDraw(bool on)
{
    // Draw mode cannot be turned on while the menu is locked. The check box is also disabled in
    // that state by refresh.
    m_draw = on && !m_locked;
    refresh();
}

void RichMenuHarness::setLocked(bool on)
{
    m_locked = on;
    if (on)
        m_draw = false;
    refresh();
}

// A locked menu drops every edit here, so none of the canvas or editor callbacks need their own
// lock check. The old areas are read before setAreasOf replaces them, so the history gets both the
// before and after states.
void RichMenuHarness::applyAreas(const RichMenuAreas &areas, const QString &label, const std::optional<QString> &key)
{
    if (m_locked)
        return;
    m_history.record(page().localKey, page().areas, areas, label, key);
    setAreasOf(page().localKey, areas);
    refresh();
}

// Searches both groups for the page with this key and updates only the first match. If the page
// belongs to the current fixture but is not on screen, the view jumps to it and drops the
// selection, so an undone change is shown where it happened. A page in the other fixture is
// updated without switching fixture.
void RichMenuHarness::setAreasOf(const QString &pageKey, const RichMenuAreas &areas)
{
    for (RichMenuGroup &g : m_groups) {
        for (int i = 0; i < int(g.pages.size()); ++i) {
            if (g.pages.at(i).localKey == pageKey) {
                g.pages[i] = g.pages.at(i).copyWith({.areas = areas});
                if (&g == &m_groups[m_fixture] && i != m_page) {
                    m_page = i;
                    m_selection.clear();
                }
                return;
            }
        }
    }
}

void RichMenuHarness::undo()
{
    if (m_locked)
        return;
    if (const auto e = m_history.undo())
        setAreasOf(e->key, e->before);
    // After undo the current page may have fewer areas. Selection indices past the end are
    // dropped, for example selection {1, 4} on a page with three areas becomes {1}.
    QList<int> kept;
    for (int i : std::as_const(m_selection)) {
        if (i < page().areas.size())
            kept << i;
    }
    m_selection = kept;
    refresh();
}

void RichMenuHarness::redo()
{
    if (m_locked)
        return;
    // Same as undo, but it applies the entry's after state, and then trims the selection in the
    // same way.
    if (const auto e = m_history.redo())
        setAreasOf(e->key, e->after);
    QList<int> kept;
    for (int i : std::as_const(m_selection)) {
        if (i < page().areas.size())
            kept << i;
    }
    m_selection = kept;
    refresh();
}

void RichMenuHarness::refresh()
{
    const RichMenu &p = page();
    const RichMenuIssues issues = validateRichMenu(p, int(group().pages.size()), m_page);
    richmenu::RichMenuCanvas::Input in;
    in.size = p.size;
    in.areas = p.areas;
    in.selected = m_selection;
    // Background precedence: a picture picked for this page key comes first. Otherwise only
    // fixture 0 falls back to the generated picture, so pages in fixture 1 have no image until one
    // is picked.
    if (m_backgrounds.contains(p.localKey))
        in.imageBytes = m_backgrounds.value(p.localKey);
    else if (m_fixture == 0)
        in.imageBytes = m_picture;
    in.locked = m_locked;
    in.drawMode = m_draw;
    in.snap = m_snap;
    // Only issues tied to an area are marked on the canvas. Each one goes to the warning set or
    // the error set by its flag.
    for (const RichMenuIssue &i : issues) {
        if (!i.areaIndex)
            continue;
        (i.warning ? in.warningAreas : in.errorAreas).insert(*i.areaIndex);
    }
    in.currentPage = m_page;
    in.pageNames = group().pageNames();
    m_canvas->setInput(in);
    // The draw callback exists only while unlocked. It is installed once and kept across
    // refreshes, and cleared as soon as the menu is locked.
    if (m_locked) {
        m_canvas->onAreaDrawn = nullptr;
    } else if (!m_canvas->onAreaDrawn) {
        m_canvas->onAreaDrawn = [this](const RichMenuArea &area) {
            // A page holds at most 20 areas. A rectangle drawn when 20 already exist is dropped
            // without recording anything.
            if (page().areas.size() >= 20)
                return;
            RichMenuAreas areas = page().areas;
            areas.append(area);
            applyAreas(areas, QStringLiteral("新增區塊"), std::nullopt);
            setSelection({int(areas.size()) - 1});
        };
    }

    // Only indices inside the current page count. The side panel shows the area editor only when
    // exactly one valid area is selected. Otherwise it shows the hint text.
    QList<int> valid;
    for (int i : std::as_const(m_selection)) {
        if (i >= 0 && i < p.areas.size())
            valid << i;
    }
    if (valid.size() == 1) {
        richmenu::RichMenuAreaEditor::Input e;
        e.areaIndex = valid.first();
        e.area = p.areas.at(valid.first());
        e.menuHeight = p.height();
        for (const RichMenuIssue &i : issues) {
            if (i.areaIndex == valid.first())
                e.issues << i;
        }
        e.mapUrl = kMapUrl;
        e.locked = m_locked;
        e.pageNames = group().pageNames();
        e.currentPage = m_page;
        m_editor->setInput(e);
        m_side->setCurrentIndex(0);
    } else {
        m_side->setCurrentIndex(1);
    }

    {
        // The blockers keep setChecked and setCurrentIndex from emitting signals back into
        // setSnap, setDraw, setLocked or the page slots while the controls are synced to the
        // state.
        const QSignalBlocker b1(m_fixtureBox), b2(m_pageBox), b3(m_snapBox), b4(m_drawBox), b5(m_lockedBox);
        m_fixtureBox->setCurrentIndex(m_fixture);
        m_pageBox->clear();
        for (int i = 0; i < int(group().pages.size()); ++i)
            m_pageBox->addItem(QStringLiteral("第 %1 頁・%2").arg(i + 1).arg(group().pages.at(i).pageName));
        m_pageBox->setCurrentIndex(m_page);
        m_snapBox->setChecked(m_snap);
        m_drawBox->setChecked(m_draw);
        m_drawBox->setEnabled(!m_locked);
        m_lockedBox->setChecked(m_locked);
    }
    // Undo and redo are disabled while locked, matching the early returns in undo and redo.
    m_undo->setEnabled(m_history.canUndo() && !m_locked);
    m_redo->setEnabled(m_history.canRedo() && !m_locked);
    m_undo->setToolTip(m_history.undoLabel() ? QStringLiteral("復原：") + *m_history.undoLabel() : QString());
    m_redo->setToolTip(m_history.redoLabel() ? QStringLiteral("重做：") + *m_history.redoLabel() : QString());
    // Every issue that is not an error is counted as a reminder. For example, five issues with two
    // errors show three reminders.
    const int errors = int(issueErrors(issues).size());
    m_status->setText(QStringLiteral("%1・%2 個區塊・%3 個錯誤、%4 個提醒")
                          .arg(richMenuSizeLabel(p.size))
                          .arg(p.areas.size())
                          .arg(errors)
                          .arg(issues.size() - errors));
}

void RichMenuHarness::openImageDialog()
{
    // The page key is taken when the dialog opens, so the picked picture is stored for that page
    // even if the user has switched pages by the time the dialog returns.
    const QString key = page().localKey;
    richmenu::showRichMenuImageDialog(this, page().areas, page().size,
                                      [this, key](const std::optional<richmenu::PickedRichMenuImage> &picked) {
                                          if (!picked)
                                              return;
                                          m_backgrounds.insert(key, picked->bytes);
                                          // The status text is appended after refresh because
                                          // refresh rewrites the status line.
                                          refresh();
                                          m_status->setText(m_status->text() + QStringLiteral("・背景圖 ") +
                                                            picked->header.toString() +
                                                            (picked->note.isEmpty() ? QString()
                                                                                    : QStringLiteral("（%1）").arg(picked->note)));
                                      });
}
