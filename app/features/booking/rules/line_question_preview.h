#pragma once

// A painted imitation of the LINE chat in which a customer books: the
// built-in name and phone questions, one question per booking-form question
// with its quick replies and a sample answer, then the confirmation card.
// It draws its inputs only; the customer, phone and e-mail are made up.

#include "features/booking/data/booking_models.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace booking {

// The sample customer the chat puts words in the mouth of.
inline constexpr const char16_t *kLineSampleName = u"林雅婷";
inline constexpr const char16_t *kLineSamplePhone = u"0912345678";
inline constexpr const char16_t *kLineSampleEmail = u"yating.demo@example.com";

// The shop's message that asks one question.
QString lineQuestionText(const models::BookingFormField &field);
// The quick-reply pills under that message, in order (none: no row).
QStringList lineQuickReplies(const models::BookingFormField &field);
// The customer's sample answer.
QString lineSampleAnswer(const models::BookingFormField &field);

class LineQuestionPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSideFree = 48;    // kept free on the side a message does not come from
    static constexpr int kCardWidth = 240;  // the confirmation card
    static constexpr int kLabelColumn = 72; // its label column

    // One drawn element, top to bottom.
    struct Item {
        enum class Kind { shop, customer, quickReplies, confirm, note };
        Kind kind;
        QString text;
        QStringList pills;
        friend bool operator==(const Item &, const Item &) = default;
    };

    LineQuestionPreview(const QList<models::BookingFormField> &questions, const QString &serviceName,
                        const QString &accountName, QWidget *parent = nullptr);

    void setInputs(const QList<models::BookingFormField> &questions, const QString &serviceName,
                   const QString &accountName);

    // What is drawn, for tests and the screen reader.
    QString headerTitle() const;
    QList<Item> items() const;
    // The confirmation card's rows (label, value).
    QList<std::pair<QString, QString>> confirmRows() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Lays the chat out at a width; paints when a painter is given. Returns
    // the height used.
    int layout(int width, class QPainter *painter) const;

    QList<models::BookingFormField> m_questions;
    QString m_service;
    QString m_account;
    // The last height asked for, by width: layouts ask several times a pass.
    mutable int m_heightWidth = -1;
    mutable int m_height = 0;
};

} // namespace booking
