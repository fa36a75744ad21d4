// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
#ifndef TEST_TEMP_FOLDER_H
#define TEST_TEMP_FOLDER_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

// Owns one folder for as long as the object lives. The path stays empty when the folder could not
// be made.
class TempFolder
{
public:
	TempFolder()
	{
		const char* base = getenv("TMPDIR");
		std::string pattern =
		    std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/va-test-XXXXXX";
		// mkdtemp replaces the X's in place, so pattern is the real name only after success.
		if (mkdtemp(pattern.data()) != nullptr)
			fPath = pattern;
	}
	~TempFolder()
	{
		if (!fPath.empty()) {
			std::error_code ignored;
			// Owner rights come back first, as remove_all cannot list a folder a test has locked.
			// The error_code forms keep the destructor from throwing.
			std::filesystem::permissions(fPath, std::filesystem::perms::owner_all,
			                             std::filesystem::perm_options::add, ignored);
			std::filesystem::remove_all(fPath, ignored);
		}
	}

	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

	// Writes a file (making its folders) and returns its path.
	std::string Write(const std::string& leaf, const std::string& contents) const
	{
		std::string path = *this / leaf;
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		// The temporary stream closes with this statement, so the bytes are written out before the
		// path is returned.
		std::ofstream(path, std::ios::binary) << contents;
		return path;
	}

	static std::string Read(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		// A file that cannot be opened reads as an empty string.
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

private:
	std::string fPath;
};

#endif
