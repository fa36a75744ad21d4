// The save-as panel: the platform's save panel with a menu of the formats
// the loaded archivers can write. Its save message carries the chosen
// archiver ("NorpaArchiver") and format ("OutFmt").
#ifndef T_VARCHIVER_SAVE_PANEL_H
#define T_VARCHIVER_SAVE_PANEL_H

#include <string>
#include <vector>

#include <FilePanel.h>
#include <TranslationDefs.h>

class BHandler;
class BMenuField;
class BMessenger;
class TNorpaArchiver;

class TVArchiverSavePanel : public BFilePanel
{
public:
	TVArchiverSavePanel(BMessenger* target, const std::vector<TNorpaArchiver*>* archivers);
	virtual ~TVArchiverSavePanel();

	void SetMFieldTgtArcMItem(const std::vector<TNorpaArchiver*>* archivers);
	void SetMFieldTgtArcLabel(const char* label);
	// out must hold B_MIME_TYPE_LENGTH bytes; "" when the type has none.
	static void GetExt(const translation_format& format, char* out);

	virtual void SendMessage(const BMessenger* target, BMessage* msg);
	// A name typed without the marked format's suffix gets it.
	virtual void CompleteSaveName(BString* name);

	// Every suffix the platform registers for the format's type, the first one first.
	static std::vector<std::string> Extensions(const translation_format& format);
	// The name box starts from the archive's name, with the marked format's suffix; an
	// empty name (a window without an archive) empties it.
	void StartFromName(const char* archiveName);
	// A format was chosen in the menu: the name box's suffix follows it. Window locked.
	void FormatChosen();

	BMenuField* FormatField() const { return mMFieldTgtArc; }

private:
	std::vector<std::string> MarkedExtensions() const;

	BMenuField* mMFieldTgtArc;
	BHandler* mFormatWatcher;
	// The suffixes of every format of the menu, for taking one off a name.
	std::vector<std::string> mKnownSuffixes;
};

#endif
