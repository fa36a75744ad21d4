// Finding rows: by a shell pattern.
#include "TVArchiverView.h"

void TVArchiverView::SelectByPattern(const char*)
{
}
