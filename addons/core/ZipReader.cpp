#include <fcntl.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "ZipAes.h"
#include "ZipReader.h"

#include "Progress.h"
#include "Times.h"
#include "ZipDirectory.h"

namespace norpa
{

static const size_t kChunk = 16;

// Reads a stored or deflated entry straight from the file (deflate through isa-l): the
// local header gives where the data starts, the central directory its sizes and CRC, which are
// checked at the end.
class EntryReader
{
public:
	// aes: the entry's WinZip AES, keyed; method is then the real one (the entry says 99), and
	// an AE-2 entry (CRC 0) is checked by its authentication code alone.
	EntryReader(int fd, uint64_t fileSize, uint64_t at, const Entry& e,
	            std::unique_ptr<ZipAes> aes = nullptr, int strength = 0, uint16_t method = 0)
	    : fFd(fd), fEntry(e), fAes(std::move(aes))
	{
		if (at == 0 || at > fileSize || uint64_t(e.compressedSize) > fileSize - at)
			return;
		fAt = at;
		fLeft = e.compressedSize;
		if (fAes == nullptr)
			method = e.zipMethod;
		else {
			size_t head = ZipAes::SaltSize(strength) + ZipAes::kVerifierSize;
			if (fLeft < head + ZipAes::kMacSize)
				return;
			fAt += head;
			fLeft -= head + ZipAes::kMacSize;
			fMacAt = fAt + fLeft;
			fCheckCrc = e.crc != 0;
		}
		if (method == 8) {
			fZ = std::make_unique<inflate_state>();
			isal_inflate_init(fZ.get()); // raw deflate; the CRC is ours to check
		}
		fOk = true;
	}
	bool Ok() const { return fOk; }

	ssize_t operator()(void* buffer, size_t size)
	{
		if (!fOk)
			return -1;
		size_t n = 0;
		if (fZ == nullptr) {
			n = std::min<uint64_t>(size, fLeft);
			if (n > 0 && pread(fFd, buffer, n, fAt) != ssize_t(n))
				return Bad();
			if (fAes != nullptr && !fAes->Decrypt(static_cast<unsigned char*>(buffer), n))
				return Bad();
			fAt += n;
			fLeft -= n;
		} else {
			size = std::min<size_t>(size, UINT32_MAX);
			fZ->next_out = static_cast<uint8_t*>(buffer);
			fZ->avail_out = uint32_t(size);
			while (fZ->avail_out > 0 && !fEnded) {
				if (fZ->avail_in == 0 && fLeft > 0) {
					size_t want = std::min<uint64_t>(sizeof(fIn), fLeft);
					if (pread(fFd, fIn, want, fAt) != ssize_t(want))
						return Bad();
					if (fAes != nullptr && !fAes->Decrypt(fIn, want))
						return Bad();
					fAt += want;
					fLeft -= want;
					fZ->next_in = fIn;
					fZ->avail_in = uint32_t(want);
				}
				uint32_t room = fZ->avail_out;
				if (isal_inflate(fZ.get()) < 0)
					return Bad();
				if (fZ->block_state == ISAL_BLOCK_FINISH)
					fEnded = true;
				else if (fZ->avail_in == 0 && fLeft == 0 && fZ->avail_out == room)
					return Bad(); // the data ended before the deflate stream did
			}
			n = size - fZ->avail_out;
		}
		fCrc = crc32_gzip_refl(fCrc, static_cast<const unsigned char*>(buffer), n);
		fProduced += n;
		if (n == 0 && ((fCheckCrc && fCrc != fEntry.crc) || fProduced != uint64_t(fEntry.size)))
			return Bad();
		if (n == 0 && fAes != nullptr && !fAuthentic) {
			unsigned char mac[ZipAes::kMacSize];
			if (pread(fFd, mac, sizeof(mac), fMacAt) != ssize_t(sizeof(mac)) ||
			    !fAes->Authentic(mac))
				return Bad();
			fAuthentic = true;
		}
		return n;
	}

private:
	ssize_t Bad()
	{
		fOk = false;
		return -1;
	}

	int fFd;
	const Entry& fEntry;
	std::unique_ptr<ZipAes> fAes;
	uint64_t fMacAt = 0;
	bool fCheckCrc = true, fAuthentic = false;
	std::unique_ptr<inflate_state> fZ; // null for a stored entry
	unsigned char fIn[64 * 1024];
	uint64_t fAt = 0, fLeft = 0, fProduced = 0;
	uint32_t fCrc = 0;
	bool fOk = false, fEnded = false;
};

static const char kNeedsPassword[] = "encrypted; no password was given";

// Opens an encrypted entry with the password that fits it, asking again while the one given
// fails its check (the check byte, or the AES verifier); nullptr when none fits.
// Whether the first 4 KiB of an opened entry read without an error: garbage from a wrong
// password fails to inflate within a few bytes.
static bool BeginsSoundly(zip_file_t* zf)
{
	char trial[4096];
	size_t got = 0;
	zip_int64_t n = 1;
	while (got < sizeof(trial) && (n = zip_fread(zf, trial + got, sizeof(trial) - got)) > 0)
		got += size_t(n);
	return n >= 0;
}

static zip_file_t* OpenEncrypted(zip_t* za, const Entry& e, PasswordSource* passwords,
                                 bool* refused)
{
	*refused = false;
	Secret password;
	uint64_t generation = 0;
	if (passwords == nullptr || !passwords->Get(e.name, &password, &generation)) {
		*refused = true;
		return nullptr;
	}
	for (;;) {
		zip_file_t* zf = zip_fopen_index_encrypted(za, e.index, 0, password.Data());
		// The traditional check byte lets one wrong password in 256 through: what it opens
		// must also begin to inflate (or, for a small entry, match its CRC).
		bool wrong = zf == nullptr && zip_error_code_zip(zip_get_error(za)) == ZIP_ER_WRONGPASSWD;
		zip_stat_t st;
		bool traditional = zip_stat_index(za, e.index, 0, &st) == 0 &&
		                   (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
		                   st.encryption_method == ZIP_EM_TRAD_PKWARE;
		if (zf != nullptr && traditional) {
			wrong = !BeginsSoundly(zf);
			zip_fclose(zf);
			zf = wrong ? nullptr : zip_fopen_index_encrypted(za, e.index, 0, password.Data());
		}
		if (!wrong)
			return zf;
		zip_error_clear(za);
		if (!passwords->Wrong(e.name, generation, &password, &generation)) {
			*refused = true;
			return nullptr;
		}
	}
}

// A WinZip AES entry stored or deflated: its strength (1-3) and real method, or 0 when it
// is none (libzip reads it then, traditional encryption and other methods alike).
static int AesStrengthOf(zip_t* za, const Entry& e, uint16_t* method)
{
	zip_stat_t st;
	if (zip_stat_index(za, e.index, 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_METHOD) ||
	    !(st.valid & ZIP_STAT_ENCRYPTION_METHOD))
		return 0;
	if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
		return 0;
	*method = st.comp_method;
	switch (st.encryption_method) {
	case ZIP_EM_AES_128:
		return 1;
	case ZIP_EM_AES_192:
		return 2;
	case ZIP_EM_AES_256:
		return 3;
	default:
		return 0;
	}
}

// The entry's AES keyed with the password that fits its verifier, asking again while the one
// given does not; nullptr when none is given (refused) or the entry is cut (damaged).
static std::unique_ptr<ZipAes> KeyAes(int fd, uint64_t at, const Entry& e, int strength,
                                      PasswordSource* passwords, bool* refused)
{
	*refused = false;
	size_t salt = ZipAes::SaltSize(strength);
	unsigned char head[16 + ZipAes::kVerifierSize];
	if (at == 0 || uint64_t(e.compressedSize) < salt + ZipAes::kVerifierSize + ZipAes::kMacSize ||
	    pread(fd, head, salt + ZipAes::kVerifierSize, off_t(at)) !=
	        ssize_t(salt + ZipAes::kVerifierSize))
		return nullptr;
	Secret password;
	uint64_t generation = 0;
	if (passwords == nullptr || !passwords->Get(e.name, &password, &generation)) {
		*refused = true;
		return nullptr;
	}
	for (;;) {
		auto aes = std::make_unique<ZipAes>();
		if (aes->Start(password, strength, head, head + salt))
			return aes;
		if (!passwords->Wrong(e.name, generation, &password, &generation)) {
			*refused = true;
			return nullptr;
		}
	}
}

static void ZipWorker(const std::string& path, const Listing& listing,
                      const std::vector<uint64_t>& files, const std::vector<uint64_t>& dataAt,
                      std::atomic<size_t>* next, SafeTree* tree, PasswordSource* passwords)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	struct stat st;
	if (fd < 0 || fstat(fd, &st) != 0) {
		if (fd >= 0)
			close(fd);
		tree->Refuse("", "cannot open the zip", B_IO_ERROR);
		return;
	}
	zip_t* za = nullptr; // for the other methods, opened when first needed
	bool zaFailed = false;
	SafeTree::Cursor cursor;
	for (;;) {
		size_t start = next->fetch_add(kChunk);
		if (start >= files.size() || tree->Stopped())
			break;
		size_t end = std::min(files.size(), start + kChunk);
		for (size_t i = start; i < end && !tree->Stopped(); i++) {
			if (passwords != nullptr && passwords->Refused())
				break;
			const Entry& e = listing.entries[files[i]];
			if (!tree->CountEntry())
				break;
			int64_t mtime = e.localTimes ? UtcOfWallClock(e.mtime) : e.mtime;
			std::function<ssize_t(void*, size_t)> source;
			std::unique_ptr<EntryReader> direct;
			zip_file_t* zf = nullptr;
			if ((e.zipMethod == 0 || e.zipMethod == 8) && !e.encrypted) {
				direct = std::make_unique<EntryReader>(fd, st.st_size, dataAt[files[i]], e);
				if (!direct->Ok()) {
					tree->Refuse(e.name, "damaged local header", B_BAD_DATA);
					continue;
				}
				source = std::ref(*direct);
			} else {
				if (za == nullptr && !zaFailed) {
					int err = 0;
					za = zip_open(path.c_str(), ZIP_RDONLY, &err);
					zaFailed = za == nullptr ||
					           uint64_t(zip_get_num_entries(za, 0)) != listing.entries.size();
				}
				bool refused = false;
				uint16_t method = 0;
				int strength = !zaFailed && e.encrypted ? AesStrengthOf(za, e, &method) : 0;
				if (strength != 0) {
					// Decrypted and inflated here, in parallel like the plain entries.
					std::unique_ptr<ZipAes> aes =
					    KeyAes(fd, dataAt[files[i]], e, strength, passwords, &refused);
					if (aes != nullptr)
						direct = std::make_unique<EntryReader>(fd, st.st_size, dataAt[files[i]],
						                                       e, std::move(aes), strength, method);
					if (!refused && (direct == nullptr || !direct->Ok())) {
						tree->Refuse(e.name, "damaged encrypted entry", B_BAD_DATA);
						continue;
					}
				} else if (!zaFailed)
					zf = e.encrypted ? OpenEncrypted(za, e, passwords, &refused)
					                 : zip_fopen_index(za, e.index, 0);
				if (refused) {
					tree->Refuse(e.name, kNeedsPassword, kNoPassword);
					break;
				}
				if (direct != nullptr)
					source = std::ref(*direct);
				else if (zf == nullptr) {
					tree->Refuse(e.name,
					             std::string("cannot read: ") +
					                 (za != nullptr ? zip_strerror(za) : "the zip does not open"),
					             B_BAD_DATA);
					continue;
				} else
					source = [zf](void* buffer, size_t size) -> ssize_t {
					zip_int64_t n = zip_fread(zf, buffer, size);
					return n < 0 ? -1 : ssize_t(n);
				};
			}
			if (e.type == EntryType::Dir) {
				// A folder holds no bytes: data here is a file whose name was damaged.
				char probe[1];
				if (source(probe, sizeof(probe)) != 0)
					tree->Refuse(e.name, "damaged entry: a folder that holds data", B_BAD_DATA);
				else
					tree->MakeDir(cursor, e.name, e.mode, mtime, e.hasMtime);
			} else if (e.type == EntryType::Symlink) {
				char target[4096];
				size_t got = 0;
				ssize_t n = 1;
				while (got < sizeof(target) - 1 &&
				       (n = source(target + got, sizeof(target) - 1 - got)) > 0)
					got += n;
				// The read past the end is the one that checks the CRC.
				if (n > 0)
					n = source(target + got, sizeof(target) - 1 - got);
				if (n != 0 || got == 0 || got != uint64_t(e.size))
					tree->Refuse(e.name, "damaged link", B_BAD_DATA);
				else
					tree->AddSymlink(e.name, std::string(target, got));
			} else
				tree->WriteFile(cursor, e.name, e.mode, mtime, e.hasMtime, source, e.size);
			if (zf != nullptr)
				zip_fclose(zf);
			NoteArchiveAt(dataAt[files[i]] + uint64_t(std::max<int64_t>(e.compressedSize, 0)));
		}
	}
	if (za != nullptr)
		zip_discard(za);
	close(fd);
}

status_t ExtractZip(const std::string& path, const Listing& listing,
                    const std::set<uint64_t>* selection, SafeTree* tree, int threads,
                    PasswordSource* passwords)
{
	if (listing.overlapping)
		return tree->Refuse("", "entries overlap inside the zip (a zip bomb); nothing extracted",
		                    B_NOT_ALLOWED, Reason::Bomb);
	// The local headers' own lengths say where each entry's data really lies.
	std::vector<uint64_t> dataAt;
	{
		int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return tree->Refuse("", "cannot open the zip", B_IO_ERROR);
		std::string error;
		status_t located = LocateZipData(fd, listing, &dataAt, &error);
		close(fd);
		if (located != B_OK)
			return tree->Refuse("", error, located);
	}
	// The password is settled before anything is written: a cancel then leaves nothing.
	for (const Entry& e : listing.entries) {
		if (!e.encrypted || e.type == EntryType::Other ||
		    (selection != nullptr && selection->count(e.index) == 0))
			continue;
		int err = 0;
		zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
		if (za == nullptr)
			break; // the entries say why
		bool refused = false;
		zip_file_t* zf = OpenEncrypted(za, e, passwords, &refused);
		if (zf != nullptr)
			zip_fclose(zf);
		zip_discard(za);
		if (refused)
			return tree->Refuse(e.name, kNeedsPassword, kNoPassword);
		break;
	}
	std::vector<uint64_t> files;
	SafeTree::Cursor cursor;
	for (const Entry& e : listing.entries) {
		if (selection != nullptr && selection->count(e.index) == 0)
			continue;
		switch (e.type) {
		case EntryType::Dir:
			// One with data is read like a file, to check that there is none.
			if (e.size > 0 || e.compressedSize > 0) {
				files.push_back(&e - listing.entries.data());
				break;
			}
			if (!tree->CountEntry())
				return tree->Status();
			tree->MakeDir(cursor, e.name, e.mode, e.localTimes ? UtcOfWallClock(e.mtime) : e.mtime,
			              e.hasMtime);
			break;
		case EntryType::Other:
			tree->Refuse(e.name, "device, FIFO or socket entries are not created");
			break;
		default:
			files.push_back(&e - listing.entries.data());
			break;
		}
	}
	if (threads <= 0)
		threads = int(std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8));
	// Worth a thread: every 32 small files, or every 8 MiB of data.
	uint64_t bytes = 0;
	for (uint64_t i : files)
		bytes += uint64_t(std::max<int64_t>(listing.entries[i].size, 0));
	size_t useful = std::max<size_t>((files.size() + 31) / 32,
	                                 std::min<size_t>(files.size(), bytes / (8u << 20)));
	threads = int(std::min<size_t>(threads, useful));
	threads = std::max(threads, 1);
	std::atomic<size_t> next(0);
	if (threads == 1)
		ZipWorker(path, listing, files, dataAt, &next, tree, passwords);
	else {
		std::vector<std::thread> workers;
		for (int t = 0; t < threads; t++)
			workers.emplace_back(ZipWorker, std::cref(path), std::cref(listing), std::cref(files),
			                     std::cref(dataAt), &next, tree, passwords);
		for (std::thread& w : workers)
			w.join();
	}
	return tree->Status();
}

} // namespace norpa
