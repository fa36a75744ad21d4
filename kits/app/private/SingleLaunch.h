// Single launch: the first instance of an application whose flags resource
// asks for it listens on the signature's launch channel; a later launch hands
// its documents (B_REFS_RECEIVED) and the rest of its command line
// (B_ARGV_RECEIVED) to it and ends. The running instance answers only once
// the messages are in its application's queue, so a launch that meets an
// instance on its way out takes the name over instead of losing documents.
#ifndef _SINGLE_LAUNCH_H
#define _SINGLE_LAUNCH_H

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <Message.h>
#include <Messenger.h>

#include "LaunchChannel.h"

class BResources;

namespace BPrivate
{

class SingleLaunch
{
public:
	SingleLaunch();
	~SingleLaunch();

	// B_OK: this process is now the running instance and listens.
	// B_ALREADY_RUNNING: the running instance took the launch's messages.
	// Anything else: neither (the process may run on its own).
	status_t Start(const char* signature, const std::vector<std::string>& arguments);
	// Posts what later launches hand over to target, on a thread of its own.
	status_t Serve(const BMessenger& target);
	// Stops serving and gives up the name; pending launches then take it over.
	void Stop();
	bool IsListening() const { return fChannel.Listener() >= 0; }

	// The launch flags in resources ("BEOS:APP_FLAGS"); B_MULTIPLE_LAUNCH
	// when there are none.
	static uint32 AppFlags(BResources* resources);
	static bool IsSingleLaunch(uint32 flags);

	// What a launch with these arguments (the program left out) hands over.
	static void LaunchMessages(const std::vector<std::string>& arguments, const char* program,
	                           std::vector<BMessage>* messages);
	// Sends the messages and waits for the answer: B_OK accepted, B_NOT_ALLOWED
	// refused, B_INTERRUPTED when the instance went away, B_TIMED_OUT.
	static status_t HandOver(int connection, const std::vector<BMessage>& messages,
	                         bigtime_t timeout);
	// Reads one launch's messages up to the end of its stream and checks
	// them: B_BAD_DATA unless every one is a launch message that holds what
	// its kind needs.
	static status_t ReceiveLaunch(int connection, std::vector<BMessage>* messages);

	// The application's own, used by BApplication. Claim decides by the
	// executable's flags resource; it returns B_ALREADY_RUNNING when this
	// process has handed its launch over and should end.
	static status_t Claim(const char* signature, const std::vector<std::string>& arguments);
	static void ServeApplication(const BMessenger& target);
	static void StopApplication();

	static const int32 kMaxMessages = 3;

private:
	SingleLaunch(const SingleLaunch&) = delete;
	SingleLaunch& operator=(const SingleLaunch&) = delete;

	void _ServeLoop(BMessenger target);
	void _Answer(int connection, const BMessenger& target);

	LaunchChannel fChannel;
	std::thread fThread;
	int fWake;
};

} // namespace BPrivate

#endif
