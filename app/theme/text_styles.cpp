#include "theme/text_styles.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QList>

#include <utility>

using namespace Qt::StringLiterals;

namespace theme {

const TextStyleMetrics &textStyleMetrics(TextStyle style)
{
    static const TextStyleMetrics table[] = {
        {48, 700, -0.6, 1.15},  // displayLarge
        {40, 700, -0.5, 1.15},  // displayMedium
        {34, 700, -0.5, 1.15},  // displaySmall
        {30, 700, -0.3, 1.25},  // headlineLarge
        {28, 700, -0.3, 1.25},  // headlineMedium
        {28, 700, -0.3, 1.25},  // headlineSmall
        {19, 600, -0.2, 1.35},  // titleLarge
        {16, 600, -0.1, 1.4},   // titleMedium
        {15, 600, 0, 1.4},      // titleSmall
        {15.5, 400, 0, 1.55},   // bodyLarge
        {14.5, 400, 0, 1.5},    // bodyMedium
        {13, 400, 0, 1.45},     // bodySmall
        {14.5, 600, 0, 1.3},    // labelLarge
        {13, 500, 0, 1.3},      // labelMedium
        {12, 500, 0.1, 1.3},    // labelSmall
    };
    return table[int(style)];
}

QStringList fontFamilies()
{
    static const QStringList families = [] {
        QStringList list;
#if defined(Q_OS_LINUX)
        // Linux's default sans face (usually DejaVu) has no CJK and sits
        // badly beside it; the Noto CJK face carries matching Latin glyphs.
        if (QFontDatabase::hasFamily(u"Noto Sans CJK TC"_s))
            list << u"Noto Sans CJK TC"_s;
#endif
        const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        if (!system.isEmpty() && !list.contains(system))
            list << system;
        list << u"PingFang TC"_s << u"Heiti TC"_s << u"Noto Sans TC"_s << u"Microsoft JhengHei"_s;
        if (!list.contains(u"Noto Sans CJK TC"_s))
            list << u"Noto Sans CJK TC"_s;
        return list;
    }();
    return families;
}

QFont::Weight qtWeight(int cssWeight)
{
    if (cssWeight >= 800)
        return QFont::ExtraBold;
    if (cssWeight >= 700)
        return QFont::Bold;
    if (cssWeight >= 600)
        return QFont::DemiBold;
    if (cssWeight >= 500)
        return QFont::Medium;
    if (cssWeight >= 400)
        return QFont::Normal;
    return QFont::Light;
}

QFont font(TextStyle style, double size, int weight)
{
    // One font a style, size and weight, shared: every text and paint asks,
    // and equal fonts that share their data compare at once.
    struct Key {
        TextStyle style;
        double size;
        int weight;
        bool operator==(const Key &o) const { return style == o.style && size == o.size && weight == o.weight; }
    };
    // Per thread: pictures and exports are drawn off the UI thread too.
    thread_local QList<std::pair<Key, QFont>> made;
    const Key key{style, size, weight};
    for (const auto &[k, f] : std::as_const(made))
        if (k == key)
            return f;
    const TextStyleMetrics &m = textStyleMetrics(style);
    QFont f;
    f.setFamilies(fontFamilies());
    // Logical pixels; Qt's pixel size is whole-numbered, the point size is
    // not (one point is 4/3 of a logical pixel at 96 dpi).
    f.setPointSizeF((size > 0 ? size : m.size) * 0.75);
    f.setWeight(qtWeight(weight > 0 ? weight : m.weight));
    if (m.letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, m.letterSpacing);
    f.setStyleStrategy(QFont::PreferAntialias);
    // A list, not a map: a few dozen kinds at most, unless a caller sizes
    // fonts freely (zoom); then the oldest go.
    if (made.size() >= 256)
        made.removeFirst();
    made.append({key, f});
    return f;
}

double lineHeightPx(TextStyle style, double size)
{
    const TextStyleMetrics &m = textStyleMetrics(style);
    return (size > 0 ? size : m.size) * m.lineHeight;
}

} // namespace theme
