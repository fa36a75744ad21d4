// Kits-internal access to a message's delivery data, and its flattened form.
//
// Flattened message, all integers little-endian, no padding:
//   uint32 magic        'V','A','M','F' (0x464D4156)
//   uint32 version      1
//   uint32 size         bytes of the whole flattened message, header included
//   uint32 what
//   uint32 flags        0; readers refuse other values
//   uint32 field count
// then per field, in the order the fields were added:
//   uint32 type code
//   uint8  field flags  bit 0: fixed size; other bits 0
//   uint8  name length  1..255, then the name's bytes (no terminator, no NUL inside)
//   uint32 item count   at least 1
//   uint32 item size    once per item
//   the items' bytes, one after the other
// A string item holds its bytes and one terminating NUL. A nested message item
// is itself a flattened message (nesting at most kMaxMessageDepth deep). A ref
// item is the storage kit's flattened entry_ref. A messenger item is three
// int32: team, looper id, handler token. A pointer item is 8 bytes and means
// nothing outside the process.
// Readers check every size and count against the bytes left and the limits
// below before they allocate anything.
#ifndef _MESSAGE_PRIVATE_H
#define _MESSAGE_PRIVATE_H

#include <Message.h>
#include <Messenger.h>

namespace BPrivate
{

const uint32 kMessageMagic = 0x464D4156;
const uint32 kMessageFormatVersion = 1;
const size_t kMessageHeaderSize = 24;
// No flattened message of ours is ever this large; anything bigger is refused.
const size_t kMaxFlattenedSize = 256 * 1024 * 1024;
const int32 kMaxMessageDepth = 64;

// Handler tokens; a message's target is one of these or a real token.
const int32 B_NULL_TOKEN = -1;
const int32 B_PREFERRED_TOKEN = -2;

} // namespace BPrivate

class BMessage::Private
{
public:
	Private(BMessage* message) : fMessage(message) {}
	Private(BMessage& message) : fMessage(&message) {}

	// Marks a message as delivered by drag and drop. remoteSource is false
	// only for drags that started in this process.
	void SetWasDropped(bool dropped, bool remoteSource, BPoint dropPoint, BPoint offset = BPoint());
	void SetSourceRemote(bool remote);

	void SetTarget(int32 handlerToken);
	int32 Target() const;
	bool UsePreferredTarget() const;

	// Where replies go; an invalid messenger means nowhere.
	void SetReplyTo(const BMessenger& replyTo);
	BMessenger ReplyTo() const;

	void SetReply(bool isReply);
	void SetWasDelivered(bool delivered);

	// The loop's own end-of-loop marker; never copied or flattened.
	void SetQuitMarker(bool marker);
	bool IsQuitMarker() const;

	// Validates a flattened message without keeping it: B_OK or the status
	// Unflatten would give.
	static status_t Check(const void* data, size_t size);

private:
	BMessage* fMessage;
};

#endif
