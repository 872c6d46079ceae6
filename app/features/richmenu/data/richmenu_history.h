#pragma once

// Undo history of tap-area edits. Entries name their page by its local key,
// so they stay valid while pages are reordered. Bursts of one kind (typing in
// one field, arrow nudges) share a coalesce key and merge into one step while
// they come within 1200 ms of each other.

#include "features/richmenu/data/richmenu_models.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace core {

class Clock;

struct AreaEdit
{
    QString key;
    models::RichMenuAreas before;
    models::RichMenuAreas after;
    QString label;
    std::optional<QString> coalesce;
    QDateTime time;
};

class AreaHistory
{
public:
    static constexpr int kLimit = 100;
    static constexpr qint64 kMergeMs = 1200;

    // The clock must outlive the history; none is the computer's clock.
    explicit AreaHistory(Clock *clock = nullptr);
    // Steps already made keep their times; none is the computer's clock.
    void setClock(Clock *clock);

    void record(const QString &pageKey, const models::RichMenuAreas &before, const models::RichMenuAreas &after,
                const QString &label, const std::optional<QString> &coalesce = std::nullopt);
    void seal();
    std::optional<AreaEdit> undo();
    std::optional<AreaEdit> redo();
    void clear();
    void forgetPage(const QString &pageKey);

    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    std::optional<QString> undoLabel() const;
    std::optional<QString> redoLabel() const;
    int undoCount() const { return int(m_undo.size()); }

private:
    Clock *m_clock;
    QList<AreaEdit> m_undo;
    QList<AreaEdit> m_redo;
};

} // namespace core
