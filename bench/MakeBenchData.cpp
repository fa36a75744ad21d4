// Writes the benchmark trees: many tiny files, and a 1 GB mix of small and large files.
#include <sys/stat.h>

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
		fprintf(stderr, "usage: %s many|mixed FOLDER\n", argv[0]);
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
