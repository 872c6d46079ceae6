#pragma once

#include <QWidget>

namespace ravosk {
class Messenger;
}

// The root application object: owns the program-wide services and shows the
// current screen inside the engine's view.
class RavoskApp : public QWidget
{
    Q_OBJECT
public:
    explicit RavoskApp(ravosk::Messenger *messenger, QWidget *parent = nullptr);

    ravosk::Messenger *messenger() const { return m_messenger; }

private:
    ravosk::Messenger *m_messenger;
};

// Program-wide look that must be in place before the first widget is shown.
void applyApplicationDefaults();
