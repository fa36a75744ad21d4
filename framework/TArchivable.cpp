/*
 * Saves and loads a record as one flattened BMessage. A subclass fills the message in Archive and
 * takes its fields back in Unarchive, while Save and Load do the file work around these two hooks.
 * The Find readers serve Unarchive: the forms without an index read entry 0, and a failed read
 * leaves the destination alone, so defaults set beforehand survive a missing field.
 */
#include "TArchivable.h"

#include <fcntl.h>

#include <vector>

#include <File.h>
#include <Path.h>

#include <AtomicFile.h>

namespace korvel
{

namespace
{

// Copies into value only on success, whatever the message does on failure.
template <typename T, typename Getter> status_t find_into(T& value, Getter getter)
{
	// The getter works on a copy: if value is 5 and the field is missing, only found can change,
	// and the caller keeps 5 along with the error status.
	T found = value;
	status_t status = getter(&found);
	if (status == B_OK)
		value = found;
	return status;
}

} // namespace

TArchivable::TArchivable() = default;

TArchivable::~TArchivable() = default;

bool TArchivable::Archive(BMessage* msg)
{
	// True lets Save go on, so a record that does not override this writes a message without
	// fields.
	return true;
}

bool TArchivable::Unarchive(const BMessage& msg)
{
	return true;
}

// Unarchive runs only after the whole message has been read, so a missing or damaged file leaves
// the record as it was. The result does not tell these failures from a refusal by Unarchive
// itself.
bool TArchivable::Load(const BEntry& entry)
{
	BFile file(&entry, B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return false;
	BMessage message;
	if (message.Unflatten(&file) != B_OK)
		return false;
	return Unarchive(message);
}

bool TArchivable::Save(const BEntry& entry)
{
	BPath path;
	if (entry.GetPath(&path) != B_OK || path.Path() == nullptr)
		return false;
	BMessage message((uint32)0);
	if (!Archive(&message))
		return false;
	ssize_t size = message.FlattenedSize();
	if (size <= 0)
		return false;
	// The message is flattened in memory before the file is touched, so a refusal by Archive or a
	// flattening error changes nothing on disk.
	std::vector<char> buffer((size_t)size);
	if (message.Flatten(buffer.data(), size) != B_OK)
		return false;
	// Readers see the old settings or the new ones whole; a linked file stays a link.
	BPrivate::AtomicFile file;
	status_t status = file.SetTo(AT_FDCWD, path.Path());
	if (status == B_OK)
		status = file.Write(buffer.data(), buffer.size());
	// Each step runs only if the one before succeeded, which keeps Commit from putting an
	// incomplete write in place.
	if (status == B_OK)
		status = file.Commit();
	return status == B_OK;
}

status_t TArchivable::FindString(const BMessage& msg, const char* name, std::string& value) const
{
	return FindString(msg, name, 0, value);
}

status_t TArchivable::FindString(const BMessage& msg, const char* name, int32 index,
                                 std::string& value) const
{
	const char* found = nullptr;
	status_t status = msg.FindString(name, index, &found);
	// The text is copied, so value outlives the message. A null pointer becomes empty text,
	// because a std::string must not be assigned from null.
	if (status == B_OK)
		value = found != nullptr ? found : "";
	return status;
}

status_t TArchivable::FindString(const BMessage& msg, const char* name, const char*& value) const
{
	return FindString(msg, name, 0, value);
}

status_t TArchivable::FindString(const BMessage& msg, const char* name, int32 index,
                                 const char*& value) const
{
	// Only the pointer is copied, so a default such as a string literal stays in value when the
	// field is missing.
	return find_into(value, [&](const char** p) { return msg.FindString(name, index, p); });
}

status_t TArchivable::FindRef(const BMessage& msg, const char* name, entry_ref& value) const
{
	return FindRef(msg, name, 0, value);
}

status_t TArchivable::FindRef(const BMessage& msg, const char* name, int32 index,
                              entry_ref& value) const
{
	// An entry_ref has its own copy of the name, so the assignment on success leaves value
	// independent of found.
	return find_into(value, [&](entry_ref* p) { return msg.FindRef(name, index, p); });
}

status_t TArchivable::FindRect(const BMessage& msg, const char* name, BRect& value) const
{
	return FindRect(msg, name, 0, value);
}

status_t TArchivable::FindRect(const BMessage& msg, const char* name, int32 index,
                               BRect& value) const
{
	return find_into(value, [&](BRect* p) { return msg.FindRect(name, index, p); });
}

status_t TArchivable::FindMessage(const BMessage& msg, const char* name, BMessage& value) const
{
	return FindMessage(msg, name, 0, value);
}

status_t TArchivable::FindMessage(const BMessage& msg, const char* name, int32 index,
                                  BMessage& value) const
{
	// Starts from an empty message rather than using find_into, which would first copy the whole
	// of value just to overwrite it.
	BMessage found;
	status_t status = msg.FindMessage(name, index, &found);
	if (status == B_OK)
		value = found;
	return status;
}

status_t TArchivable::FindInt64(const BMessage& msg, const char* name, int64& value) const
{
	return FindInt64(msg, name, 0, value);
}

status_t TArchivable::FindInt64(const BMessage& msg, const char* name, int32 index,
                                int64& value) const
{
	// Fields are matched by type as well as name: one stored with AddInt32 is an error here.
	// Widening a stored field therefore needs a second read for files saved earlier.
	return find_into(value, [&](int64* p) { return msg.FindInt64(name, index, p); });
}

status_t TArchivable::FindInt32(const BMessage& msg, const char* name, int32& value) const
{
	return FindInt32(msg, name, 0, value);
}

status_t TArchivable::FindInt32(const BMessage& msg, const char* name, int32 index,
                                int32& value) const
{
	// The index counts entries under one name: after 7 and 9 are added, index 1 gives 9, while
	// index 2 fails and leaves value unchanged.
	return find_into(value, [&](int32* p) { return msg.FindInt32(name, index, p); });
}

status_t TArchivable::FindFloat(const BMessage& msg, const char* name, float& value) const
{
	return FindFloat(msg, name, 0, value);
}

status_t TArchivable::FindFloat(const BMessage& msg, const char* name, int32 index,
                                float& value) const
{
	return find_into(value, [&](float* p) { return msg.FindFloat(name, index, p); });
}

status_t TArchivable::FindDouble(const BMessage& msg, const char* name, double& value) const
{
	return FindDouble(msg, name, 0, value);
}

status_t TArchivable::FindDouble(const BMessage& msg, const char* name, int32 index,
                                 double& value) const
{
	return find_into(value, [&](double* p) { return msg.FindDouble(name, index, p); });
}

status_t TArchivable::FindBool(const BMessage& msg, const char* name, bool& value) const
{
	return FindBool(msg, name, 0, value);
}

status_t TArchivable::FindBool(const BMessage& msg, const char* name, int32 index,
                               bool& value) const
{
	// An absent flag can be told from a stored false only by the status, so callers that ignore it
	// must set their default first.
	return find_into(value, [&](bool* p) { return msg.FindBool(name, index, p); });
}

} // namespace korvel
