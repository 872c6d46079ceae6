#pragma once

#include "pages/page_registry.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QStackedLayout;

namespace core {
class AuthController;
class WorkspaceController;
} // namespace core

namespace pages {

class StoreSectionPage;

// The page of the settings entries (and of "line.autoReply"): it shows one
// section at a time. The shell keeps it while the user moves among those
// entries, so the one store editor keeps its document and drafts; every
// other section is made the first time it is shown and kept.
class SettingsPage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    // What a section shows, by the dispatch order.
    enum class Shown { members, forbidden, store, line, webhooks, cloud, account, backup };
    static Shown shownFor(const QString &section, bool canCloud);
    // The points the cloud guard lists before the section can show.
    static QStringList guardPoints(Shown shown);

    SettingsPage(core::WorkspaceController *ws, const QString &section, OpenWizard openWizard,
                 QWidget *parent = nullptr);

    core::NavPage navPage() const override { return core::NavPage::settings; }
    QString section() const override { return m_section; }
    void setSection(const QString &section) override;

    Shown shown() const { return m_shown; }
    // The widget of the section on show.
    QWidget *current() const;
    // The store entries' one editor page, once one was opened.
    StoreSectionPage *storeSections() const { return m_store; }

private:
    QWidget *make(Shown shown, const QString &section);
    void showSection(const QString &section);

    QPointer<core::WorkspaceController> m_ws;
    OpenWizard m_openWizard;
    QString m_section;
    Shown m_shown = Shown::store;
    QStackedLayout *m_stack;
    // Kept per shown kind; the cloud section and its forbidden state apart.
    QHash<int, QPointer<QWidget>> m_made;
    StoreSectionPage *m_store = nullptr;
};

} // namespace pages
