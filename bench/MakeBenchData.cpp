// Writes the benchmark trees: many tiny files, and a 1 GB mix of small and large files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static uint32_t gSeed = 12345;
static uint32_t Next()
{
	gSeed = gSeed * 1103515245 + 12345;
	return gSeed >> 8;
}

// Text-like data: compresses to about a third, as real documents do.
static void Fill(std::string* s, size_t n)
{
	static const char* const kWords[] = {"archive", "entry", "folder", "melt",  "freeze", "zip",
	                                     "stream",  "block", "header", "name",  "data",   "size",
	                                     "time",    "list",  "view",   "window"};
	s->clear();
	while (s->size() < n) {
		s->append(kWords[Next() % 16]);
		s->push_back(Next() % 9 == 0 ? '\n' : ' ');
		if (Next() % 5 == 0)
			s->append(std::to_string(Next()));
	}
	s->resize(n);
}

// Library-like bytes: runs of code-like repeats, tables of zeros and some noise; compresses
// to about half, as shared libraries do.
static void FillBinary(std::string* s, size_t n)
{
	s->clear();
	s->reserve(n);
	while (s->size() < n) {
		uint32_t kind = Next() % 10, length = 64 + Next() % 4096;
		if (kind < 5 && s->size() > 8192) {
			size_t from = s->size() - 1 - Next() % 8192;
			for (uint32_t i = 0; i < length; i++)
				s->push_back(char((*s)[from + i % 64] ^ (Next() % 16 == 0 ? 1 : 0)));
		} else if (kind < 7)
			s->append(length, '\0');
		else
			for (uint32_t i = 0; i < length; i++)
				s->push_back(char(Next()));
	}
	s->resize(n);
}

static void Write(const std::string& path, const std::string& data)
{
	FILE* f = fopen(path.c_str(), "wb");
	if (f == nullptr || fwrite(data.data(), 1, data.size(), f) != data.size()) {
		perror(path.c_str());
		exit(1);
	}
	fclose(f);
}

int main(int argc, char** argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: %s many|mixed|large FOLDER\n", argv[0]);
		return 2;
	}
	std::string kind = argv[1], root = argv[2];
	mkdir(root.c_str(), 0755);
	std::string data;
	if (kind == "many") {
		for (int d = 0; d < 1000; d++) {
			std::string dir = root + "/d" + std::to_string(d);
			mkdir(dir.c_str(), 0755);
			for (int f = 0; f < 100; f++) {
				Fill(&data, 50 + Next() % 200);
				Write(dir + "/file-" + std::to_string(f) + ".txt", data);
			}
		}
	} else if (kind == "large") {
		// About 640 MB in 17,000 files, where large files carry most of the bytes: 16,000
		// small headers (1-16 KiB), 800 documents (16-512 KiB) and 12 libraries of 10-50 MB
		// (each under two names, one file).
		for (int d = 0; d < 160; d++) {
			std::string dir = root + "/include" + std::to_string(d);
			mkdir(dir.c_str(), 0755);
			for (int f = 0; f < 100; f++) {
				Fill(&data, 1024 + Next() % (15 * 1024));
				Write(dir + "/h" + std::to_string(f) + ".h", data);
			}
		}
		mkdir((root + "/doc").c_str(), 0755);
		for (int f = 0; f < 800; f++) {
			Fill(&data, (16 << 10) + Next() % (496 << 10));
			Write(root + "/doc/d" + std::to_string(f) + ".txt", data);
		}
		// Each library under its full version and, hard-linked, its soname, as packages that
		// link rather than symlink them have it; the name to link against is a symlink.
		mkdir((root + "/lib").c_str(), 0755);
		for (int f = 0; f < 12; f++) {
			FillBinary(&data, (10u << 20) + Next() % (40u << 20));
			std::string base = root + "/lib/lib" + std::to_string(f) + ".so";
			std::string soname = "lib" + std::to_string(f) + ".so." + std::to_string(1 + f % 3);
			std::string full = soname + "." + std::to_string(f) + ".0";
			Write(root + "/lib/" + full, data);
			if (link((root + "/lib/" + full).c_str(), (root + "/lib/" + soname).c_str()) != 0 ||
			    symlink(soname.c_str(), base.c_str()) != 0) {
				perror(base.c_str());
				exit(1);
			}
		}
	} else {
		// About 1 GB: 40,000 small files (1-32 KiB) in 400 folders and 8 files of 64 MiB.
		for (int d = 0; d < 400; d++) {
			std::string dir = root + "/small" + std::to_string(d);
			mkdir(dir.c_str(), 0755);
			for (int f = 0; f < 100; f++) {
				Fill(&data, 1024 + Next() % (31 * 1024));
				Write(dir + "/f" + std::to_string(f) + ".txt", data);
			}
		}
		mkdir((root + "/large").c_str(), 0755);
		for (int f = 0; f < 8; f++) {
			Fill(&data, 64u << 20);
			Write(root + "/large/big" + std::to_string(f) + ".dat", data);
		}
	}
	return 0;
}
