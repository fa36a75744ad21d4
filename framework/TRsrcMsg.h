// Reads a named message from the application's resources or from a file.
#ifndef KORVEL_T_RSRC_MSG_H
#define KORVEL_T_RSRC_MSG_H

#include <Entry.h>
#include <Message.h>

namespace korvel
{

class TRsrcMsg
{
public:
	TRsrcMsg();

	// From now on messages come from the file's first flattened message.
	bool SetTo(const BEntry& entry);
	// Back to the application's resources.
	bool Unset();

	bool GetMessage(const char* name, BMessage* out);
	// The raw resource called name, unflattened.
	bool GetMessageFromRsrc(const char* name, BMessage* out);
	// The message field called name of the file's first message.
	bool GetMessageFromFlattened(const char* name, BMessage* out);

	bool UseFile;
	BEntry FileEntry;
};

} // namespace korvel

#endif
