// 7z archives whose folders (or header) are encrypted with 7-Zip's AES-256 + SHA-256 coder,
// which libarchive refuses. Read from the format's public description: the header, then each
// folder's coder chain (AES-256-CBC, then LZMA, LZMA2, BCJ, ARM, ARM64 or Delta through
// liblzma's raw decoder), with its CRCs checked. Archives without AES stay with libarchive.
#ifndef NORPA_SEVEN_ZIP_AES_H
#define NORPA_SEVEN_ZIP_AES_H

#include <SupportDefs.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "Entry.h"
#include "Password.h"
#include "SafeTree.h"

#include <functional>

namespace norpa
{

class SevenZipAes
{
public:
	// The most rounds (as a power of two) the key derivation is allowed: 7-Zip writes 19;
	// each step up doubles the time, and a hostile 63 would hash for years.
	static const unsigned kMaxCyclesPower = 24;

	// fd is borrowed; start is where the archive begins in the file (after a stub).
	SevenZipAes(int fd, uint64_t start);
	~SevenZipAes();

	// Reads the header, decrypting it with a password from passwords when it is encrypted
	// (name: the archive's, for the question). B_OK; kNoPassword; kEncryptionUnsupported;
	// B_BAD_DATA with error set when the header is damaged or hostile.
	status_t Open(PasswordSource* passwords, const std::string& name, std::string* error);
	// Whether AES is in the header's coders or any folder's: then this reader is the one.
	bool UsesAes() const;
	// The entries, in archive order; their index is their place.
	const Listing& Entries() const;
	status_t Extract(const std::set<uint64_t>* selection, SafeTree* tree,
	                 PasswordSource* passwords);
	// Hands every entry to take in archive order, with its data (checked against its CRC at
	// its end) for a file or link; take's failure ends the reading with its status.
	using EntryTaker = std::function<status_t(const Entry& entry, const DataSource& data)>;
	status_t ReadEach(PasswordSource* passwords, const EntryTaker& take, std::string* error);

	// The AES-256 key 7-Zip's coder derives: SHA-256 over salt, the password as UTF-16LE and
	// a round number, 2^cycles rounds.
	static bool DeriveKey(const std::string& salt, unsigned cycles, const Secret& password,
	                      unsigned char key[32]);

	struct Parsed;

private:
	int fFd;
	uint64_t fStart;
	std::unique_ptr<Parsed> fParsed;
};

} // namespace norpa

#endif
