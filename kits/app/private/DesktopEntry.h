// An application of the desktop, from its freedesktop .desktop file: found
// as the default for a MIME type (xdg-mime, which reads mimeapps.list) and
// started with its Exec line filled in, never through a shell.
#ifndef _DESKTOP_ENTRY_H
#define _DESKTOP_ENTRY_H

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace BPrivate
{

class DesktopEntry
{
public:
	typedef std::vector<std::string> Words;

	DesktopEntry();

	// B_LAUNCH_FAILED_NO_PREFERRED_APP when the type has no default,
	// B_LAUNCH_FAILED_APP_NOT_FOUND when its .desktop file is missing.
	status_t SetToDefault(const char* mimeType);
	// Reads the [Desktop Entry] group of a .desktop file.
	status_t SetTo(const char* path);

	const std::string& Path() const { return fPath; }
	const std::string& Exec() const { return fExec; }

	// The command lines that open arguments: one for each argument when Exec
	// takes a single file (%f, %u), else one with all of them (%F, %U, or
	// appended when Exec names none).
	status_t Commands(const Words& arguments, std::vector<Words>* commands) const;
	// Starts every command; *team is the first one's process id.
	status_t Launch(const Words& arguments, team_id* team) const;
	// The program Exec runs, looked up in PATH.
	status_t ProgramPath(std::string* path) const;

	// Exec's words, unquoted as the Desktop Entry format says.
	static status_t SplitExec(const std::string& exec, Words* words);
	// The file of a desktop file id in the XDG data folders.
	static status_t FindDesktopFile(const std::string& id, std::string* path);

private:
	std::string fPath;
	std::string fExec;
	std::string fName;
	std::string fIcon;
};

} // namespace BPrivate

#endif
