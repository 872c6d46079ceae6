/*
 * Builds a page toolbar from two wrapping flows in one box layout. The leading widget and the
 * filters fill the stretching part, and the actions, if any, get a flow of their own. On each
 * resize the box turns from a row into a column when the toolbar is narrower than kWideFrom.
 * ToolbarSearch wraps a TextField with a search icon and a clear button, and reports every text
 * change through both its callback and its signal.
 */
#include "widgets/common/toolbar.h"

#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/text_field.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace kit {

Toolbar::Toolbar(QWidget *leading, const QList<QWidget *> &filters, const QList<QWidget *> &actions,
                 QMargins padding, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *lead = new QWidget(this);
    auto *leadFlow = new FlowLayout(lead, theme::space::sm, theme::space::sm);
    leadFlow->setContentsMargins(0, 0, 0, 0);
    if (leading)
        leadFlow->addWidget(leading);
    for (QWidget *f : filters)
        leadFlow->addWidget(f);
    m_outer = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_outer->setContentsMargins(padding);
    m_outer->setSpacing(theme::space::md);
    m_outer->addWidget(lead, 1);
    // With no actions there is no second flow and m_actions stays null, so resizeEvent never
    // changes the direction and actionsBeside returns false.
    if (!actions.isEmpty()) {
        m_actions = new QWidget(this);
        auto *flow = new FlowLayout(m_actions, theme::space::sm, theme::space::sm);
        flow->setContentsMargins(0, 0, 0, 0);
        for (QWidget *a : actions)
            flow->addWidget(a);
        m_outer->addWidget(m_actions, 0, Qt::AlignVCenter);
    }
}

bool Toolbar::actionsBeside() const
{
    return m_actions && m_outer->direction() == QBoxLayout::LeftToRight;
}

void Toolbar::resizeEvent(QResizeEvent *event)
{
    if (m_actions) {
        // At or above kWideFrom the actions sit beside the leading part. Below it they go
        // underneath, aligned left, with tighter spacing. The layout is changed only when the
        // direction flips, so ordinary resizes leave it as it is.
        const bool wide = event->size().width() >= kWideFrom;
        const auto direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_outer->direction() != direction) {
            m_outer->setDirection(direction);
            m_outer->setSpacing(wide ? theme::space::md : theme::space::sm);
            m_outer->setAlignment(m_actions, wide ? Qt::AlignVCenter : Qt::AlignLeft);
        }
    }
    QWidget::resizeEvent(event);
}

ToolbarSearch::ToolbarSearch(const QString &hint, std::function<void(const QString &)> onChanged, int width,
                             QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field = new TextField(this);
    m_field->setLeadingIcon(Icon::search);
    m_field->setPlaceholder(hint);
    m_field->setFixedHeight(kHeight);
    // The clear button is shown only for a non-empty field, here and in every text change below.
    m_clear = new IconButton(Icon::close, u"清除"_s, nullptr, theme::size::iconSmall);
    m_clear->setBoxSize(28);
    m_clear->setVisible(!m_field->text().isEmpty());
    m_field->addTrailingWidget(m_clear);
    layout->addWidget(m_field);
    setFixedSize(width, kHeight);
    setFocusProxy(m_field->editor());
    // Each change, whether typed or set through editor(), first updates the clear button, then
    // calls the callback, then emits changed.
    connect(m_field->editor(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        if (m_onChanged)
            m_onChanged(text);
        Q_EMIT changed(text);
    });
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        // Clearing goes through the editor, so the textChanged handler above hides the button and
        // reports the empty text. Focus returns to the field for typing.
        m_field->editor()->clear();
        m_field->editor()->setFocus();
    });
}

QLineEdit *ToolbarSearch::editor() const
{
    return m_field->editor();
}

QString ToolbarSearch::text() const
{
    return m_field->text();
}

} // namespace kit
