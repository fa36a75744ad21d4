// vintoro create, add and convert: written beside the target under a hidden name and renamed
// over it only when whole, so an interrupted save leaves the old archive (or none).
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <set>

#include <Entry.h>

#include "ArchiveSession.h"
#include "CliTexts.h"
#include "Commands.h"
#include "Interrupt.h"
#include "PasswordSource.h"
#include "SaveSupport.h"
#include "TNorpaArchiver.h"
#include "TNorpaProgress.h"
#include "WriterChoice.h"

namespace cli
{

namespace
{

void say(const std::string& message)
{
	fprintf(stderr, "%s\n", message.c_str());
}

bool exists(const std::string& path)
{
	// lstat sees a link itself, so a link that leads nowhere still counts as existing.
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

// The path made absolute without following its last component (a link stays a link).
std::string absolute(const std::string& path)
{
	// Only the parent is resolved, and it must exist; the last component need not. "/a/b/" gives
	// parent "/a" and leaf "b", a bare "x" is looked up from the current folder, and an empty
	// answer means failure.
	std::string bare = path;
	while (bare.size() > 1 && bare.back() == '/')
		bare.pop_back();
	size_t slash = bare.rfind('/');
	std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : bare.substr(0, slash);
	std::string leaf = slash == std::string::npos ? bare : bare.substr(slash + 1);
	char resolved[PATH_MAX];
	if (realpath(parent.c_str(), resolved) == NULL)
		return std::string();
	std::string whole = resolved;
	if (leaf.empty() || leaf == ".")
		return whole;
	// ".." names no entry of its own, so here the whole path is resolved.
	if (leaf == "..") {
		char up[PATH_MAX];
		return realpath(bare.c_str(), up) != NULL ? std::string(up) : std::string();
	}
	return (whole == "/" ? "" : whole) + "/" + leaf;
}

std::string parent_of(const std::string& path)
{
	// Needs an absolute path, which absolute supplies; the parent of "/a" is "/".
	size_t slash = path.rfind('/');
	return slash == 0 ? "/" : path.substr(0, slash);
}

// What one Freeze call gets: absolute paths and the folder they are stored relative to.
struct Batch {
	std::vector<std::string> paths;
	std::string base;
};

// path, or, when a path in excluded lies below it, what it holds but that path: an archive
// written into a folder it holds must not hold itself.
void add_excluding(const std::string& path, const std::set<std::string>& excluded,
                   std::vector<std::string>* out)
{
	if (excluded.count(path) > 0)
		return;
	bool holds = false;
	// The added '/' keeps neighbours apart: "/a/b" holds "/a/b/c" but not "/a/bc".
	for (const std::string& one : excluded)
		holds = holds || one.compare(0, path.size() + 1, path + "/") == 0;
	struct stat st;
	// A path with nothing excluded below it is passed on whole. lstat keeps a link to a folder
	// from being entered.
	if (!holds || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
		out->push_back(path);
		return;
	}
	DIR* dir = opendir(path.c_str());
	if (dir == NULL) {
		out->push_back(path);
		return;
	}
	std::vector<std::string> children;
	while (struct dirent* child = readdir(dir)) {
		if (strcmp(child->d_name, ".") != 0 && strcmp(child->d_name, "..") != 0)
			children.push_back(child->d_name);
	}
	closedir(dir);
	// readdir gives no fixed order, so sorting makes the stored order repeatable. The folder is
	// already closed, so deep trees do not pile up open descriptors.
	std::sort(children.begin(), children.end());
	for (const std::string& child : children)
		add_excluding(path + "/" + child, excluded, out);
}

std::string format_names(const std::vector<TNorpaArchiver*>& archivers)
{
	// Each format shows its first extension only, as in "zip (.zip)", with commas between formats.
	std::string names;
	for (const WriterChoice& format : writable_formats(archivers)) {
		if (!names.empty())
			names += ", ";
		names += format.name;
		if (!format.extensions.empty())
			names += " (." + format.extensions.front() + ")";
	}
	return names;
}

// Writes batches into target through writer; the reason said on failure.
bool write_archive(TNorpaArchiver* writer, const std::string& target,
                   const std::vector<Batch>& batches, TNorpaProgress* progress,
                   PasswordSource* passwords)
{
	// The new archive grows in a sibling file, and target is touched only by commit_sibling at the
	// end. Each way to fail after the sibling is made leads to its removal, so the old target
	// stays as it was.
	std::string sibling;
	if (save_support::make_sibling_file(target, &sibling) != B_OK) {
		say(text(TEXT_SAVE_FAILED, target) + ": " + text(TEXT_REASON_NO_PERMISSION));
		return false;
	}
	entry_ref ref;
	status_t status = get_ref_for_path(sibling.c_str(), &ref);
	// The writer only borrows these two, and both are withdrawn below: passwords belongs to the
	// caller and is destroyed before the installed archivers are.
	writer->Perform(NORPA_PERFORM_SET_PROGRESS, progress);
	writer->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, passwords);
	if (status == B_OK)
		status = writer->SetTo(&ref, B_READ_WRITE | B_CREATE_FILE);
	reset_progress(progress);
	// Both names are excluded, since an input folder may hold the unfinished sibling as well as
	// the old target. The comparison is by text, so target must be absolute like the input paths.
	const std::set<std::string> excluded = {sibling, target};
	for (const Batch& batch : batches) {
		if (status != B_OK)
			break;
		std::vector<std::string> kept;
		for (const std::string& path : batch.paths)
			add_excluding(path, excluded, &kept);
		// A batch may hold nothing but the excluded files; Freeze is then not called for it.
		if (kept.empty())
			continue;
		std::vector<const char*> paths;
		for (const std::string& path : kept)
			paths.push_back(path.c_str());
		status = writer->Freeze(paths, batch.base.c_str());
		// Freeze may report success although a cancel came; without this check an incomplete
		// archive could replace the old one.
		if (status == B_OK && progress->IsCanceled())
			status = B_CANCELED;
	}
	// The reason is copied before Unset, so it does not depend on how long the writer keeps its
	// text. After a cancel by the user none is looked up, since only the cancel is reported.
	std::string reason;
	if (status != B_OK && !progress->IsCanceled()) {
		if (status == B_CANCELED && passwords->Failed())
			reason = text(TEXT_REASON_PASSWORD_NEEDED);
		else {
			const char* own = NULL;
			if (writer->Perform(NORPA_PERFORM_ERROR_TEXT, &own) == B_OK && own != NULL)
				reason = own;
		}
	}
	// The writer lets go of the sibling before it is renamed over target.
	writer->Unset();
	writer->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, NULL);
	writer->Perform(NORPA_PERFORM_SET_PROGRESS, NULL);
	if (status == B_OK && save_support::commit_sibling(sibling, target) != B_OK)
		status = B_ERROR;
	if (status != B_OK) {
		unlink(sibling.c_str());
		if (progress->IsCanceled())
			say(text(TEXT_CANCELED));
		else
			say(text(TEXT_SAVE_FAILED, target) + (reason.empty() ? "" : ": " + reason));
		return false;
	}
	return true;
}

// One batch per input, stored below its own folder as a dropped file is ("photos/a.jpg" for
// the folder photos); "." or "dir/." stands for what the folder holds. False (said) when an
// input is missing.
bool input_batches(const std::vector<std::string>& inputs, std::vector<Batch>* batches)
{
	for (const std::string& input : inputs) {
		std::string path = absolute(input);
		if (path.empty() || !exists(path)) {
			say(text(TEXT_NO_SUCH_FILE, input));
			return false;
		}
		// Tested on the input as typed, because absolute has already dropped a trailing "/.".
		bool contents = input == "." || (input.size() >= 2 &&
		                                 input.compare(input.size() - 2, 2, "/.") == 0);
		Batch batch;
		// With the folder itself as base, its children are stored without its name: "photos/."
		// gives "a.jpg", where "photos" gives "photos/a.jpg".
		if (contents) {
			batch.base = path;
			DIR* dir = opendir(path.c_str());
			while (dir != NULL) {
				struct dirent* child = readdir(dir);
				if (child == NULL)
					break;
				if (strcmp(child->d_name, ".") != 0 && strcmp(child->d_name, "..") != 0)
					batch.paths.push_back((path == "/" ? "" : path) + "/" + child->d_name);
			}
			if (dir != NULL)
				closedir(dir);
			std::sort(batch.paths.begin(), batch.paths.end());
		} else {
			batch.base = parent_of(path);
			batch.paths.push_back(path);
		}
		batches->push_back(batch);
	}
	return true;
}

// Extracts the session's archive into a new private folder: the batch that holds its
// entries, in the archive's order.
bool melt_into_batch(ArchiveSession* session, TNorpaProgress* progress, Batch* batch)
{
	// The entries are listed first because their order decides the order of paths. batch->base is
	// set once the folder is made and stays set on a later failure, so the caller must remove that
	// folder in either case.
	std::vector<TIndividualInfo> entries;
	if (!session->List(&entries))
		return false;
	if (save_support::make_tmp_folder(&batch->base) != B_OK) {
		say(text(TEXT_EXTRACT_FAILED, session->Path()) + ": " +
		    text(TEXT_REASON_NO_PERMISSION));
		return false;
	}
	reset_progress(progress);
	// Folder paths must be kept, or the files would not lie where the loop below expects them, at
	// base + "/" + mPath.
	session->Archiver()->SetJunkPathsInMelting(false);
	status_t status = session->Archiver()->MeltAll(batch->base.c_str());
	// Stricter than extract: anything but B_OK stops here, so an archive that was unpacked only in
	// part is not written again.
	if (status != B_OK) {
		session->SayFailure(status, text(TEXT_EXTRACT_FAILED, session->Path()));
		return false;
	}
	for (const TIndividualInfo& info : entries)
		batch->paths.push_back(batch->base + "/" + info.mPath);
	return true;
}

bool refuse_existing(const std::string& target)
{
	// True means the target exists and the caller has to stop; the message has been given.
	if (!exists(target))
		return false;
	say(text(TEXT_EXISTS, target));
	return true;
}

} // namespace

// Checks the target, the format and the inputs before anything is written, so a mistake in the
// arguments leaves no file behind.
int run_create(const Options& options, TNorpaProgress* progress)
{
	if (options.arguments.size() < 2) {
		say(text(TEXT_NEEDS_INPUT, "create"));
		return kExitFailed;
	}
	const std::string& target = options.arguments[0];
	if (refuse_existing(target))
		return kExitFailed;
	InstalledArchivers installed;
	WriterChoice writer;
	// A format given as an option is named in the message; without one, the target's name is.
	if (!choose_writer(installed.List(), target, options.format, &writer)) {
		say(text(TEXT_NO_WRITER, options.format.empty() ? target : options.format,
		         format_names(installed.List())));
		return kExitFailed;
	}
	std::vector<Batch> batches;
	std::vector<std::string> inputs(options.arguments.begin() + 1, options.arguments.end());
	if (!input_batches(inputs, &batches))
		return kExitFailed;
	PasswordSource passwords(options.passwordFile, options.passwordFd);
	if (!write_archive(writer.archiver, absolute(target), batches, progress, &passwords))
		return kExitFailed;
	if (!options.quiet)
		printf("%s\n", text(TEXT_SAVED, target).c_str());
	return kExitDone;
}

// Adds by rebuilding: the archive is unpacked into a private folder, then written anew together
// with the inputs.
int run_add(const Options& options, TNorpaProgress* progress)
{
	if (options.arguments.size() < 2) {
		say(text(TEXT_NEEDS_INPUT, "add"));
		return kExitFailed;
	}
	const std::string& target = options.arguments[0];
	InstalledArchivers installed;
	PasswordSource passwords(options.passwordFile, options.passwordFd);
	ArchiveSession session(installed.List(), progress, &passwords, NULL);
	if (!session.Open(target))
		return kExitFailed;
	int32 outputs = 0;
	session.Archiver()->OutputFormats(&outputs);
	// An archiver without output formats can read this archive but not write it, so the command
	// stops before unpacking.
	if (outputs == 0) {
		say(text(TEXT_NOT_WRITABLE, target));
		return kExitFailed;
	}
	// The first slot is kept for the archive's own entries, so they are written before the added
	// ones.
	std::vector<Batch> batches(1);
	std::vector<std::string> inputs(options.arguments.begin() + 1, options.arguments.end());
	// Inputs are checked before unpacking, so a missing file costs no extraction and leaves no
	// folder to remove.
	if (!input_batches(inputs, &batches))
		return kExitFailed;
	// Taken only after input_batches, whose push_back may move the vector's elements and would
	// leave an earlier reference dangling.
	Batch& melted = batches.front();
	bool ok = melt_into_batch(&session, progress, &melted);
	// The archive's own archiver writes it again, keeping what it knows of it (its password).
	if (ok)
		ok = write_archive(session.Archiver(), absolute(target), batches, progress, &passwords);
	// Runs after success and failure alike; an empty base means no folder was made.
	if (!melted.base.empty())
		save_support::remove_tree(melted.base);
	if (!ok)
		return kExitFailed;
	if (!options.quiet)
		printf("%s\n", text(TEXT_SAVED, target).c_str());
	return kExitDone;
}

// Unpacks the source into a private folder and writes that as the target. The source is only read;
// unlike add, the writer is chosen for the target and need not be the archiver that opened the
// source.
int run_convert(const Options& options, TNorpaProgress* progress)
{
	if (options.arguments.size() != 2) {
		say(text(TEXT_NEEDS_INPUT, "convert"));
		return kExitFailed;
	}
	const std::string& source = options.arguments[0];
	const std::string& target = options.arguments[1];
	if (refuse_existing(target))
		return kExitFailed;
	InstalledArchivers installed;
	WriterChoice writer;
	// The writer is chosen before the source is opened, so an unknown target format ends the
	// command before a password is asked for.
	if (!choose_writer(installed.List(), target, options.format, &writer)) {
		say(text(TEXT_NO_WRITER, options.format.empty() ? target : options.format,
		         format_names(installed.List())));
		return kExitFailed;
	}
	PasswordSource passwords(options.passwordFile, options.passwordFd);
	ArchiveSession session(installed.List(), progress, &passwords, NULL);
	if (!session.Open(source))
		return kExitFailed;
	Batch melted;
	bool ok = melt_into_batch(&session, progress, &melted);
	if (ok)
		ok = write_archive(writer.archiver, absolute(target), {melted}, progress, &passwords);
	// The unpacked copy is removed whether or not the writing worked.
	if (!melted.base.empty())
		save_support::remove_tree(melted.base);
	if (!ok)
		return kExitFailed;
	if (!options.quiet)
		printf("%s\n", text(TEXT_SAVED, target).c_str());
	return kExitDone;
}

} // namespace cli
