// libFuzzer target: hostile bytes from a later launch, read as the running
// instance reads them (frames, flattened messages, launch checks).
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include <AppDefs.h>
#include <Message.h>

#include "SingleLaunch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Inputs stay below the socket buffer, so one write takes them all.
	if (size > 64 * 1024)
		return 0;
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
		return 0;
	if (size > 0 && send(pair[0], data, size, MSG_NOSIGNAL) != ssize_t(size))
		__builtin_trap();
	shutdown(pair[0], SHUT_WR);
	std::vector<BMessage> messages;
	status_t status = BPrivate::SingleLaunch::ReceiveLaunch(pair[1], &messages);
	if (status == B_OK) {
		// What was taken is a launch message that flattens again.
		if (messages.empty() || messages.size() > size_t(BPrivate::SingleLaunch::kMaxMessages))
			__builtin_trap();
		for (const BMessage& message : messages) {
			if (message.what != B_REFS_RECEIVED && message.what != B_ARGV_RECEIVED &&
			    message.what != B_SILENT_RELAUNCH)
				__builtin_trap();
			if (message.FlattenedSize() <= 0)
				__builtin_trap();
		}
	}
	close(pair[0]);
	close(pair[1]);
	return 0;
}
