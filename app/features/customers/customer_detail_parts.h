#pragma once

#include "widgets/common/editor_form.h"
#include "widgets/common/icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace kit {
class TextField;
}

namespace widgets {

// A text as the member sees it: blanks at its ends are no change (a stored
// name from outside may carry them).
struct ShownText {
    QString text;
    QString trimmed() const { return text.trimmed(); }
    bool operator==(const ShownText &other) const { return text.trimmed() == other.text.trimmed(); }
};

// A text field's draft as a shown text; a value handed in shows from its
// start (a long name).
kit::FieldWidget<ShownText> shownTextOf(kit::TextField *field);

// An input under its label, with an optional line below it (help, a
// counter, an error).
QWidget *labelledInput(const QString &label, QWidget *input, QWidget *below, QWidget *parent);

// A section of the customer detail: a divider, the icon and title (with an
// optional widget at the right), an optional help line, then the content.
QWidget *detailSection(const QString &title, kit::Icon icon, QWidget *content, const QString &help = {},
                       QWidget *trailing = nullptr);

// Asks before blocking the customer `label`; `confirmed` runs (with
// context `ctx`) when the member confirms.
void confirmBlockCustomer(QWidget *window, const QString &label, const QString &explain, QObject *ctx,
                          std::function<void()> confirmed);

// A rounded box in a tint, for the block row.
class TintBox : public QWidget
{
public:
    explicit TintBox(QWidget *parent) : QWidget(parent) {}
    void setDanger(bool danger);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_danger = false;
};

// The header's backdrop: the avatar's tint fading downwards.
class HeaderBox : public QWidget
{
public:
    explicit HeaderBox(QWidget *parent) : QWidget(parent) {}
    void setTint(const QColor &tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
};

} // namespace widgets
