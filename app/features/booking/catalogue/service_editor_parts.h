#pragma once

// The service editor's own widgets: the picture box beside the address, the
// description's framed box, the bar of gaps around the service, the tinted
// box, the resource chips, a lower section made on demand, and the rows its
// sections are laid out from.

#include "core/net/picture_loader.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/icons.h"

#include "theme/metrics.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;

namespace kit {
class Spinner;
class ToggleSwitch;
}

namespace booking {

// The picture box beside the address: the picture, a spinner while it
// loads, or an icon (broken with "無法載入" after a failure).
class PictureBox : public QWidget
{
public:
    explicit PictureBox(QWidget *parent = nullptr);
    void setAddress(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    core::net::PictureLoader::State state() const;
    void refresh();

    QString m_address;
    kit::Spinner *m_spinner;
};

// The description's box in the look of the kit's text fields.
class AreaBox : public QWidget
{
public:
    explicit AreaBox(QPlainTextEdit *edit, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    QPlainTextEdit *m_edit;
};

// Before, the service and after as blocks sharing the width by minutes.
class GapBar : public QWidget
{
public:
    explicit GapBar(QWidget *parent = nullptr);
    void setMinutes(int before, int service, int after);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_before = -1;
    int m_service = -1;
    int m_after = -1;
};

// A lightly tinted box with rounded corners.
class TintBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override;
};

// Chips whose natural width is a few chips, not all of them in one row: the
// page's layout asks every text for its height at the widest child's hint.
class ResourceChips : public kit::ChoiceChips
{
public:
    using kit::ChoiceChips::ChoiceChips;
    QSize sizeHint() const override;
};

// A lower section's place in the column: empty until its body is made.
class LazySection : public QWidget
{
public:
    explicit LazySection(std::function<QWidget *()> make, QWidget *parent = nullptr);
    bool built() const { return m_body != nullptr; }
    QWidget *body() const { return m_body; }
    // Makes the body once; it shows with its place, not a turn later as a
    // layout shows new children.
    QWidget *build();

private:
    std::function<QWidget *()> m_make;
    QWidget *m_body = nullptr;
};

// A bold title with a thin line filling the rest of the row.
QWidget *subHead(const QString &title);
// A settings row led by an icon with a switch at its end.
QWidget *switchRow(const QString &title, const QString &text, kit::ToggleSwitch *toggle, kit::Icon icon);
// The widgets one under another.
QWidget *column(const QList<QWidget *> &children, int spacing = theme::space::md);

} // namespace booking
