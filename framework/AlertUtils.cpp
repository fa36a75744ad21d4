/*
 * Builds alert boxes and opens the help file or a web page through the roster. The alerts share
 * one window title, kept under a lock, and compose their text the same way. show_help and show_url
 * try to launch first and fall back on show_msg, so a failed launch blocks the caller until the
 * user has answered the box.
 */
#include "AlertUtils.h"

#include <ctype.h>
#include <errno.h>

#include <mutex>
#include <string>

#include <AppDefs.h>
#include <Entry.h>
#include <Errors.h>
#include <Path.h>
#include <Roster.h>

#include "FileUtils.h"

namespace korvel
{

namespace
{

// Guards sAlertWindowTitle, since alerts may be opened from one window's thread while another sets
// the title.
std::mutex sTitleLock;
std::string sAlertWindowTitle = program_invocation_short_name;

std::string alert_window_title()
{
	// The title is returned as a copy, so the lock is released before the alert is built and waits
	// for an answer.
	std::lock_guard<std::mutex> guard(sTitleLock);
	return sAlertWindowTitle;
}

const char* const kDefaultButton = "ＯＫ";

std::string alert_text(const char* title, const char* text)
{
	// Null parts count as empty; the two line breaks are there in either case.
	std::string all = title != NULL ? title : "";
	all += "\n\n";
	if (text != NULL)
		all += text;
	return all;
}

char button_key(const char* label, long index, long escapeIndex)
{
	// Tested before the label, so the escape button gets Escape even when its label is empty.
	if (index == escapeIndex)
		return B_ESCAPE;
	if (label == NULL || label[0] == '\0')
		return 0;
	// The cast matters where char is signed: tolower is undefined for negative values, which bytes
	// of a UTF-8 label would give.
	return char(tolower(uint8(label[0])));
}

bool launched(status_t status)
{
	// An application that is already running is handed the document as well, so that answer counts
	// as success.
	return status == B_OK || status == B_ALREADY_RUNNING;
}

} // namespace

void set_alert_window_title(const char* title)
{
	std::lock_guard<std::mutex> guard(sTitleLock);
	sAlertWindowTitle = title != NULL ? title : "";
}

int32 show_alert(const char* title, const char* text, const char* button0, const char* button1,
                 const char* button2, long escape_index, alert_type type)
{
	// Buttons after a missing one are left out, as the alert takes them in order.
	if (button1 == NULL)
		button2 = NULL;
	BAlert* alert = new BAlert(alert_window_title().c_str(), alert_text(title, text).c_str(),
	                           button0, button1, button2, B_WIDTH_AS_USUAL, type);
	alert->SetShortcut(0, button_key(button0, 0, escape_index));
	if (button1 != NULL)
		alert->SetShortcut(1, button_key(button1, 1, escape_index));
	if (button2 != NULL)
		alert->SetShortcut(2, button_key(button2, 2, escape_index));
	// Go waits for the answer and the alert then deletes itself, so it must be made with new and
	// not touched afterwards.
	return alert->Go();
}

int32 show_msg(const char* title, const char* text, const char* button, alert_type type)
{
	BAlert* alert = new BAlert(alert_window_title().c_str(), alert_text(title, text).c_str(),
	                           button != NULL ? button : kDefaultButton, NULL, NULL,
	                           B_WIDTH_AS_USUAL, B_OFFSET_SPACING, type);
	return alert->Go();
}

bool show_help(const char* file_name, const char* title, const char* error_prefix)
{
	BEntry entry;
	get_entry(file_name, &entry, BASE_DIR_APP);
	entry_ref ref;
	status_t status = entry.GetRef(&ref);
	// An entry that could not be set fails in GetRef, so a file that cannot be located and one
	// that cannot be launched share the report below.
	if (status == B_OK)
		status = be_roster->Launch(&ref, (const BMessage*)NULL, NULL);
	if (launched(status))
		return true;
	BPath path;
	entry.GetPath(&path);
	std::string text = error_prefix != NULL ? error_prefix : "";
	// The full path is preferred; the bare name serves when the entry has no path.
	if (path.Path() != NULL)
		text += path.Path();
	else if (file_name != NULL)
		text += file_name;
	show_msg(title, text.c_str(), kDefaultButton, B_WARNING_ALERT);
	return false;
}

bool show_url(const char* url, const char* title, const char* error_prefix)
{
	const char* argv[] = {url};
	// Launches by type, not by file: the preferred application for HTML receives the address as
	// its argument.
	status_t status = be_roster->Launch("text/html", 1, argv, NULL);
	if (launched(status))
		return true;
	std::string text = error_prefix != NULL ? error_prefix : "";
	if (url != NULL)
		text += url;
	show_msg(title, text.c_str(), kDefaultButton, B_WARNING_ALERT);
	return false;
}

} // namespace korvel
