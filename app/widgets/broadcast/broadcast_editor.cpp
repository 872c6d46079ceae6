/*
 * Returns an empty widget owned by parent and ignores the inputs.
 */
#include "widgets/broadcast/broadcast_editor.h"

namespace broadcast {

QWidget *openBroadcastEditor(const BroadcastEditorInputs &, QWidget *parent)
{
    return new QWidget(parent);
}

} // namespace broadcast
