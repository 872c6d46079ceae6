#pragma once

class QAbstractItemView;

namespace widgets {

// Tells the program's picture loader how many rows of `view`, each
// `rowHeight` high, show at once, and again whenever the view's height
// changes, so the pictures kept follow what the list shows.
void countShownPictures(QAbstractItemView *view, int rowHeight);

} // namespace widgets
