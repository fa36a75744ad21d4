// vintoro extract: each archive into its own place, never spilling over the folder.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "ArchiveSession.h"
#include "CliTexts.h"
#include "Commands.h"
#include "EntryPattern.h"
#include "Interrupt.h"
#include "OverwritePolicy.h"
#include "PasswordSource.h"
#include "SaveSupport.h"
#include "SmartPlace.h"
#include "TNorpaArchiver.h"
#include "TNorpaProgress.h"

namespace cli
{

namespace
{

void say(const std::string& message)
{
	fprintf(stderr, "%s\n", message.c_str());
}

bool is_file(const std::string& path)
{
	// stat follows links, so a link to a regular file counts as a file.
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes folder and its parents as mkdir -p does; answers its absolute path, "" on failure.
std::string made_folder(const std::string& folder)
{
	std::string path = folder.empty() ? "." : folder;
	// Starting at 1 keeps a leading '/' from giving an empty part: "/a/b" makes "/a", then "/a/b".
	// A part that exists is accepted here even when it is no folder; the S_ISDIR test at the end
	// settles that for the whole path.
	for (size_t at = 1; at <= path.size(); at++) {
		if (at == path.size() || path[at] == '/') {
			std::string part = path.substr(0, at);
			if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
				return std::string();
		}
	}
	char resolved[PATH_MAX];
	if (realpath(path.c_str(), resolved) == NULL)
		return std::string();
	struct stat st;
	if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
		return std::string();
	return resolved;
}

// Moves from to folder/name, or to the next free "name (n)" when that was taken meanwhile.
bool move_to_free_name(const std::string& from, const std::string& folder,
                       const std::string& name, std::string* placed)
{
	// free_name can only tell what is free at that moment. RENAME_NOREPLACE makes the rename fail
	// when the name has been taken since, so nothing is replaced and the next round looks for
	// another name. An error of a different kind ends the search at once.
	for (int tries = 0; tries < 1000; tries++) {
		std::string free = free_name(folder, name, true);
		std::string to = folder + "/" + free;
		if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
			*placed = to;
			return true;
		}
		if (errno != EEXIST && errno != ENOTEMPTY)
			return false;
	}
	return false;
}

std::string leaf_of(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t current_umask()
{
	// The mask can only be read by setting it, so the old value is put back at once. With a mask
	// of 022 a staged folder ends up as 0755 instead of the 0700 that mkdtemp gives.
	mode_t mask = umask(022);
	umask(mask);
	return mask;
}

} // namespace

// Works through the archives one by one: open, list, choose entries, extract, put in place. A
// failure with one archive is kept in result and the loop goes on; a cancel ends the run.
int run_extract(const Options& options, TNorpaProgress* progress)
{
	// The archives come first; the first argument that is not a file starts the patterns.
	std::vector<std::string> archives, patterns;
	for (const std::string& arg : options.arguments) {
		// The first argument is taken as an archive even when no such file exists, which leaves
		// the complaint to Open. For "a.zip b.zip *.txt c.zip", with all three archives present,
		// c.zip becomes a pattern because it follows one.
		if (patterns.empty() && (archives.empty() || is_file(arg)))
			archives.push_back(arg);
		else
			patterns.push_back(arg);
	}
	if (archives.empty()) {
		say(text(TEXT_NO_ARCHIVE_GIVEN));
		return kExitFailed;
	}
	InstalledArchivers installed;
	const std::vector<TNorpaArchiver*>& archivers = installed.List();
	if (archivers.empty()) {
		say(text(TEXT_NO_ADDONS));
		return kExitFailed;
	}
	std::string dest = made_folder(options.directory);
	if (dest.empty()) {
		say(text(TEXT_DEST_FAILED, options.directory.empty() ? "." : options.directory));
		return kExitFailed;
	}

	PasswordSource passwords(options.passwordFile, options.passwordFd);
	OverwritePolicy overwrites(options.overwrite);
	ArchiveSession session(archivers, progress, &passwords, &overwrites);
	int result = kExitDone;
	std::set<std::string> matchedPatterns;
	for (const std::string& archive : archives) {
		if (progress->IsCanceled())
			break;
		if (!session.Open(archive)) {
			result = kExitFailed;
			continue;
		}
		std::vector<TIndividualInfo> entries;
		if (!session.List(&entries)) {
			result = kExitFailed;
			if (progress->IsCanceled())
				break;
			continue;
		}
		std::vector<std::string> chosen;
		for (const TIndividualInfo& info : entries) {
			if (patterns.empty()) {
				chosen.push_back(info.mPath);
				continue;
			}
			for (const std::string& pattern : patterns) {
				if (norpa::path_matches(pattern.c_str(), info.mPath)) {
					chosen.push_back(info.mPath);
					matchedPatterns.insert(pattern);
					// One match is enough; going on could put the same entry into chosen twice.
					break;
				}
			}
		}
		if (!patterns.empty() && chosen.empty()) {
			say(text(TEXT_NOTHING_MATCHED, archive));
			result = std::max(result, (int)kExitWarnings);
			continue;
		}

		SmartPlace place{SmartPlace::kOneFile, std::string()};
		if (options.placement == Placement::kSmart)
			place = smart_place(chosen);
		// Smart placement of more than one file first extracts into a hidden folder inside dest,
		// so the finished tree can be renamed into place without copying. A single file goes
		// straight to dest, where overwrites decides about an existing one.
		bool staged = options.placement == Placement::kSmart && place.kind != SmartPlace::kOneFile;
		std::string target = dest;
		if (staged) {
			std::string stage = dest + "/.vintoro-XXXXXX";
			// mkdtemp writes the name it chose over the X's in stage itself, so stage is the real
			// path afterwards.
			if (mkdtemp(&stage[0]) == NULL) {
				say(text(TEXT_DEST_FAILED, dest));
				result = kExitFailed;
				continue;
			}
			target = stage;
		}

		// Skipped has to count this archive alone. reset_progress is used instead of a plain Reset
		// because it keeps an interrupt that has already come.
		overwrites.Reset();
		reset_progress(progress);
		status_t status;
		if (patterns.empty())
			status = session.Archiver()->MeltAll(target.c_str());
		else {
			// These pointers lead into the strings of chosen, which must not change until Melt
			// returns.
			std::vector<const char*> paths;
			for (const std::string& path : chosen)
				paths.push_back(path.c_str());
			status = session.Archiver()->Melt(paths, target.c_str());
		}
		// B_FILE_EXISTS is no failure here: the result is still put in place and reported as a
		// warning below.
		if (status != B_OK && status != B_FILE_EXISTS) {
			if (staged)
				save_support::remove_tree(target);
			session.SayFailure(status, text(TEXT_EXTRACT_FAILED, archive));
			if (progress->IsCanceled())
				return kExitFailed;
			result = kExitFailed;
			continue;
		}

		std::string placed = dest;
		if (staged) {
			bool moved;
			if (place.kind == SmartPlace::kOneFolder) {
				// Only the inner folder leaves the stage, so the stage itself is removed whether
				// or not the move worked.
				moved = move_to_free_name(target + "/" + place.top, dest, place.top, &placed);
				save_support::remove_tree(target);
			} else {
				// The staging folder becomes the new folder, with the usual rights.
				chmod(target.c_str(), 0777 & ~current_umask());
				// Here the stage itself is renamed, so after a successful move its old path is
				// gone and only a failed move leaves something to remove.
				moved = move_to_free_name(target, dest, folder_name_for(leaf_of(archive)),
				                          &placed);
				if (!moved)
					save_support::remove_tree(target);
			}
			if (!moved) {
				say(text(TEXT_DEST_FAILED, dest));
				result = kExitFailed;
				continue;
			}
		}
		if (status == B_FILE_EXISTS || overwrites.Skipped() > 0) {
			say(text(TEXT_SKIPPED, archive, std::to_string(overwrites.Skipped())));
			result = std::max(result, (int)kExitWarnings);
		}
		if (!options.quiet)
			printf("%s\n", text(TEXT_EXTRACTED, archive, placed).c_str());
	}
	for (const std::string& pattern : patterns) {
		if (matchedPatterns.count(pattern) == 0 && result == kExitDone) {
			say(text(TEXT_NOTHING_MATCHED, pattern));
			result = kExitWarnings;
		}
	}
	fflush(stdout);
	return result;
}

} // namespace cli
