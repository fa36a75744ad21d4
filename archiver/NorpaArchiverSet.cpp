/*
 * Turns a folder of add-ons into a list of archivers, then picks one of them for a given file.
 * load_archivers fills the vector that find_melter searches, and the vector's order decides
 * between equal answers. An add-on or file that does not fit is passed over without an error code,
 * so callers see only a shorter list or a null choice.
 */
#include "NorpaArchiverSet.h"

#include <string.h>

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Message.h>
#include <NodeInfo.h>
#include <Path.h>
#include <image.h>

#include "TNorpaArchiver.h"

namespace norpa
{

const char* const kTranslatorsFolder = "Translators";

namespace
{

typedef BTranslator* (*MakeNthTranslator)(int32 n, image_id you, uint32 flags, ...);

const char* const kAddOnPrefix = "Norpa";

} // namespace

void load_archivers(const char* folder, std::vector<TNorpaArchiver*>* archivers,
                    const std::function<void(const char* name)>& incompatible)
{
	if (folder == NULL || folder[0] == '\0')
		return;
	BDirectory dir(folder);
	if (dir.InitCheck() != B_OK)
		return;

	BEntry entry;
	// Links are followed, so the name tested below is that of the target.
	while (dir.GetNextEntry(&entry, true) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		if (entry.GetName(name) != B_OK)
			continue;
		// Checked before loading, since loading an add-on can already run its code; case does not
		// matter.
		if (strncasecmp(name, kAddOnPrefix, strlen(kAddOnPrefix)) != 0)
			continue;
		BPath path;
		if (entry.GetPath(&path) != B_OK)
			continue;
		image_id image = load_add_on(path.Path());
		if (image < 0)
			continue;
		void* symbol = NULL;
		if (get_image_symbol(image, "make_nth_translator", B_SYMBOL_TYPE_TEXT, &symbol) != B_OK ||
		    symbol == NULL)
			continue;
		// Only the add-on's first translator, number 0, is asked for.
		BTranslator* translator = reinterpret_cast<MakeNthTranslator>(symbol)(0, image, 0);
		if (translator == NULL)
			continue;
		TNorpaArchiver* archiver = dynamic_cast<TNorpaArchiver*>(translator);
		if (archiver == NULL) {
			// Translators are reference counted, so one that is not kept is released, not deleted.
			translator->Release();
			continue;
		}
		if (archiver->SuperClassCompatiIdent() != 1 || archiver->SubClassCompatiIdent() != 1) {
			if (incompatible)
				incompatible(name);
			archiver->Release();
			continue;
		}
		// The reference from the add-on's factory function goes to the vector.
		archivers->push_back(archiver);
	}
}

TNorpaArchiver* find_melter(const std::vector<TNorpaArchiver*>& archivers, const entry_ref& ref)
{
	BFile file(&ref, B_READ_ONLY);
	char type[B_MIME_TYPE_LENGTH] = "";
	if (file.InitCheck() == B_OK) {
		BNodeInfo info(&file);
		// A file without a type leaves the hint empty, and the archivers are still asked.
		if (info.InitCheck() != B_OK || info.GetType(type) != B_OK)
			type[0] = '\0';
	}

	translation_format hint;
	memset(&hint, 0, sizeof(hint));
	strncpy(hint.MIME, type, sizeof(hint.MIME) - 1);
	BMessage extension;
	translator_info answer;
	memset(&answer, 0, sizeof(answer));

	TNorpaArchiver* choice = NULL;
	float score = 0.0f;
	for (TNorpaArchiver* archiver : archivers) {
		if (archiver->Identify(&file, &hint, &extension, &answer, NORPA_RAW_TYPE) != B_OK)
			continue;
		// The first to answer is taken even at capability 0; later ones must beat it. Answers of
		// 0.6, 0.8 and 0.8 choose the second.
		if (choice == NULL || answer.capability > score) {
			choice = archiver;
			score = answer.capability;
		}
	}
	return choice;
}

} // namespace norpa
