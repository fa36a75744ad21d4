// What a listing costs a program that only loads the add-ons and lists: the add-on images
// of a folder loaded as the host loads them, the archive's archiver chosen by Identify, and
// GetAllIndividualInfos into one vector. Prints the resident bytes per entry after the
// listing and at its peak, and the reader process's own peak.
//
//   listing_bench ADDON_FOLDER ARCHIVE
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include <Entry.h>
#include <File.h>
#include <Message.h>
#include <OS.h>
#include <TNorpaArchiver.h>
#include <image.h>

namespace
{

// The symbol that load_all() looks up comes back as a plain void pointer and is cast to this type,
// so neither compiler nor linker checks the signature against what an add-on exports.
typedef BTranslator* (*Factory)(int32, image_id, uint32, ...);

// Finds the line of /proc/self/status that starts with key and returns the number after it. atol()
// skips the blanks and stops at the unit, so "VmRSS:   5120 kB" gives 5120. An unreadable file or
// an absent key gives 0.
long status_kb(const char* key)
{
	FILE* file = fopen("/proc/self/status", "r");
	if (file == NULL)
		return 0;
	char line[256];
	long value = 0;
	size_t length = strlen(key);
	while (fgets(line, sizeof(line), file) != NULL)
		if (strncmp(line, key, length) == 0) {
			value = atol(line + length);
			break;
		}
	fclose(file);
	return value;
}

// Gathers the names first and loads afterwards, in readdir's order. An image that fails to load,
// lacks the symbol or yields some other translator type is passed over. The images stay loaded,
// because the code and vtables of the returned objects live in them.
std::vector<TNorpaArchiver*> load_all(const char* folder)
{
	std::vector<TNorpaArchiver*> archivers;
	DIR* dir = opendir(folder);
	if (dir == NULL)
		return archivers;
	std::vector<std::string> names;
	while (struct dirent* de = readdir(dir))
		if (strncasecmp(de->d_name, "Norpa", 5) == 0 && strstr(de->d_name, ".so") != NULL)
			names.push_back(de->d_name);
	closedir(dir);
	for (const std::string& name : names) {
		image_id image = load_add_on((std::string(folder) + "/" + name).c_str());
		void* symbol = NULL;
		if (image < 0 ||
		    get_image_symbol(image, "make_nth_translator", B_SYMBOL_TYPE_TEXT, &symbol) != B_OK)
			continue;
		TNorpaArchiver* a =
		    dynamic_cast<TNorpaArchiver*>(reinterpret_cast<Factory>(symbol)(0, image, 0));
		if (a != NULL)
			archivers.push_back(a);
	}
	return archivers;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: listing_bench ADDON_FOLDER ARCHIVE\n");
		return 2;
	}
	std::vector<TNorpaArchiver*> archivers = load_all(argv[1]);
	BFile file(argv[2], B_READ_ONLY);
	translation_format hint = {};
	BMessage extension;
	translator_info info;
	// The first add-on that identifies the file is taken whatever its capability; a later one
	// replaces it only with a strictly higher value, so the earlier of two equals stays.
	TNorpaArchiver* choice = NULL;
	float best = 0;
	for (TNorpaArchiver* a : archivers)
		if (a->Identify(&file, &hint, &extension, &info, NORPA_RAW_TYPE) == B_OK &&
		    (choice == NULL || info.capability > best)) {
			choice = a;
			best = info.capability;
		}
	if (choice == NULL) {
		fprintf(stderr, "no add-on in %s reads %s\n", argv[1], argv[2]);
		return 1;
	}
	entry_ref ref;
	get_ref_for_path(argv[2], &ref);
	// Read after the add-ons are loaded and Identify has run, so what those steps hold is not
	// charged to the entries.
	long before = status_kb("VmRSS:");
	long peakBefore = status_kb("VmHWM:");
	bigtime_t start = system_time();
	choice->SetTo(&ref, B_READ_ONLY);
	std::vector<TIndividualInfo> infos;
	status_t status = choice->GetAllIndividualInfos(&infos);
	double seconds = (system_time() - start) / 1e6;
	long after = status_kb("VmRSS:");
	// VmHWM is the peak of the process's whole life, so a higher peak from loading the add-ons
	// counts here too.
	long peak = std::max(status_kb("VmHWM:"), peakBefore);
	// RUSAGE_CHILDREN covers children that have ended and been waited for, and ru_maxrss is the
	// largest one's peak in KiB, not a sum.
	struct rusage children;
	getrusage(RUSAGE_CHILDREN, &children);
	// An empty listing divides by 1 instead of 0.
	double n = infos.empty() ? 1.0 : double(infos.size());
	const char* why = NULL;
	if (status != B_OK && choice->Perform(NORPA_PERFORM_ERROR_TEXT, &why) != B_OK)
		why = NULL;
	printf("%s: %zu entries in %.2f s by %s (status 0x%x%s%s)\n", argv[2], infos.size(), seconds,
	       choice->TranslatorName(), unsigned(status), why != NULL ? ": " : "",
	       why != NULL ? why : "");
	// The counters are in KiB: a growth of 10,240 over 40,960 entries prints as 256 B an entry.
	printf("  host: %.0f B an entry after the listing, %.0f B at its peak (record %zu B)\n",
	       (after - before) * 1024.0 / n, (peak - before) * 1024.0 / n, sizeof(TIndividualInfo));
	printf("  reader: %.0f MiB at its peak, %.0f B an entry\n", children.ru_maxrss / 1024.0,
	       children.ru_maxrss * 1024.0 / n);
	return 0;
}
