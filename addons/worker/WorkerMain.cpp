// The reader process: reads one archive for its host, confined, and answers over a socket.
//   norpa-worker list|extract|spare HOST-PID
// fd 3: the archive (read only), 4: the destination folder (extract), 5: the socket to the
// host, 6: the shared progress page (Progress.h). Everything else is closed. A spare starts
// with the socket alone, loads what it needs and waits there for the other three.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <thread>

#include "Confinement.h"
#include "LocalArchive.h"
#include "Locale.h"
#include "NameCharset.h"
#include "Names.h"
#include "Progress.h"
#include "WorkerProtocol.h"
#ifdef NORPA_WORKER_FAULTS
#include "Faults.h"
#endif

namespace
{

const int kArchiveFd = 3, kDestFd = 4, kSocketFd = 5, kProgressFd = 6;

bool ReadAll(int fd, void* buffer, size_t size)
{
	char* p = static_cast<char*>(buffer);
	while (size > 0) {
		ssize_t n = read(fd, p, size);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		p += n;
		size -= size_t(n);
	}
	return true;
}

// Frames go out in large writes, so a long listing costs few system calls.
class Sender
{
public:
	void Add(const std::function<void(std::string*)>& append)
	{
		append(&fBuffer);
		if (fBuffer.size() >= 256 * 1024)
			Flush();
	}
	bool Flush()
	{
		size_t at = 0;
		while (at < fBuffer.size()) {
			ssize_t n = send(kSocketFd, fBuffer.data() + at, fBuffer.size() - at, MSG_NOSIGNAL);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return false;
			at += size_t(n);
		}
		fBuffer.clear();
		return true;
	}

private:
	std::string fBuffer;
};

// The host reads texts as UTF-8 and bounds them.
std::string Readable(const std::string& text)
{
	return norpa::CutUtf8(norpa::IsValidUtf8(text) ? text : norpa::DecodeName(text), 60000);
}

// What needs files the confined process can no longer open: locales, the time zone, iconv.
void LoadWhileAllowed()
{
	norpa::Utf8LocaleScope utf8;
	tzset();
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	norpa::KeepCharsetsLoaded();
	(void)std::thread::hardware_concurrency();
}

// Asks the host and waits for its answer, however long the user takes; a host that cannot
// answer stops the extraction.
norpa::OverwriteAnswer AskHost(const norpa::OverwriteQuestion& question)
{
	std::string frame;
	norpa::worker::AppendQuestion(&frame, question);
	size_t at = 0;
	while (at < frame.size()) {
		ssize_t n = send(kSocketFd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return norpa::OverwriteAnswer::Cancel;
		at += size_t(n);
	}
	uint32_t length = 0;
	char answer[16];
	norpa::OverwriteAnswer out;
	if (!ReadAll(kSocketFd, &length, sizeof(length)) || length == 0 || length > sizeof(answer) ||
	    !ReadAll(kSocketFd, answer, length) || !norpa::worker::ParseAnswer(answer, length, &out))
		return norpa::OverwriteAnswer::Cancel;
	return out;
}

[[noreturn]] void Answer(Sender* out, const norpa::worker::Result& result)
{
	norpa::worker::Result readable = result;
	readable.error = Readable(result.error);
	out->Add([&](std::string* s) { norpa::worker::AppendResult(s, readable); });
	out->Flush();
	// No exit handlers: nothing is left to tidy, and leak checkers cannot work confined.
	_exit(0);
}

// Asks the host for a password and waits for its answer; false when it gives none.
bool AskHostPassword(Sender* out, const std::string& name, bool wasWrong, norpa::Secret* password)
{
	norpa::worker::PasswordQuestion question;
	question.name = Readable(name);
	question.wasWrong = wasWrong;
	out->Add([&](std::string* s) { norpa::worker::AppendPasswordQuestion(s, question); });
	if (!out->Flush())
		return false;
	uint32_t length = 0;
	if (!ReadAll(kSocketFd, &length, sizeof(length)) || length == 0 || length > 4096)
		return false;
	std::string frame(length, '\0');
	bool given = false;
	bool ok = ReadAll(kSocketFd, frame.data(), length) &&
	          norpa::worker::ParsePasswordAnswer(frame.data(), length, &given, password);
	norpa::WipeString(&frame);
	return ok && given;
}

// A spare's descriptors, put where the others find them; false when the host sent none (it
// ended the spare).
bool TakeDescriptors()
{
	int archive, dest, progress;
	if (!norpa::worker::ReceiveReaderDescriptors(kSocketFd, &archive, &dest, &progress))
		return false;
	int from[3] = {archive, dest, progress}, to[3] = {kArchiveFd, kDestFd, kProgressFd};
	// Above the numbers they go to first, so no dup2 below overwrites another.
	for (int& fd : from)
		if (fd >= 0) {
			int high = fcntl(fd, F_DUPFD, 10);
			close(fd);
			fd = high;
			if (fd < 0)
				return false;
		}
	for (int i = 0; i < 3; i++)
		if (from[i] >= 0) {
			if (dup2(from[i], to[i]) < 0)
				return false;
			close(from[i]);
		}
	return true;
}

} // namespace

int main(int argc, char** argv)
{
	syscall(SYS_close_range, kProgressFd + 1, ~0u, 0);
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	if (argc != 3 || getppid() != pid_t(atol(argv[2])))
		_exit(2); // started by hand, or the host is already gone
	signal(SIGPIPE, SIG_IGN);
	bool spare = strcmp(argv[1], "spare") == 0;
	if (spare) {
		// The work of every start done before the call comes.
		LoadWhileAllowed();
		if (!TakeDescriptors())
			_exit(0);
	}

	uint32_t length = 0;
	if (!ReadAll(kSocketFd, &length, sizeof(length)) || length == 0 || length > (1u << 30))
		_exit(3);
	std::string frame(length, '\0');
	norpa::worker::Request request;
	if (!ReadAll(kSocketFd, frame.data(), length) ||
	    !norpa::worker::ParseRequest(frame.data(), length, &request))
		_exit(3);
	bool extracting = request.operation == norpa::worker::Operation::Extract;
	int destFd = extracting ? kDestFd : -1;
	if (extracting && fcntl(kDestFd, F_GETFD) < 0)
		_exit(3);

	void* shared = mmap(nullptr, norpa::SharedProgress::kSize, PROT_READ | PROT_WRITE, MAP_SHARED,
	                    kProgressFd, 0);
	if (shared != MAP_FAILED)
		norpa::SetSharedProgress(static_cast<norpa::SharedProgress*>(shared));
	// Before any thread starts: Landlock and the system call filter bind only the calling
	// thread and the threads it starts later.
	if (!spare)
		LoadWhileAllowed();
#ifdef NORPA_WORKER_FAULTS
	std::string fault = norpa::FaultToActOut();
#endif
	norpa::worker::Result result;
	result.confinement = norpa::Confine(kArchiveFd, destFd, request.limits.workerMemory);
	Sender out;

#ifdef NORPA_WORKER_FAULTS
	std::string report;
	// What the host bounded it to, for a test to see in the escape report.
	report = "memory=" + std::to_string(request.limits.workerMemory >> 20) + " ";
	if (norpa::ActOutFault(fault, destFd, &report)) {
		result.status = B_NOT_ALLOWED;
		result.error = report;
		Answer(&out, result);
	}
#endif

	norpa::PasswordSource passwords(
	    [&out](const std::string& name, bool wasWrong, norpa::Secret* password) {
		    return AskHostPassword(&out, name, wasWrong, password);
	    });
	try {
		// Never destroyed: the answer goes out first, then the process ends as it is.
		norpa::LocalArchive& archive = *new norpa::LocalArchive(request.format);
		archive.SetSource("/proc/self/fd/" + std::to_string(kArchiveFd), request.name);
		archive.SetLimits(request.limits);
		archive.SetPasswords(&passwords);
		archive.SetThreads(request.threads);
		if (request.charsetKnown)
			archive.SetNameCharset(request.charset);
		if (request.operation == norpa::worker::Operation::Test) {
			// Read to nothing: no destination was given, and the confinement allows none.
			norpa::TestReport report;
			result.status = archive.Test(&report);
			for (norpa::SafeTree::Damage& d : report.damaged) {
				// As the listing shows it, so the host can find the row.
				d.entry = d.entry.empty() ? d.entry : norpa::MakeKey(Readable(d.entry), false);
				d.reason = Readable(d.reason);
			}
			out.Add([&](std::string* s) { norpa::worker::AppendTestReport(s, report); });
			result.failure = archive.LastFailure();
		} else if (!extracting) {
			// Entries go out as the reader reads them, each after a count of what comes.
			uint64_t sent = 0;
			norpa::EntrySink sink;
			sink.expect = [&](uint64_t count) {
				out.Add([&](std::string* s) {
					norpa::worker::AppendListingInfo(s, norpa::Listing(), count);
				});
			};
			sink.take = [&](norpa::Entry&& e) {
				out.Add([&](std::string* s) { norpa::worker::AppendEntry(s, e); });
				sent++;
				norpa::NoteEntryDone();
			};
			const norpa::Listing* listing;
			result.status = archive.List(sink, &listing);
			out.Add([&](std::string* s) { norpa::worker::AppendListingInfo(s, *listing, sent); });
		} else {
			if (request.ask)
				archive.SetAsker(AskHost);
			std::set<uint64_t> selection(request.selection.begin(), request.selection.end());
			result.status = archive.Extract(request.selected ? &selection : nullptr, kDestFd,
			                                request.junkPaths);
			result.failure = archive.LastFailure();
		}
		result.error = archive.LastError();
	} catch (const std::bad_alloc&) {
		result.status = B_NO_MEMORY;
		result.error = "the archive could not be read: it needed more memory than allowed";
	}
	passwords.Forget();
	Answer(&out, result);
}
