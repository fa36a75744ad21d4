/*
 * Loads real add-on images and checks that objects work across the border between them and the
 * host program. One test scans the folder and sorts what it finds by whether it loads, is an
 * archiver and has matching compatibility numbers. Another calls base and overridden methods on an
 * add-on's object. The last reads the symbol tables with nm to show that the add-on takes the
 * interface classes from the host; the dynamic_casts in the other tests depend on that shared type
 * information.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <spawn.h>
#include <string.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <Entry.h>
#include <File.h>
#include <Message.h>
#include <image.h>

#include <TNorpaArchiver.h>

#include "../framework/TempFolder.h"

extern char** environ;

namespace
{

typedef BTranslator* (*make_nth_translator_func)(int32, image_id, uint32, ...);

const std::string kAddOnDir = TEST_ADDON_DIR;

// The first translator of an image, asked for the way the host asks.
BTranslator* first_translator(const std::string& path, image_id* outImage)
{
	// The image is handed out even on failure: a negative one means the file didn't load, while a
	// valid one with a null result means it offers no translator.
	image_id image = load_add_on(path.c_str());
	*outImage = image;
	if (image < 0)
		return nullptr;
	void* symbol = nullptr;
	if (get_image_symbol(image, "make_nth_translator", B_SYMBOL_TYPE_TEXT, &symbol) != B_OK)
		return nullptr;
	return ((make_nth_translator_func)symbol)(0, image, 0);
}

// Finds the add-on's own count of deleted objects by name; null if it exports none.
int* deletion_counter(image_id image)
{
	void* symbol = nullptr;
	if (get_image_symbol(image, "gTestAddOnDeletions", B_SYMBOL_TYPE_DATA, &symbol) != B_OK)
		return nullptr;
	return (int*)symbol;
}

// Returns what the program printed, or an empty string if it couldn't be started. The list must
// not be empty, as its first entry is the program, looked up in PATH.
std::string run(const std::vector<std::string>& arguments)
{
	int fds[2];
	if (pipe(fds) != 0)
		return std::string();
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
	posix_spawn_file_actions_addclose(&actions, fds[0]);
	std::vector<char*> argv;
	for (const std::string& argument : arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(nullptr);
	pid_t pid = -1;
	int status = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	// The parent's write end must be closed before reading, or read() would never report the end
	// of the output.
	close(fds[1]);
	std::string output;
	char buffer[4096];
	ssize_t got;
	while (status == 0 && (got = read(fds[0], buffer, sizeof(buffer))) > 0)
		output.append(buffer, (size_t)got);
	close(fds[0]);
	// Waits only after the output is drained; a child blocked on a full pipe would never exit.
	if (pid > 0)
		waitpid(pid, nullptr, 0);
	return output;
}

std::vector<std::string> symbol_names(const std::string& nmOutput)
{
	std::vector<std::string> names;
	std::istringstream lines(nmOutput);
	std::string line;
	while (std::getline(lines, line)) {
		// The name follows the last space both in "0000 T name" and in "U name", which has no
		// address.
		std::string::size_type space = line.rfind(' ');
		names.push_back(space == std::string::npos ? line : line.substr(space + 1));
	}
	return names;
}

TEST(AddOnBoundary, ScanAcceptsOnlyCompatibleArchivers)
{
	std::vector<std::string> accepted, incompatible, notArchivers, notImages;
	DIR* folder = opendir(kAddOnDir.c_str());
	ASSERT_NE(folder, nullptr) << kAddOnDir;
	while (struct dirent* entry = readdir(folder)) {
		const std::string name = entry->d_name;
		// Ignores case, so norpaLowerCase.so counts as well.
		if (strncasecmp(name.c_str(), "Norpa", 5) != 0)
			continue;
		image_id image;
		BTranslator* translator = first_translator(kAddOnDir + "/" + name, &image);
		if (image < 0) {
			notImages.push_back(name);
			continue;
		}
		ASSERT_NE(translator, nullptr) << name;
		TNorpaArchiver* archiver = dynamic_cast<TNorpaArchiver*>(translator);
		if (archiver == nullptr) {
			notArchivers.push_back(name);
			int* deletions = deletion_counter(image);
			ASSERT_NE(deletions, nullptr);
			int before = *deletions;
			// Release() returns null once the last reference is gone and the object is deleted.
			EXPECT_EQ(translator->Release(), nullptr);
			EXPECT_EQ(*deletions, before + 1) << "the add-on's object was not deleted";
			continue;
		}
		if (archiver->SuperClassCompatiIdent() == 1 && archiver->SubClassCompatiIdent() == 1)
			accepted.push_back(name);
		else
			incompatible.push_back(name);
		// The host's Release must reach the add-on's own destructor.
		int* deletions = deletion_counter(image);
		ASSERT_NE(deletions, nullptr);
		int before = *deletions;
		EXPECT_EQ(archiver->Release(), nullptr);
		EXPECT_EQ(*deletions, before + 1) << name;
	}
	closedir(folder);

	// readdir() promises no order. Capital letters sort first, which puts NorpaTestArchiver.so
	// ahead.
	std::sort(accepted.begin(), accepted.end());
	EXPECT_EQ(accepted, (std::vector<std::string>{"NorpaTestArchiver.so", "norpaLowerCase.so"}));
	EXPECT_EQ(incompatible, std::vector<std::string>{"NorpaWrongIdent.so"});
	EXPECT_EQ(notArchivers, std::vector<std::string>{"NorpaNotAnArchiver.so"});
	EXPECT_EQ(notImages, std::vector<std::string>{"NorpaBroken"});
}

TEST(AddOnBoundary, AddOnObjectRunsTheHostsBaseImplementation)
{
	image_id image;
	BTranslator* translator = first_translator(kAddOnDir + "/NorpaTestArchiver.so", &image);
	TNorpaArchiver* archiver = dynamic_cast<TNorpaArchiver*>(translator);
	ASSERT_NE(archiver, nullptr);

	char text[64];
	// 86399999999 microseconds is one short of a full day; the fraction is cut off, not rounded up
	// to midnight. "nn" stands for the minutes.
	archiver->FormatTime(text, 86399999999LL, "yyyy/mm/dd hh:nn:ss");
	EXPECT_STREQ(text, "1970/01/01 23:59:59");
	EXPECT_STREQ(archiver->TranslatorName(), "Norpa Archiver");
	EXPECT_EQ(archiver->TranslatorVersion(), 100);
	EXPECT_EQ(archiver->Freeze({"/x"}, "/"), B_UNSUPPORTED);
	EXPECT_EQ(archiver->Melt({"x"}, "/tmp"), B_UNSUPPORTED);
	EXPECT_EQ(archiver->MeltAll("/tmp"), B_UNSUPPORTED);
	archiver->SetJunkPathsInMelting(true);
	EXPECT_TRUE(archiver->JunkPathsInMelting());

	// The add-on's own overrides, with records built by the host's constructor.
	translator_info info = {};
	BMessage extension;
	EXPECT_EQ(archiver->Identify(nullptr, nullptr, &extension, &info, NORPA_RAW_TYPE), B_OK);
	EXPECT_EQ(info.capability, 0.5f);
	std::vector<TIndividualInfo> infos;
	EXPECT_EQ(archiver->GetAllIndividualInfos(&infos), B_OK);
	ASSERT_EQ(infos.size(), 1u);
	EXPECT_STREQ(infos[0].mPath, "inside/addon.txt");
	EXPECT_EQ(infos[0].mExtra2, 66);
	EXPECT_EQ(infos[0].Ratio(), 250);

	TempFolder temp;
	std::string file = temp.Write("archive.bin", "data");
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(file.c_str(), &ref), B_OK);
	EXPECT_EQ(archiver->SetTo(&ref, B_READ_ONLY), B_OK);
	archiver->Unset();
	// Asking to create a file that exists must not empty it, as the read below confirms.
	EXPECT_EQ(archiver->SetTo(&ref, B_READ_WRITE | B_CREATE_FILE), B_OK);
	EXPECT_EQ(TempFolder::Read(file), "data");
	archiver->Unset();
	archiver->Release();
}

TEST(AddOnBoundary, AddOnCarriesNoCopyOfTheInterface)
{
	const std::string addOn = kAddOnDir + "/NorpaTestArchiver.so";
	std::vector<std::string> defined = symbol_names(run({"nm", "-D", "--defined-only", addOn}));
	std::vector<std::string> undefined = symbol_names(run({"nm", "-D", "--undefined-only", addOn}));
	// Without this, empty output from nm would let the loop over the defined names pass unchecked.
	ASSERT_FALSE(defined.empty()) << "nm gave nothing for " << addOn;

	// Prefixes of C++ mangled names: members, const members, vtable, type info and type name. The
	// number is the length of the class name that follows.
	const char* const interfacePrefixes[] = {"_ZN14TNorpaArchiver",  "_ZNK14TNorpaArchiver",
	                                         "_ZTV14TNorpaArchiver", "_ZTI14TNorpaArchiver",
	                                         "_ZTS14TNorpaArchiver", "_ZN15TIndividualInfo",
	                                         "_ZNK15TIndividualInfo"};
	for (const std::string& name : defined) {
		// rfind() from position 0 matches only at the start, so 0 means the name begins with the
		// prefix.
		for (const char* prefix : interfacePrefixes)
			EXPECT_NE(name.rfind(prefix, 0), 0u) << "the add-on defines " << name;
	}
	for (const char* needed :
	     {"_ZTI14TNorpaArchiver", "_ZN14TNorpaArchiverC2Ev", "_ZN15TIndividualInfoC1Ev"}) {
		// C2 is the base constructor that a derived class calls, C1 the one for a complete object.
		EXPECT_NE(std::find(undefined.begin(), undefined.end(), needed), undefined.end())
		    << needed << " is not taken from the host";
	}

	// And the host is where they resolve.
	void* typeInfo = dlsym(RTLD_DEFAULT, "_ZTI14TNorpaArchiver");
	ASSERT_NE(typeInfo, nullptr);
	Dl_info symbolImage, hostImage;
	ASSERT_NE(dladdr(typeInfo, &symbolImage), 0);
	// dladdr() returns 0 on failure. A function of this test stands for the host, and equal load
	// addresses mean the same image.
	ASSERT_NE(dladdr((void*)&first_translator, &hostImage), 0);
	EXPECT_EQ(symbolImage.dli_fbase, hostImage.dli_fbase);
}

} // namespace
