// The save-as panel: the platform's save panel with a menu of the formats
// the loaded archivers can write. Its save message carries the chosen
// archiver ("NorpaArchiver") and format ("OutFmt").
#ifndef T_VARCHIVER_SAVE_PANEL_H
#define T_VARCHIVER_SAVE_PANEL_H

#include <vector>

#include <FilePanel.h>
#include <TranslationDefs.h>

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

	BMenuField* FormatField() const { return mMFieldTgtArc; }

private:
	BMenuField* mMFieldTgtArc;
};

#endif
