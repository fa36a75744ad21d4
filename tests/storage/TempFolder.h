// A fresh folder under $TMPDIR (or /tmp) for one test, removed afterwards.
#ifndef TEMP_FOLDER_H
#define TEMP_FOLDER_H

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempFolder
{
public:
	TempFolder()
	{
		const char* base = getenv("TMPDIR");
		std::string pattern =
		    std::string(base != NULL && base[0] == '/' ? base : "/tmp") + "/va-storage-XXXXXX";
		if (mkdtemp(pattern.data()) != NULL) {
			// Resolved, so paths compare equal to what the kits normalise.
			fPath = std::filesystem::canonical(pattern).string();
		}
	}

	~TempFolder()
	{
		if (fPath.empty())
			return;
		// Restore rights a test took away so everything can be removed.
		std::error_code error;
		for (auto& item : std::filesystem::recursive_directory_iterator(
		         fPath, std::filesystem::directory_options::skip_permission_denied, error)) {
			if (!item.is_symlink())
				chmod(item.path().c_str(), 0700);
		}
		chmod(fPath.c_str(), 0700);
		std::filesystem::remove_all(fPath, error);
	}

	bool IsValid() const { return !fPath.empty(); }
	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

	// Whether the folder's file system keeps user extended attributes.
	bool HasUserXattrs() const
	{
		std::string probe = fPath + "/.xattr-probe";
		std::ofstream(probe).put('x');
		bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
		unlink(probe.c_str());
		return ok;
	}

	std::string Write(const std::string& leaf, const std::string& content) const
	{
		std::string path = fPath + "/" + leaf;
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}

	static std::string Read(const std::string& path)
	{
		std::ifstream stream(path, std::ios::binary);
		std::ostringstream content;
		content << stream.rdbuf();
		return content.str();
	}

private:
	std::string fPath;
};

#endif
