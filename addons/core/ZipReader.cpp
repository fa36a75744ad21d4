#include <zip.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "Formats.h"

namespace norpa
{

static const size_t kChunk = 16;

static void ZipWorker(const std::string& path, const Listing& listing,
                      const std::vector<uint64_t>& files, std::atomic<size_t>* next, long zone,
                      SafeTree* tree)
{
	int err = 0;
	zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
	if (za == nullptr) {
		zip_error_t ze;
		zip_error_init_with_code(&ze, err);
		tree->Refuse("", std::string("cannot open the zip: ") + zip_error_strerror(&ze),
		             B_BAD_DATA);
		zip_error_fini(&ze);
		return;
	}
	if (uint64_t(zip_get_num_entries(za, 0)) != listing.entries.size()) {
		tree->Refuse("", "the zip's directory is inconsistent", B_BAD_DATA);
		zip_close(za);
		return;
	}
	SafeTree::Cursor cursor;
	for (;;) {
		size_t start = next->fetch_add(kChunk);
		if (start >= files.size() || tree->Stopped())
			break;
		size_t end = std::min(files.size(), start + kChunk);
		for (size_t i = start; i < end && !tree->Stopped(); i++) {
			const Entry& e = listing.entries[files[i]];
			if (!tree->CountEntry())
				break;
			zip_file_t* zf = zip_fopen_index(za, e.index, 0);
			if (zf == nullptr) {
				tree->Refuse(e.name, std::string("cannot read: ") + zip_strerror(za), B_BAD_DATA);
				continue;
			}
			int64_t mtime = e.localTimes ? e.mtime - zone : e.mtime;
			if (e.type == EntryType::Symlink) {
				char target[4096];
				zip_int64_t n = zip_fread(zf, target, sizeof(target) - 1);
				if (n <= 0)
					tree->Refuse(e.name, "damaged link", B_BAD_DATA);
				else
					tree->AddSymlink(e.name, std::string(target, n));
			} else {
				auto source = [zf](void* buffer, size_t size) -> ssize_t {
					zip_int64_t n = zip_fread(zf, buffer, size);
					return n < 0 ? -1 : ssize_t(n);
				};
				tree->WriteFile(cursor, e.name, e.mode, mtime, e.hasMtime, source, e.size);
			}
			zip_fclose(zf);
		}
	}
	zip_discard(za);
}

status_t ExtractZip(const std::string& path, const Listing& listing,
                    const std::set<uint64_t>* selection, SafeTree* tree, int threads)
{
	if (listing.overlapping)
		return tree->Refuse("", "entries overlap inside the zip (a zip bomb); nothing extracted",
		                    B_NOT_ALLOWED);
	long zone = ZoneOffset();
	std::vector<uint64_t> files;
	SafeTree::Cursor cursor;
	for (const Entry& e : listing.entries) {
		if (selection != nullptr && selection->count(e.index) == 0)
			continue;
		switch (e.type) {
		case EntryType::Dir:
			if (!tree->CountEntry())
				return tree->Status();
			tree->MakeDir(cursor, e.name, e.mode, e.localTimes ? e.mtime - zone : e.mtime,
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
		ZipWorker(path, listing, files, &next, zone, tree);
	else {
		std::vector<std::thread> workers;
		for (int t = 0; t < threads; t++)
			workers.emplace_back(ZipWorker, std::cref(path), std::cref(listing), std::cref(files),
			                     &next, zone, tree);
		for (std::thread& w : workers)
			w.join();
	}
	return tree->Status();
}

} // namespace norpa
