// The reader's password source shared by an extraction's threads, and the frames that carry
// a password over the reader's socket.
#include <gtest/gtest.h>

#include <zip.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "LocalArchive.h"
#include "Password.h"
#include "Samples.h"
#include "WorkerProtocol.h"

using norpa::PasswordSource;
using norpa::Secret;

TEST(PasswordSource, ThreadsThatFindItWrongTogetherAskOnce)
{
	// Every thread finds each password wrong until the fifth; each wrong one is asked
	// about once, however many threads tried it.
	std::atomic<int> asked(0);
	PasswordSource source([&](const std::string&, bool wasWrong, Secret* out) {
		int n = ++asked;
		EXPECT_EQ(wasWrong, n > 1);
		std::string answer = "try" + std::to_string(n);
		out->Set(answer.data(), answer.size());
		return true;
	});
	std::vector<std::thread> threads;
	std::atomic<int> fits(0);
	for (int t = 0; t < 8; t++)
		threads.emplace_back([&, t] {
			Secret password;
			uint64_t generation = 0;
			ASSERT_TRUE(source.Get("entry" + std::to_string(t), &password, &generation));
			for (int round = 0; round < 200; round++) {
				if (std::string(password.Data()) == "try5") {
					fits++;
					return;
				}
				uint64_t before = generation;
				ASSERT_TRUE(source.Wrong("entry", generation, &password, &generation));
				EXPECT_GT(generation, before);
			}
		});
	for (std::thread& t : threads)
		t.join();
	EXPECT_EQ(fits.load(), 8);
	EXPECT_EQ(asked.load(), 5);
}

TEST(PasswordSource, ARefusalEndsEveryThreadsAsking)
{
	std::atomic<int> asked(0);
	PasswordSource source([&](const std::string&, bool, Secret*) {
		asked++;
		return false;
	});
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++)
		threads.emplace_back([&] {
			Secret password;
			uint64_t generation = 0;
			for (int i = 0; i < 100; i++)
				EXPECT_FALSE(source.Get("x", &password, &generation));
			EXPECT_TRUE(password.Empty());
		});
	for (std::thread& t : threads)
		t.join();
	EXPECT_EQ(asked.load(), 1);
	EXPECT_TRUE(source.Refused());
	EXPECT_EQ(source.RefusedFor(), "x");
}

TEST(PasswordFrames, AQuestionAndItsAnswerCrossTheSocketWhole)
{
	norpa::worker::PasswordQuestion question;
	question.name = "深い/秘密.txt";
	question.wasWrong = true;
	std::string bytes;
	norpa::worker::AppendPasswordQuestion(&bytes, question);
	norpa::Listing listing;
	norpa::worker::ReplyParser parser(&listing);
	// Byte by byte: a question cut anywhere is completed from the next piece.
	norpa::worker::PasswordQuestion taken;
	for (size_t i = 0; i < bytes.size(); i++) {
		EXPECT_FALSE(parser.TakeQuestion(&taken));
		ASSERT_TRUE(parser.Feed(&bytes[i], 1)) << parser.Problem();
	}
	ASSERT_TRUE(parser.TakeQuestion(&taken));
	EXPECT_EQ(taken.name, question.name);
	EXPECT_TRUE(taken.wasWrong);
	EXPECT_FALSE(parser.TakeQuestion(&taken)) << "taken once";
	// A second question before the first was answered is no well-formed answer.
	ASSERT_TRUE(parser.Feed(bytes.data(), bytes.size()));
	EXPECT_FALSE(parser.Feed(bytes.data(), bytes.size()));

	Secret password;
	password.Set("sésame", strlen("sésame"));
	std::string answer;
	norpa::worker::AppendPasswordAnswer(&answer, true, password);
	bool given = false;
	Secret read;
	ASSERT_TRUE(
	    norpa::worker::ParsePasswordAnswer(answer.data() + 4, answer.size() - 4, &given, &read));
	EXPECT_TRUE(given);
	EXPECT_TRUE(read == password);
	std::string none;
	norpa::worker::AppendPasswordAnswer(&none, false, password);
	EXPECT_EQ(none.find("sésame"), std::string::npos) << "no password in a refusal";
	ASSERT_TRUE(
	    norpa::worker::ParsePasswordAnswer(none.data() + 4, none.size() - 4, &given, &read));
	EXPECT_FALSE(given);
	// Cut or padded: refused.
	EXPECT_FALSE(
	    norpa::worker::ParsePasswordAnswer(answer.data() + 4, answer.size() - 5, &given, &read));
	norpa::WipeString(&answer);
	EXPECT_EQ(answer.size(), 0u);
}

// What the reader process runs, here where ThreadSanitizer sees it: an AES zip of many
// entries extracted by several threads, the password wrong at first.
TEST(PasswordSource, ManyAesEntriesExtractedByThreadsTakeOnePassword)
{
	if (!samples::Have("7z"))
		GTEST_SKIP() << "7z is not installed";
	samples::TempDir dir;
	samples::MakeDirs(dir / "tree");
	for (int i = 0; i < 200; i++)
		samples::WriteFile(dir / ("tree/f" + std::to_string(i) + ".txt"),
		                   std::string(1000 + i * 37, char('a' + i % 26)));
	std::string archive = dir / "many.zip";
	ASSERT_EQ(samples::Run({"7z", "a", "-bd", "-tzip", "-mem=AES256", "-ppw", archive, "."},
	                       dir / "tree"),
	          0);
	std::atomic<int> asked(0);
	PasswordSource source([&](const std::string&, bool wasWrong, Secret* out) {
		int n = ++asked;
		EXPECT_EQ(wasWrong, n > 1);
		out->Set(n == 1 ? "no" : "pw", 2);
		return true;
	});
	norpa::LocalArchive a(norpa::Format::Zip);
	a.SetSource(archive, archive);
	a.SetThreads(4);
	a.SetPasswords(&source);
	int fd;
	ASSERT_EQ(norpa::OpenDestination((dir / "out").c_str(), &fd), B_OK);
	EXPECT_EQ(a.Extract(nullptr, fd, false), B_OK) << a.LastError();
	EXPECT_EQ(asked.load(), 2);
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(dir / "out"), samples::ReadTree(dir / "tree")),
	          "");
}

// One wrong password in 256 passes the traditional check byte: what it decrypts does not
// inflate, and the password is asked for again rather than the entry called damaged.
TEST(PasswordSource, AWrongPasswordThatPassesTheCheckByteIsAskedAgain)
{
	samples::TempDir dir;
	std::string text;
	for (int i = 0; i < 5000; i++)
		text += "line " + std::to_string(i) + "\n";
	samples::WriteFile(dir / "t.txt", text);
	std::string archive = dir / "t.zip";
	ASSERT_EQ(samples::Run({"zip", "-q", "-P", "right", archive, "t.txt"}, dir.Path()), 0);
	// A wrong password the check byte lets through, found as an attacker would.
	std::string fooling;
	int err = 0;
	zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
	ASSERT_NE(za, nullptr);
	for (int i = 0; i < 100000 && fooling.empty(); i++) {
		std::string candidate = "wrong" + std::to_string(i);
		if (zip_file_t* zf = zip_fopen_index_encrypted(za, 0, 0, candidate.c_str())) {
			zip_fclose(zf);
			fooling = candidate;
		}
	}
	zip_discard(za);
	ASSERT_FALSE(fooling.empty());
	std::vector<std::pair<std::string, bool>> asked;
	PasswordSource source([&](const std::string& name, bool wasWrong, Secret* out) {
		asked.push_back({name, wasWrong});
		const std::string& answer = asked.size() == 1 ? fooling : std::string("right");
		out->Set(answer.data(), answer.size());
		return true;
	});
	norpa::LocalArchive a(norpa::Format::Zip);
	a.SetSource(archive, archive);
	a.SetPasswords(&source);
	int fd;
	ASSERT_EQ(norpa::OpenDestination((dir / "out").c_str(), &fd), B_OK);
	EXPECT_EQ(a.Extract(nullptr, fd, false), B_OK) << a.LastError();
	ASSERT_EQ(asked.size(), 2u);
	EXPECT_TRUE(asked[1].second);
	EXPECT_EQ(samples::ReadFile(dir / "out/t.txt"), text);
}
