#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace core {
class AuthController;
}

namespace screens {

// A plain widget filled with one theme colour.
class Fill : public QWidget
{
public:
    Fill(std::function<QColor()> color, QWidget *parent) : QWidget(parent), m_color(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor()> m_color;
};

// The narrow layout's menu button with the sum of the badges.
class MenuButton : public QAbstractButton
{
public:
    explicit MenuButton(QWidget *parent);
    void setCount(qint64 count);
    QString badge() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_count = 0;
};

// The offline and update notices above the page; made anew only when what
// they say changes.
class ShellBanners : public QWidget
{
public:
    explicit ShellBanners(QWidget *parent);
    void refresh(core::AuthController *auth);

private:
    QVBoxLayout *m_column;
    QString m_key;
};

} // namespace screens
