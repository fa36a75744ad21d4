/*
 * Packs a follow-up message and the handler it is meant for into an ordinary BMessage, so that
 * whoever gets the carrier can pass the follow-up on. add_next_msg writes the two fields, and
 * copy_next_msg reads them from one carrier and writes them to another through it. The other
 * functions stand alone: entry references built by way of BPath, a scripting request to the
 * Deskbar, and a UTF-8 byte test.
 */
#include "MessageUtils.h"

#include <string>

#include <AppDefs.h>
#include <Directory.h>
#include <Message.h>
#include <Messenger.h>
#include <Utf8.h>

namespace korvel
{

namespace
{

const char* const kNextMessageField = "_NxMsg";
const char* const kNextTargetField = "_NxMsgTgt";
const char* const kDeskbarSignature = "application/x-vnd.Be-TSKB";

} // namespace

// The target travels as a raw pointer, so it has meaning only inside this process and only while
// the handler lives.
bool add_next_msg(BMessage* message, const BMessage& next, const BHandler* target)
{
	if (message == NULL)
		return false;
	return message->AddMessage(kNextMessageField, &next) == B_OK &&
	       message->AddPointer(kNextTargetField, target) == B_OK;
}

bool copy_next_msg(BMessage* to, const BMessage& from)
{
	if (to == NULL)
		return false;
	BMessage next;
	void* target = NULL;
	if (from.FindMessage(kNextMessageField, &next) != B_OK ||
	    from.FindPointer(kNextTargetField, &target) != B_OK)
		return false;
	// Adding to a name that already exists appends, so the old entries go first; otherwise a
	// lookup would still return the earlier follow-up at index 0.
	to->RemoveName(kNextMessageField);
	to->RemoveName(kNextTargetField);
	return add_next_msg(to, next, static_cast<const BHandler*>(target));
}

BPath path_for_ref(const entry_ref* ref)
{
	return BPath(ref);
}

bool get_ref(const entry_ref& folder, const char* name, entry_ref* ref)
{
	if (name == NULL || ref == NULL)
		return false;
	BPath path(&folder);
	if (path.InitCheck() != B_OK || path.Append(name) != B_OK)
		return false;
	return get_ref_for_path(path.Path(), ref) == B_OK;
}

bool set_deskbar_title(const char* name, const char* title)
{
	// No Deskbar runs on Linux desktops, so there is normally no one to ask.
	BMessenger deskbar(kDeskbarSignature);
	if (!deskbar.IsValid() || name == NULL || title == NULL)
		return false;
	BMessage request(B_SET_PROPERTY);
	request.AddString("data", title);
	request.AddString("property", "Label");
	request.AddString("name", name);
	return deskbar.SendMessage(&request) == B_OK;
}

bool is_char_begin_byte(char byte)
{
	return !BPrivate::utf8_is_continuation(byte);
}

double abs(double value)
{
	return value < 0 ? -value : value;
}

} // namespace korvel
