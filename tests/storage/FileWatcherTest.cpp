// The file watcher: a written file, a file a rename put in place, files it was
// not asked about, a target whose queue is full or that is gone, and many
// writers at once while watchers come and go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <FileWatcher.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include "TempFolder.h"

using BPrivate::FileWatcher;

namespace
{
const uint32 kChanged = 'fchg';
const uint32 kHold = 'hold';

// Counts the paths it is told of; a kHold message blocks it until Release.
class Receiver : public BLooper
{
public:
	explicit Receiver(int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY)
	    : BLooper("receiver", B_NORMAL_PRIORITY, capacity)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kHold) {
			std::unique_lock<std::mutex> guard(fLock);
			fHeld = true;
			fChanged.notify_all();
			fChanged.wait(guard, [&] { return fReleased; });
			return;
		}
		if (message->what != kChanged)
			return BLooper::MessageReceived(message);
		const char* path = nullptr;
		if (message->FindString("path", &path) != B_OK)
			return;
		std::lock_guard<std::mutex> guard(fLock);
		fCounts[path]++;
		std::ifstream in(path);
		std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		if (content == "last")
			fToldLast.insert(path);
		fChanged.notify_all();
	}
	int Count(const std::string& path)
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fCounts[path];
	}
	// Waits (a generous guard only) until path was told more than before times.
	bool WaitMore(const std::string& path, int before)
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fChanged.wait_for(guard, std::chrono::seconds(20),
		                         [&] { return fCounts[path] > before; });
	}
	// Waits until a message about path was handled once the file held "last".
	bool WaitToldLast(const std::string& path)
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fChanged.wait_for(guard, std::chrono::seconds(20),
		                         [&] { return fToldLast.count(path) != 0; });
	}
	bool WaitHeld()
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fChanged.wait_for(guard, std::chrono::seconds(20), [&] { return fHeld; });
	}
	void Release()
	{
		std::lock_guard<std::mutex> guard(fLock);
		fReleased = true;
		fChanged.notify_all();
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::map<std::string, int> fCounts;
	std::set<std::string> fToldLast;
	bool fHeld = false;
	bool fReleased = false;
};

void write_file(const std::string& path, const std::string& content)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	ASSERT_GE(fd, 0) << path;
	ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
	close(fd);
}

// Quits the looper from this thread, as its owner would.
void quit(BLooper* looper)
{
	if (looper->Lock())
		looper->Quit();
}
} // namespace

TEST(FileWatcherTest, AWrittenFileAndARenameOverItAreToldAndOtherFilesAreNot)
{
	TempFolder folder;
	std::string watched = folder.Write("watched.txt", "one");
	std::string other = folder.Write("other.txt", "one");
	Receiver* receiver = new Receiver;
	receiver->Run();
	{
		FileWatcher watcher(BMessenger(receiver), kChanged);
		ASSERT_EQ(watcher.InitCheck(), B_OK);
		ASSERT_EQ(watcher.Watch(watched), B_OK);
		EXPECT_EQ(watcher.Watch("relative.txt"), B_BAD_VALUE);
		EXPECT_EQ(watcher.Watch(folder / "no-folder/file"), B_ENTRY_NOT_FOUND);

		write_file(other, "two");
		write_file(watched, "two");
		ASSERT_TRUE(receiver->WaitMore(watched, 0));
		// An editor's save: a new file renamed over the old one.
		int before = receiver->Count(watched);
		write_file(folder / ".watched.txt.new", "three");
		ASSERT_EQ(rename((folder / ".watched.txt.new").c_str(), watched.c_str()), 0);
		ASSERT_TRUE(receiver->WaitMore(watched, before));
		EXPECT_GE(watcher.Posted(), 2);
	}
	// The other file was written before the watched one: it would have come first.
	EXPECT_EQ(receiver->Count(other), 0);
	quit(receiver);
}

TEST(FileWatcherTest, AFullQueueNeverHoldsTheWatcherAndTheChangeArrivesLater)
{
	TempFolder folder;
	std::string watched = folder.Write("watched.txt", "one");
	Receiver* receiver = new Receiver(1);
	receiver->Run();
	BMessenger target(receiver);
	ASSERT_EQ(target.SendMessage(kHold), B_OK);
	ASSERT_TRUE(receiver->WaitHeld());
	// The one place in the queue is taken.
	BMessage filler('fill');
	ASSERT_EQ(target.SendMessage(&filler, (BHandler*)nullptr, 0), B_OK);
	{
		FileWatcher watcher(target, kChanged);
		ASSERT_EQ(watcher.Watch(watched), B_OK);
		write_file(watched, "two");
		// Stopping while the message waits for room must not wait for the target.
	}
	FileWatcher watcher(target, kChanged);
	ASSERT_EQ(watcher.Watch(watched), B_OK);
	write_file(watched, "three");
	receiver->Release();
	EXPECT_TRUE(receiver->WaitMore(watched, 0));
	quit(receiver);
}

TEST(FileWatcherTest, ATargetThatIsGoneEndsTheSendingQuietly)
{
	TempFolder folder;
	std::string watched = folder.Write("watched.txt", "one");
	Receiver* receiver = new Receiver;
	receiver->Run();
	FileWatcher watcher(BMessenger(receiver), kChanged);
	ASSERT_EQ(watcher.Watch(watched), B_OK);
	quit(receiver);
	for (int i = 0; i < 20; i++)
		write_file(watched, std::to_string(i));
	EXPECT_EQ(watcher.Posted(), 0);
}

// Bounded: 4 writers, 8 files, 100 writes each, while watchers are added and
// stopped; then every file written once more is told to the last watcher.
TEST(FileWatcherTest, ManyWritersWhileWatchersComeAndGo)
{
	TempFolder folder;
	const int kFiles = 8;
	std::vector<std::string> files;
	for (int i = 0; i < kFiles; i++)
		files.push_back(folder.Write("file" + std::to_string(i), ""));
	Receiver* receiver = new Receiver;
	receiver->Run();
	BMessenger target(receiver);

	std::atomic<bool> stop{false};
	std::vector<std::thread> writers;
	for (int w = 0; w < 4; w++) {
		writers.emplace_back([&, w] {
			for (int n = 0; n < 100; n++)
				write_file(files[(w + n) % kFiles], std::to_string(n));
		});
	}
	std::thread churn([&] {
		for (int round = 0; round < 20 && !stop; round++) {
			FileWatcher passing(target, kChanged);
			for (const std::string& file : files)
				passing.Watch(file);
		}
	});
	FileWatcher watcher(target, kChanged);
	std::vector<std::thread> adders;
	for (int a = 0; a < 2; a++) {
		adders.emplace_back([&, a] {
			for (int i = a; i < kFiles; i += 2)
				EXPECT_EQ(watcher.Watch(files[i]), B_OK);
		});
	}
	for (std::thread& thread : adders)
		thread.join();
	for (std::thread& thread : writers)
		thread.join();
	stop = true;
	churn.join();

	// What the window needs: a message handled when the file holds its last bytes.
	for (const std::string& file : files)
		write_file(file, "last");
	for (const std::string& file : files)
		EXPECT_TRUE(receiver->WaitToldLast(file)) << file;
	quit(receiver);
}
