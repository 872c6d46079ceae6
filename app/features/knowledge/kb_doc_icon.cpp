/*
 * Paints the rounded-square type badge of a knowledge document and chooses the label that fits
 * under its symbol. colorsFor picks background and foreground from the theme tokens,
 * kbDocIconLabel tests candidate labels at two point sizes against the badge width, and
 * paintKbDocIcon centres the symbol and the optional label together in the box. KbDocIcon is a
 * fixed-size widget that keeps the kind, extension and dimmed flag and repaints through
 * paintKbDocIcon, also whenever the theme changes.
 */
#include "features/knowledge/kb_doc_icon.h"

#include "models/kb_files.h"
#include "theme/app_theme.h"
#include "widgets/common/icons.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {
// Corner radius and symbol side as fractions of the badge's shorter side.
constexpr double kRadius = 0.28;
constexpr double kSymbol = 0.46;
constexpr int kLabelFrom = 36;
constexpr double kLabelPt = 8.5;
// Alpha of the soft PDF background, stronger in the dark theme than in the light one.
constexpr double kPdfSoftDark = 0.18;
constexpr double kPdfSoftLight = 0.10;

// Returns background, then foreground. Dimming wins over every type; text documents use the ai
// tint, PDFs the pdf token with a faded copy behind it, docx and odt the service tint, and any
// other extension the settings tint. Extensions compare case-insensitively, so "PDF" counts as a
// PDF.
std::pair<QColor, QColor> colorsFor(bool isFile, const QString &ext, bool dimmed)
{
    const auto &tokens = theme::AppTheme::tokens();
    if (dimmed)
        return {tokens.fillMuted, tokens.textFaint};
    if (!isFile) {
        const auto tint = tokens.groupColor(u"ai"_s);
        return {tint.soft, tint.color};
    }
    const QString lower = ext.toLower();
    if (lower == "pdf"_L1) {
        QColor soft = tokens.pdf;
        soft.setAlphaF(tokens.dark ? kPdfSoftDark : kPdfSoftLight);
        return {soft, tokens.pdf};
    }
    const auto tint = tokens.groupColor(lower == "docx"_L1 || lower == "odt"_L1 ? u"service"_s : u"settings"_s);
    return {tint.soft, tint.color};
}
// Margin on each side of the label, and the smallest point size a label may shrink to.
constexpr double kLabelInset = 2;
constexpr double kLabelMinPt = 7;

// Takes the base font by value, keeping its family while forcing size and bold without touching
// the caller's font.
QFont labelFont(double pointSize, QFont font = QFont())
{
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}
} // namespace

double kbDocIconLabelWidth(const KbDocIconLabel &label)
{
    return QFontMetricsF(labelFont(label.pointSize)).horizontalAdvance(label.text);
}

// Tries the type library's label, then "MD" for Markdown, then the upper-cased extension, each at
// kLabelPt and then at kLabelMinPt, and returns the first non-empty one that fits. For a 40-pixel
// badge the room is 40 − 2·2 = 36.
KbDocIconLabel kbDocIconLabel(const QString &ext, int size)
{
    const QString lower = ext.toLower();
    const double room = size - 2 * kLabelInset;
    QStringList tries{models::KbFileType::label(lower)};
    if (lower == "md"_L1 || lower == "markdown"_L1)
        tries << u"MD"_s;
    tries << lower.toUpper();
    for (const QString &t : std::as_const(tries)) {
        for (const double pt : {kLabelPt, kLabelMinPt}) {
            const KbDocIconLabel label{t, pt};
            if (!t.isEmpty() && kbDocIconLabelWidth(label) <= room)
                return label;
        }
    }
    // An unknown long extension: as much of it as fits.
    return {QFontMetricsF(labelFont(kLabelMinPt)).elidedText(tries.last(), Qt::ElideRight, room), kLabelMinPt};
}

void paintKbDocIcon(QPainter *p, const QRectF &box, bool isFile, const QString &ext, bool dimmed)
{
    const auto [bg, fg] = colorsFor(isFile, ext, dimmed);
    const double size = std::min(box.width(), box.height());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(bg);
    p->drawRoundedRect(box, size * kRadius, size * kRadius);
    const double symbol = size * kSymbol;
    // Below 36 pixels, or for text documents, the label is left out and labelH is zero, so the
    // symbol alone is centred vertically.
    const bool label = isFile && size >= kLabelFrom;
    const KbDocIconLabel shown = kbDocIconLabel(ext, int(size));
    const QFont font = labelFont(shown.pointSize, p->font());
    const double labelH = label ? QFontMetricsF(font).height() * 1.1 : 0;
    const double top = box.center().y() - (symbol + labelH) / 2;
    kit::paintIcon(p, QRectF(box.center().x() - symbol / 2, top, symbol, symbol),
                   isFile ? kit::Icon::kbDocument : kit::Icon::kbNotes, fg);
    if (label) {
        p->setFont(font);
        p->setPen(fg);
        const QRectF text(box.left() + kLabelInset, top + symbol, box.width() - 2 * kLabelInset, labelH);
        p->setClipRect(text);
        p->drawText(text, Qt::AlignCenter, shown.text);
    }
    p->restore();
}

KbDocIcon::KbDocIcon(bool isFile, const QString &ext, int size, bool dimmed, QWidget *parent)
    : QWidget(parent), m_isFile(isFile), m_ext(ext), m_dimmed(dimmed)
{
    setFixedSize(size, size);
    connect(theme::AppTheme::instance(), &theme::AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void KbDocIcon::setDoc(bool isFile, const QString &ext, bool dimmed)
{
    m_isFile = isFile;
    m_ext = ext;
    m_dimmed = dimmed;
    update();
}

void KbDocIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintKbDocIcon(&p, QRectF(rect()), m_isFile, m_ext, m_dimmed);
}

} // namespace widgets
