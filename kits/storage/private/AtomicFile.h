// Writes a file so that its readers, and a crash at any moment, see either the
// old file or the whole new one. Not part of the platform's API; libkits, the
// build tools and the add-on images each use it (the latter two link kits_atomicfile).
#ifndef _ATOMIC_FILE_H
#define _ATOMIC_FILE_H

#include <SupportDefs.h>
#include <sys/types.h>

#include <string>

namespace BPrivate
{

class AtomicFile
{
public:
	enum {
		// A symbolic link at the path stays; the file it leads to is replaced.
		B_WRITE_THROUGH_LINKS = 1 << 0,
		// Always a named temporary, as on file systems without unnamed files.
		B_NAMED_TEMPORARY = 1 << 1,
		// No flush to the disk, for many files that a crash may lose (extraction).
		B_NO_FLUSH = 1 << 2,
	};

	AtomicFile();
	// Discards a file that was not committed.
	~AtomicFile();
	AtomicFile(const AtomicFile&) = delete;
	AtomicFile& operator=(const AtomicFile&) = delete;

	// Starts a new file for path, relative to folderFD (AT_FDCWD for the working
	// folder). A new file gets mode less the umask; a replaced one keeps its mode.
	status_t SetTo(int folderFD, const char* path, uint32 flags = B_WRITE_THROUGH_LINKS,
	               mode_t mode = 0666);
	int FD() const { return fFD; }
	// The path that is written in the end (past any links followed).
	const std::string& TargetPath() const { return fTarget; }
	// The temporary's name in the target's folder; empty while the file has none.
	const std::string& TemporaryName() const { return fTemporary; }

	status_t Write(const void* data, size_t size);
	// Flushes the file and puts it at the target's path.
	status_t Commit();
	// Flushes the file and puts it at name in the target's folder (the target's own name when
	// empty) only when nothing is there; B_FILE_EXISTS keeps it for another name or a Commit.
	status_t CommitNew(const std::string& name = std::string());
	// Flushes the file and leaves it complete under name, in the target's folder,
	// for a caller that puts it in place later (with renameat) or removes it.
	status_t Park(const std::string& name);
	// Drops the new file; the target stays as it was.
	void Discard();

	// Follows symbolic links at path (relative to folderFD) to the path they end at.
	static status_t ResolveLinks(int folderFD, const std::string& path, std::string* out);

private:
	status_t OpenNamed(mode_t mode);
	status_t LinkTo(const std::string& name);
	status_t NameUnnamed();
	std::string UniqueName();
	void Close();

	int fTargetDir; // our own descriptor of the target's folder
	int fFD;
	bool fUnnamed;
	bool fHadOld;
	bool fFlush;
	mode_t fOldMode;
	std::string fTarget;
	std::string fLeaf;
	std::string fTemporary;
};

} // namespace BPrivate

#endif
