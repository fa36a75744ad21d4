// The roster of this process, and launching through the desktop's opener.
#include <Roster.h>

#include <spawn.h>
#include <string.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <Application.h>
#include <List.h>
#include <Message.h>
#include <Path.h>

#include "Server.h"

namespace
{

const BRoster sRoster;

// Runs the desktop's opener for one document or address, with no shell in
// between; the child is reaped in the background.
status_t open_with_desktop(const char* what, team_id* team)
{
	if (what == NULL || what[0] == '\0' || what[0] == '-')
		return B_BAD_VALUE;
	const char* argv[] = {"xdg-open", what, NULL};
	std::vector<std::string> environment = BPrivate::server::ChildEnvironment();
	std::vector<char*> envp;
	for (std::string& entry : environment)
		envp.push_back(&entry[0]);
	envp.push_back(NULL);
	pid_t pid;
	int result =
	    posix_spawnp(&pid, "xdg-open", NULL, NULL, const_cast<char* const*>(argv), envp.data());
	if (result != 0)
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	if (team != NULL)
		*team = pid;
	std::thread([pid] {
		int status;
		waitpid(pid, &status, 0);
	}).detach();
	return B_OK;
}

status_t open_ref(const entry_ref* ref, team_id* team)
{
	if (ref == NULL)
		return B_BAD_VALUE;
	BEntry entry(ref);
	BPath path;
	if (!entry.Exists() || entry.GetPath(&path) != B_OK)
		return B_ENTRY_NOT_FOUND;
	return open_with_desktop(path.Path(), team);
}

} // namespace

const BRoster* be_roster = &sRoster;

app_info::app_info() : thread(-1), team(-1), port(-1), flags(0)
{
	signature[0] = '\0';
}

app_info::~app_info() {}

BRoster::BRoster() {}
BRoster::~BRoster() {}

status_t BRoster::GetAppInfo(const char* signature, app_info* info) const
{
	if (signature == NULL || info == NULL)
		return B_BAD_VALUE;
	if (be_app == NULL || strcasecmp(signature, be_app->Signature()) != 0)
		return B_ERROR;
	return be_app->GetAppInfo(info);
}

status_t BRoster::GetAppInfo(entry_ref* ref, app_info* info) const
{
	if (ref == NULL || info == NULL)
		return B_BAD_VALUE;
	if (be_app == NULL || be_app->GetAppInfo(info) != B_OK || info->ref != *ref)
		return B_ERROR;
	return B_OK;
}

status_t BRoster::GetRunningAppInfo(team_id team, app_info* info) const
{
	if (info == NULL)
		return B_BAD_VALUE;
	if (be_app == NULL || team != getpid())
		return B_BAD_TEAM_ID;
	return be_app->GetAppInfo(info);
}

status_t BRoster::GetActiveAppInfo(app_info* info) const
{
	return GetRunningAppInfo(getpid(), info);
}

team_id BRoster::TeamFor(const char* signature) const
{
	app_info info;
	if (GetAppInfo(signature, &info) != B_OK)
		return B_ERROR;
	return info.team;
}

bool BRoster::IsRunning(const char* signature) const
{
	return TeamFor(signature) >= 0;
}

void BRoster::GetAppList(BList* teams) const
{
	if (teams != NULL && be_app != NULL)
		teams->AddItem((void*)(intptr_t)getpid());
}

status_t BRoster::Launch(const char*, BMessage* message, team_id* team) const
{
	if (message == NULL)
		return B_BAD_VALUE;
	entry_ref ref;
	status_t status = B_BAD_VALUE;
	for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
		status = open_ref(&ref, team);
		if (status != B_OK)
			return status;
	}
	const char* url;
	for (int32 i = 0; message->FindString("url", i, &url) == B_OK; i++) {
		status = open_with_desktop(url, team);
		if (status != B_OK)
			return status;
	}
	return status;
}

status_t BRoster::Launch(const char*, int argc, const char* const* args, team_id* team) const
{
	if (argc <= 0 || args == NULL)
		return B_BAD_VALUE;
	for (int i = 0; i < argc; i++) {
		status_t status = open_with_desktop(args[i], team);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage*, team_id* team) const
{
	return open_ref(ref, team);
}

status_t BRoster::Launch(const entry_ref* ref, int, const char* const*, team_id* team) const
{
	return open_ref(ref, team);
}

status_t BRoster::FindApp(const char*, entry_ref*) const
{
	return B_LAUNCH_FAILED_APP_NOT_FOUND;
}

status_t BRoster::FindApp(entry_ref*, entry_ref*) const
{
	return B_LAUNCH_FAILED_APP_NOT_FOUND;
}
