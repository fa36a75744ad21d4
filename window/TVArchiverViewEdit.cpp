// Changing the entries: deleting them, reading their names in another charset.
#include "TVArchiverView.h"

void TVArchiverView::DeleteSelectedEntries()
{
}

bool TVArchiverView::NameCharsets(std::vector<std::string>*, std::string*)
{
	return false;
}

void TVArchiverView::ReadNamesAs(const char*)
{
}
