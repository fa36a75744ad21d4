/*
 * Fetches a named message from one of two sources, chosen by a flag that SetTo turns on and Unset
 * turns off. SetTo does not open the file; that happens on each GetMessage, so a bad entry shows
 * up there as false.
 */
#include "TRsrcMsg.h"

#include <Application.h>
#include <File.h>
#include <Resources.h>
#include <TypeConstants.h>

namespace korvel
{

TRsrcMsg::TRsrcMsg() : UseFile(false) {}

bool TRsrcMsg::SetTo(const BEntry& entry)
{
	UseFile = true;
	FileEntry = entry;
	return true;
}

bool TRsrcMsg::Unset()
{
	UseFile = false;
	return true;
}

bool TRsrcMsg::GetMessage(const char* name, BMessage* out)
{
	return UseFile ? GetMessageFromFlattened(name, out) : GetMessageFromRsrc(name, out);
}

bool TRsrcMsg::GetMessageFromRsrc(const char* name, BMessage* out)
{
	if (name == nullptr || out == nullptr)
		return false;
	BResources* resources = BApplication::AppResources();
	if (resources == nullptr)
		return false;
	size_t size = 0;
	const void* data = resources->LoadResource(B_RAW_TYPE, name, &size);
	if (data == nullptr)
		return false;
	return out->Unflatten(static_cast<const char*>(data), size) == B_OK;
}

bool TRsrcMsg::GetMessageFromFlattened(const char* name, BMessage* out)
{
	if (name == nullptr || out == nullptr)
		return false;
	BFile file(&FileEntry, B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return false;
	BMessage whole;
	// An unreadable file leaves an empty message, so the lookup below finds nothing and returns
	// false.
	if (whole.Unflatten(&file) != B_OK)
		whole.MakeEmpty();
	return whole.FindMessage(name, out) == B_OK;
}

} // namespace korvel
