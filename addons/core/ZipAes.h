// WinZip AES (AE-1, AE-2) as its public description has it: PBKDF2-HMAC-SHA1 over the
// salt (1000 rounds) gives the AES key, the HMAC-SHA1 key and a 2-byte verifier; the data is
// AES in counter mode (a little-endian counter from 1), authenticated by the first 10 bytes
// of an HMAC-SHA1 over what is stored.
#ifndef NORPA_ZIP_AES_H
#define NORPA_ZIP_AES_H

#include <cstddef>
#include <cstdint>

#include "Password.h"

namespace norpa
{

class ZipAes
{
public:
	// strength: 1, 2, 3 for AES-128, 192, 256.
	static size_t SaltSize(int strength) { return 4 + 4 * size_t(strength); }
	static const size_t kVerifierSize = 2, kMacSize = 10;

	ZipAes();
	~ZipAes();
	ZipAes(const ZipAes&) = delete;
	ZipAes& operator=(const ZipAes&) = delete;

	// false when the password does not fit the verifier (or strength is unknown).
	bool Start(const Secret& password, int strength, const unsigned char* salt,
	           const unsigned char* verifier);
	// Authenticates, then decrypts in place.
	bool Decrypt(unsigned char* data, size_t size);
	// Whether what was decrypted matches the stored code.
	bool Authentic(const unsigned char* mac);

private:
	struct State;
	State* fState;
};

} // namespace norpa

#endif
