// The yardstick for the start-up benchmark: a bare Qt window of the console's
// size that reports its first visible frame and its resident memory the way
// the console does, then ends. With "--text" it shows one line of Traditional
// Chinese, so it loads the CJK font the console cannot start without.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

long residentKb()
{
    long kb = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        long pages = 0, resident = 0;
        if (std::fscanf(f, "%ld %ld", &pages, &resident) == 2)
            kb = resident * 4;
        std::fclose(f);
    }
    return kb;
}

class Bare : public QWidget
{
protected:
    bool event(QEvent *e) override
    {
        const bool handled = QWidget::event(e);
        // Reported once the paint has been handed to the window, as the
        // console's engine does.
        if (e->type() == QEvent::Paint && !m_reported) {
            m_reported = true;
            QTimer::singleShot(0, this, [] {
                std::printf("first-frame rss-kb=%ld\n", residentKb());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return handled;
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Bare window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setGeometry(80, 60, 1280, 820);
    if (QCoreApplication::arguments().contains(QStringLiteral("--text"))) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("正在啟動，請稍候"), &window), 0, Qt::AlignCenter);
    }
    window.show();
    return QApplication::exec();
}
