/*
 * Keeps a message as a list of named fields, each with one type and its items as plain bytes, next
 * to the data of its delivery. Typed calls turn a value into its stored form and go through
 * AddData, FindData and ReplaceData; adding and replacing use the same check_item as the parser.
 * Flattening writes a header and then the fields; parsing checks sizes before it reads and hands
 * over its result only when all of it is good. Nested messages are stored flattened, so parsing is
 * recursive up to a fixed depth. Field names are unique within a message.
 */
#include <Message.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <EntryRefPrivate.h>
#include <MessagePrivate.h>
#include <Messenger.h>
#include <MessengerPrivate.h>

static_assert(std::endian::native == std::endian::little,
              "items are flattened in host order, which must be little-endian");

using namespace BPrivate;

namespace
{

// A field has at least one item: AddData creates it with one, parse_message refuses a count of 0,
// and RemoveData drops the field with its last item. Code that reads items[0] relies on this.
struct Field {
	std::string name;
	type_code type;
	// When set, items added later must have the size of the first one. It is written as bit 0 of
	// the field's flags.
	bool fixedSize;
	std::vector<std::vector<char>> items;
};

// Size every item of a type must have, or 0 when any size goes.
size_t fixed_size_of(type_code type)
{
	// These are the sizes of the stored forms made by to_item, not of the classes: a rect is four
	// floats (16), a messenger three int32 (12), and a pointer is widened to 64 bits (8).
	// PrintToStream copies these sizes out of items without testing them again.
	switch (type) {
	case B_INT8_TYPE:
	case B_UINT8_TYPE:
	case B_BOOL_TYPE:
	case B_CHAR_TYPE:
		return 1;
	case B_INT16_TYPE:
	case B_UINT16_TYPE:
		return 2;
	case B_INT32_TYPE:
	case B_UINT32_TYPE:
	case B_FLOAT_TYPE:
	case B_RGB_COLOR_TYPE:
		return 4;
	case B_INT64_TYPE:
	case B_UINT64_TYPE:
	case B_DOUBLE_TYPE:
	case B_OFF_T_TYPE:
	case B_TIME_TYPE:
	case B_SIZE_T_TYPE:
	case B_SSIZE_T_TYPE:
	case B_POINT_TYPE:
	case B_POINTER_TYPE:
		return 8;
	case B_MESSENGER_TYPE:
		return 12;
	case B_RECT_TYPE:
		return 16;
	default:
		return 0;
	}
}

// The flattened form keeps the name's length in a single byte, so the limit must not go beyond
// 255.
bool valid_name(const char* name)
{
	return name != NULL && name[0] != 0 && strlen(name) <= B_FIELD_NAME_LENGTH;
}

void put32(std::string& out, uint32 value)
{
	char bytes[4];
	memcpy(bytes, &value, 4);
	out.append(bytes, 4);
}

// A cursor over untrusted bytes; every read checks what is left.
class Reader
{
public:
	Reader(const uint8* data, size_t size) : fData(data), fLeft(size) {}

	size_t Left() const { return fLeft; }
	const uint8* Here() const { return fData; }

	bool Read32(uint32* value)
	{
		if (fLeft < 4)
			return false;
		memcpy(value, fData, 4);
		Skip(4);
		return true;
	}

	bool Read8(uint8* value)
	{
		if (fLeft < 1)
			return false;
		*value = *fData;
		Skip(1);
		return true;
	}

	// Checks nothing itself: n must be at most Left(), or fLeft wraps round to a huge value and
	// later checks pass wrongly.
	void Skip(size_t n)
	{
		fData += n;
		fLeft -= n;
	}

private:
	const uint8* fData;
	size_t fLeft;
};

// Six 32-bit words, 24 bytes, in the order flatten_to writes them. read_header copies
// kMessageHeaderSize bytes straight over this struct, so the two sizes must agree.
struct Header {
	uint32 magic;
	uint32 version;
	uint32 size;
	uint32 what;
	uint32 flags;
	uint32 fieldCount;
};

// Bytes without the magic give B_NOT_A_MESSAGE; a message with a wrong version, flags or size
// gives B_BAD_DATA. The size field is only held against the general limits here, as the stream
// reader calls this before it has the rest; parse_message compares it with the bytes at hand.
status_t read_header(const uint8* data, size_t size, Header* header)
{
	if (data == NULL || size < kMessageHeaderSize)
		return B_NOT_A_MESSAGE;
	memcpy(header, data, kMessageHeaderSize);
	if (header->magic != kMessageMagic)
		return B_NOT_A_MESSAGE;
	if (header->version != kMessageFormatVersion || header->flags != 0)
		return B_BAD_DATA;
	if (header->size < kMessageHeaderSize || header->size > kMaxFlattenedSize)
		return B_BAD_DATA;
	return B_OK;
}

// Smallest possible field: type, flags, name length, a one-byte name, count,
// one item size.
const size_t kMinFieldSize = 4 + 1 + 1 + 1 + 4 + 4;

status_t parse_message(const uint8* data, size_t size, int32 depth, uint32* what,
                       std::vector<Field>* fields);

// Checks one item on its own, for the parser as well as for AddData and ReplaceData. Types with no
// fixed size and no rule here, such as refs, pass with any content and must be checked by whoever
// reads them.
status_t check_item(type_code type, const uint8* data, size_t size, int32 depth)
{
	size_t fixed = fixed_size_of(type);
	if (fixed != 0 && size != fixed)
		return B_BAD_DATA;
	// FindString hands out the bytes as a C string, so the last one must be the terminator; even
	// an empty string takes one byte.
	if (type == B_STRING_TYPE && (size == 0 || data[size - 1] != 0))
		return B_BAD_DATA;
	if (type == B_MESSAGE_TYPE) {
		// The outermost message has depth 0 and one inside it depth 1. The limit bounds the
		// recursion between this function and parse_message, and so the stack that deeply nested
		// data can use.
		if (depth + 1 >= kMaxMessageDepth)
			return B_BAD_DATA;
		status_t status = parse_message(data, size, depth + 1, NULL, NULL);
		if (status != B_OK)
			return B_BAD_DATA;
		Header header;
		read_header(data, size, &header);
		// parse_message accepts bytes after the message's end, but an item must be filled exactly:
		// a message of 40 bytes in an item of 44 is refused.
		if (header.size != size)
			return B_BAD_DATA;
	}
	return B_OK;
}

// Parses one flattened message of exactly header.size bytes at the start of
// data. With fields NULL it only checks.
status_t parse_message(const uint8* data, size_t size, int32 depth, uint32* what,
                       std::vector<Field>* fields)
{
	Header header;
	status_t status = read_header(data, size, &header);
	if (status != B_OK)
		return status;
	if (header.size > size)
		return B_BAD_DATA;

	Reader reader(data + kMessageHeaderSize, header.size - kMessageHeaderSize);
	// A field takes at least 15 bytes, so 60 bytes left can hold 4 fields at most. A larger count
	// is refused before the loop starts.
	if (header.fieldCount > reader.Left() / kMinFieldSize)
		return B_BAD_DATA;

	// Filled apart from the caller's vector and swapped in at the very end, so a failure halfway
	// leaves the caller's fields as they were.
	std::vector<Field> parsed;
	std::unordered_set<std::string> names;
	for (uint32 f = 0; f < header.fieldCount; f++) {
		Field field;
		uint8 flags = 0;
		uint8 nameLength = 0;
		if (!reader.Read32(&field.type) || !reader.Read8(&flags) || !reader.Read8(&nameLength))
			return B_BAD_DATA;
		// Bit 0 is the only flag known; any other bit makes the data bad rather than being
		// ignored.
		if ((flags & ~1u) != 0 || nameLength == 0 || reader.Left() < nameLength)
			return B_BAD_DATA;
		if (field.type == B_ANY_TYPE)
			return B_BAD_DATA;
		field.fixedSize = (flags & 1) != 0;
		field.name.assign(reinterpret_cast<const char*>(reader.Here()), nameLength);
		reader.Skip(nameLength);
		// Names are handed out and looked up as C strings, so one with a zero byte inside could
		// not be found again. Of two fields with the same name, Find would only ever reach the
		// first.
		if (field.name.find('\0') != std::string::npos || !names.insert(field.name).second)
			return B_BAD_DATA;

		uint32 count = 0;
		// Each item needs 4 bytes in the size table, so this keeps count within the data and also
		// bounds the reserve further down.
		if (!reader.Read32(&count) || count == 0 || count > reader.Left() / 4)
			return B_BAD_DATA;
		const uint8* sizes = reader.Here();
		reader.Skip(size_t(count) * 4);
		// The sum is 64 bits wide and is tested after each addition, so it cannot wrap. Once this
		// loop is through, every item lies within what is left, and the second loop can read and
		// skip without testing again.
		uint64 total = 0;
		uint32 firstSize = 0;
		for (uint32 i = 0; i < count; i++) {
			uint32 itemSize;
			// The table may start at any address, since names have any length; memcpy avoids an
			// unaligned read.
			memcpy(&itemSize, sizes + size_t(i) * 4, 4);
			if (i == 0)
				firstSize = itemSize;
			else if (field.fixedSize && itemSize != firstSize)
				return B_BAD_DATA;
			total += itemSize;
			if (total > reader.Left())
				return B_BAD_DATA;
		}

		if (fields != NULL)
			field.items.reserve(count);
		for (uint32 i = 0; i < count; i++) {
			uint32 itemSize;
			memcpy(&itemSize, sizes + size_t(i) * 4, 4);
			status = check_item(field.type, reader.Here(), itemSize, depth);
			if (status != B_OK)
				return status;
			if (fields != NULL) {
				const char* bytes = reinterpret_cast<const char*>(reader.Here());
				field.items.emplace_back(bytes, bytes + itemSize);
			}
			reader.Skip(itemSize);
		}
		if (fields != NULL)
			parsed.push_back(std::move(field));
	}
	// The fields must use up header.size exactly; bytes left over mean that the header and the
	// content disagree.
	if (reader.Left() != 0)
		return B_BAD_DATA;

	if (what != NULL)
		*what = header.what;
	if (fields != NULL)
		fields->swap(parsed);
	return B_OK;
}

// Writes the code's highest byte first and a dot for what cannot be printed: 0x41424300 becomes
// "ABC.". out needs room for 5 chars.
void print_type(type_code type, char* out)
{
	for (int i = 0; i < 4; i++) {
		char c = char((type >> (24 - 8 * i)) & 0xff);
		out[i] = (c >= 0x20 && c < 0x7f) ? c : '.';
	}
	out[4] = 0;
}

} // namespace

struct BMessage::Data {
	std::vector<Field> fields;

	// B_NULL_TOKEN counts as the preferred handler, just as B_PREFERRED_TOKEN does; see
	// UsePreferredTarget.
	int32 target = B_NULL_TOKEN;
	BMessenger replyTo;
	bool isReply = false;
	bool delivered = false;
	bool dropped = false;
	bool remote = false;
	bool quitMarker = false;
	BPoint dropPoint;
	BPoint dropOffset;

	// A linear search, which gives NULL for a NULL name. The pointer is good only until fields are
	// added or removed, as the vector may move its elements.
	Field* Find(const char* name)
	{
		if (name == NULL)
			return NULL;
		for (Field& field : fields) {
			if (field.name == name)
				return &field;
		}
		return NULL;
	}

	const Field* Find(const char* name) const { return const_cast<Data*>(this)->Find(name); }

	// Leaves out target, replyTo, isReply, delivered and quitMarker: a copy is a new message that
	// has not been sent yet. Code that needs any of them in the copy must set them itself, as
	// SendReply and LooperPort::_Replace do. A new member of Data has to be placed on one side or
	// the other.
	void CopyFrom(const Data& other)
	{
		fields = other.fields;
		dropped = other.dropped;
		remote = other.remote;
		dropPoint = other.dropPoint;
		dropOffset = other.dropOffset;
	}
};

BMessage::BMessage() : what(0), fData(new Data) {}

BMessage::BMessage(uint32 command) : what(command), fData(new Data) {}

BMessage::BMessage(const BMessage& other) : what(other.what), fData(new Data)
{
	fData->CopyFrom(*other.fData);
}

BMessage::~BMessage()
{
	delete fData;
}

BMessage& BMessage::operator=(const BMessage& other)
{
	// Not just a shortcut: going on would replace the data with a copy of itself and so lose the
	// target, the reply address and the other delivery data that CopyFrom leaves out.
	if (this == &other)
		return *this;
	what = other.what;
	Data* fresh = new Data;
	fresh->CopyFrom(*other.fData);
	delete fData;
	fData = fresh;
	return *this;
}

// #pragma mark - information

status_t BMessage::GetInfo(type_code typeRequested, int32 index, const char** nameFound,
                           type_code* typeFound, int32* countFound) const
{
	// index counts only fields of the requested type: with an int32 "a", a string "b" and an int32
	// "c", index 1 of B_INT32_TYPE is "c". When no field has the type the result is B_BAD_TYPE,
	// also for B_ANY_TYPE on an empty message. The name returned points into the field, so it ends
	// with it.
	if (index < 0)
		return B_BAD_INDEX;
	int32 matches = 0;
	for (const Field& field : fData->fields) {
		if (typeRequested != B_ANY_TYPE && field.type != typeRequested)
			continue;
		if (matches++ == index) {
			if (nameFound != NULL)
				*nameFound = field.name.c_str();
			if (typeFound != NULL)
				*typeFound = field.type;
			if (countFound != NULL)
				*countFound = int32(field.items.size());
			return B_OK;
		}
	}
	return matches == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

status_t BMessage::GetInfo(type_code typeRequested, int32 index, char** nameFound,
                           type_code* typeFound, int32* countFound) const
{
	// Differs only in the type of the name pointer; the chars still belong to the field and must
	// not be written to.
	const char* name = NULL;
	status_t status = GetInfo(typeRequested, index, &name, typeFound, countFound);
	if (status == B_OK && nameFound != NULL)
		*nameFound = const_cast<char*>(name);
	return status;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	if (name == NULL)
		return B_BAD_VALUE;
	const Field* field = fData->Find(name);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	if (typeFound != NULL)
		*typeFound = field->type;
	if (countFound != NULL)
		*countFound = int32(field->items.size());
	return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
	if (name == NULL)
		return B_BAD_VALUE;
	const Field* field = fData->Find(name);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	if (typeFound != NULL)
		*typeFound = field->type;
	if (fixedSize != NULL)
		*fixedSize = field->fixedSize;
	return B_OK;
}

status_t BMessage::GetNextName(int32* cookie, const char** nameFound, type_code* typeFound,
                               int32* countFound) const
{
	if (cookie == NULL)
		return B_BAD_VALUE;
	// The cookie is an index into the fields and starts at 0. Testing it here makes the end of the
	// walk B_BAD_INDEX even for an empty message, where GetInfo would say B_BAD_TYPE. Removing a
	// field during the walk moves the later ones down, so one would be skipped.
	if (*cookie < 0 || size_t(*cookie) >= fData->fields.size())
		return B_BAD_INDEX;
	status_t status = GetInfo(B_ANY_TYPE, *cookie, nameFound, typeFound, countFound);
	if (status == B_OK)
		(*cookie)++;
	return status;
}

int32 BMessage::CountNames(type_code type) const
{
	if (type == B_ANY_TYPE)
		return int32(fData->fields.size());
	return int32(std::count_if(fData->fields.begin(), fData->fields.end(),
	                           [type](const Field& field) { return field.type == type; }));
}

bool BMessage::IsEmpty() const
{
	return fData->fields.empty();
}

// True for an underscore followed by three capital letters: '_ABC' passes, '_AB1' and '_abc' do
// not.
bool BMessage::IsSystem() const
{
	char first = char(what >> 24);
	if (first != '_')
		return false;
	for (int shift = 16; shift >= 0; shift -= 8) {
		char c = char((what >> shift) & 0xff);
		if (c < 'A' || c > 'Z')
			return false;
	}
	return true;
}

bool BMessage::IsReply() const
{
	return fData->isReply;
}

void BMessage::PrintToStream() const
{
	char code[5];
	print_type(what, code);
	printf("BMessage('%s') {\n", code);
	for (const Field& field : fData->fields) {
		char type[5];
		print_type(field.type, type);
		for (size_t i = 0; i < field.items.size(); i++) {
			const std::vector<char>& item = field.items[i];
			printf("        %s[%zu], type = '%s', ", field.name.c_str(), i, type);
			switch (field.type) {
			case B_STRING_TYPE:
				// The size printed leaves out the terminator, which check_item guarantees, so the
				// subtraction cannot go below 0.
				printf("string(\"%s\", %zu bytes)\n", item.data(), item.size() - 1);
				break;
			case B_INT32_TYPE: {
				int32 v;
				// Items are plain char arrays, so values are copied out instead of being read
				// through a cast pointer. The length was checked when the item was stored.
				memcpy(&v, item.data(), 4);
				printf("int32(%d)\n", int(v));
				break;
			}
			case B_INT64_TYPE: {
				int64 v;
				memcpy(&v, item.data(), 8);
				printf("int64(%lld)\n", (long long)v);
				break;
			}
			case B_BOOL_TYPE:
				printf("bool(%s)\n", item[0] != 0 ? "true" : "false");
				break;
			case B_FLOAT_TYPE: {
				float v;
				memcpy(&v, item.data(), 4);
				printf("float(%.4f)\n", double(v));
				break;
			}
			case B_DOUBLE_TYPE: {
				double v;
				memcpy(&v, item.data(), 8);
				printf("double(%.8f)\n", v);
				break;
			}
			case B_RECT_TYPE: {
				float r[4];
				memcpy(r, item.data(), 16);
				printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", double(r[0]), double(r[1]),
				       double(r[2]), double(r[3]));
				break;
			}
			case B_POINT_TYPE: {
				float p[2];
				memcpy(p, item.data(), 8);
				printf("BPoint(x:%.1f, y:%.1f)\n", double(p[0]), double(p[1]));
				break;
			}
			default:
				printf("%zu bytes\n", item.size());
				break;
			}
		}
	}
	printf("}\n");
}

status_t BMessage::Rename(const char* oldEntry, const char* newEntry)
{
	if (oldEntry == NULL || !valid_name(newEntry))
		return B_BAD_VALUE;
	Field* field = fData->Find(oldEntry);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	// Must come before the test for a name in use, which would otherwise find this very field and
	// refuse a rename to the same name.
	if (strcmp(oldEntry, newEntry) == 0)
		return B_OK;
	if (fData->Find(newEntry) != NULL)
		return B_NAME_IN_USE;
	field->name = newEntry;
	return B_OK;
}

// #pragma mark - delivery

bool BMessage::WasDelivered() const
{
	return fData->delivered;
}

bool BMessage::IsSourceWaiting() const
{
	// Sends are asynchronous: nobody ever waits for a reply.
	return false;
}

bool BMessage::IsSourceRemote() const
{
	return fData->remote;
}

BMessenger BMessage::ReturnAddress() const
{
	return fData->replyTo;
}

const BMessage* BMessage::Previous() const
{
	return NULL;
}

bool BMessage::WasDropped() const
{
	return fData->dropped;
}

BPoint BMessage::DropPoint(BPoint* offset) const
{
	if (offset != NULL)
		*offset = fData->dropOffset;
	return fData->dropPoint;
}

status_t BMessage::SendReply(uint32 command, BHandler* replyTo)
{
	BMessage reply(command);
	return SendReply(&reply, replyTo);
}

status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout)
{
	// With replyTo NULL this stays a default messenger, so the reply is sent without a handler to
	// answer to.
	BMessenger messenger;
	if (replyTo != NULL) {
		status_t status = messenger.SetTo(replyTo);
		if (status != B_OK)
			return status;
	}
	return SendReply(reply, messenger, timeout);
}

status_t BMessage::SendReply(BMessage* reply, BMessenger replyTo, bigtime_t timeout)
{
	if (reply == NULL)
		return B_BAD_VALUE;
	// Only a message that came with a valid reply address can be answered; one just built or
	// copied has none, since copying leaves replyTo out.
	if (!fData->replyTo.IsValid())
		return B_BAD_REPLY;
	// The caller keeps its reply; the copy is given to SendOwned and not touched afterwards.
	// Copying also drops the delivery data of an earlier send, so the reply flag and the address
	// are set on the copy.
	BMessage* copy = new BMessage(*reply);
	Private message(copy);
	message.SetReply(true);
	message.SetReplyTo(replyTo);
	return BMessenger::Private(fData->replyTo).SendOwned(copy, timeout);
}

// #pragma mark - flattening

ssize_t BMessage::FlattenedSize() const
{
	// Must add up exactly what flatten_to writes. One int32 field named "x" takes 24 for the
	// header, 15 for type, flags, name length, name, count and item size, and 4 for the value: 43
	// bytes.
	uint64 size = kMessageHeaderSize;
	for (const Field& field : fData->fields) {
		size += 4 + 1 + 1 + field.name.size() + 4 + 4 * uint64(field.items.size());
		for (const std::vector<char>& item : field.items)
			size += item.size();
	}
	// The same limit as in read_header, so a message too large to be read back is not written in
	// the first place. Callers have to test for the negative result.
	if (size > kMaxFlattenedSize)
		return B_NO_MEMORY;
	return ssize_t(size);
}

namespace
{

// The order of the writes is the format and must match Header and parse_message step by step. Each
// field has the sizes of all its items first and their bytes after, which lets the parser check
// every size before it touches an item.
status_t flatten_to(const BMessage& message, const std::vector<Field>& fields, std::string& out)
{
	ssize_t size = message.FlattenedSize();
	if (size < 0)
		return status_t(size);
	out.clear();
	out.reserve(size_t(size));
	put32(out, kMessageMagic);
	put32(out, kMessageFormatVersion);
	put32(out, uint32(size));
	put32(out, message.what);
	// The header's flags; read_header refuses anything but 0.
	put32(out, 0);
	put32(out, uint32(fields.size()));
	for (const Field& field : fields) {
		put32(out, field.type);
		out.push_back(char(field.fixedSize ? 1 : 0));
		out.push_back(char(uint8(field.name.size())));
		out += field.name;
		put32(out, uint32(field.items.size()));
		for (const std::vector<char>& item : field.items)
			put32(out, uint32(item.size()));
		for (const std::vector<char>& item : field.items)
			out.append(item.data(), item.size());
	}
	return B_OK;
}

} // namespace

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == NULL || size < 0)
		return B_BAD_VALUE;
	std::string out;
	status_t status = flatten_to(*this, fData->fields, out);
	if (status != B_OK)
		return status;
	// The message is built apart first, so a buffer that is too small is left untouched. A larger
	// one is fine; the bytes after the message keep their old content.
	if (out.size() > size_t(size))
		return B_BAD_VALUE;
	memcpy(buffer, out.data(), out.size());
	return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	if (stream == NULL)
		return B_BAD_VALUE;
	std::string out;
	status_t status = flatten_to(*this, fData->fields, out);
	if (status != B_OK)
		return status;
	status = stream->WriteExactly(out.data(), out.size());
	if (status != B_OK)
		return status;
	if (size != NULL)
		*size = ssize_t(out.size());
	return B_OK;
}

status_t BMessage::Unflatten(const char* flatBuffer)
{
	// The header says how long the message is; trust only that much.
	Header header;
	// The caller must provide at least a whole header, and then as many bytes as it announces,
	// since no length is given to check against. NULL is passed on as size 0 and ends as
	// B_NOT_A_MESSAGE.
	status_t status = read_header(reinterpret_cast<const uint8*>(flatBuffer),
	                              flatBuffer == NULL ? 0 : kMessageHeaderSize, &header);
	if (status != B_OK) {
		MakeEmpty();
		what = 0;
		return status;
	}
	return Unflatten(flatBuffer, header.size);
}

status_t BMessage::Unflatten(const char* flatBuffer, size_t size)
{
	uint32 newWhat = 0;
	std::vector<Field> fields;
	status_t status =
	    parse_message(reinterpret_cast<const uint8*>(flatBuffer), size, 0, &newWhat, &fields);
	// The old data is deleted only after parsing. Success or not, the message gets new data, so
	// delivery details return to their defaults; on failure it ends up empty with what 0.
	Data* fresh = new Data;
	if (status == B_OK) {
		fresh->fields.swap(fields);
		what = newWhat;
	} else {
		what = 0;
	}
	delete fData;
	fData = fresh;
	return status;
}

status_t BMessage::Unflatten(BDataIO* stream)
{
	if (stream == NULL)
		return B_BAD_VALUE;
	MakeEmpty();
	what = 0;

	std::vector<char> bytes(kMessageHeaderSize);
	size_t got = 0;
	status_t status = stream->ReadExactly(bytes.data(), kMessageHeaderSize, &got);
	// Nothing read at all, or B_IO_ERROR, counts as no message here; any other error after some
	// bytes is passed on as it is.
	if (status != B_OK)
		return got == 0 || status == B_IO_ERROR ? B_NOT_A_MESSAGE : status;
	Header header;
	status = read_header(reinterpret_cast<const uint8*>(bytes.data()), bytes.size(), &header);
	if (status != B_OK)
		return status;

	// Grow with the data actually read, so a lying header cannot make us
	// allocate what the stream does not hold.
	const size_t kChunk = 64 * 1024;
	// For a message of 100000 bytes the buffer grows from 24 to 65560 and then to 100000. No byte
	// after the message is read, so the stream is left at whatever follows it.
	while (bytes.size() < header.size) {
		size_t before = bytes.size();
		size_t want = std::min<size_t>(kChunk, header.size - before);
		bytes.resize(before + want);
		status = stream->ReadExactly(bytes.data() + before, want);
		if (status != B_OK)
			return B_BAD_DATA;
	}
	return Unflatten(bytes.data(), bytes.size());
}

// #pragma mark - generic fields

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count)
{
	// NULL data is fine for an empty item. B_ANY_TYPE is refused because it is the wildcard of the
	// lookups, and the parser would not accept it either.
	if (!valid_name(name) || numBytes < 0 || (data == NULL && numBytes > 0) || type == B_ANY_TYPE)
		return B_BAD_VALUE;
	if (size_t(numBytes) > kMaxFlattenedSize)
		return B_NO_MEMORY;
	const char* bytes = static_cast<const char*>(data);
	std::vector<char> item(bytes, bytes + numBytes);
	// A string item always carries its terminator, so FindString can hand it out.
	if (type == B_STRING_TYPE && (item.empty() || item.back() != 0))
		item.push_back(0);
	status_t status = check_item(type, reinterpret_cast<const uint8*>(item.data()), item.size(), 0);
	if (status != B_OK)
		return B_BAD_VALUE;

	Field* field = fData->Find(name);
	// The field exists, so its own fixedSize holds and isFixedSize and count are ignored. The type
	// must be the same, as a field has only one.
	if (field != NULL) {
		if (field->type != type)
			return B_BAD_TYPE;
		if (field->fixedSize && item.size() != field->items[0].size())
			return B_BAD_VALUE;
		field->items.push_back(std::move(item));
		return B_OK;
	}
	Field fresh;
	fresh.name = name;
	fresh.type = type;
	fresh.fixedSize = isFixedSize;
	// count is just a hint for the space to set aside and is kept within limits: 5000 reserves
	// 1024 items, -3 reserves one.
	fresh.items.reserve(size_t(std::clamp<int32>(count, 1, 1024)));
	fresh.items.push_back(std::move(item));
	fData->fields.push_back(std::move(fresh));
	return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const
{
	// The checks go from name to type to index, so the error tells how far the lookup got:
	// B_NAME_NOT_FOUND, B_BAD_TYPE or B_BAD_INDEX.
	if (name == NULL || data == NULL)
		return B_BAD_VALUE;
	const Field* field = fData->Find(name);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || size_t(index) >= field->items.size())
		return B_BAD_INDEX;
	// The bytes stay the message's own; the pointer ends when the item is replaced or removed, or
	// the message is emptied, assigned to or deleted. Callers that need them longer must copy.
	const std::vector<char>& item = field->items[size_t(index)];
	*data = item.data();
	if (numBytes != NULL)
		*numBytes = ssize_t(item.size());
	return B_OK;
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes)
{
	if (name == NULL || numBytes < 0 || (data == NULL && numBytes > 0) || type == B_ANY_TYPE)
		return B_BAD_VALUE;
	Field* field = fData->Find(name);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	if (field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || size_t(index) >= field->items.size())
		return B_BAD_INDEX;
	const char* bytes = static_cast<const char*>(data);
	// Copied before the old item is changed, so data may point into the very item it replaces.
	std::vector<char> item(bytes, bytes + numBytes);
	if (type == B_STRING_TYPE && (item.empty() || item.back() != 0))
		item.push_back(0);
	if (check_item(type, reinterpret_cast<const uint8*>(item.data()), item.size(), 0) != B_OK)
		return B_BAD_VALUE;
	// Holds for a field with a single item too: a field of fixed size keeps its size until it is
	// removed and added again.
	if (field->fixedSize && item.size() != field->items[size_t(index)].size())
		return B_BAD_VALUE;
	field->items[size_t(index)].swap(item);
	return B_OK;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
	if (name == NULL || index < 0)
		return B_BAD_VALUE;
	Field* field = fData->Find(name);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	if (size_t(index) >= field->items.size())
		return B_BAD_INDEX;
	// Later items move down by one, so to remove several by index, go from the highest to the
	// lowest.
	field->items.erase(field->items.begin() + index);
	if (field->items.empty())
		return RemoveName(name);
	return B_OK;
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == NULL)
		return B_BAD_VALUE;
	std::string key(name); // name may point into the field we remove
	auto it = std::find_if(fData->fields.begin(), fData->fields.end(),
	                       [&](const Field& field) { return field.name == key; });
	if (it == fData->fields.end())
		return B_NAME_NOT_FOUND;
	fData->fields.erase(it);
	return B_OK;
}

// Removes the fields only; what and the delivery data, such as target and reply address, stay.
status_t BMessage::MakeEmpty()
{
	fData->fields.clear();
	return B_OK;
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	const void* data;
	return FindData(name, type, index, &data, NULL) == B_OK;
}

// #pragma mark - typed fields

namespace
{

// Copies a stored item out whole. For types with a fixed size check_item has already matched the
// length; the size test covers a T that does not fit the type code it is used with.
template <typename T>
status_t find_value(const BMessage* message, const char* name, type_code type, int32 index,
                    T* value)
{
	if (value == NULL)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = message->FindData(name, type, index, &data, &size);
	if (status != B_OK)
		return status;
	if (size_t(size) != sizeof(T))
		return B_BAD_DATA;
	memcpy(value, data, sizeof(T));
	return B_OK;
}

// Three int32 make the 12 bytes fixed_size_of demands for B_MESSENGER_TYPE. A further member would
// make check_item refuse every messenger added, and messages already stored could not be read.
struct FlatMessenger {
	int32 team;
	int32 looperId;
	int32 handlerToken;
};

// How a typed value is kept in its item: numbers as they are, the rest in a
// plain form of fixed size.
template <typename T> T to_item(T value)
{
	// Left with the numbers: for bool, BRect, BPoint, const void* and BMessenger the plain
	// overloads below are preferred to the template.
	return value;
}

template <typename T> void from_item(const T& item, T* value)
{
	*value = item;
}

// Stored as a uint8, so the item is one byte whatever size the compiler gives a bool.
uint8 to_item(bool value)
{
	return value ? 1 : 0;
}

// Any non-zero byte from a file is true; never load it as a bool directly.
void from_item(uint8 byte, bool* value)
{
	*value = byte != 0;
}

// The order left, top, right, bottom is part of the stored format; from_item and PrintToStream
// read it the same way.
std::array<float, 4> to_item(BRect rect)
{
	return {rect.left, rect.top, rect.right, rect.bottom};
}

void from_item(const std::array<float, 4>& r, BRect* rect)
{
	rect->Set(r[0], r[1], r[2], r[3]);
}

std::array<float, 2> to_item(BPoint point)
{
	return {point.x, point.y};
}

void from_item(const std::array<float, 2>& p, BPoint* point)
{
	point->Set(p[0], p[1]);
}

// Widened to 64 bits so the item has 8 bytes on every platform. The address means something only
// in the process that stored it.
uint64 to_item(const void* pointer)
{
	return uint64(reinterpret_cast<uintptr_t>(pointer));
}

void from_item(uint64 value, void** pointer)
{
	*pointer = reinterpret_cast<void*>(uintptr_t(value));
}

FlatMessenger to_item(BMessenger messenger)
{
	BMessenger::Private access(messenger);
	return FlatMessenger{access.Team(), access.LooperId(), access.HandlerToken()};
}

void from_item(const FlatMessenger& flat, BMessenger* messenger)
{
	BMessenger::Private(messenger).SetTo(flat.team, flat.looperId, flat.handlerToken);
}

// The stored form of a type, taken from its to_item overload: int32 stays int32, bool gives uint8,
// const void* gives uint64.
template <typename In> using item_of = decltype(to_item(std::declval<In>()));

template <typename In>
status_t add_item(BMessage* message, const char* name, type_code type, In value)
{
	item_of<In> item = to_item(value);
	// Typed items are always added as fixed size, so a later ReplaceData cannot change their
	// length.
	return message->AddData(name, type, &item, sizeof(item), true);
}

template <typename In>
status_t replace_item(BMessage* message, const char* name, type_code type, int32 index, In value)
{
	item_of<In> item = to_item(value);
	return message->ReplaceData(name, type, index, &item, sizeof(item));
}

// In names the stored form, as Out alone may pick the wrong one (void* for a pointer).
template <typename In, typename Out>
status_t find_item(const BMessage* message, const char* name, type_code type, int32 index,
                   Out* value)
{
	// A NULL value is passed on as a NULL item, so find_value refuses it with B_BAD_VALUE and
	// from_item never sees it. On any error the caller's value is left alone.
	item_of<In> item;
	status_t status = find_value(message, name, type, index, value != NULL ? &item : NULL);
	if (status == B_OK)
		from_item(item, value);
	return status;
}

} // namespace

// Defines the add, find, replace and has methods of one type. IN is what callers pass and decides
// the stored form; OUT is what they get back, which differs only for pointers (const void* in,
// void* out).
#define VA_TYPED_FIELD(NAME, IN, OUT, CODE)                                                        \
	status_t BMessage::Add##NAME(const char* name, IN value)                                       \
	{                                                                                              \
		return add_item(this, name, CODE, value);                                                  \
	}                                                                                              \
	status_t BMessage::Find##NAME(const char* name, OUT* value) const                              \
	{                                                                                              \
		return find_item<IN>(this, name, CODE, 0, value);                                          \
	}                                                                                              \
	status_t BMessage::Find##NAME(const char* name, int32 index, OUT* value) const                 \
	{                                                                                              \
		return find_item<IN>(this, name, CODE, index, value);                                      \
	}                                                                                              \
	status_t BMessage::Replace##NAME(const char* name, IN value)                                   \
	{                                                                                              \
		return replace_item(this, name, CODE, 0, value);                                           \
	}                                                                                              \
	status_t BMessage::Replace##NAME(const char* name, int32 index, IN value)                      \
	{                                                                                              \
		return replace_item(this, name, CODE, index, value);                                       \
	}                                                                                              \
	bool BMessage::Has##NAME(const char* name, int32 index) const                                  \
	{                                                                                              \
		return HasData(name, CODE, index);                                                         \
	}

// For a new type the stored form of IN must have the size fixed_size_of gives for its code, or
// each Add fails with B_BAD_VALUE.
VA_TYPED_FIELD(Int8, int8, int8, B_INT8_TYPE)
VA_TYPED_FIELD(UInt8, uint8, uint8, B_UINT8_TYPE)
VA_TYPED_FIELD(Int16, int16, int16, B_INT16_TYPE)
VA_TYPED_FIELD(UInt16, uint16, uint16, B_UINT16_TYPE)
VA_TYPED_FIELD(Int32, int32, int32, B_INT32_TYPE)
VA_TYPED_FIELD(UInt32, uint32, uint32, B_UINT32_TYPE)
VA_TYPED_FIELD(Int64, int64, int64, B_INT64_TYPE)
VA_TYPED_FIELD(UInt64, uint64, uint64, B_UINT64_TYPE)
VA_TYPED_FIELD(Float, float, float, B_FLOAT_TYPE)
VA_TYPED_FIELD(Double, double, double, B_DOUBLE_TYPE)
VA_TYPED_FIELD(Bool, bool, bool, B_BOOL_TYPE)
VA_TYPED_FIELD(Rect, BRect, BRect, B_RECT_TYPE)
VA_TYPED_FIELD(Point, BPoint, BPoint, B_POINT_TYPE)
VA_TYPED_FIELD(Pointer, const void*, void*, B_POINTER_TYPE)
VA_TYPED_FIELD(Messenger, BMessenger, BMessenger, B_MESSENGER_TYPE)

#undef VA_TYPED_FIELD

status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == NULL)
		return B_BAD_VALUE;
	// The terminator is counted in, so AddData has nothing to append. Strings are added without
	// the fixed size flag, so items of one field may differ in length.
	return AddData(name, B_STRING_TYPE, string, ssize_t(strlen(string) + 1), false);
}

status_t BMessage::AddString(const char* name, const BString& string)
{
	return AddData(name, B_STRING_TYPE, string.String(), string.Length() + 1, false);
}

status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	if (string == NULL)
		return B_BAD_VALUE;
	const void* data;
	status_t status = FindData(name, B_STRING_TYPE, index, &data, NULL);
	// The string belongs to the message, under the same terms as the bytes from FindData; the
	// BString form below makes a copy that can be kept.
	if (status == B_OK)
		*string = static_cast<const char*>(data);
	return status;
}

status_t BMessage::FindString(const char* name, BString* string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, BString* string) const
{
	if (string == NULL)
		return B_BAD_VALUE;
	const char* text;
	status_t status = FindString(name, index, &text);
	if (status == B_OK)
		string->SetTo(text);
	return status;
}

status_t BMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == NULL)
		return B_BAD_VALUE;
	return ReplaceData(name, B_STRING_TYPE, index, string, ssize_t(strlen(string) + 1));
}

status_t BMessage::ReplaceString(const char* name, const BString& string)
{
	return ReplaceString(name, 0, string.String());
}

status_t BMessage::ReplaceString(const char* name, int32 index, const BString& string)
{
	return ReplaceString(name, index, string.String());
}

bool BMessage::HasString(const char* name, int32 index) const
{
	return HasData(name, B_STRING_TYPE, index);
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (ref == NULL)
		return B_BAD_VALUE;
	std::string flat;
	if (!flatten_entry_ref(*ref, &flat))
		return B_BAD_VALUE;
	// The flat form varies in length from ref to ref, so the field must not be marked as fixed
	// size.
	return AddData(name, B_REF_TYPE, flat.data(), ssize_t(flat.size()), false);
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	if (ref == NULL)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = FindData(name, B_REF_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	// check_item does not look inside refs, so a damaged one in a message that was read in shows
	// up only here, as B_BAD_DATA.
	return unflatten_entry_ref(data, size_t(size), ref) ? B_OK : B_BAD_DATA;
}

status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
	return ReplaceRef(name, 0, ref);
}

status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
	if (ref == NULL)
		return B_BAD_VALUE;
	std::string flat;
	if (!flatten_entry_ref(*ref, &flat))
		return B_BAD_VALUE;
	return ReplaceData(name, B_REF_TYPE, index, flat.data(), ssize_t(flat.size()));
}

bool BMessage::HasRef(const char* name, int32 index) const
{
	return HasData(name, B_REF_TYPE, index);
}

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (message == NULL)
		return B_BAD_VALUE;
	std::string flat;
	// The item is a snapshot: later changes to the message do not reach it, and its delivery data
	// is not stored. As it is complete before AddData runs, a message may even be added to itself.
	// AddData parses it again and refuses nesting that is too deep.
	status_t status = flatten_to(*message, message->fData->fields, flat);
	if (status != B_OK)
		return status;
	return AddData(name, B_MESSAGE_TYPE, flat.data(), ssize_t(flat.size()), false);
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	if (message == NULL)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = FindData(name, B_MESSAGE_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	// Unflatten empties its message when it fails, and here that is the one holding the field.
	// Going through a copy leaves it as it was on failure.
	if (message == this) {
		BMessage copy;
		status = copy.Unflatten(static_cast<const char*>(data), size_t(size));
		if (status == B_OK)
			*message = copy;
		return status;
	}
	return message->Unflatten(static_cast<const char*>(data), size_t(size));
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	return ReplaceMessage(name, 0, message);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
	if (message == NULL)
		return B_BAD_VALUE;
	std::string flat;
	status_t status = flatten_to(*message, message->fData->fields, flat);
	if (status != B_OK)
		return status;
	return ReplaceData(name, B_MESSAGE_TYPE, index, flat.data(), ssize_t(flat.size()));
}

bool BMessage::HasMessage(const char* name, int32 index) const
{
	return HasData(name, B_MESSAGE_TYPE, index);
}

// #pragma mark - values with defaults

const char* BMessage::GetString(const char* name, const char* defaultValue) const
{
	return GetString(name, 0, defaultValue);
}

const char* BMessage::GetString(const char* name, int32 index, const char* defaultValue) const
{
	const char* value;
	// The default comes back for any failure, be it no such name, another type or an index out of
	// range; use FindString to tell them apart. The default is handed back as the same pointer,
	// not copied.
	return FindString(name, index, &value) == B_OK ? value : defaultValue;
}

int32 BMessage::GetInt32(const char* name, int32 defaultValue) const
{
	return GetInt32(name, 0, defaultValue);
}

int32 BMessage::GetInt32(const char* name, int32 index, int32 defaultValue) const
{
	int32 value;
	return FindInt32(name, index, &value) == B_OK ? value : defaultValue;
}

int64 BMessage::GetInt64(const char* name, int64 defaultValue) const
{
	int64 value;
	return FindInt64(name, &value) == B_OK ? value : defaultValue;
}

bool BMessage::GetBool(const char* name, bool defaultValue) const
{
	bool value;
	return FindBool(name, &value) == B_OK ? value : defaultValue;
}

float BMessage::GetFloat(const char* name, float defaultValue) const
{
	float value;
	return FindFloat(name, &value) == B_OK ? value : defaultValue;
}

double BMessage::GetDouble(const char* name, double defaultValue) const
{
	double value;
	return FindDouble(name, &value) == B_OK ? value : defaultValue;
}

void* BMessage::GetPointer(const char* name, const void* defaultValue) const
{
	void* value;
	// The const is cast away only to match the return type; nothing is written through the default
	// pointer.
	return FindPointer(name, &value) == B_OK ? value : const_cast<void*>(defaultValue);
}

BRect BMessage::GetRect(const char* name, const BRect& defaultValue) const
{
	BRect value;
	return FindRect(name, &value) == B_OK ? value : defaultValue;
}

BPoint BMessage::GetPoint(const char* name, const BPoint& defaultValue) const
{
	BPoint value;
	return FindPoint(name, &value) == B_OK ? value : defaultValue;
}

// #pragma mark - BMessage::Private

void BMessage::Private::SetWasDropped(bool dropped, bool remoteSource, BPoint dropPoint,
                                      BPoint offset)
{
	// Sets the remote flag too, the one SetSourceRemote sets alone. All four values survive
	// copying, unlike target and reply address.
	fMessage->fData->dropped = dropped;
	fMessage->fData->remote = remoteSource;
	fMessage->fData->dropPoint = dropPoint;
	fMessage->fData->dropOffset = offset;
}

void BMessage::Private::SetSourceRemote(bool remote)
{
	fMessage->fData->remote = remote;
}

void BMessage::Private::SetTarget(int32 handlerToken)
{
	fMessage->fData->target = handlerToken;
}

int32 BMessage::Private::Target() const
{
	return fMessage->fData->target;
}

// True as well for a message whose target was never set, since Data starts with B_NULL_TOKEN.
bool BMessage::Private::UsePreferredTarget() const
{
	int32 target = fMessage->fData->target;
	return target == B_PREFERRED_TOKEN || target == B_NULL_TOKEN;
}

void BMessage::Private::SetReplyTo(const BMessenger& replyTo)
{
	fMessage->fData->replyTo = replyTo;
}

BMessenger BMessage::Private::ReplyTo() const
{
	return fMessage->fData->replyTo;
}

void BMessage::Private::SetReply(bool isReply)
{
	fMessage->fData->isReply = isReply;
}

void BMessage::Private::SetWasDelivered(bool delivered)
{
	fMessage->fData->delivered = delivered;
}

void BMessage::Private::SetQuitMarker(bool marker)
{
	// LooperPort::Push lets a marked message in even when the queue is full and takes no others
	// after it. CopyFrom leaves the mark out, so copying such a message cannot make a second quit.
	fMessage->fData->quitMarker = marker;
}

bool BMessage::Private::IsQuitMarker() const
{
	return fMessage->fData->quitMarker;
}

// Runs the same checks as Unflatten, nested messages included, without keeping any fields. Bytes
// after the size given in the header are not looked at.
status_t BMessage::Private::Check(const void* data, size_t size)
{
	return parse_message(static_cast<const uint8*>(data), size, 0, NULL, NULL);
}
