// Single launch over the signature's launch channel.
#include "SingleLaunch.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <AppDefs.h>
#include <Application.h>
#include <Entry.h>
#include <EntryRefPrivate.h>
#include <Resources.h>
#include <Roster.h>
#include <TypeConstants.h>

namespace BPrivate
{

namespace
{

// _Answer sends one of the last two codes as the what of an otherwise empty message, and HandOver
// decides by that code alone. The first is the resource type AppFlags loads.
enum {
	kAppFlagsType = 'APPF',
	kLaunchAccepted = 'lnok',
	kLaunchRefused = 'lnno',
};

// How long a launch waits for the running instance's answer; the instance
// answers from a thread of its own, so only a stuck process takes this long.
const bigtime_t kAnswerTimeout = 10000000;
// How long the instance waits for a connected launch to finish writing.
const bigtime_t kReadTimeout = 5000000;
// Start claims again when the instance it reached goes away without an answer; the limit keeps a
// run of short-lived instances from holding a launch up forever.
const int kClaimAttempts = 5;

void set_timeouts(int socket, bigtime_t timeout)
{
	// The limit holds for each blocking read or write, not for a whole exchange. A timeout of
	// 2500000 becomes 2 seconds and 500000 microseconds.
	struct timeval value;
	value.tv_sec = time_t(timeout / 1000000);
	value.tv_usec = suseconds_t(timeout % 1000000);
	setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value));
	setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value));
}

bool has_only(const BMessage& message, int32 names)
{
	return message.CountNames(B_ANY_TYPE) <= names;
}

bool valid_refs(const BMessage& message)
{
	type_code type;
	int32 count = 0;
	if (message.GetInfo("refs", &type, &count) != B_OK || type != B_REF_TYPE || count < 1 ||
	    !has_only(message, 1))
		return false;
	for (int32 i = 0; i < count; i++) {
		// A ref without its folder's path could not be found on this side.
		entry_ref ref;
		if (message.FindRef("refs", i, &ref) != B_OK || ref.name == NULL ||
		    entry_ref_directory_path(ref) == NULL)
			return false;
	}
	return true;
}

bool valid_argv(const BMessage& message)
{
	int32 argc = 0;
	type_code type;
	int32 count = 0;
	// argc has to equal the number of argv strings, the program name included, so a launch with
	// two arguments needs argc 3.
	if (message.FindInt32("argc", &argc) != B_OK ||
	    message.GetInfo("argv", &type, &count) != B_OK || type != B_STRING_TYPE || count != argc ||
	    argc < 1)
		return false;
	const char* cwd;
	// A cwd that is present but not a string counts as missing here; the message then has 3 names
	// against a limit of 2 and is rejected.
	bool hasCwd = message.FindString("cwd", &cwd) == B_OK;
	return has_only(message, hasCwd ? 3 : 2);
}

bool valid_launch_message(const BMessage& message)
{
	switch (message.what) {
	case B_REFS_RECEIVED:
		return valid_refs(message);
	case B_ARGV_RECEIVED:
		return valid_argv(message);
	case B_SILENT_RELAUNCH:
		return message.IsEmpty();
	default:
		return false;
	}
}

std::string program_path()
{
	char path[PATH_MAX];
	// readlink writes no terminating zero, so the string is built from the returned length.
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return std::string();
	return std::string(path, size_t(length));
}

SingleLaunch& application_launch()
{
	// Never destroyed: Stop() is called while the application ends, and a
	// process that exits early must not join a thread from a static destructor.
	static SingleLaunch* sLaunch = new SingleLaunch;
	return *sLaunch;
}

} // namespace

SingleLaunch::SingleLaunch() : fWake(-1) {}

SingleLaunch::~SingleLaunch()
{
	Stop();
}

// Without usable flags the answer is B_MULTIPLE_LAUNCH, so Claim lets such a program start without
// touching the channel.
uint32 SingleLaunch::AppFlags(BResources* resources)
{
	if (resources == NULL)
		return B_MULTIPLE_LAUNCH;
	size_t size = 0;
	const void* data = resources->LoadResource(kAppFlagsType, "BEOS:APP_FLAGS", &size);
	if (data == NULL)
		return B_MULTIPLE_LAUNCH;
	if (size != sizeof(uint32)) {
		fprintf(stderr, "launch: the application flags resource has %zu bytes, not 4\n", size);
		return B_MULTIPLE_LAUNCH;
	}
	uint32 flags;
	memcpy(&flags, data, sizeof(flags));
	return flags;
}

bool SingleLaunch::IsSingleLaunch(uint32 flags)
{
	uint32 launch = flags & B_LAUNCH_MASK;
	return launch == B_SINGLE_LAUNCH || launch == B_EXCLUSIVE_LAUNCH;
}

void SingleLaunch::LaunchMessages(const std::vector<std::string>& arguments, const char* program,
                                  std::vector<BMessage>* messages)
{
	messages->clear();
	if (arguments.empty()) {
		messages->push_back(BMessage(B_SILENT_RELAUNCH));
		return;
	}
	// Documents as refs, the same rule as a first launch; refs carry absolute
	// folders, so a relative path means the same thing to the other instance.
	BMessage refs(B_REFS_RECEIVED);
	// One argument that is not a document is enough to send the whole command line as well: with
	// an existing a.txt, "a.txt --new" gives a refs message holding a.txt, then an argv message
	// with argc 3.
	bool allDocuments = true;
	for (const std::string& argument : arguments) {
		struct stat info;
		entry_ref ref;
		if (!argument.empty() && stat(argument.c_str(), &info) == 0 &&
		    get_ref_for_path(argument.c_str(), &ref) == B_OK)
			refs.AddRef("refs", &ref);
		else
			allDocuments = false;
	}
	if (!refs.IsEmpty())
		messages->push_back(refs);
	if (allDocuments)
		return;
	// Something that is not a document: the program may want the command line.
	BMessage argv(B_ARGV_RECEIVED);
	argv.AddInt32("argc", int32(arguments.size() + 1));
	argv.AddString("argv", program != NULL ? program : "");
	for (const std::string& argument : arguments)
		argv.AddString("argv", argument.c_str());
	char cwd[PATH_MAX];
	// The folder gives relative arguments their meaning in the other process. It is left out when
	// getcwd fails, and valid_argv accepts the message either way.
	if (getcwd(cwd, sizeof(cwd)) != NULL)
		argv.AddString("cwd", cwd);
	messages->push_back(argv);
}

status_t SingleLaunch::HandOver(int connection, const std::vector<BMessage>& messages,
                                bigtime_t timeout)
{
	set_timeouts(connection, timeout);
	for (const BMessage& message : messages) {
		status_t status = LaunchChannel::WriteMessage(connection, message);
		if (status != B_OK)
			return B_INTERRUPTED;
	}
	// Ends the stream that ReceiveLaunch reads up to; without it both sides would wait for each
	// other until a timeout. The reading side stays open for the answer.
	shutdown(connection, SHUT_WR);
	BMessage answer;
	status_t status = LaunchChannel::ReadMessage(connection, &answer);
	if (status == B_TIMED_OUT)
		return B_TIMED_OUT;
	if (status != B_OK)
		return B_INTERRUPTED;
	if (answer.what == kLaunchAccepted)
		return B_OK;
	return answer.what == kLaunchRefused ? B_NOT_ALLOWED : B_BAD_DATA;
}

status_t SingleLaunch::ReceiveLaunch(int connection, std::vector<BMessage>* messages)
{
	messages->clear();
	// Only a clean end of the stream leaves this loop with success. A broken frame or a timeout
	// fails the launch as a whole, and the messages read so far must then not be used.
	while (true) {
		BMessage message;
		status_t status = LaunchChannel::ReadMessage(connection, &message);
		if (status == B_NOT_A_MESSAGE)
			break;
		if (status != B_OK)
			return status;
		// The count is checked before the message is added, so a third one still fits and a fourth
		// fails the launch.
		if (!valid_launch_message(message) || messages->size() >= size_t(kMaxMessages))
			return B_BAD_DATA;
		messages->push_back(message);
	}
	// A peer that connects and closes without sending anything is not a launch.
	return messages->empty() ? B_BAD_DATA : B_OK;
}

status_t SingleLaunch::Start(const char* signature, const std::vector<std::string>& arguments)
{
	std::vector<BMessage> messages;
	std::string program = program_path();
	// Built once before the first claim, so that each attempt hands over the same messages.
	LaunchMessages(arguments, program.c_str(), &messages);
	status_t status = B_ERROR;
	for (int attempt = 0; attempt < kClaimAttempts; attempt++) {
		status = fChannel.Claim(signature);
		if (status != B_ALREADY_RUNNING)
			break;
		status = HandOver(fChannel.Connection(), messages, kAnswerTimeout);
		// The link is let go whatever the handover returned, so that the next Claim starts from a
		// closed channel.
		fChannel.Close();
		// The accepted handover is reported as B_ALREADY_RUNNING, since B_OK would tell the caller
		// that this process is the one listening.
		if (status == B_OK)
			return B_ALREADY_RUNNING;
		// The instance went away before it answered: the name is free again.
		if (status != B_INTERRUPTED)
			break;
	}
	if (status != B_OK)
		fprintf(stderr, "launch: no single launch for %s (status 0x%x); running on its own\n",
		        signature, unsigned(status));
	return status;
}

status_t SingleLaunch::Serve(const BMessenger& target)
{
	if (!IsListening())
		return B_NO_INIT;
	// Assigning a new thread to one that is still joinable would terminate the process.
	if (fThread.joinable())
		return B_ALREADY_RUNNING;
	fWake = eventfd(0, EFD_CLOEXEC);
	if (fWake < 0)
		return B_NO_MORE_FDS;
	fThread = std::thread(&SingleLaunch::_ServeLoop, this, target);
	return B_OK;
}

void SingleLaunch::Stop()
{
	// The thread polls both the wake descriptor and the listener, so it is joined before either is
	// closed. The join also waits for a launch that is being answered. A second call finds no
	// thread and fWake at -1.
	if (fThread.joinable()) {
		uint64_t one = 1;
		if (write(fWake, &one, sizeof(one)) != sizeof(one))
			fprintf(stderr, "launch: could not stop the launch thread\n");
		fThread.join();
	}
	if (fWake >= 0) {
		close(fWake);
		fWake = -1;
	}
	fChannel.Close();
}

void SingleLaunch::_ServeLoop(BMessenger target)
{
	while (true) {
		struct pollfd waits[2] = {{fChannel.Listener(), POLLIN, 0}, {fWake, POLLIN, 0}};
		// There is no timeout: the thread sleeps until a launch connects or Stop writes to fWake.
		if (poll(waits, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		// Looked at before the listener, so a stop wins over launches that still wait to be
		// accepted.
		if (waits[1].revents != 0)
			return;
		if ((waits[0].revents & POLLIN) == 0)
			continue;
		int connection = accept4(fChannel.Listener(), NULL, NULL, SOCK_CLOEXEC);
		if (connection < 0)
			continue;
		_Answer(connection, target);
		close(connection);
	}
}

void SingleLaunch::_Answer(int connection, const BMessenger& target)
{
	// Checked before anything is read; the other side gets no answer, only the close in
	// _ServeLoop.
	if (!LaunchChannel::PeerIsThisUser(connection)) {
		fprintf(stderr, "launch: refused a launch from another user\n");
		return;
	}
	set_timeouts(connection, kReadTimeout);
	std::vector<BMessage> messages;
	// The whole launch is read and checked before its first message is posted, so a damaged one
	// adds nothing to the application's queue.
	if (ReceiveLaunch(connection, &messages) != B_OK) {
		fprintf(stderr, "launch: refused a damaged launch message\n");
		LaunchChannel::WriteMessage(connection, BMessage(kLaunchRefused));
		return;
	}
	for (BMessage& message : messages) {
		// No answer when the application is gone: the launch then takes over.
		if (target.SendMessage(&message) != B_OK)
			return;
	}
	LaunchChannel::WriteMessage(connection, BMessage(kLaunchAccepted));
}

status_t SingleLaunch::Claim(const char* signature, const std::vector<std::string>& arguments)
{
	// B_OK here only means that the process may go on: nothing was claimed, so ServeApplication
	// finds no listener and starts no thread.
	if (!IsSingleLaunch(AppFlags(BApplication::AppResources())))
		return B_OK;
	return application_launch().Start(signature, arguments);
}

void SingleLaunch::ServeApplication(const BMessenger& target)
{
	SingleLaunch& launch = application_launch();
	if (launch.IsListening())
		launch.Serve(target);
}

void SingleLaunch::StopApplication()
{
	application_launch().Stop();
}

} // namespace BPrivate
