// Kits-internal access to a messenger's address, and hooks for messengers
// that reach other processes (set once by the application kit).
#ifndef _MESSENGER_PRIVATE_H
#define _MESSENGER_PRIVATE_H

#include <Messenger.h>

namespace BPrivate
{
enum class Overflow;
}

class BMessenger::Private
{
public:
	typedef status_t (*signature_resolver)(const char* signature, team_id team,
	                                       BMessenger* messenger);
	typedef status_t (*remote_sender)(const BMessenger& target, BMessage* message,
	                                  bigtime_t timeout);

	Private(BMessenger* messenger) : fMessenger(messenger) {}
	Private(BMessenger& messenger) : fMessenger(&messenger) {}

	void SetTo(team_id team, int32 looperId, int32 handlerToken);
	team_id Team() const { return fMessenger->fTeam; }
	int32 LooperId() const { return fMessenger->fLooperId; }
	int32 HandlerToken() const { return fMessenger->fHandlerToken; }

	// Queues a message whose delivery data is already set, apart from the
	// target, which comes from the messenger. Takes the message in every case.
	// overflow says what to do when the target's queue is full (Wait when
	// not given; see LooperPort::Push in LooperRegistry.h).
	status_t SendOwned(BMessage* message, bigtime_t timeout) const;
	status_t SendOwned(BMessage* message, bigtime_t timeout, BPrivate::Overflow overflow) const;

	// Used by BMessenger(signature, ...).
	static void SetSignatureResolver(signature_resolver resolver);
	// Used by SendMessage when the team is not this process.
	static void SetRemoteSender(remote_sender sender);

private:
	BMessenger* fMessenger;
};

#endif
