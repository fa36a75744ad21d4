// The add-ons the tool loaded and one archive opened through them: its archiver, with the
// tool's progress, password source and overwrite policy set on it.
#ifndef CLI_ARCHIVE_SESSION_H
#define CLI_ARCHIVE_SESSION_H

#include <string>
#include <vector>

#include <Entry.h>

#include "TIndividualInfo.h"
#include "TNorpaProgress.h"

class TNorpaArchiver;
class TNorpaOverwriteAsker;

namespace cli
{

class PasswordSource;

// The add-ons beside the executable, then those of the common add-ons folder; released
// when it goes.
class InstalledArchivers
{
public:
	InstalledArchivers();
	~InstalledArchivers();
	InstalledArchivers(const InstalledArchivers&) = delete;
	InstalledArchivers& operator=(const InstalledArchivers&) = delete;

	const std::vector<TNorpaArchiver*>& List() const { return fArchivers; }

private:
	std::vector<TNorpaArchiver*> fArchivers;
};

class ArchiveSession
{
public:
	ArchiveSession(const std::vector<TNorpaArchiver*>& archivers, TNorpaProgress* progress,
	               PasswordSource* passwords, TNorpaOverwriteAsker* overwrites);
	~ArchiveSession();

	// Opens path; false with the message said on standard error.
	bool Open(const std::string& path);
	// Lists the entries; false (message said) when the listing failed or was damaged (then
	// *entries holds those read).
	bool List(std::vector<TIndividualInfo>* entries);

	TNorpaArchiver* Archiver() const { return fArchiver; }
	const std::string& Path() const { return fPath; }
	// Why the archiver's last call failed, in the tool's words; "" when it cannot say.
	std::string Reason(status_t status) const;
	// Said on standard error when a call failed: canceled by Ctrl+C, or what stopped it, after
	// whatFailed (the tool's first words for it).
	void SayFailure(status_t status, const std::string& whatFailed) const;

private:
	void Detach();

	std::vector<TNorpaArchiver*> fArchivers;
	TNorpaProgress* fProgress;
	PasswordSource* fPasswords;
	TNorpaOverwriteAsker* fOverwrites;
	TNorpaArchiver* fArchiver;
	std::string fPath;
	entry_ref fRef;
};

} // namespace cli

#endif
