#pragma once

#include "widgets/common/text.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

namespace testsupport {

// The first shown child of that name: screens keep hidden copies (narrow and
// wide layouts, closed steps) under the same names.
template <typename T = QAbstractButton>
T *named(QWidget *root, const QString &name)
{
    const auto all = root->findChildren<T *>(name);
    for (T *w : all) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

// The texts of the shown labels of that name, in tree order.
inline QStringList texts(QWidget *root, const QString &name)
{
    QStringList out;
    for (auto *t : root->findChildren<kit::Text *>(name)) {
        if (t->isVisible())
            out << t->text();
    }
    return out;
}

} // namespace testsupport
