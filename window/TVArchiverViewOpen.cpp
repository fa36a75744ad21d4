// Opening entries with the desktop's applications.
#include "TVArchiverView.h"

void TVArchiverView::OpenSelectedEntries()
{
}
