#pragma once

#include <QString>

namespace widgets {

// The example knowledge document: an invented café, so the shop sees how
// a knowledge base is written and can try the tester at once.
QString kbExampleTitle();
QString kbExampleContent();

} // namespace widgets
