#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;

namespace kit {

class Text;

// The letters a person sees in `text` (grapheme clusters: an emoji with its
// modifiers, a letter with its accents count once).
int letterCount(const QString &text);

// How a message's length is counted, and its first `count` units.
struct Counting {
    std::function<int(const QString &)> count;
    std::function<QString(const QString &, int)> first;
};

// A multi-line message in the look of the kit's text fields, two to five
// lines growing with the text, with an optional title, the message of a
// failed check, optional help and a counter. Typing and pasting stop at the
// limit as `counting` counts.
class MessageField : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinLines = 2;
    static constexpr int kMaxLines = 5;

    MessageField(int max, Counting counting, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setHelp(const QString &help);
    void setPlaceholder(const QString &hint);

    QPlainTextEdit *editor() const { return m_edit; }
    QString text() const;
    // Sets the text without reporting it; a text past the limit is kept.
    void setText(const QString &text);
    QString counterText() const;
    void setError(const QString &message);
    QString error() const;
    // Whether the input has held the focus since the text was last set: an
    // insertion goes to its cursor then, else to the end.
    bool hasCursor() const { return m_focused; }
    // Puts `piece` in place of the selection (or at the cursor); false when
    // the text would pass the limit.
    bool insert(const QString &piece);

Q_SIGNALS:
    void edited(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onChanged();
    void showCount(const QString &text);
    void fitHeight();

    Counting m_counting;
    int m_max;
    Text *m_label = nullptr;
    QPlainTextEdit *m_edit;
    Text *m_error;
    Text *m_help;
    Text *m_counter;
    bool m_setting = false;
    bool m_focused = false;
};

} // namespace kit
