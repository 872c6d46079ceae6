/*
 * Declares the rename view with its validation and result hook, and the options and entry point
 * that show it in a dialog.
 */
#pragma once

// The rename dialog: one text field with its counter and help.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace kit {
class AppDialog;
class Text;
class TextField;
} // namespace kit

namespace richmenu {

class RmRenameView : public QWidget
{
    Q_OBJECT
public:
    RmRenameView(const QString &value, const QString &label, const std::optional<QString> &helper, int maxLength,
                 QWidget *parent = nullptr);
    // Called only by submit, with trimmed text that is not empty and is within the limit.
    std::function<void(const QString &)> onDone;

    void submit();
    QLineEdit *edit() const;
    QString counterText() const;
    QString errorText() const;

private:
    void setError(const QString &error);

    // The limit that submit applies, counted with charCount.
    int m_max;
    kit::TextField *m_field;
    kit::Text *m_counter;
    kit::Text *m_error;
};

struct RmRenameOptions
{
    std::optional<QString> helper;
    // Used when the caller gives no other limit.
    int maxLength = 300;
};

kit::AppDialog *showRichMenuRenameDialog(QWidget *context, const QString &value, const QString &label,
                                         const QString &title, const RmRenameOptions &options,
                                         std::function<void(std::optional<QString>)> done);

} // namespace richmenu
