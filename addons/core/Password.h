// Passwords of encrypted archives, as the reader asks its host for them. A password lives
// in one Secret buffer at a time and is wiped when it is no longer needed.
#ifndef NORPA_PASSWORD_H
#define NORPA_PASSWORD_H

#include <SupportDefs.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace norpa
{

// A string whose bytes are wiped when it changes or goes: room is kept up front, so it is
// never moved to a larger buffer, leaving the old one behind.
class Secret
{
public:
	static const size_t kMax = 512;
	Secret() { fText.reserve(kMax); }
	~Secret() { Wipe(); }
	Secret(const Secret&) = delete;
	Secret& operator=(const Secret&) = delete;
	void Set(const char* data, size_t size);
	void Set(const Secret& other) { Set(other.Data(), other.Size()); }
	void Wipe();
	const char* Data() const { return fText.c_str(); }
	size_t Size() const { return fText.size(); }
	bool Empty() const { return fText.empty(); }
	bool operator==(const Secret& other) const { return fText == other.fText; }

private:
	std::string fText;
};

// Wipes a buffer that held a password, so the compiler cannot leave the wipe out.
void WipeBytes(void* data, size_t size);
void WipeString(std::string* text);

// The reader's status for "the host gave no password" (cancelled, or none to give); the host
// knows which and says so itself.
const status_t kNoPassword = B_CANCELED;
// The reader's status for encryption it cannot undo (an encrypted rar, a 7z coder not
// known); the host turns it into B_UNSUPPORTED and says why.
const status_t kEncryptionUnsupported = status_t(0x80011024);

// Where the reader's parsers get a password: asked of the host when first needed, and again
// when the one given does not fit. Shared by the threads of one extraction.
class PasswordSource
{
public:
	// Asks the host for the password of name; false when it gives none.
	using Ask = std::function<bool(const std::string& name, bool wasWrong, Secret* out)>;
	explicit PasswordSource(const Ask& ask) : fAsk(ask) {}

	// The current password into out, asked for first when there is none yet; false when the
	// host gave none. generation tells later calls which password was tried.
	bool Get(const std::string& name, Secret* out, uint64_t* generation);
	// The password of generation did not fit name: another is asked for, unless another
	// thread got one meanwhile. false when the host gave none.
	bool Wrong(const std::string& name, uint64_t generation, Secret* out, uint64_t* now);
	// The host gave none: every later call answers false at once.
	bool Refused() const;
	const std::string& RefusedFor() const { return fRefusedFor; }
	// Wipes the password held.
	void Forget();

private:
	bool AskLocked(const std::string& name, bool wasWrong);

	Ask fAsk;
	mutable std::mutex fLock;
	Secret fPassword;
	uint64_t fGeneration = 0; // 0: none asked for yet
	bool fRefused = false;
	std::string fRefusedFor;
};

} // namespace norpa

#endif
