#pragma once

#include <QWidget>

namespace screens {

// Shown while the session starts: always dark, the mark, the product name
// and an indeterminate bar. No controls.
class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMarkSize = 64;
    static constexpr int kBarWidth = 160;

    explicit SplashScreen(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace screens
