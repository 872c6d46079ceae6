/*
 * Maps each status tone to colours read from the theme's scheme and tokens at call time, so the
 * answers follow a theme switch. toneColors gives the text-on-fill pair used for a pill's body,
 * and toneSolid gives the single strong colour for dots and icons. The return after each switch
 * covers a value outside the enum with the neutral colours.
 */
#include "widgets/common/status_tone.h"

#include "theme/app_theme.h"

namespace kit {

ToneColors toneColors(StatusTone tone)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    switch (tone) {
    case StatusTone::neutral: return {s.onSurfaceVariant, t.fillMuted};
    case StatusTone::brand: return {s.onPrimaryContainer, s.primaryContainer};
    case StatusTone::success: return {t.successInk, t.successSoft};
    case StatusTone::warning: return {t.warningInk, t.warningSoft};
    case StatusTone::danger: return {s.onErrorContainer, s.errorContainer};
    case StatusTone::info: return {t.infoInk, t.infoSoft};
    }
    return {s.onSurfaceVariant, t.fillMuted};
}

QColor toneSolid(StatusTone tone)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    switch (tone) {
    case StatusTone::neutral: return t.textFaint;
    case StatusTone::brand: return s.primary;
    case StatusTone::success: return t.success;
    case StatusTone::warning: return t.warning;
    case StatusTone::danger: return s.error;
    case StatusTone::info: return t.info;
    }
    return t.textFaint;
}

} // namespace kit
