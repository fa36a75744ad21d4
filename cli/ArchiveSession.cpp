/*
 * Opens one archive at a time through the loaded add-ons and turns their failures into messages on
 * standard error. Open picks an add-on for the path and sets the progress, password source and
 * overwrite policy on it, and List then works on that archiver. SayFailure asks Reason for the
 * cause, which Reason gets from the archiver itself. The session borrows its archivers from
 * InstalledArchivers, so that object must outlive it.
 */
#include "ArchiveSession.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <FindDirectory.h>
#include <Path.h>

#include "CliTexts.h"
#include "Interrupt.h"
#include "NorpaArchiverSet.h"
#include "PasswordSource.h"
#include "TNorpaArchiver.h"

namespace cli
{

namespace
{

// Cuts the program's file name from its resolved path: "/opt/tool/vintoro" gives "/opt/tool". An
// empty string means the link could not be read.
std::string executable_folder()
{
	char path[4096];
	// readlink writes no terminator, so one byte is kept back for the '\0' set below.
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return std::string();
	path[length] = '\0';
	std::string whole(path);
	size_t slash = whole.rfind('/');
	return slash == std::string::npos ? std::string() : whole.substr(0, slash);
}

void say(const std::string& message)
{
	fprintf(stderr, "%s\n", message.c_str());
}

} // namespace

// Archivers beside the executable come first in the list, ahead of those from the common folder.
// The false given to find_directory keeps it from creating a missing folder.
InstalledArchivers::InstalledArchivers()
{
	std::vector<TNorpaArchiver*>& archivers = fArchivers;
	auto incompatible = [](const char* name) {
		fprintf(stderr, "vintoro: %s: an add-on for another version, not loaded\n", name);
	};
	norpa::load_archivers(executable_folder().c_str(), &archivers, incompatible);
	BPath common;
	if (find_directory(B_COMMON_ADDONS_DIRECTORY, &common, false) == B_OK) {
		common.Append(norpa::kTranslatorsFolder);
		norpa::load_archivers(common.Path(), &archivers, incompatible);
	}
}

// Sessions hold plain copies of these pointers and call them when destroyed, so they must be gone
// by now.
InstalledArchivers::~InstalledArchivers()
{
	for (TNorpaArchiver* archiver : fArchivers)
		archiver->Release();
}

ArchiveSession::ArchiveSession(const std::vector<TNorpaArchiver*>& archivers,
                               TNorpaProgress* progress, PasswordSource* passwords,
                               TNorpaOverwriteAsker* overwrites)
    : fArchivers(archivers), fProgress(progress), fPasswords(passwords),
      fOverwrites(overwrites), fArchiver(NULL)
{
}

ArchiveSession::~ArchiveSession()
{
	Detach();
}

// Takes the session's objects off the archiver before letting go of the file, since the archiver
// lives on in the list after the session. Calling it again does nothing, as fArchiver is then
// NULL.
void ArchiveSession::Detach()
{
	if (fArchiver == NULL)
		return;
	// The archiver wipes the password it kept once its asker is unset.
	fArchiver->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, NULL);
	fArchiver->Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, NULL);
	fArchiver->Perform(NORPA_PERFORM_SET_PROGRESS, NULL);
	fArchiver->Unset();
	fArchiver = NULL;
}

bool ArchiveSession::Open(const std::string& path)
{
	// The same archiver may be chosen again, so the earlier archive is let go first. After a
	// failed Open, fArchiver stays NULL while fPath names the path that was tried.
	Detach();
	fPath = path;
	struct stat st;
	// stat follows symbolic links, so a link to a regular file is accepted.
	if (stat(path.c_str(), &st) != 0) {
		say(text(TEXT_NO_SUCH_FILE, path));
		return false;
	}
	if (!S_ISREG(st.st_mode)) {
		say(text(TEXT_NOT_A_FILE, path));
		return false;
	}
	if (get_ref_for_path(path.c_str(), &fRef) != B_OK) {
		say(text(TEXT_NO_SUCH_FILE, path));
		return false;
	}
	TNorpaArchiver* archiver = norpa::find_melter(fArchivers, fRef);
	if (archiver == NULL) {
		say(text(TEXT_NO_READER, path));
		return false;
	}
	fArchiver = archiver;
	fArchiver->Perform(NORPA_PERFORM_SET_PROGRESS, fProgress);
	fArchiver->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, fPasswords);
	fArchiver->Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, fOverwrites);
	fArchiver->SetTo(&fRef, B_READ_ONLY);
	return true;
}

// Needs a successful Open first, because fArchiver is used without a check.
bool ArchiveSession::List(std::vector<TIndividualInfo>* entries)
{
	if (fProgress != NULL)
		reset_progress(fProgress);
	status_t status = fArchiver->GetAllIndividualInfos(entries);
	if (status == B_OK)
		return true;
	if (status == NORPA_LISTING_DAMAGED)
		say(text(TEXT_LIST_DAMAGED, fPath, std::to_string(entries->size())));
	else
		SayFailure(status, text(TEXT_LIST_FAILED, fPath));
	return false;
}

void ArchiveSession::SayFailure(status_t status, const std::string& whatFailed) const
{
	// A cancel by the user comes before any other cause, and whatFailed is then dropped.
	if (fProgress != NULL && fProgress->IsCanceled()) {
		say(text(TEXT_CANCELED));
		return;
	}
	std::string reason;
	// Stopped by the password source, not by the user: say which way it failed.
	if (status == B_CANCELED && fPasswords != NULL && fPasswords->Failed())
		reason = text(fPasswords->GivenWasWrong() ? TEXT_REASON_PASSWORD_WRONG
		                                          : TEXT_REASON_PASSWORD_NEEDED);
	else
		reason = Reason(status);
	say(whatFailed + (reason.empty() ? "" : ": " + reason));
}

std::string ArchiveSession::Reason(status_t status) const
{
	if (fArchiver == NULL)
		return std::string();
	// If the archiver gives no details, the zeroed record leaves the entry name empty.
	norpa_failure failure;
	if (fArchiver->Perform(NORPA_PERFORM_FAILURE, &failure) != B_OK)
		failure = norpa_failure();
	failure.entry[sizeof(failure.entry) - 1] = '\0';
	static const struct {
		int32 reason;
		TextId text;
	} kReasons[] = {
	    {NORPA_REASON_PASSWORD_NEEDED, TEXT_REASON_PASSWORD_NEEDED},
	    {NORPA_REASON_PASSWORD_WRONG, TEXT_REASON_PASSWORD_WRONG},
	    {NORPA_REASON_ENCRYPTION_UNSUPPORTED, TEXT_REASON_ENCRYPTION_UNSUPPORTED},
	    {NORPA_REASON_DAMAGED, TEXT_REASON_DAMAGED},
	    {NORPA_REASON_BOMB, TEXT_REASON_BOMB},
	    {NORPA_REASON_NO_PERMISSION, TEXT_REASON_NO_PERMISSION},
	    {NORPA_REASON_DISK_FULL, TEXT_REASON_DISK_FULL},
	    {NORPA_REASON_READER_CRASHED, TEXT_REASON_READER_CRASHED},
	    {NORPA_REASON_READER_STALLED, TEXT_REASON_READER_STALLED},
	    {NORPA_REASON_TOO_LARGE, TEXT_REASON_TOO_LARGE},
	};
	std::string reason;
	for (const auto& known : kReasons) {
		if (known.reason == failure.reason)
			reason = text(known.text);
	}
	// Without a known reason code, the archiver's own wording is used if it has one.
	if (reason.empty()) {
		const char* own = NULL;
		if (fArchiver->Perform(NORPA_PERFORM_ERROR_TEXT, &own) == B_OK && own != NULL)
			reason = own;
	}
	// The entry is named only beside a reason, as in "the disk is full (docs/a.txt)".
	if (!reason.empty() && failure.entry[0] != '\0')
		reason += " (" + std::string(failure.entry) + ")";
	(void)status;
	return reason;
}

} // namespace cli
