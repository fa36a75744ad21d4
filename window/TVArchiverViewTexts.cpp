// The texts of the language table that the view shows.
#include "AppIdentity.h"
#include "Globals.h"
#include "TVArchiverView.h"

std::string TVArchiverView::AppDisplayName()
{
	return gLLM.Msg(LLM_APP_NAME);
}

std::string TVArchiverView::WindowTitleNoArc()
{
	return gLLM.Msg(LLM_EMPTY_TITLE);
}

std::string TVArchiverView::AlertTitle()
{
	return gLLM.Msg(LLM_ALERT_TITLE);
}
