/*
 * Decrypts the WinZip AES data of one entry as a stream. Start derives the keys, checks the
 * password and sets up one AES and one HMAC context; Decrypt then takes the stored bytes in their
 * order, in pieces of any size, and Authentic closes the HMAC after the last piece. The counter
 * and the unused key stream stay in State between calls and Start does not reset them, so each
 * entry needs a new object.
 */
#include "ZipAes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace norpa
{

struct ZipAes::State {
	EVP_CIPHER_CTX* cipher = nullptr;
	EVP_MAC* macType = nullptr;
	EVP_MAC_CTX* mac = nullptr;
	unsigned char counter[16] = {};
	unsigned char stream[16 * 256];
	// Unused bytes at the end of stream; they carry over to the next Decrypt, so a piece may end
	// inside an AES block.
	size_t streamLeft = 0;
};

ZipAes::ZipAes() : fState(new State) {}

ZipAes::~ZipAes()
{
	// These calls accept null, so a Start that failed halfway is cleaned up too. The wipe follows
	// them because it clears the pointers as well.
	EVP_CIPHER_CTX_free(fState->cipher);
	EVP_MAC_CTX_free(fState->mac);
	EVP_MAC_free(fState->macType);
	OPENSSL_cleanse(fState, sizeof(*fState));
	delete fState;
}

bool ZipAes::Start(const Secret& password, int strength, const unsigned char* salt,
                   const unsigned char* verifier)
{
	const EVP_CIPHER* type = strength == 1   ? EVP_aes_128_ecb()
	                         : strength == 2 ? EVP_aes_192_ecb()
	                         : strength == 3 ? EVP_aes_256_ecb()
	                                         : nullptr;
	if (type == nullptr)
		return false;
	// Strength 3 gives 32-byte keys, and 2 * 32 + 2 = 66 derived bytes just fill the buffer; other
	// strengths must be refused before this.
	size_t keySize = 8 + 8 * size_t(strength);
	unsigned char keys[2 * 32 + 2];
	bool ok =
	    PKCS5_PBKDF2_HMAC_SHA1(password.Data(), int(password.Size()), salt, int(SaltSize(strength)),
	                           1000, int(2 * keySize + 2), keys) == 1 &&
	    memcmp(keys + 2 * keySize, verifier, kVerifierSize) == 0;
	if (ok) {
		// OpenSSL's own counter mode counts big-endian, so the plain block cipher is used on
		// counters built in Decrypt.
		fState->cipher = EVP_CIPHER_CTX_new();
		ok = fState->cipher != nullptr &&
		     EVP_EncryptInit_ex(fState->cipher, type, nullptr, keys, nullptr) == 1 &&
		     EVP_CIPHER_CTX_set_padding(fState->cipher, 0) == 1;
	}
	if (ok) {
		fState->macType = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
		fState->mac = fState->macType != nullptr ? EVP_MAC_CTX_new(fState->macType) : nullptr;
		char digest[] = "SHA1";
		OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
		                       OSSL_PARAM_construct_end()};
		ok = fState->mac != nullptr &&
		     EVP_MAC_init(fState->mac, keys + keySize, keySize, params) == 1;
	}
	OPENSSL_cleanse(keys, sizeof(keys));
	return ok;
}

bool ZipAes::Decrypt(unsigned char* data, size_t size)
{
	State& s = *fState;
	// The HMAC covers the stored bytes, so it must see them before the XOR overwrites them.
	if (EVP_MAC_update(s.mac, data, size) != 1)
		return false;
	while (size > 0) {
		if (s.streamLeft == 0) {
			// The key stream for many blocks at once: the counters, encrypted.
			unsigned char counters[sizeof(s.stream)];
			for (size_t b = 0; b < sizeof(counters); b += 16) {
				// Adds one with carry from the lowest byte up: 255 becomes 0 and the next byte 1,
				// which is 256.
				for (int i = 0; i < 16 && ++s.counter[i] == 0; i++) {
				}
				memcpy(counters + b, s.counter, 16);
			}
			int out = 0;
			if (EVP_EncryptUpdate(s.cipher, s.stream, &out, counters, int(sizeof(counters))) != 1 ||
			    out != int(sizeof(counters)))
				return false;
			s.streamLeft = sizeof(s.stream);
		}
		size_t n = size < s.streamLeft ? size : s.streamLeft;
		const unsigned char* key = s.stream + sizeof(s.stream) - s.streamLeft;
		for (size_t i = 0; i < n; i++)
			data[i] ^= key[i];
		data += n;
		size -= n;
		s.streamLeft -= n;
	}
	return true;
}

bool ZipAes::Authentic(const unsigned char* mac)
{
	unsigned char full[EVP_MAX_MD_SIZE];
	size_t length = 0;
	if (EVP_MAC_final(fState->mac, full, &length, sizeof(full)) != 1 || length < kMacSize)
		return false;
	return CRYPTO_memcmp(full, mac, kMacSize) == 0;
}

} // namespace norpa
