#pragma once

#include "theme/metrics.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace kit {

class Text;

// A row of a short list: leading element, title and subtitle, trailing
// element. With onTap it is a button (hover fill, hand cursor, selected
// state read by assistive technology); without it the row is inert.
class ListRow : public QAbstractButton
{
    Q_OBJECT
public:
    ListRow(const QString &title, QWidget *leading, const QString &subtitle = {}, QWidget *trailing = nullptr,
            bool selected = false, std::function<void()> onTap = {}, std::optional<int> height = std::nullopt,
            QMargins padding = QMargins(theme::space::md, 0, theme::space::md, 0), QWidget *parent = nullptr);

    bool selected() const { return isChecked(); }
    void setSelected(bool selected);
    bool hovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void nextCheckState() override {}

private:
    void restyleTitle();

    Text *m_title;
    bool m_tappable;
    bool m_hovered = false;
};

} // namespace kit
