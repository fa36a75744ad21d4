// A desktop of the test's own: XDG data and config folders holding its
// applications and default-application list, so that launching never
// reaches the machine's real applications.
#ifndef TEST_PRIVATE_DESKTOP_H
#define TEST_PRIVATE_DESKTOP_H

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Changes the environment of the whole process for as long as it lives, so create it before
// anything reads these variables, and destroy nested ones in reverse order.
class PrivateDesktop
{
public:
	explicit PrivateDesktop(const std::string& root) : fRoot(root)
	{
		for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS",
		                         "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
		                         "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
			const char* value = getenv(name);
			// Remembers whether the variable was set at all, since unset and empty are different
			// states to restore.
			fSaved.push_back({name, value != nullptr, value != nullptr ? value : ""});
			unsetenv(name);
		}
		std::filesystem::create_directories(root + "/data/applications");
		std::filesystem::create_directories(root + "/config");
		// Stands in for the system folders: by the XDG rules an unset or empty XDG_DATA_DIRS falls
		// back to /usr/local/share and /usr/share.
		std::filesystem::create_directories(root + "/empty");
		setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
		setenv("XDG_DATA_DIRS", (root + "/empty").c_str(), 1);
		setenv("XDG_CONFIG_DIRS", (root + "/empty").c_str(), 1);
		WriteDefaults();
	}

	~PrivateDesktop()
	{
		for (const Saved& saved : fSaved) {
			if (saved.set)
				setenv(saved.name.c_str(), saved.value.c_str(), 1);
			else
				unsetenv(saved.name.c_str());
		}
	}

	// applications/<relative>, a desktop file with this Exec line.
	std::string AddApplication(const std::string& relative, const std::string& exec,
	                           const std::string& more = "")
	{
		std::string path = fRoot + "/data/applications/" + relative;
		// The relative path may name a subfolder, which has to exist before the file can be
		// opened.
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Test App\n"
		                    << "Exec=" << exec << "\n"
		                    << more;
		return path;
	}

	// The id is the desktop file ID, in which a subfolder becomes a prefix:
	// applications/sub/app.desktop is sub-app.desktop. A second call for the same type replaces
	// the first.
	void SetDefault(const std::string& type, const std::string& id)
	{
		fDefaults[type] = id;
		WriteDefaults();
	}

	// A program that writes its arguments, one a line, to $VA_OPENED.
	std::string AddRecorder()
	{
		std::string bin = fRoot + "/bin";
		std::filesystem::create_directories(bin);
		std::string recorder = bin + "/va-recorder";
		// Writes to a temporary name and renames it at the end, so a test waiting for $VA_OPENED
		// never finds it half written. The last line holds the session bus address, or "none".
		std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$VA_OPENED.tmp\"\n"
		                        << "echo \"bus=${DBUS_SESSION_BUS_ADDRESS:-none}\" >> "
		                           "\"$VA_OPENED.tmp\"\n"
		                        << "mv \"$VA_OPENED.tmp\" \"$VA_OPENED\"\n";
		chmod(recorder.c_str(), 0700);
		return recorder;
	}

private:
	struct Saved {
		std::string name;
		bool set;
		std::string value;
	};

	void WriteDefaults()
	{
		// Opening truncates the file, so the whole list is written anew from the map.
		std::ofstream list(fRoot + "/config/mimeapps.list");
		list << "[Default Applications]\n";
		for (const auto& [type, id] : fDefaults)
			list << type << "=" << id << "\n";
	}

	std::string fRoot;
	std::vector<Saved> fSaved;
	std::map<std::string, std::string> fDefaults;
};

#endif
