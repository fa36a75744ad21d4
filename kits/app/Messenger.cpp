/*
 * Implements messengers as plain addresses of team, looper id and handler token, looked up in the
 * registry on each use instead of holding pointers. The SendMessage() variants end in
 * Private::SendOwned(), which either pushes the message to the local looper's port or gives it to
 * the installed remote sender. LockTarget() goes through the same port to reach the looper's lock.
 * Two process-wide hooks, for signatures and for remote teams, must be installed before those
 * kinds of address work.
 */
#include <Messenger.h>

#include <unistd.h>

#include <atomic>

#include <Handler.h>
#include <Looper.h>
#include <LooperRegistry.h>
#include <Message.h>
#include <MessagePrivate.h>
#include <MessengerPrivate.h>

using namespace BPrivate;

namespace
{

// Atomic because a hook may be installed while other threads create messengers or send. Each user
// loads the pointer once, so that the NULL check and the call see the same value.
std::atomic<BMessenger::Private::signature_resolver> sResolver{NULL};
std::atomic<BMessenger::Private::remote_sender> sRemoteSender{NULL};

} // namespace

// A negative team marks a messenger without a target; IsValid() and SendOwned() test for it first.
BMessenger::BMessenger() : fTeam(-1), fLooperId(0), fHandlerToken(B_NULL_TOKEN) {}

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
    : BMessenger()
{
	status_t status = SetTo(handler, looper);
	if (result != NULL)
		*result = status;
}

BMessenger::BMessenger(const char* signature, team_id team, status_t* result) : BMessenger()
{
	status_t status = B_BAD_VALUE;
	Private::signature_resolver resolver = sResolver.load();
	if (signature != NULL && resolver != NULL) {
		// Resolved into a temporary, so a resolver that fails halfway leaves this messenger
		// invalid.
		BMessenger found;
		status = resolver(signature, team, &found);
		if (status == B_OK)
			*this = found;
	}
	if (result != NULL)
		*result = status;
}

BMessenger::BMessenger(const BMessenger& other)
    : fTeam(other.fTeam), fLooperId(other.fLooperId), fHandlerToken(other.fHandlerToken)
{
}

BMessenger::~BMessenger() {}

BMessenger& BMessenger::operator=(const BMessenger& other)
{
	fTeam = other.fTeam;
	fLooperId = other.fLooperId;
	fHandlerToken = other.fHandlerToken;
	return *this;
}

bool BMessenger::operator==(const BMessenger& other) const
{
	return fTeam == other.fTeam && fLooperId == other.fLooperId &&
	       fHandlerToken == other.fHandlerToken;
}

bool BMessenger::operator<(const BMessenger& other) const
{
	// Compares team, then looper, then token, the same three fields as operator==, which gives a
	// strict order for sorted containers. For example (5, 9, 1) comes before (6, 2, 0), as the
	// team already decides.
	if (fTeam != other.fTeam)
		return fTeam < other.fTeam;
	if (fLooperId != other.fLooperId)
		return fLooperId < other.fLooperId;
	return fHandlerToken < other.fHandlerToken;
}

status_t BMessenger::SetTo(const BHandler* handler, const BLooper* looper)
{
	*this = BMessenger();
	Registry& registry = Registry::Default();
	if (handler != NULL) {
		// An id of 0 or less means the registry knows no looper for this handler. The messenger
		// was reset above, so the error returns here leave it invalid.
		int32 looperId = registry.HandlerLooper(BHandler::Private(handler).Token());
		if (looperId <= 0)
			return B_BAD_HANDLER;
		if (looper != NULL && looper != handler->Looper())
			return B_MISMATCHED_VALUES;
		fTeam = getpid();
		fLooperId = looperId;
		fHandlerToken = BHandler::Private(handler).Token();
		return B_OK;
	}
	if (looper == NULL)
		return B_BAD_VALUE;
	fTeam = getpid();
	// A looper is a handler too, so its own token leads to its id. Without looper data the id
	// becomes 0 and is refused below.
	fLooperId =
	    looper->fLooperData != NULL ? registry.HandlerLooper(BHandler::Private(looper).Token()) : 0;
	if (fLooperId <= 0) {
		*this = BMessenger();
		return B_BAD_VALUE;
	}
	fHandlerToken = B_PREFERRED_TOKEN;
	return B_OK;
}

bool BMessenger::IsValid() const
{
	if (fTeam < 0)
		return false;
	// For another team this tells only that a sender is installed, not that the target exists.
	if (!IsTargetLocal())
		return sRemoteSender.load() != NULL;
	return bool(Registry::Default().PortFor(fLooperId));
}

bool BMessenger::IsTargetLocal() const
{
	return fTeam == getpid();
}

team_id BMessenger::Team() const
{
	return fTeam;
}

BHandler* BMessenger::Target(BLooper** looper) const
{
	BLooper* found = NULL;
	BHandler* handler = NULL;
	if (IsTargetLocal()) {
		Registry& registry = Registry::Default();
		found = registry.LooperFor(fLooperId);
		// For the preferred handler the result stays NULL while the looper is still reported, so
		// callers must look at the looper to tell this from a target that is gone.
		if (found != NULL && fHandlerToken != B_PREFERRED_TOKEN) {
			handler = registry.HandlerFor(fHandlerToken, fLooperId);
			if (handler == NULL)
				found = NULL;
		}
	}
	if (looper != NULL)
		*looper = found;
	return handler;
}

bool BMessenger::LockTarget() const
{
	return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	if (!IsTargetLocal())
		return B_BAD_PORT_ID;
	Registry& registry = Registry::Default();
	PortRef port = registry.PortFor(fLooperId);
	if (!port)
		return B_BAD_PORT_ID;
	status_t status = port->lock.LockWithTimeout(timeout);
	if (status != B_OK)
		return status;
	// The looper may have gone while this thread waited for the lock, so both lookups are made
	// with the lock held. Each failure must unlock again, because callers unlock only after B_OK.
	if (!registry.PortFor(fLooperId)) {
		port->lock.Unlock();
		return B_BAD_PORT_ID;
	}
	if (fHandlerToken != B_PREFERRED_TOKEN &&
	    registry.HandlerFor(fHandlerToken, fLooperId) == NULL) {
		port->lock.Unlock();
		return B_BAD_HANDLER;
	}
	return B_OK;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const
{
	BMessenger reply;
	if (replyTo != NULL) {
		status_t status = reply.SetTo(replyTo);
		if (status != B_OK)
			return status;
	}
	return SendMessage(message, reply, timeout);
}

status_t BMessenger::SendMessage(BMessage* message, BMessenger replyTo, bigtime_t timeout) const
{
	if (message == NULL)
		return B_BAD_VALUE;
	// SendOwned() takes over what it is given, so it gets a heap copy. The reply settings go on
	// that copy and the caller's message stays as it was.
	BMessage* copy = new BMessage(*message);
	BMessage::Private access(copy);
	access.SetReply(false);
	access.SetReplyTo(replyTo);
	// The cast is needed only because Private takes a non-const messenger; sending does not change
	// the address.
	return Private(const_cast<BMessenger*>(this)).SendOwned(copy, timeout);
}

// #pragma mark - BMessenger::Private

void BMessenger::Private::SetTo(team_id team, int32 looperId, int32 handlerToken)
{
	fMessenger->fTeam = team;
	fMessenger->fLooperId = looperId;
	fMessenger->fHandlerToken = handlerToken;
}

status_t BMessenger::Private::SendOwned(BMessage* message, bigtime_t timeout) const
{
	return SendOwned(message, timeout, Overflow::Wait);
}

status_t BMessenger::Private::SendOwned(BMessage* message, bigtime_t timeout,
                                        BPrivate::Overflow overflow) const
{
	const BMessenger& target = *fMessenger;
	if (target.fTeam < 0) {
		delete message;
		return B_BAD_PORT_ID;
	}
	// Set before the branch so that local and remote deliveries both carry the handler token.
	BMessage::Private(message).SetTarget(target.fHandlerToken);
	if (!target.IsTargetLocal()) {
		remote_sender sender = sRemoteSender.load();
		// The sender only borrows the message, which is deleted right after the call, so it must
		// finish with the message or copy it before returning.
		status_t status = sender != NULL ? sender(target, message, timeout) : B_BAD_PORT_ID;
		delete message;
		return status;
	}
	Registry& registry = Registry::Default();
	PortRef port = registry.PortFor(target.fLooperId);
	if (!port) {
		delete message;
		return B_BAD_PORT_ID;
	}
	// A preferred target has no token to look up, so it skips this check. The looper is not locked
	// here, so a handler found now can still be gone by the time the message is handled.
	if (target.fHandlerToken != B_PREFERRED_TOKEN &&
	    registry.HandlerFor(target.fHandlerToken, target.fLooperId) == NULL) {
		delete message;
		return B_BAD_HANDLER;
	}
	// From here on the port owns the message, whatever status comes back, so it must not be
	// deleted or touched afterwards.
	return port->Push(message, timeout, overflow);
}

void BMessenger::Private::SetSignatureResolver(signature_resolver resolver)
{
	sResolver.store(resolver);
}

void BMessenger::Private::SetRemoteSender(remote_sender sender)
{
	sRemoteSender.store(sender);
}
