// The property the fuzzer and the kept samples check: any input either fails
// cleanly, leaving the message empty, or survives flattening again unchanged.
#ifndef UNFLATTEN_CHECK_H
#define UNFLATTEN_CHECK_H

#include <DataIO.h>
#include <Entry.h>
#include <Message.h>
#include <MessagePrivate.h>

#include <string.h>

#include <string>

namespace fuzzcheck
{

// Touches every item the way a reader of settings would.
inline void read_everything(const BMessage& message, int depth = 0)
{
	const char* name;
	type_code type;
	int32 count;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		for (int32 j = 0; j < count; j++) {
			const void* data;
			ssize_t size;
			if (message.FindData(name, type, j, &data, &size) != B_OK)
				__builtin_trap();
			if (type == B_STRING_TYPE) {
				const char* text;
				if (message.FindString(name, j, &text) != B_OK || strlen(text) >= size_t(size))
					__builtin_trap();
			} else if (type == B_MESSAGE_TYPE && depth < 4) {
				BMessage inner;
				if (message.FindMessage(name, j, &inner) != B_OK)
					__builtin_trap();
				read_everything(inner, depth + 1);
			} else if (type == B_REF_TYPE) {
				entry_ref ref;
				message.FindRef(name, j, &ref);
			} else if (type == B_BOOL_TYPE) {
				bool value;
				message.FindBool(name, j, &value);
			}
		}
	}
}

inline std::string flatten(const BMessage& message)
{
	ssize_t size = message.FlattenedSize();
	if (size < 0)
		return std::string();
	std::string out(size_t(size), '\0');
	if (message.Flatten(out.data(), size) != B_OK)
		return std::string();
	return out;
}

// False when the property does not hold.
inline bool check_unflatten(const uint8_t* data, size_t size)
{
	const char* bytes = reinterpret_cast<const char*>(data);
	BMessage fromMemory('old ');
	status_t memoryStatus = fromMemory.Unflatten(bytes, size);

	BMemoryIO stream(data, size);
	BMessage fromStream('old ');
	status_t streamStatus = fromStream.Unflatten(&stream);

	if (memoryStatus != B_OK)
		return streamStatus != B_OK && fromMemory.IsEmpty() && fromMemory.what == 0 &&
		       fromStream.IsEmpty() && fromStream.what == 0;
	if (streamStatus != B_OK || BMessage::Private::Check(data, size) != B_OK)
		return false;

	// Both readers agree and give back exactly the bytes they took.
	std::string again = flatten(fromMemory);
	if (again.empty() || again.size() > size || memcmp(again.data(), data, again.size()) != 0)
		return false;
	if (flatten(fromStream) != again || stream.Position() != off_t(again.size()))
		return false;

	// The unbounded form reads only what the header claims.
	BMessage unbounded;
	if (unbounded.Unflatten(again.data()) != B_OK || flatten(unbounded) != again)
		return false;

	read_everything(fromMemory);
	BMessage copy(fromMemory);
	return flatten(copy) == again;
}

} // namespace fuzzcheck

#endif
