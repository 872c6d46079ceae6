#pragma once

#include "theme/colors.h"
#include "widgets/common/icons.h"

#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QBoxLayout;
class QGraphicsOpacityEffect;

namespace kit {
class Button;
class IconButton;
class IconView;
class Text;
class TextField;
class ToggleSwitch;
} // namespace kit

namespace widgets {

// One editable webhook forward: the on/off switch, the name and address
// fields, the status and test lines, "測試" and the delete button. It holds
// the fields' text; everything else it shows comes from its page through
// setLook(), so the page's state stays the one truth. The fields stand side
// by side from 600 wide, else the name above the address.
class WebhookForwardRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 600;
    static constexpr int kNameWidth = 180;
    static constexpr double kDisabledOpacity = 0.6;

    // A line under the fields: icon, text, colour, weight and a tooltip.
    struct Line {
        kit::Icon icon = kit::Icon::info;
        QString text;
        theme::ColorFn color;
        bool semibold = false;
        QString tooltip;
        friend bool operator==(const Line &a, const Line &b)
        {
            return a.icon == b.icon && a.text == b.text && a.semibold == b.semibold && a.tooltip == b.tooltip;
        }
    };

    // What the row shows besides the fields' text.
    struct Look {
        bool enabled = true;
        bool saving = false;
        bool testing = false;
        QString nameError;
        QString urlError;
        Line status;
        std::optional<Line> test;
    };

    WebhookForwardRow(const QString &name, const QString &url, bool enabled, QWidget *parent = nullptr);

    void setLook(const Look &look);
    const Look &look() const { return m_look; }

    QString name() const;
    QString url() const;
    kit::TextField *nameField() const { return m_name; }
    kit::TextField *urlField() const { return m_url; }
    kit::ToggleSwitch *enabledSwitch() const { return m_switch; }
    QAbstractButton *testButton() const;
    QAbstractButton *deleteButton() const;
    bool sideBySide() const { return m_sideBySide; }
    // The texts on screen (tests).
    QString nameErrorText() const;
    QString urlErrorText() const;
    QString statusText() const;
    QString testText() const;  // empty without a test line

Q_SIGNALS:
    void nameEdited();
    void urlEdited();
    void enabledToggled(bool on);
    void testRequested();
    void removeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct LineView {
        QWidget *box = nullptr;
        kit::IconView *icon = nullptr;
        kit::Text *text = nullptr;
    };
    static LineView makeLine(QWidget *parent);
    static void showLine(const LineView &view, const Line &line);

    kit::ToggleSwitch *m_switch;
    kit::TextField *m_name;
    kit::TextField *m_url;
    kit::Text *m_nameError;
    kit::Text *m_urlError;
    QWidget *m_fields;
    QBoxLayout *m_fieldsLayout;
    QWidget *m_nameBox;
    QGraphicsOpacityEffect *m_fade;
    LineView m_status;
    LineView m_test;
    kit::Button *m_testButton;
    kit::IconButton *m_delete;
    Look m_look;
    bool m_sideBySide = false;
};

} // namespace widgets
