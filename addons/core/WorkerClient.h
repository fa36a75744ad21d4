// Runs one reading job in a reader process of its own (norpa-worker, beside the image that
// holds this code) and waits for it. The process gets the archive and the destination as
// open descriptors and nothing else; it is ended when it stops making progress, dies or
// outgrows its memory, so an archive can neither hang nor crash the host.
#ifndef NORPA_WORKER_CLIENT_H
#define NORPA_WORKER_CLIENT_H

#include <SupportDefs.h>

#include <functional>
#include <string>

#include "Progress.h"
#include "WorkerProtocol.h"

namespace norpa
{

struct WorkerJob {
	worker::Request request;
	int archiveFd = -1; // both borrowed
	int destFd = -1;
	Listing* listing = nullptr; // filled by a listing
	// Takes a listing's entries as they come; listing then keeps only its facts.
	const EntrySink* sink = nullptr;
	// Answers an extraction's questions before it writes over a file (request.ask).
	OverwriteAsk ask;
	// Hears what the reader has done, and ends it when it says the work is cancelled.
	WorkReport* report = nullptr;
	// Answers the reader's question for a password: false gives none. Called on the calling
	// thread; the reader waits meanwhile, and is not taken for stalled.
	std::function<bool(const worker::PasswordQuestion& question, Secret* password)> askPassword;
	// Filled by a test with what it found.
	TestReport* test = nullptr;
};

struct WorkerOutcome {
	status_t status = B_ERROR;
	std::string error;
	// Empty when the kernel confined the reader wholly, else what it could not do.
	std::string confinement;
	Failure failure;
};

// How often the host looks at a reader whose work is followed: for its progress and for
// the caller's wish that it stop.
const int kReportMillis = 20;

WorkerOutcome RunWorker(const WorkerJob& job);

// The reader's executable; tests point it at a build that misbehaves on purpose.
std::string WorkerPath();
void SetWorkerPath(const std::string& path);

// What the reader may use by default: a share of the machine's memory.
uint64_t DefaultWorkerMemory();

} // namespace norpa

#endif
