// Ordering the rows; the records keep the archive's order.
#include "TVArchiverView.h"

void TVArchiverView::SortBy(int32, bool)
{
}
