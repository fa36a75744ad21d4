// Test data for the add-on tests: a sample tree, archives of it made by the real tools,
// and hostile or odd archives crafted byte by byte.
#ifndef NORPA_TEST_SAMPLES_H
#define NORPA_TEST_SAMPLES_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace samples
{

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir
{
public:
	TempDir();
	~TempDir();
	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& name) const { return fPath + "/" + name; }

private:
	std::string fPath;
};

// Runs argv (no shell) in cwd; returns the exit status, with stdout in *out when given.
int Run(const std::vector<std::string>& argv, const std::string& cwd = "",
        std::string* out = nullptr);
bool Have(const std::string& tool);

void WriteFile(const std::string& path, const std::string& data, mode_t mode = 0644);
std::string ReadFile(const std::string& path);
void MakeDirs(const std::string& path);

// path -> "F <content>", "D", "L <target>", "X" (anything else), below root. withMeta adds
// the permission bits and the modification time of files and folders.
std::map<std::string, std::string> ReadTree(const std::string& root, bool withMeta = false);
// Empty when equal; otherwise the paths that differ, short enough to read.
std::string TreeDiff(const std::map<std::string, std::string>& a,
                     const std::map<std::string, std::string>& b);
// Lists every path below root.
std::vector<std::string> AllPaths(const std::string& root);

// The sample tree: plain files, folders, an empty file and folder, names with a space and
// Japanese, an executable, and (when withLink) a relative symbolic link. Its files and folders
// carry summer and winter times (even seconds, as zip stores them) and several modes.
std::vector<std::string> MakeSampleTree(const std::string& root, bool withLink);

// An archive of the sample tree made by a real tool; returns false when the tool is missing.
// kind: zip 7z tar tar.gz tar.bz2 tar.xz tar.zst tar.lz lzh iso cpio ar xar gz bz2 xz zst lz4
// lz Z lzma tlz pzstd (tar.zst by pzstd, a skippable frame first) rpm-gz rpm-xz rpm-zstd
bool MakeToolArchive(const std::string& kind, const std::string& tree, const std::string& out);
// The same tree extracted by the real tool for that kind.
bool ToolExtract(const std::string& kind, const std::string& archive, const std::string& dest);

// Crafted samples.
struct TarMember {
	enum Type { File, Dir, Symlink, Hardlink, Fifo, CharDev, Socket, PaxHeader } type = File;
	std::string name;
	std::string data; // file contents
	std::string link; // symlink or hard link target
	mode_t mode = 0644;
	int64_t size = -1; // data size written in the header; -1 means data.size()
	int64_t mtime = 946684800;
	bool base256Mtime = false; // the mtime field in GNU base-256 rather than octal
	std::string pax;           // records of a pax extended header before the member
};
// A ustar tar written byte by byte, names and links exactly as given.
void MakeTar(const std::string& path, const std::vector<TarMember>& members,
             const char* filter = nullptr);

struct ZipMember {
	std::string name;      // central directory name
	std::string localName; // local header name; empty means the same
	std::string data;
	bool deflate = false;
	uint32_t unixMode = 0; // 0: no unix attributes
	bool utf8Flag = false;
};
void MakeZip(const std::string& path, const std::vector<ZipMember>& members);
std::string Gzip(const std::string& data);
// The overlapping-entries bomb: many central entries that share one deflated kernel.
void MakeOverlapZip(const std::string& path, int entries, size_t kernelBytes);

// One stored file in a RAR 4 / RAR 5 archive, and in a cabinet.
void MakeRar4(const std::string& path, const std::string& name, const std::string& data);
void MakeRar5(const std::string& path, const std::string& name, const std::string& data);
// A RAR 4 whose file is marked encrypted (its data is noise), or with headers encrypted too
// (all after the main header is noise), as rar -p and rar -hp write them.
void MakeEncryptedRar4(const std::string& path, const std::string& name, const std::string& data,
                       bool headers);
// A RAR 5 whose headers are encrypted (rar -hp): an encryption header, then noise.
void MakeHeaderEncryptedRar5(const std::string& path);
void MakeCab(const std::string& path, const std::string& name, const std::string& data);
// Stored files in one cabinet folder, names exactly as given ("\\" between folders, as the
// format has it); utf8 sets each file's name-is-UTF-8 attribute.
void MakeCabFiles(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& files, bool utf8);

struct CpioMember {
	std::string name; // exactly as stored
	std::string data;
	bool dir = false;
};
// A "newc" cpio written byte by byte, as GNU cpio writes one on the system the names come from.
void MakeCpio(const std::string& path, const std::vector<CpioMember>& members);

} // namespace samples

#endif
