// The texts of the language table that the view shows.
#include "TVArchiverView.h"
#include "WindowTexts.h"

const char* window_app_name()
{
	return "ヴィントロアーカイバ";
}

std::string window_message(int n)
{
	return std::string();
}

std::string TVArchiverView::AppDisplayName()
{
	return window_message(0);
}

std::string TVArchiverView::WindowTitleNoArc()
{
	return window_message(7);
}

std::string TVArchiverView::AlertTitle()
{
	return window_message(11);
}
