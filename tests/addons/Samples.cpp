/*
 * Makes sample folder trees and archives on disk and reads folder trees back for comparison.
 * External tools are started through one fork-and-exec helper, which both the archive maker and
 * the extractor rest on and whose exit code decides their result. A second group lays archive
 * formats out byte by byte in memory, using small little-endian and checksum helpers, so that
 * headers can hold values chosen by the caller. File contents and times in the sample tree are
 * fixed, so two trees can be flattened to maps of path to description and compared as text.
 */
#include "Samples.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace samples
{

// An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X characters inside the
// string's own buffer, so the path is copied to fPath only after the call. If it throws, the
// destructor doesn't run and there is no folder to remove.
TempDir::TempDir()
{
	const char* base = getenv("TMPDIR");
	std::string templ = std::string(base != nullptr && base[0] ? base : "/tmp") + "/norpa-XXXXXX";
	if (mkdtemp(templ.data()) == nullptr)
		throw std::runtime_error("mkdtemp failed");
	fPath = templ;
}

TempDir::~TempDir()
{
	// Crafted samples may leave read-only folders; make them writable before removing.
	Run({"chmod", "-R", "u+rwx", fPath});
	Run({"rm", "-rf", fPath});
}

// Returns the exit code of the command, or -1 if the pipe can't be made or a signal ended the
// child. A folder that can't be entered gives 126 and a program that can't be started 127, so a
// missing tool looks like a failed one. Standard output is appended to out, which is not cleared
// first; standard input and error are tied to /dev/null. argv needs at least the program name,
// which is looked up on the PATH.
int Run(const std::vector<std::string>& argv, const std::string& cwd, std::string* out)
{
	int pipefd[2];
	if (pipe(pipefd) != 0)
		return -1;
	// The tools treat names as UTF-8 only in a UTF-8 locale, whatever the caller's is.
	std::vector<std::string> env;
	for (char** e = environ; *e != nullptr; e++)
		if (strncmp(*e, "LC_ALL=", 7) != 0)
			env.push_back(*e);
	env.push_back("LC_ALL=C.UTF-8");
	// These pointers lead into the strings held by env, so they are gathered only once env is
	// complete: a later push_back could move the strings and leave the pointers dangling.
	std::vector<char*> envp;
	for (std::string& e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	// Built before the fork: the child of a process with threads may not allocate, as
	// another thread can hold the allocator's lock at the moment of the fork.
	std::vector<char*> args;
	for (const std::string& a : argv)
		args.push_back(const_cast<char*>(a.c_str()));
	args.push_back(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		int null = open("/dev/null", O_RDWR);
		dup2(null, 0);
		dup2(out != nullptr ? pipefd[1] : null, 1);
		dup2(null, 2);
		close(pipefd[0]);
		if (!cwd.empty() && chdir(cwd.c_str()) != 0)
			_exit(126);
		// Returns only on failure. The child then leaves with _exit, which skips the exit handlers
		// and stdio buffers it inherited from the parent.
		execvpe(args[0], args.data(), envp.data());
		_exit(127);
	}
	// The parent must drop its own write end, or the read loop below would never see the end of
	// the data.
	close(pipefd[1]);
	char buf[65536];
	ssize_t n;
	// Drained before waitpid, since a child that fills the pipe would block while the parent waits
	// for it to end. The child keeps its copy of the write end even when out is null, so the loop
	// also lasts until the tool and any descendants holding that end are gone.
	while ((n = read(pipefd[0], buf, sizeof(buf))) > 0)
		if (out != nullptr)
			out->append(buf, n);
	close(pipefd[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The name goes to the shell as $0 instead of being pasted into the script, so it needs no
// quoting. Only the exit code counts; the path that the shell prints is thrown away.
bool Have(const std::string& tool)
{
	return Run({"sh", "-c", "command -v \"$0\"", tool}) == 0;
}

void WriteFile(const std::string& path, const std::string& data, mode_t mode)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
	if (fd < 0)
		throw std::runtime_error("cannot write " + path);
	if (write(fd, data.data(), data.size()) != ssize_t(data.size()))
		throw std::runtime_error("short write " + path);
	// The mode given to open is cut down by the umask and ignored for a file that already exists,
	// so it is set again here to get exactly the bits asked for.
	fchmod(fd, mode);
	close(fd);
}

// A file that can't be opened gives an empty string, the same as an empty file; callers that care
// must check for existence themselves.
std::string ReadFile(const std::string& path)
{
	std::string s;
	int fd = open(path.c_str(), O_RDONLY);
	if (fd < 0)
		return s;
	char buf[65536];
	ssize_t n;
	while ((n = read(fd, buf, sizeof(buf))) > 0)
		s.append(buf, n);
	close(fd);
	return s;
}

void MakeDirs(const std::string& path)
{
	Run({"mkdir", "-p", path});
}

// The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky, so a
// plain 0644 file yields " [mode 0644 mtime 1626350400]".
static std::string Meta(const struct stat& st)
{
	char text[64];
	snprintf(text, sizeof(text), " [mode %04o mtime %lld]", unsigned(st.st_mode & 07777),
	         (long long)st.st_mtime);
	return text;
}

// Adds one map entry for each name below root/rel, keyed by the path relative to root. The value
// starts with D for a folder, F for a file followed by its contents, L for a link followed by its
// target, and is X for anything else. Links and X entries carry no mode or time even with
// withMeta. A folder that can't be opened keeps its own entry but shows no children.
static void Walk(const std::string& root, const std::string& rel, bool withMeta,
                 std::map<std::string, std::string>* out)
{
	DIR* d = opendir((root + (rel.empty() ? "" : "/" + rel)).c_str());
	if (d == nullptr)
		return;
	// The names are collected and the folder closed before descending, so a deep tree holds just
	// one directory handle open at a time.
	std::vector<std::string> names;
	while (struct dirent* de = readdir(d))
		if (strcmp(de->d_name, ".") && strcmp(de->d_name, ".."))
			names.push_back(de->d_name);
	closedir(d);
	for (const std::string& n : names) {
		std::string r = rel.empty() ? n : rel + "/" + n;
		std::string full = root + "/" + r;
		struct stat st;
		// lstat describes a link itself, not its target, so a link to a folder is recorded as a
		// link and never entered. This also keeps link loops from recursing forever.
		if (lstat(full.c_str(), &st) != 0)
			continue;
		if (S_ISDIR(st.st_mode)) {
			(*out)[r] = "D" + (withMeta ? Meta(st) : "");
			Walk(root, r, withMeta, out);
		} else if (S_ISREG(st.st_mode))
			(*out)[r] = "F " + ReadFile(full) + (withMeta ? Meta(st) : "");
		else if (S_ISLNK(st.st_mode)) {
			char buf[4096];
			ssize_t len = readlink(full.c_str(), buf, sizeof(buf));
			(*out)[r] = "L " + std::string(buf, len > 0 ? len : 0);
		} else
			(*out)[r] = "X";
	}
}

// The order in which readdir returns names doesn't matter, as the map sorts by path. A missing
// root gives an empty map.
std::map<std::string, std::string> ReadTree(const std::string& root, bool withMeta)
{
	std::map<std::string, std::string> out;
	Walk(root, "", withMeta, &out);
	return out;
}

// An empty result means the trees are equal. Paths of the first tree are checked for absence and
// for different values, so the second pass needs to look only for paths the first tree lacks.
std::string TreeDiff(const std::map<std::string, std::string>& a,
                     const std::map<std::string, std::string>& b)
{
	std::string diff;
	// Keeps messages readable for big files: a 100-byte value shows its first 40 bytes and then
	// "... (100)". The comparison uses the full values, so two shortened texts can look alike and
	// still differ. The size counts the "F " prefix and any metadata too.
	auto shortly = [](const std::string& what) {
		return what.size() > 40 ? what.substr(0, 40) + "... (" + std::to_string(what.size()) + ")"
		                        : what;
	};
	for (const auto& [path, what] : a) {
		auto it = b.find(path);
		if (it == b.end())
			diff += "only first: " + path + "\n";
		else if (it->second != what)
			diff += "differs: " + path + ": " + shortly(what) + " vs " + shortly(it->second) + "\n";
	}
	for (const auto& [path, what] : b)
		if (a.count(path) == 0)
			diff += "only second: " + path + "\n";
	return diff;
}

std::vector<std::string> AllPaths(const std::string& root)
{
	std::vector<std::string> paths;
	for (const auto& [path, what] : ReadTree(root))
		paths.push_back(path);
	return paths;
}

// A linear congruential generator: the same seed gives the same bytes on each run. The byte is
// taken from bits 16 to 23, because the low bits of such a generator repeat after short periods.
static std::string Noise(size_t n, uint32_t seed)
{
	std::string s(n, '\0');
	for (size_t i = 0; i < n; i++) {
		seed = seed * 1103515245 + 12345;
		s[i] = char(seed >> 16);
	}
	return s;
}

// Returns the names directly below root, in creation order and not sorted. The content covers both
// poorly and well compressible data, an empty file and folder, a space, non-ASCII names and an
// executable.
std::vector<std::string> MakeSampleTree(const std::string& root, bool withLink)
{
	MakeDirs(root + "/dir/sub");
	MakeDirs(root + "/emptydir");
	WriteFile(root + "/a.txt", "hello\n");
	WriteFile(root + "/dir/b.bin", Noise(65536, 7));
	std::string text;
	for (int i = 0; i < 4000; i++)
		text += "line " + std::to_string(i) + " of a compressible text\n";
	WriteFile(root + "/dir/sub/c.txt", text);
	WriteFile(root + "/empty.txt", "");
	WriteFile(root + "/with space.txt", "space\n");
	WriteFile(root + "/日本語.txt", "にほんご\n");
	WriteFile(root + "/exec.sh", "#!/bin/sh\necho hi\n", 0755);
	std::vector<std::string> top = {"a.txt",          "dir",        "emptydir", "empty.txt",
	                                "with space.txt", "日本語.txt", "exec.sh"};
	if (withLink) {
		symlink("a.txt", (root + "/link").c_str());
		top.push_back("link");
	}
	chmod((root + "/dir/b.bin").c_str(), 0600);
	chmod((root + "/dir").c_str(), 0750);
	// Summer and winter, 12:00:00 UTC: an offset fixed for the year is an hour off in summer.
	const std::pair<const char*, time_t> times[] = {
	    {"a.txt", 1626350400},          {"dir/b.bin", 1610712000}, // 2021-07-15, 2021-01-15
	    {"dir/sub/c.txt", 1593000000},  {"empty.txt", 1656072000}, // 2020-06-24, 2022-06-24
	    {"with space.txt", 1638446400}, {"日本語.txt", 1661342400}, {"exec.sh", 1615723200},
	    {"dir/sub", 1627905600},        {"dir", 1609502400},        {"emptydir", 1659355200}};
	// Times are set last, since creating an entry in a folder updates that folder's modification
	// time. The link is left out of the table because utimes follows links and would change a.txt
	// instead.
	for (const auto& [name, when] : times) {
		struct timeval tv[2] = {{when, 0}, {when, 0}};
		utimes((root + "/" + name).c_str(), tv);
	}
	return top;
}

static std::vector<std::string> Concat(std::vector<std::string> a,
                                       const std::vector<std::string>& b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// Gives false alike for an unknown kind, a tool that isn't installed and a tool that fails. Many
// commands run with tree as working folder, so out should be an absolute path; a relative one
// would land inside the tree.
bool MakeToolArchive(const std::string& kind, const std::string& tree, const std::string& out)
{
	// Passing the top-level names, not ".", keeps a "./" prefix out of the member names. Folders
	// are listed once here and the tools descend into them.
	std::vector<std::string> top;
	for (const auto& [path, what] : ReadTree(tree))
		if (path.find('/') == std::string::npos)
			top.push_back(path);
	// These formats hold a single stream and no tree, so just dir/sub/c.txt is packed. The tool
	// writes to standard output, which leaves the choice of the file name to this code.
	auto compressOne = [&](const char* tool) {
		std::string data;
		if (!Have(tool) || Run({tool, "-c", tree + "/dir/sub/c.txt"}, "", &data) != 0)
			return false;
		WriteFile(out, data);
		return true;
	};
	if (kind == "zip")
		return Run(Concat({"zip", "-q", "-r", "-y", "-X", out}, top), tree) == 0;
	if (kind == "7z")
		return Have("7z") && Run(Concat({"7z", "a", "-bd", "-snl", out}, top), tree) == 0;
	if (kind == "tar")
		return Run(Concat({"tar", "-cf", out}, top), tree) == 0;
	if (kind == "tar.gz")
		return Run(Concat({"tar", "-czf", out}, top), tree) == 0;
	if (kind == "tar.bz2")
		return Run(Concat({"tar", "-cjf", out}, top), tree) == 0;
	if (kind == "tar.xz")
		return Run(Concat({"tar", "-cJf", out}, top), tree) == 0;
	if (kind == "tar.zst")
		return Have("zstd") && Run(Concat({"tar", "--zstd", "-cf", out}, top), tree) == 0;
	if (kind == "lzh") {
		// The Java lha writes lzh; lhasa only reads it.
		if (!Have("jlha"))
			return false;
		return Run(Concat({"jlha", "a", out}, top), tree) == 0;
	}
	if (kind == "iso")
		return Run({"genisoimage", "-quiet", "-R", "-J", "-o", out, tree}) == 0;
	// The first argument after the script becomes $0, the output file, and the rest become $@, the
	// paths for find. Paths thus reach the shell without being parsed as script.
	if (kind == "cpio")
		return Run({"sh", "-c", "find \"$@\" | cpio -o -H newc --quiet > \"$0\"", out, "a.txt",
		            "dir", "empty.txt", "exec.sh"},
		           tree) == 0;
	if (kind == "ar")
		return Run({"ar", "rcSU", out, "a.txt", "empty.txt", "exec.sh"}, tree) == 0;
	if (kind == "xar")
		return Run({"bsdtar", "--format", "xar", "-cf", out, "a.txt", "dir"}, tree) == 0;
	if (kind == "gz")
		return compressOne("gzip");
	if (kind == "bz2")
		return compressOne("bzip2");
	if (kind == "xz")
		return compressOne("xz");
	if (kind == "zst")
		return compressOne("zstd");
	if (kind == "lz4")
		return compressOne("lz4");
	if (kind == "lz")
		return compressOne("lzip");
	if (kind == "Z")
		return compressOne("compress");
	if (kind == "tar.lz")
		return Have("lzip") && Run(Concat({"tar", "--lzip", "-cf", out}, top), tree) == 0;
	if (kind == "lzma")
		return compressOne("lzma");
	// GNU tar's --lzma writes xz on Debian; the lzma tool writes the legacy format.
	if (kind == "tlz" || kind == "pzstd") {
		std::string tar = out + ".tar";
		bool lzma = kind == "tlz";
		if (!Have(lzma ? "lzma" : "pzstd") || Run(Concat({"tar", "-cf", tar}, top), tree) != 0)
			return false;
		// pzstd leads each frame with a skippable one that gives the frame's size.
		bool made = lzma ? Run({"lzma", "-k", tar}) == 0 &&
		                       rename((tar + ".lzma").c_str(), out.c_str()) == 0
		                 : Run({"pzstd", "-q", "-p", "2", tar, "-o", out}) == 0;
		// The intermediate tar is removed whether or not the compressor succeeded.
		unlink(tar.c_str());
		return made;
	}
	// Matches any kind that starts with "rpm"; one other than rpm-gz or rpm-xz gets the zstd
	// payload. The tree path is placed between single quotes in the recipe, so it must not contain
	// a single quote or a percent sign that rpmbuild would expand.
	if (kind.rfind("rpm", 0) == 0) {
		// The tree below /usr/share/sample; "rpm-gz", "rpm-xz", "rpm-zstd" pick the payload.
		if (!Have("rpmbuild"))
			return false;
		std::string top = out + ".build";
		MakeDirs(top);
		// The package's build recipe; rpmbuild takes it under any name.
		WriteFile(top + "/sample.recipe",
		          "Name: sample\nVersion: 1.0\nRelease: 1\nSummary: sample\nLicense: MIT\n"
		          "BuildArch: noarch\n%description\nsample\n%install\n"
		          "mkdir -p %{buildroot}/usr/share/sample\n"
		          "cp -a '" +
		              tree +
		              "'/. %{buildroot}/usr/share/sample/\n"
		              "%files\n/usr/share/sample\n");
		std::string payload = kind == "rpm-gz"   ? "w9.gzdio"
		                      : kind == "rpm-xz" ? "w6.xzdio"
		                                         : "w19.zstdio";
		// The package name follows from Name, Version, Release and BuildArch in the recipe, so a
		// change there must be repeated in this path. The rename has to come before the build
		// folder is deleted, because the package lies inside it.
		bool made =
		    Run({"rpmbuild", "-bb", "--quiet", "--define", "_topdir " + top, "--define",
		         "_tmppath " + top + "/tmp", "--define", "_binary_payload " + payload, "--define",
		         "__os_install_post %{nil}", top + "/sample.recipe"}) == 0 &&
		    rename((top + "/RPMS/noarch/sample-1.0-1.noarch.rpm").c_str(), out.c_str()) == 0;
		Run({"rm", "-rf", top});
		return made;
	}
	return false;
}

// Counterpart of MakeToolArchive for the kinds with a branch here; others give false. Some tools
// run inside dest, so archive should be an absolute path. The folder is made first because Run
// can't change into one that doesn't exist.
bool ToolExtract(const std::string& kind, const std::string& archive, const std::string& dest)
{
	MakeDirs(dest);
	auto decompressOne = [&](const char* tool, const std::string& name) {
		std::string data;
		if (Run({tool, "-dc", archive}, "", &data) != 0)
			return false;
		WriteFile(dest + "/" + name, data);
		return true;
	};
	if (kind == "zip")
		return Run({"unzip", "-q", "-o", archive, "-d", dest}) == 0;
	if (kind == "7z" || kind == "iso")
		return Run({"7z", "x", "-y", "-bd", "-snl", "-o" + dest, archive}) == 0;
	// The prefix covers plain tar and the compressed tar kinds, as tar recognises the compression
	// itself when reading.
	if (kind.compare(0, 3, "tar") == 0)
		return Run({"tar", "-xf", archive, "-C", dest}) == 0;
	if (kind == "lzh")
		return Run({"lhasa", "xq", archive}, dest) == 0;
	if (kind == "cpio")
		return Run({"sh", "-c", "cpio -idm --quiet < \"$0\"", archive}, dest) == 0;
	if (kind == "ar")
		return Run({"ar", "xo", archive}, dest) == 0;
	if (kind == "xar")
		return Run({"bsdtar", "-xf", archive, "-C", dest}) == 0;
	// For "/t/c.txt.gz" base is "c.txt.gz" and stem "c.txt". Without a slash find_last_of gives
	// npos, and adding 1 wraps to 0, so the whole string is kept.
	std::string base = archive.substr(archive.find_last_of('/') + 1);
	std::string stem = base.substr(0, base.find_last_of('.'));
	if (kind == "gz")
		return decompressOne("gzip", stem);
	if (kind == "bz2")
		return decompressOne("bzip2", stem);
	if (kind == "xz")
		return decompressOne("xz", stem);
	if (kind == "zst")
		return decompressOne("zstd", stem);
	if (kind == "lz4")
		return decompressOne("lz4", stem);
	if (kind == "lz")
		return decompressOne("lzip", stem);
	if (kind == "Z")
		return decompressOne("compress", stem);
	return false;
}

// ---- crafted archives ----

static void Octal(char* field, size_t width, uint64_t value)
{
	snprintf(field, width, "%0*llo", int(width - 1), (unsigned long long)value);
}

// One-shot deflate; windowBits 31 wraps it as gzip, -15 leaves it raw.
static std::string Deflate(const std::string& data, int windowBits)
{
	z_stream z = {};
	deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
	// deflateBound gives the worst case for this stream's settings, so a single deflate call with
	// Z_FINISH can complete. The string is trimmed to the bytes really produced afterwards.
	std::string out(deflateBound(&z, data.size()) + 64, '\0');
	z.next_in = (Bytef*)data.data();
	z.avail_in = data.size();
	z.next_out = (Bytef*)out.data();
	z.avail_out = out.size();
	deflate(&z, Z_FINISH);
	out.resize(z.total_out);
	deflateEnd(&z);
	return out;
}

std::string Gzip(const std::string& data)
{
	return Deflate(data, 31);
}

static std::string RawDeflate(const std::string& data)
{
	return Deflate(data, -15);
}

// Writes ustar headers by hand so that a member can claim what a real tar tool would not write.
// Any filter other than "gzip" leaves the archive uncompressed.
void MakeTar(const std::string& path, const std::vector<TarMember>& members, const char* filter)
{
	std::string tar;
	std::vector<TarMember> all;
	for (const TarMember& m : members) {
		// Pax records apply to the member that follows, so the extra header must stand directly
		// before it. m.pax is stored as it is and has to be in pax record form already.
		if (!m.pax.empty()) {
			TarMember x;
			x.name = "PaxHeader/" + m.name;
			x.data = m.pax;
			x.type = TarMember::PaxHeader;
			all.push_back(x);
		}
		all.push_back(m);
	}
	for (const TarMember& m : all) {
		char h[512] = {};
		strncpy(h, m.name.c_str(), 100);
		Octal(h + 100, 8, m.mode & 07777);
		Octal(h + 108, 8, 1000);
		Octal(h + 116, 8, 1000);
		// A size of zero or more overrides the one in the header only; the data and its padding
		// still follow the real length, so the two can disagree on purpose.
		int64_t size = m.size >= 0 ? m.size : int64_t(m.data.size());
		Octal(h + 124, 12, size);
		Octal(h + 136, 12, uint64_t(m.mtime));
		if (m.base256Mtime) {
			h[136] = char(0x80);
			for (int i = 0; i < 8; i++)
				h[140 + i] = char(uint64_t(m.mtime) >> (56 - 8 * i));
		}
		// Indexed by the member's type, so the order must match the enum in TarMember.
		static const char types[] = {'0', '5', '2', '1', '6', '3', '0', 'x'};
		h[156] = types[m.type];
		strncpy(h + 157, m.link.c_str(), 100);
		memcpy(h + 257, "ustar", 6);
		memcpy(h + 263, "00", 2);
		// The checksum is defined with its own field counted as eight spaces, so they go in before
		// summing and after the other fields are final. The sum is at most 512 * 255, which fits
		// six octal digits; snprintf adds the NUL and the last space stays.
		memset(h + 148, ' ', 8);
		unsigned sum = 0;
		for (unsigned char c : h)
			sum += c;
		snprintf(h + 148, 8, "%06o", sum);
		tar.append(h, 512);
		tar += m.data;
		// Fills up to a full 512-byte block: 6 bytes of data get 506 zeros, 512 bytes get none
		// thanks to the outer modulo.
		tar.append((512 - m.data.size() % 512) % 512, '\0');
	}
	tar.append(1024, '\0');
	if (filter != nullptr && strcmp(filter, "gzip") == 0)
		tar = Gzip(tar);
	WriteFile(path, tar);
}

// Appends the low byte first, whatever the byte order of the host. Put32 builds on it, and larger
// values are silently cut to the field's width.
static void Put16(std::string& s, uint16_t v)
{
	s.push_back(char(v));
	s.push_back(char(v >> 8));
}
static void Put32(std::string& s, uint32_t v)
{
	Put16(s, uint16_t(v));
	Put16(s, uint16_t(v >> 16));
}

// Each pass writes a local header with its data to out and the matching directory record to
// central, which is appended once the members are done. A localName makes the two names differ.
// Sizes and offsets are 32 bits and the member count 16, with no Zip64 records.
void MakeZip(const std::string& path, const std::vector<ZipMember>& members)
{
	std::string out, central;
	for (const ZipMember& m : members) {
		std::string packed = m.deflate ? RawDeflate(m.data) : m.data;
		uint32_t crc = crc32(0, (const Bytef*)m.data.data(), m.data.size());
		std::string local = m.localName.empty() ? m.name : m.localName;
		uint16_t flags = m.utf8Flag ? 0x800 : 0;
		// Taken before the local header is written, as the directory record must point to the
		// header's first byte.
		uint32_t offset = out.size();
		Put32(out, 0x04034b50);
		Put16(out, 20);
		Put16(out, flags);
		Put16(out, m.deflate ? 8 : 0);
		Put16(out, 0);
		// DOS date: years since 1980 from bit 9, the month from bit 5, then the day, so this is
		// 2000-01-01. The time field before it is zero.
		Put16(out, (20 << 9) | (1 << 5) | 1);
		Put32(out, crc);
		Put32(out, packed.size());
		Put32(out, m.data.size());
		Put16(out, local.size());
		Put16(out, 0);
		out += local + packed;
		Put32(central, 0x02014b50);
		// The high byte 3 names Unix as the host, which tells readers to take the mode from the
		// upper half of the external attributes written below. With a unixMode of 0 both stay
		// zero.
		Put16(central, m.unixMode ? (3 << 8) | 20 : 20);
		Put16(central, 20);
		Put16(central, flags);
		Put16(central, m.deflate ? 8 : 0);
		Put16(central, 0);
		Put16(central, (20 << 9) | (1 << 5) | 1);
		Put32(central, crc);
		Put32(central, packed.size());
		Put32(central, m.data.size());
		Put16(central, m.name.size());
		Put16(central, 0);
		Put16(central, 0);
		Put16(central, 0);
		Put16(central, 0);
		Put32(central, m.unixMode << 16);
		Put32(central, offset);
		central += m.name;
	}
	uint32_t cdOffset = out.size();
	out += central;
	Put32(out, 0x06054b50);
	Put16(out, 0);
	Put16(out, 0);
	Put16(out, members.size());
	Put16(out, members.size());
	Put32(out, central.size());
	Put32(out, cdOffset);
	Put16(out, 0);
	WriteFile(path, out);
}

// Stores one compressed block and lists it under many names, so the claimed output grows with
// entries while the file gains just a directory record for each: 10 entries of 1000 bytes promise
// 10000 bytes from one block. The count fields are 16 bits, so entries must stay below 65536.
void MakeOverlapZip(const std::string& path, int entries, size_t kernelBytes)
{
	std::string data(kernelBytes, 'a');
	std::string packed = RawDeflate(data);
	uint32_t crc = crc32(0, (const Bytef*)data.data(), data.size());
	std::string out, central;
	Put32(out, 0x04034b50);
	Put16(out, 20);
	Put16(out, 0);
	Put16(out, 8);
	Put16(out, 0);
	Put16(out, 0x2821);
	Put32(out, crc);
	Put32(out, packed.size());
	Put32(out, data.size());
	Put16(out, 1);
	Put16(out, 0);
	out += "k" + packed;
	for (int i = 0; i < entries; i++) {
		std::string name = "f" + std::to_string(i);
		Put32(central, 0x02014b50);
		Put16(central, 20);
		Put16(central, 20);
		Put16(central, 0);
		Put16(central, 8);
		Put16(central, 0);
		Put16(central, 0x2821);
		Put32(central, crc);
		Put32(central, packed.size());
		Put32(central, data.size());
		Put16(central, name.size());
		for (int k = 0; k < 4; k++)
			Put16(central, 0);
		Put32(central, 0);
		Put32(central, 0); // every entry starts at the one kernel
		central += name;
	}
	uint32_t cdOffset = out.size();
	out += central;
	Put32(out, 0x06054b50);
	Put32(out, 0);
	Put16(out, entries);
	Put16(out, entries);
	Put32(out, central.size());
	Put32(out, cdOffset);
	Put16(out, 0);
	WriteFile(path, out);
}

static void Rar4(const std::string& path, const std::string& name, const std::string& data,
                 uint16_t mainFlags, uint16_t fileFlags)
{
	// The length is given because the signature holds a NUL, at which a plain C string would end.
	std::string out("Rar!\x1A\x07\x00", 7);
	std::string main;
	main.push_back(0x73);
	Put16(main, mainFlags);
	// Header size including the two checksum bytes written before it: 2 + 11 = 13. The file header
	// likewise counts 32 fixed bytes plus the name.
	Put16(main, 13);
	Put16(main, 0);
	Put32(main, 0);
	uint32_t crc = crc32(0, (const Bytef*)main.data(), main.size());
	// RAR4 keeps only the low 16 bits of the CRC32 for its headers, while the file data has the
	// full 32 bits.
	Put16(out, uint16_t(crc));
	out += main;
	std::string file;
	file.push_back(0x74);
	Put16(file, 0x8000 | fileFlags);
	Put16(file, 32 + name.size());
	Put32(file, data.size());
	Put32(file, data.size());
	file.push_back(3); // Unix
	Put32(file, crc32(0, (const Bytef*)data.data(), data.size()));
	Put32(file, (20u << 25) | (1u << 21) | (1u << 16));
	file.push_back(20);
	file.push_back(0x30); // stored
	Put16(file, name.size());
	Put32(file, 0100644);
	file += name;
	crc = crc32(0, (const Bytef*)file.data(), file.size());
	Put16(out, uint16_t(crc));
	out += file + data;
	out += std::string("\xC4\x3D\x7B\x00\x40\x07\x00", 7);
	// Keeps the signature, the header checksum and the main header, 7 + 2 + 11 = 20 bytes, and
	// puts noise in place of the rest.
	if (mainFlags & 0x0080) // all after the main header is encrypted
		out = out.substr(0, 7 + 2 + main.size()) + Noise(64, 3);
	WriteFile(path, out);
}

void MakeRar4(const std::string& path, const std::string& name, const std::string& data)
{
	Rar4(path, name, data, 0, 0);
}

// Only the length of data is used: noise stands in for the ciphertext, rounded up to 16-byte
// cipher blocks, so 20 bytes become 32 and 16 stay 16. No password can turn it into data.
void MakeEncryptedRar4(const std::string& path, const std::string& name, const std::string& data,
                       bool headers)
{
	Rar4(path, name, Noise(((data.size() + 15) / 16) * 16, 5), headers ? 0x0080 : 0, 0x0004);
}

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
// The do loop makes zero come out as one byte instead of none.
static void Vint(std::string& s, uint64_t v)
{
	do {
		unsigned char b = v & 0x7F;
		v >>= 7;
		if (v)
			b |= 0x80;
		s.push_back(char(b));
	} while (v);
}

// The size counts the body alone, but the checksum covers the size field as well, hence the
// intermediate string.
static void Rar5Header(std::string& out, const std::string& body)
{
	std::string sized;
	Vint(sized, body.size());
	sized += body;
	Put32(out, crc32(0, (const Bytef*)sized.data(), sized.size()));
	out += sized;
}

void MakeRar5(const std::string& path, const std::string& name, const std::string& data)
{
	std::string out("Rar!\x1A\x07\x01\x00", 8);
	std::string main;
	Vint(main, 1); // main archive header
	Vint(main, 0);
	Vint(main, 0);
	Rar5Header(out, main);
	std::string file;
	Vint(file, 2);    // file header
	Vint(file, 0x02); // data area follows
	Vint(file, data.size());
	Vint(file, 0x04); // data CRC32 present
	Vint(file, data.size());
	Vint(file, 0644);
	Put32(file, crc32(0, (const Bytef*)data.data(), data.size()));
	Vint(file, 0); // stored, version 0
	Vint(file, 1); // Unix
	Vint(file, name.size());
	file += name;
	Rar5Header(out, file);
	out += data;
	std::string end;
	Vint(end, 5);
	Vint(end, 0);
	Vint(end, 0);
	Rar5Header(out, end);
	WriteFile(path, out);
}

void MakeHeaderEncryptedRar5(const std::string& path)
{
	std::string out("Rar!\x1A\x07\x01\x00", 8);
	std::string crypt;
	Vint(crypt, 4); // archive encryption header
	Vint(crypt, 0);
	Vint(crypt, 0); // AES-256
	Vint(crypt, 0); // no password check
	crypt.push_back(15); // KDF count
	crypt += Noise(16, 9); // salt
	Rar5Header(out, crypt);
	out += Noise(96, 11);
	WriteFile(path, out);
}

// The offsets are worked out before anything is written, from a 36-byte header, an 8-byte folder
// record and a 16-byte file record plus the name and its NUL. For "a.txt" with 6 bytes the data
// block starts at 44 + 16 + 6 = 66 and the total is 66 + 8 + 6 = 80. The block's two length fields
// are 16 bits, so data must stay below 65536 bytes.
void MakeCab(const std::string& path, const std::string& name, const std::string& data)
{
	uint32_t filesAt = 36 + 8;
	uint32_t dataAt = filesAt + 16 + name.size() + 1;
	uint32_t total = dataAt + 8 + data.size();
	std::string out("MSCF", 4);
	Put32(out, 0);
	Put32(out, total);
	Put32(out, 0);
	Put32(out, filesAt);
	Put32(out, 0);
	out.push_back(3);
	out.push_back(1);
	Put16(out, 1);
	Put16(out, 1);
	Put16(out, 0);
	Put16(out, 0);
	Put16(out, 0);
	Put32(out, dataAt); // folder
	Put16(out, 1);
	Put16(out, 0);           // no compression
	Put32(out, data.size()); // file
	Put32(out, 0);
	Put16(out, 0);
	Put16(out, (20 << 9) | (1 << 5) | 1);
	Put16(out, 0);
	Put16(out, 0x20);
	out += name;
	out.push_back('\0');
	Put32(out, 0); // data block, no checksum
	Put16(out, data.size());
	Put16(out, data.size());
	out += data;
	WriteFile(path, out);
}

// Like MakeCab, but the files share one folder and one data block, so the 16-bit limit applies to
// their sum.
void MakeCabFiles(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& files, bool utf8)
{
	uint32_t filesAt = 36 + 8, dataAt = filesAt;
	std::string data;
	for (const auto& f : files) {
		dataAt += 16 + f.first.size() + 1;
		data += f.second;
	}
	std::string out("MSCF", 4);
	Put32(out, 0);
	Put32(out, dataAt + 8 + data.size());
	Put32(out, 0);
	Put32(out, filesAt);
	Put32(out, 0);
	out.push_back(3);
	out.push_back(1);
	Put16(out, 1);
	Put16(out, files.size());
	Put16(out, 0);
	Put16(out, 0);
	Put16(out, 0);
	Put32(out, dataAt); // the one folder, one data block, stored
	Put16(out, 1);
	Put16(out, 0);
	// Offset of each file within the joined data: files of 3 and 5 bytes start at 0 and 3. It
	// relies on data being joined in the same order above.
	uint32_t at = 0;
	for (const auto& f : files) {
		Put32(out, f.second.size());
		Put32(out, at);
		Put16(out, 0);
		Put16(out, (20 << 9) | (1 << 5) | 1);
		Put16(out, 0);
		Put16(out, utf8 ? 0xA0 : 0x20);
		out += f.first;
		out.push_back('\0');
		at += f.second.size();
	}
	Put32(out, 0); // no checksum
	Put16(out, data.size());
	Put16(out, data.size());
	out += data;
	WriteFile(path, out);
}

// A newc header is the 6-character magic and 13 fields of 8 hex digits, 110 in total; the buffer's
// extra byte takes snprintf's NUL, which isn't copied. The name size counts its NUL.
static void CpioHeader(std::string& out, const CpioMember& m, uint32_t ino)
{
	char h[111];
	snprintf(h, sizeof(h), "070701%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X", ino,
	         m.dir ? 040755u : 0100644u, 1000u, 1000u, m.dir ? 2u : 1u, 946684800u,
	         unsigned(m.data.size()), 8u, 1u, 0u, 0u, unsigned(m.name.size() + 1), 0u);
	out.append(h, 110);
	out += m.name;
	out.push_back('\0');
	// Name and data are each padded to 4 bytes counted from the start of out, which works because
	// out holds the archive from its first byte. A first member named "ab" ends at 113 and gets 3
	// zeros.
	out.append((4 - out.size() % 4) % 4, '\0');
	out += m.data;
	out.append((4 - out.size() % 4) % 4, '\0');
}

// Each member gets its own inode number, so readers don't take two of them for hard links. The
// trailer record marks the end, and zeros then fill the last 512-byte block.
void MakeCpio(const std::string& path, const std::vector<CpioMember>& members)
{
	std::string out;
	uint32_t ino = 100;
	for (const CpioMember& m : members)
		CpioHeader(out, m, ino++);
	CpioMember trailer;
	trailer.name = "TRAILER!!!";
	CpioHeader(out, trailer, 0);
	out.append((512 - out.size() % 512) % 512, '\0');
	WriteFile(path, out);
}

} // namespace samples
