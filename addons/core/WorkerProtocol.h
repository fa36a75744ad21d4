// What the host and its reader process say over their socket: length-prefixed frames.
// The host reads the reader's answer as it would any outside input: bounded and checked.
#ifndef NORPA_WORKER_PROTOCOL_H
#define NORPA_WORKER_PROTOCOL_H

#include <SupportDefs.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Entry.h"
#include "Failure.h"
#include "FormatTable.h"
#include "Password.h"
#include "SafeTree.h"

namespace norpa
{
namespace worker
{

enum class Operation : uint8_t {
	List = 1,
	Extract = 2,
	// Every entry read to nothing, nothing written (no destination is given).
	Test = 3
};

struct Request {
	Operation operation = Operation::List;
	Format format = Format::Any;
	std::string name; // the archive's own path
	bool junkPaths = false;
	Limits limits;
	int32_t threads = 0;
	bool charsetKnown = false;
	std::string charset;
	bool selected = false; // false: every entry
	std::vector<uint64_t> selection;
	// The host answers questions before an entry is written over an existing file.
	bool ask = false;
};

struct Result {
	status_t status = B_ERROR;
	std::string error;
	// Empty when the kernel confined the reader wholly, else what it could not do.
	std::string confinement;
	Failure failure;
};

// A frame: a 4-byte length of what follows, a type byte, the fields.
// Question goes from the reader, which then waits for the host's Answer.
enum class Frame : uint8_t {
	Request = 1,
	Entry = 2,
	ListingInfo = 3,
	Result = 4,
	Question = 5,
	Answer = 6,
	// The reader needs a password (from the reader), and the host's answer (to it).
	PasswordQuestion = 20,
	PasswordAnswer = 21,
	// What a test found (from the reader, before its Result).
	TestReport = 30
};

// The host's limits on what it takes from a reader.
const size_t kMaxFrame = 4u << 20;
const uint64_t kMaxEntries = 10000001;

// What the host keeps of one listing at most: its entries, and the bytes of their names
// (name, key and link). By default what this machine's memory holds: a share of it over
// what an entry costs a window at its peak; NORPA_LIST_MAX_ENTRIES and
// NORPA_LIST_MAX_NAME_BYTES in the environment set them lower.
struct ListingBounds {
	uint64_t entries = kMaxEntries;
	uint64_t nameBytes = UINT64_MAX;
};
ListingBounds HostListingBounds();
// The status of a listing refused at these bounds.
const status_t kListingTooLarge = B_NO_MEMORY;

void AppendRequest(std::string* out, const Request& request);
// data is one whole frame after its length.
bool ParseRequest(const char* data, size_t size, Request* out);

void AppendEntry(std::string* out, const Entry& entry);
// count: how many entries the host should make room for (it may come first, with no facts
// yet, and again at the end with them).
void AppendListingInfo(std::string* out, const Listing& listing, uint64_t count);
void AppendResult(std::string* out, const Result& result);
void AppendQuestion(std::string* out, const OverwriteQuestion& question);
void AppendAnswer(std::string* out, OverwriteAnswer answer);
// data is one whole frame after its length.
bool ParseAnswer(const char* data, size_t size, OverwriteAnswer* out);

// The reader asks for the password of name (an entry, or the archive for its names); the
// host answers with one or with none. The answer's bytes hold the password: the caller wipes
// them once sent.
struct PasswordQuestion {
	std::string name;
	bool wasWrong = false;
};
void AppendPasswordQuestion(std::string* out, const PasswordQuestion& question);
void AppendPasswordAnswer(std::string* out, bool given, const Secret& password);
// data is one whole frame after its length.
bool ParsePasswordAnswer(const char* data, size_t size, bool* given, Secret* password);

// A test's findings. The host takes at most SafeTree::kMaxDamage entries, each name and reason
// bounded.
const size_t kMaxDamageName = 1023, kMaxDamageReason = 255;
void AppendTestReport(std::string* out, const TestReport& report);

// The host's side: takes the reader's bytes as they come.
class ReplyParser
{
public:
	// listing receives the entries of a listing, or only its facts when sink takes the
	// entries; nullptr when none may come.
	explicit ReplyParser(Listing* listing, const EntrySink* sink = nullptr,
	                     const ListingBounds& bounds = ListingBounds());

	// false once the bytes are no well-formed answer; Problem() says what is wrong.
	bool Feed(const char* data, size_t size);
	// Answers the reader's questions, on the thread that feeds; without it a question is
	// malformed. The answers wait in TakeAnswers() for the host to send.
	void SetAsker(OverwriteAsk ask) { fAsk = std::move(ask); }
	std::string TakeAnswers() { return std::move(fAnswers); }
	bool Done() const { return fDone; }
	// The answer was refused at the listing's bounds (Problem() names the bound), not for
	// being malformed.
	bool TooLarge() const { return fTooLarge; }
	const Result& Outcome() const { return fResult; }
	const std::string& Problem() const { return fProblem; }
	// A question the reader waits to have answered, taken once.
	bool TakeQuestion(PasswordQuestion* question);
	// A test's findings, once its frame came.
	bool HasTestReport() const { return fHasTest; }
	const TestReport& Test() const { return fTest; }

private:
	bool Take(Frame type, const char* data, size_t size);
	bool Bad(const std::string& problem);

	bool Refuse(const std::string& problem);

	Listing* fListing;
	const EntrySink* fSink;
	ListingBounds fBounds;
	uint64_t fEntries = 0;
	uint64_t fNameBytes = 0;
	bool fTooLarge = false;
	bool fAsking = false;
	PasswordQuestion fQuestion;
	std::string fPending;
	bool fDone;
	bool fBad;
	Result fResult;
	std::string fProblem;
	OverwriteAsk fAsk;
	std::string fAnswers;
	bool fHasTest = false;
	TestReport fTest;
};

// A reader started ahead of its call (a spare) gets its descriptors over its socket before
// the request: the archive, the destination (an extraction's; -1 for none) and the progress
// page, in one message. false when they could not be sent or are not whole.
bool SendReaderDescriptors(int socket, int archiveFd, int destFd, int progressFd);
bool ReceiveReaderDescriptors(int socket, int* archiveFd, int* destFd, int* progressFd);

} // namespace worker
} // namespace norpa

#endif
