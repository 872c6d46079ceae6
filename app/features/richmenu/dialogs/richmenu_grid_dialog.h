#pragma once

// The grid generator: fills the whole page, or the one selected area, with
// rows × columns of tap areas of equal or typed sizes, keeping or replacing
// the areas already there. The page applies the result as one edit and
// selects the new cells.

#include "features/richmenu/data/richmenu_models.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace kit {
class AppDialog;
class SegmentedControl;
class Text;
class TextField;
} // namespace kit

namespace richmenu {

struct RichMenuGridResult
{
    // The kept areas in their order, then the new cells.
    models::RichMenuAreas areas;
    // Where the new cells are in areas, ascending.
    QList<int> selection;
};

enum class RmGridScope { replaceAll, add, insideSelected };

inline constexpr int kRmMaxAreas = 20;
inline constexpr int kRmGridMaxTracks = 6;

struct RmGridInput
{
    QString size = QStringLiteral("large");
    models::RichMenuAreas areas;
    std::optional<int> selected;

    bool insideAvailable() const;
};

struct RmGridState
{
    int rows = 2;
    int columns = 3;
    bool pixelMode = false;
    bool customRows = false;
    bool customColumns = false;
    bool keepActions = true;
    RmGridScope scope = RmGridScope::replaceAll;
    std::array<QString, kRmGridMaxTracks> rowTexts;
    std::array<QString, kRmGridMaxTracks> columnTexts;

    // Rows 1 on a small page; inside the selected area when one is given.
    static RmGridState start(const RmGridInput &input);
};

struct RmGridComputation
{
    models::RmBox bounds;
    models::RichMenuAreas kept;
    std::optional<RichMenuGridResult> result;
    QString error;
    int cellCount() const { return result ? int(result->selection.size()) : 0; }
};

RmGridComputation computeRmGrid(const RmGridInput &input, const RmGridState &state);

class RmGridPreview : public QWidget
{
    Q_OBJECT
public:
    explicit RmGridPreview(QWidget *parent = nullptr);
    void setContent(const QString &size, const RmGridComputation &computation);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF pageRect() const;

    QString m_size = QStringLiteral("large");
    RmGridComputation m_c;
};

// A label, minus, the value and plus; the value stays within 1 to 6.
class RmGridStepper : public QWidget
{
    Q_OBJECT
public:
    RmGridStepper(const QString &label, QWidget *parent = nullptr);
    void setValue(int value);
    int value() const { return m_value; }
    QAbstractButton *minus() const { return m_minus; }
    QAbstractButton *plus() const { return m_plus; }
    std::function<void(int)> onChanged;

private:
    int m_value = 1;
    QAbstractButton *m_minus;
    QAbstractButton *m_plus;
    kit::Text *m_shown;
};

class RmGridView : public QWidget
{
    Q_OBJECT
public:
    explicit RmGridView(const RmGridInput &input, QWidget *parent = nullptr);
    std::function<void()> onChanged;

    const RmGridState &state() const { return m_state; }
    const RmGridComputation &computation() const { return m_c; }
    QString summary() const;
    RmGridStepper *rowsStepper() const { return m_rows; }
    RmGridStepper *columnsStepper() const { return m_cols; }
    kit::SegmentedControl *unitSwitch() const { return m_unit; }
    QCheckBox *customRowsBox() const { return m_tracks[0].custom; }
    QCheckBox *customColumnsBox() const { return m_tracks[1].custom; }
    QLineEdit *rowField(int i) const;
    QLineEdit *columnField(int i) const;
    // Null when the choice is not offered.
    QRadioButton *scopeButton(RmGridScope scope) const;
    QCheckBox *keepActionsBox() const { return m_keep; }
    RmGridPreview *preview() const { return m_preview; }

private:
    struct Tracks
    {
        QCheckBox *custom = nullptr;
        kit::Text *note = nullptr;
        QWidget *fieldRow = nullptr;
        std::array<kit::TextField *, kRmGridMaxTracks> fields{};
        std::array<kit::Text *, kRmGridMaxTracks> suffixes{};
        std::array<QWidget *, kRmGridMaxTracks> cells{};
    };
    QWidget *makeTracks(Tracks &t, bool rows);
    void refresh();

    RmGridInput m_in;
    RmGridState m_state;
    RmGridComputation m_c;
    RmGridPreview *m_preview;
    kit::Text *m_summary;
    RmGridStepper *m_rows;
    RmGridStepper *m_cols;
    kit::SegmentedControl *m_unit;
    Tracks m_tracks[2];
    QRadioButton *m_scope[3] = {};
    QCheckBox *m_keep;
};

kit::AppDialog *showRichMenuGridDialog(QWidget *context, const models::RichMenuAreas &areas,
                                       std::optional<int> selected, const QString &size,
                                       std::function<void(std::optional<RichMenuGridResult>)> done);

} // namespace richmenu
