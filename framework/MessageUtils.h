// Follow-up messages carried inside messages, references of names in
// folders, and small helpers of the library.
#ifndef KORVEL_MESSAGE_UTILS_H
#define KORVEL_MESSAGE_UTILS_H

#include <Entry.h>
#include <Path.h>

class BHandler;
class BMessage;

namespace korvel
{

// Stores next and its target under "_NxMsg" and "_NxMsgTgt".
bool add_next_msg(BMessage* message, const BMessage& next, const BHandler* target);
// Copies both fields; false if either is missing.
bool copy_next_msg(BMessage* to, const BMessage& from);

BPath path_for_ref(const entry_ref* ref);
// The reference of name inside folder; the entry need not exist.
bool get_ref(const entry_ref& folder, const char* name, entry_ref* ref);

// Asks the Deskbar to relabel the entry name; false when it does not reply.
bool set_deskbar_title(const char* name, const char* title);

// False for a UTF-8 continuation byte.
bool is_char_begin_byte(char byte);
double abs(double value);

} // namespace korvel

#endif
