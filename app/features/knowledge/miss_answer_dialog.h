#pragma once

#include "features/ai/data/ai.h"
#include "widgets/common/app_dialog.h"

#include <QPointer>

class QPlainTextEdit;

namespace core {
class AiMissesStore;
} // namespace core
namespace kit {
class Button;
class Callout;
class Text;
} // namespace kit

namespace widgets {

// The answer dialog of the narrow layout: the answer goes into the
// knowledge base through the store; `answered` tells the answer once saved.
class MissAnswerDialog : public kit::AppDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static constexpr int kAnswerMax = 2000;

    MissAnswerDialog(core::AiMissesStore *store, const models::AiMiss &miss, QWidget *parent = nullptr);

    QPlainTextEdit *answerField() const { return m_answer; }
    kit::Button *saveButton() const { return m_save; }
    // The error shown under the field; empty when none.
    QString errorText() const;
    bool saving() const { return m_saving; }
    void submit();

Q_SIGNALS:
    void answered(const QString &answer);

private:
    struct Parts {
        QWidget *body;
        kit::Button *cancel;
        kit::Button *save;
    };
    MissAnswerDialog(core::AiMissesStore *store, const models::AiMiss &miss, const Parts &parts, QWidget *parent);
    static Parts makeParts();
    void setError(const QString &error);

    QPointer<core::AiMissesStore> m_store;
    models::AiMiss m_miss;
    QPlainTextEdit *m_answer;
    kit::Text *m_counter;
    kit::Callout *m_error;
    kit::Button *m_cancel;
    kit::Button *m_save;
    bool m_saving = false;
};

} // namespace widgets
