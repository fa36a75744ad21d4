// Small records that live in a file as one flattened message between runs.
#ifndef KORVEL_T_ARCHIVABLE_H
#define KORVEL_T_ARCHIVABLE_H

#include <string>

#include <Entry.h>
#include <Message.h>
#include <Rect.h>

namespace korvel
{

class TArchivable
{
public:
	TArchivable();
	virtual ~TArchivable();

	// Adds the record's fields; the base adds nothing.
	virtual bool Archive(BMessage* msg);
	// Reads the record's fields; the base reads nothing.
	virtual bool Unarchive(const BMessage& msg);

	bool Load(const BEntry& entry);
	// Replaces the file as a whole; a failed save leaves the old file in place.
	bool Save(const BEntry& entry);

	// Each reader touches its destination only when the field is found with its type.
	status_t FindString(const BMessage& msg, const char* name, std::string& value) const;
	status_t FindString(const BMessage& msg, const char* name, int32 index,
	                    std::string& value) const;
	// The pointer lives in the message and is valid only as long as it.
	status_t FindString(const BMessage& msg, const char* name, const char*& value) const;
	status_t FindString(const BMessage& msg, const char* name, int32 index,
	                    const char*& value) const;
	status_t FindRef(const BMessage& msg, const char* name, entry_ref& value) const;
	status_t FindRef(const BMessage& msg, const char* name, int32 index, entry_ref& value) const;
	status_t FindRect(const BMessage& msg, const char* name, BRect& value) const;
	status_t FindRect(const BMessage& msg, const char* name, int32 index, BRect& value) const;
	status_t FindMessage(const BMessage& msg, const char* name, BMessage& value) const;
	status_t FindMessage(const BMessage& msg, const char* name, int32 index, BMessage& value) const;
	status_t FindInt64(const BMessage& msg, const char* name, int64& value) const;
	status_t FindInt64(const BMessage& msg, const char* name, int32 index, int64& value) const;
	status_t FindInt32(const BMessage& msg, const char* name, int32& value) const;
	status_t FindInt32(const BMessage& msg, const char* name, int32 index, int32& value) const;
	status_t FindFloat(const BMessage& msg, const char* name, float& value) const;
	status_t FindFloat(const BMessage& msg, const char* name, int32 index, float& value) const;
	status_t FindDouble(const BMessage& msg, const char* name, double& value) const;
	status_t FindDouble(const BMessage& msg, const char* name, int32 index, double& value) const;
	status_t FindBool(const BMessage& msg, const char* name, bool& value) const;
	status_t FindBool(const BMessage& msg, const char* name, int32 index, bool& value) const;
};

} // namespace korvel

#endif
