/*
 * Keeps two stacks of AreaEdit: record pushes onto the undo stack and empties redo, while undo and
 * redo move the last edit between the stacks and hand it back for the caller to apply. A run of
 * records with the same coalesce key on the same page, each within kMergeMs of the one before,
 * folds into one edit from the first before to the latest after; seal ends such a run. The clock
 * only stamps edits for that merging.
 */
#include "features/richmenu/data/richmenu_history.h"

#include "core/clock.h"

namespace core {

AreaHistory::AreaHistory(Clock *clock) : m_clock(clock ? clock : Clock::system()) {}

void AreaHistory::setClock(Clock *clock)
{
    m_clock = clock ? clock : Clock::system();
}

void AreaHistory::record(const QString &pageKey, const models::RichMenuAreas &before,
                         const models::RichMenuAreas &after, const QString &label,
                         const std::optional<QString> &coalesce)
{
    // An edit that changes nothing is ignored and, by returning here, leaves the redo stack
    // intact.
    if (models::areaListsEqual(before, after))
        return;
    // Any real edit after an undo drops every redoable step.
    m_redo.clear();
    const QDateTime now = m_clock->now();
    if (coalesce && !m_undo.isEmpty()) {
        const AreaEdit &last = m_undo.constLast();
        // Example: typing 1, 12, 123 into one field at 0, 500 and 900 ms leaves one step; a fourth
        // key at 2200 ms is 1300 ms after the last and starts a new step.
        if (last.coalesce == coalesce && last.key == pageKey && last.time.msecsTo(now) <= kMergeMs) {
            const AreaEdit old = m_undo.takeLast();
            // Typing a value and typing it back leaves no step.
            if (!models::areaListsEqual(old.before, after))
                m_undo.append(AreaEdit{pageKey, old.before, after, label, coalesce, now});
            return;
        }
    }
    m_undo.append(AreaEdit{pageKey, before, after, label, coalesce, now});
    // Past kLimit the oldest step goes; a merge only replaces the last step, so only this path can
    // grow the list.
    if (m_undo.size() > kLimit)
        m_undo.removeFirst();
}

void AreaHistory::seal()
{
    // Dropping the last step's coalesce key stops the next record from merging into it.
    if (!m_undo.isEmpty() && m_undo.constLast().coalesce)
        m_undo.last().coalesce.reset();
}

std::optional<AreaEdit> AreaHistory::undo()
{
    if (m_undo.isEmpty())
        return std::nullopt;
    // The caller reverses the returned edit; it moves to the redo stack unchanged.
    AreaEdit e = m_undo.takeLast();
    m_redo.append(e);
    return e;
}

std::optional<AreaEdit> AreaHistory::redo()
{
    if (m_redo.isEmpty())
        return std::nullopt;
    AreaEdit e = m_redo.takeLast();
    m_undo.append(e);
    return e;
}

void AreaHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
}

void AreaHistory::forgetPage(const QString &pageKey)
{
    const auto ofPage = [&](const AreaEdit &e) { return e.key == pageKey; };
    // Drops every step of the page from both stacks, wherever they sit.
    m_undo.removeIf(ofPage);
    m_redo.removeIf(ofPage);
}

std::optional<QString> AreaHistory::undoLabel() const
{
    return m_undo.isEmpty() ? std::nullopt : std::optional<QString>(m_undo.constLast().label);
}

std::optional<QString> AreaHistory::redoLabel() const
{
    return m_redo.isEmpty() ? std::nullopt : std::optional<QString>(m_redo.constLast().label);
}

} // namespace core
