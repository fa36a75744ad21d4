// The roster of this process, and launching with the desktop's default applications.
#include <Roster.h>

#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <Application.h>
#include <List.h>
#include <Message.h>
#include <Node.h>
#include <NodeInfo.h>
#include <Path.h>

#include "DesktopEntry.h"

namespace
{

// Const, so the methods called through be_roster have to be const as well.
const BRoster sRoster;

// An argument that looks like an option would be read as one by the opener.
status_t check_argument(const char* argument)
{
	// The empty string is refused along with NULL, so argument[0] is read only from a real string.
	if (argument == NULL || argument[0] == '\0' || argument[0] == '-')
		return B_BAD_VALUE;
	return B_OK;
}

status_t path_for_ref(const entry_ref* ref, std::string* path)
{
	if (ref == NULL)
		return B_BAD_VALUE;
	BEntry entry(ref);
	BPath resolved;
	// An entry can name a file that does not exist, hence the separate test. The output path is
	// written only on success.
	if (!entry.Exists() || entry.GetPath(&resolved) != B_OK)
		return B_ENTRY_NOT_FOUND;
	*path = resolved.Path();
	return B_OK;
}

// The document's type: its type attribute, else what its contents say.
std::string document_type(const entry_ref* ref)
{
	BNode node(ref);
	BNodeInfo info(&node);
	char type[B_MIME_TYPE_LENGTH];
	if (info.InitCheck() == B_OK && info.GetType(type) == B_OK && type[0] != '\0')
		return type;
	// Reached when the node cannot be read or has no type; the generic binary type still lets a
	// default application be looked up.
	return "application/octet-stream";
}

status_t launch_default(const char* mimeType, const std::vector<std::string>& arguments,
                        team_id* team)
{
	if (mimeType == NULL)
		return B_BAD_VALUE;
	BPrivate::DesktopEntry application;
	status_t status = application.SetToDefault(mimeType);
	if (status != B_OK)
		return status;
	return application.Launch(arguments, team);
}

status_t launch_document(const entry_ref* ref, team_id* team)
{
	std::string path;
	status_t status = path_for_ref(ref, &path);
	if (status != B_OK)
		return status;
	// The document's path is the only argument. It is a full path, so it begins with '/' and
	// cannot be taken for an option.
	return launch_default(document_type(ref).c_str(), {path}, team);
}

status_t find_default(const char* mimeType, entry_ref* app)
{
	if (app == NULL)
		return B_BAD_VALUE;
	BPrivate::DesktopEntry application;
	status_t status = application.SetToDefault(mimeType);
	std::string program;
	// Runs only after the type was resolved, and either failure returns below before app is
	// touched.
	if (status == B_OK)
		status = application.ProgramPath(&program);
	if (status != B_OK)
		return status;
	return get_ref_for_path(program.c_str(), app);
}

} // namespace

// Initialized with a constant address, so the pointer is already set when constructors of other
// static objects run.
const BRoster* be_roster = &sRoster;

// -1 marks thread, team and port as unknown until the application fills them in.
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
	// MIME signatures compare without regard to case. be_app is NULL while no application object
	// exists, and then no signature is found.
	if (be_app == NULL || strcasecmp(signature, be_app->Signature()) != 0)
		return B_ERROR;
	return be_app->GetAppInfo(info);
}

status_t BRoster::GetAppInfo(entry_ref* ref, app_info* info) const
{
	if (ref == NULL || info == NULL)
		return B_BAD_VALUE;
	// info is filled in before its ref is compared, so its contents count only when B_OK is
	// returned.
	if (be_app == NULL || be_app->GetAppInfo(info) != B_OK || info->ref != *ref)
		return B_ERROR;
	return B_OK;
}

status_t BRoster::GetRunningAppInfo(team_id team, app_info* info) const
{
	if (info == NULL)
		return B_BAD_VALUE;
	// Only this process can be described, and only while it has an application object.
	if (be_app == NULL || team != getpid())
		return B_BAD_TEAM_ID;
	return be_app->GetAppInfo(info);
}

status_t BRoster::GetActiveAppInfo(app_info* info) const
{
	// Reports this process whether or not it is really the active one.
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
	// Works because error codes are negative and process ids are not.
	return TeamFor(signature) >= 0;
}

void BRoster::GetAppList(BList* teams) const
{
	// The list item is the team id itself cast to a pointer, not an address. Readers cast it back
	// through intptr_t and must not dereference or free it.
	if (teams != NULL && be_app != NULL)
		teams->AddItem((void*)(intptr_t)getpid());
}

status_t BRoster::Launch(const char* mimeType, BMessage* message, team_id* team) const
{
	// The documents of a message are handed over as files; none just starts
	// the application.
	std::vector<std::string> arguments;
	entry_ref ref;
	// FindRef() fails at the first index past the end, which ends the loop: with two refs, indexes
	// 0 and 1 are added and 2 stops it. A NULL message gives no arguments.
	for (int32 i = 0; message != NULL && message->FindRef("refs", i, &ref) == B_OK; i++) {
		std::string path;
		status_t status = path_for_ref(&ref, &path);
		// One document that cannot be resolved stops the whole launch, before any program is
		// started.
		if (status != B_OK)
			return status;
		arguments.push_back(path);
	}
	return launch_default(mimeType, arguments, team);
}

status_t BRoster::Launch(const char* mimeType, int argc, const char* const* args,
                         team_id* team) const
{
	// NULL args are fine as long as argc is 0.
	if (argc < 0 || (argc > 0 && args == NULL))
		return B_BAD_VALUE;
	std::vector<std::string> arguments;
	for (int i = 0; i < argc; i++) {
		// All arguments are checked before the launch, so "a.txt" followed by "-x" returns
		// B_BAD_VALUE and starts nothing.
		status_t status = check_argument(args[i]);
		if (status != B_OK)
			return status;
		arguments.push_back(args[i]);
	}
	return launch_default(mimeType, arguments, team);
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage*, team_id* team) const
{
	return launch_document(ref, team);
}

status_t BRoster::Launch(const entry_ref* ref, int, const char* const*, team_id* team) const
{
	return launch_document(ref, team);
}

status_t BRoster::FindApp(const char* mimeType, entry_ref* app) const
{
	return find_default(mimeType, app);
}

status_t BRoster::FindApp(entry_ref* ref, entry_ref* app) const
{
	std::string path;
	// The path itself is not used further; resolving it makes a missing document fail with
	// B_ENTRY_NOT_FOUND instead of being looked up under the generic type.
	status_t status = path_for_ref(ref, &path);
	if (status != B_OK)
		return status;
	return find_default(document_type(ref).c_str(), app);
}
