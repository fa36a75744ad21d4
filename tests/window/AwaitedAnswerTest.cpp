// The answer a question window gives its waiting caller, across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "TAwaitedAnswer.h"

namespace
{

// Races threads against one another to check that a caller blocked in Wait gets a single answer,
// from the first thread whose Give is accepted, or the value as made when Release comes first. The
// object is shared through a shared_ptr, and two of the tests loop so that different interleavings
// turn up.
struct Choice {
	int which = -1;
};

} // namespace

TEST(AwaitedAnswer, OnlyTheFirstOfManyAnswersReachesTheWaiter)
{
	for (int round = 0; round < 200; round++) {
		auto answer = std::make_shared<TAwaitedAnswer<Choice>>();
		std::atomic<int> given{0};
		std::vector<std::thread> givers;
		for (int i = 0; i < 4; i++) {
			givers.emplace_back([answer, i, &given] {
				if (answer->Give([i](Choice& c) { c.which = i; }))
					given++;
			});
		}
		int seen = -1;
		answer->Wait([&](Choice& c) { seen = c.which; });
		// Wait may return while losing givers still run, so given is final only after the joins.
		for (std::thread& t : givers)
			t.join();
		EXPECT_EQ(given.load(), 1);
		EXPECT_GE(seen, 0);
		EXPECT_LT(seen, 4);
		// Waiting again reads the same answer.
		answer->Wait([&](Choice& c) { EXPECT_EQ(c.which, seen); });
	}
}

TEST(AwaitedAnswer, ReleaseWakesTheWaiterWithTheValueAsMadeAndLaterAnswersAreIgnored)
{
	auto answer = std::make_shared<TAwaitedAnswer<Choice>>();
	std::thread window([answer] { answer->Release(); });
	// 7 is neither the made value nor the 3 given later, so a -1 must come from the callback.
	int seen = 7;
	answer->Wait([&](Choice& c) { seen = c.which; });
	window.join();
	EXPECT_EQ(seen, -1);
	EXPECT_FALSE(answer->Give([](Choice& c) { c.which = 3; }));
	answer->Wait([&](Choice& c) { EXPECT_EQ(c.which, -1); });
}

TEST(AwaitedAnswer, TheWaiterKeepsTheAnswerAfterTheGiverDroppedIt)
{
	for (int round = 0; round < 100; round++) {
		auto answer = std::make_shared<TAwaitedAnswer<Choice>>();
		std::weak_ptr<TAwaitedAnswer<Choice>> weak = answer;
		std::thread window([mine = answer]() mutable {
			mine->Give([](Choice& c) { c.which = 5; });
			mine.reset();
		});
		// answer still holds a reference here, so lock() succeeds; held alone keeps the object
		// once the others are gone.
		std::shared_ptr<TAwaitedAnswer<Choice>> held = weak.lock();
		answer.reset();
		ASSERT_TRUE(held);
		int seen = 0;
		held->Wait([&](Choice& c) { seen = c.which; });
		window.join();
		EXPECT_EQ(seen, 5);
	}
}
