#pragma once

// How the members page presents roles, and the cards and options that show
// what each role may do.

#include "widgets/common/icons.h"
#include "widgets/common/status_tone.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

class QGridLayout;

namespace widgets {

// "manager", "frontdesk" and "staff" have their own; anything else is the owner's.
QString roleLabel(const QString &role);
QString roleDescription(const QString &role);
// owner brand, manager info, frontdesk success, anything else neutral.
kit::StatusTone roleTone(const QString &role);
kit::Icon roleIcon(const QString &role);

// A role to choose in the member dialog: a radio mark, the label and the
// description. One that may not be chosen says who may give it and stays off.
class RoleOption : public QAbstractButton
{
    Q_OBJECT
public:
    RoleOption(const QString &role, bool allowed, QWidget *parent = nullptr);

    const QString &role() const { return m_role; }
    bool allowed() const { return m_allowed; }
    QString title() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_role;
    bool m_allowed;
};

// One role with its icon, label and description.
class RoleCard : public QWidget
{
    Q_OBJECT
public:
    explicit RoleCard(const QString &role, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_role;
};

// The four roles, two cards a row from 640 wide, else one.
class RolesSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTwoColumnsFrom = 640;
    explicit RolesSection(QWidget *parent = nullptr);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int columns);
    QList<RoleCard *> m_cards;
    QGridLayout *m_grid;
    int m_columns = 0;
};

} // namespace widgets
