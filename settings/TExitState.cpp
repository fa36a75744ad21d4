/*
 * Stores the last session's folders and window frame in a BMessage and reads them back. Panel
 * folders are entry_refs in memory but path strings in the message, so they are converted on the
 * way out and looked up again on the way in. Both directions go on after a failed field and report
 * one combined result.
 */
#include "TExitState.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Path.h>

namespace
{

// Tries HOME, then the user's passwd entry, then the root; an empty HOME counts as unset.
std::string home_folder()
{
	const char* home = getenv("HOME");
	if (home != nullptr && home[0] != '\0')
		return home;
	struct passwd* entry = getpwuid(getuid());
	if (entry != nullptr && entry->pw_dir != nullptr)
		return entry->pw_dir;
	return "/";
}

// An empty ref stores nothing; neither does one whose path is gone.
bool add_folder(BMessage* msg, const char* key, const entry_ref& ref)
{
	if (ref == entry_ref())
		return true;
	BPath path(&ref);
	struct stat st;
	if (path.InitCheck() != B_OK || path.Path() == nullptr || stat(path.Path(), &st) != 0 ||
	    !S_ISDIR(st.st_mode))
		return true;
	return msg->AddString(key, path.Path()) == B_OK;
}

} // namespace

TExitState::TExitState() : DestFolder(home_folder()), WinFrame(5, 24, 300, 200) {}

TExitState::~TExitState() = default;

bool TExitState::Archive(BMessage* msg)
{
	bool ok = korvel::TArchivable::Archive(msg);
	// The call stands left of && so that it still runs when ok is already false.
	ok = add_folder(msg, "eBPF", BrowsePanelFolder) && ok;
	ok = add_folder(msg, "eOPF", OpenPanelFolder) && ok;
	ok = add_folder(msg, "eSPF", SavePanelFolder) && ok;
	ok = msg->AddString("eDeF", DestFolder.c_str()) == B_OK && ok;
	ok = msg->AddRect("_eFr", WinFrame) == B_OK && ok;
	return ok;
}

bool TExitState::Unarchive(const BMessage& msg)
{
	bool ok = korvel::TArchivable::Unarchive(msg);
	struct {
		const char* key;
		entry_ref* folder;
	} folders[] = {
	    {"eBPF", &BrowsePanelFolder},
	    {"eOPF", &OpenPanelFolder},
	    {"eSPF", &SavePanelFolder},
	};
	for (auto& folder : folders) {
		const char* path = nullptr;
		// A missing key leaves that folder as it was and makes the result false, but the loop goes
		// on.
		if (FindString(msg, folder.key, path) != B_OK) {
			ok = false;
			continue;
		}
		entry_ref ref;
		// A folder that can no longer be reached is forgotten.
		if (path == nullptr || get_ref_for_path(path, &ref) != B_OK)
			ref = entry_ref();
		*folder.folder = ref;
	}
	ok = FindString(msg, "eDeF", DestFolder) == B_OK && ok;
	ok = FindRect(msg, "_eFr", WinFrame) == B_OK && ok;
	return ok;
}
