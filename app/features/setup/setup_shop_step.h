#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace core {
class WorkspaceController;
}
namespace kit {
class TextField;
}

namespace widgets::setup {

struct StepContext;

// The shop-name form: the field with what was typed in it, the error under
// it and the save under way. It outlives the step's widgets, which are drawn
// anew on every change; changed() asks for that drawing.
class ShopForm : public QObject
{
    Q_OBJECT
public:
    static constexpr int kShopNameMax = 60;

    // home holds the field between drawings and is the form's parent.
    ShopForm(core::WorkspaceController *controller, const QString &initialShopName, bool canAct, QWidget *home);

    // Made on first use with the record's shop name, else the initial one.
    kit::TextField *field();
    const std::optional<QString> &error() const { return m_error; }
    bool saving() const { return m_saving; }

    // Takes the field off a step that goes; says whether it had the focus.
    bool park();
    void focus();
    void save();

Q_SIGNALS:
    void changed();

private:
    QPointer<core::WorkspaceController> m_ws;
    QString m_initialShopName;
    bool m_canAct;
    QWidget *m_home;
    QPointer<kit::TextField> m_field;
    std::optional<QString> m_error;
    bool m_saving = false;
};

// Step 0: the shop's name, with a letter counter, its error and "下一步".
class ShopStep : public QWidget
{
    Q_OBJECT
public:
    ShopStep(ShopForm *form, const StepContext &context, QWidget *parent = nullptr);
};

} // namespace widgets::setup
