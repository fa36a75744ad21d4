// What is known about running applications, and launching documents.
#ifndef _ROSTER_H
#define _ROSTER_H

#include <Entry.h>
#include <SupportDefs.h>

class BList;
class BMessage;

#define B_LAUNCH_MASK 0x3
#define B_SINGLE_LAUNCH 0x0
#define B_MULTIPLE_LAUNCH 0x1
#define B_EXCLUSIVE_LAUNCH 0x2
#define B_BACKGROUND_APP 0x4
#define B_ARGV_ONLY 0x8

struct app_info {
	app_info();
	~app_info();

	thread_id thread;
	team_id team;
	port_id port;
	uint32 flags;
	entry_ref ref;
	char signature[B_MIME_TYPE_LENGTH];
};

class BRoster
{
public:
	BRoster();
	~BRoster();

	// Only this process is known: other signatures are B_ERROR.
	status_t GetAppInfo(const char* signature, app_info* info) const;
	status_t GetAppInfo(entry_ref* ref, app_info* info) const;
	status_t GetRunningAppInfo(team_id team, app_info* info) const;
	status_t GetActiveAppInfo(app_info* info) const;
	team_id TeamFor(const char* signature) const;
	bool IsRunning(const char* signature) const;
	void GetAppList(BList* teams) const;

	// Opens documents and addresses with the desktop's default application
	// for the type (a document's own type for a ref), without a shell.
	// team, when given, is the started program's pid. Arguments that begin
	// with '-' are refused; B_LAUNCH_FAILED_NO_PREFERRED_APP when the type
	// has no default application.
	status_t Launch(const char* mimeType, BMessage* message = NULL, team_id* team = NULL) const;
	status_t Launch(const char* mimeType, int argc, const char* const* args,
	                team_id* team = NULL) const;
	status_t Launch(const entry_ref* ref, const BMessage* message = NULL,
	                team_id* team = NULL) const;
	status_t Launch(const entry_ref* ref, int argc, const char* const* args,
	                team_id* team = NULL) const;

	// The program the default application for the type runs.
	status_t FindApp(const char* mimeType, entry_ref* app) const;
	status_t FindApp(entry_ref* ref, entry_ref* app) const;
};

extern const BRoster* be_roster;

#endif
