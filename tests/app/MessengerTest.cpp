/*
 * Checks which handlers a BMessenger can reach as they join, leave and rejoin a looper, and what a
 * send with a time limit answers when the queue is full. The first test never runs its loopers, so
 * sent messages just stay queued. The second holds the loop thread inside a handler, using one
 * signal to learn that it is there and another to let it go, so the queue's length is known
 * exactly.
 */
#include <Messenger.h>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <MessageQueue.h>

#include <gtest/gtest.h>

#include "LooperHelpers.h"

namespace
{

TEST(Messenger, AddressesOnlyHandlersThatAreStillThere)
{
	BLooper* looper = new BLooper("handlers");
	BLooper* other = new BLooper("other");
	BHandler* handler = new BHandler("h");
	BHandler loose("loose");

	status_t status = B_OK;
	BMessenger none(&loose, NULL, &status);
	EXPECT_EQ(status, B_BAD_HANDLER);
	EXPECT_FALSE(none.IsValid());
	EXPECT_EQ(none.SendMessage('x'), B_BAD_PORT_ID);

	looper->AddHandler(handler);
	BMessenger mismatched(handler, other, &status);
	EXPECT_EQ(status, B_MISMATCHED_VALUES);

	BMessenger toHandler(handler, looper, &status);
	ASSERT_EQ(status, B_OK);
	BMessenger copy(toHandler);
	EXPECT_TRUE(copy == toHandler);
	EXPECT_FALSE(copy == BMessenger(looper));
	BLooper* found = NULL;
	EXPECT_EQ(toHandler.Target(&found), handler);
	EXPECT_EQ(found, looper);
	ASSERT_TRUE(toHandler.LockTarget());
	EXPECT_TRUE(looper->IsLocked());
	looper->Unlock();

	ASSERT_TRUE(handler->LockLooper());
	EXPECT_EQ(looper->CountLocks(), 1);
	handler->UnlockLooper();
	EXPECT_FALSE(loose.LockLooper());

	// The messenger outlives the removal: sends fail while the handler has no looper and work
	// again once it is back.
	looper->RemoveHandler(handler);
	EXPECT_EQ(handler->LockLooperWithTimeout(0), B_BAD_VALUE);
	EXPECT_EQ(toHandler.SendMessage('x'), B_BAD_HANDLER);
	EXPECT_EQ(toHandler.Target(&found), nullptr);
	looper->AddHandler(handler);
	EXPECT_EQ(toHandler.SendMessage('x'), B_OK);
	delete handler; // leaves the looper by itself
	// The one left is the looper, which is a handler of its own.
	EXPECT_EQ(looper->CountHandlers(), 1);
	EXPECT_EQ(toHandler.SendMessage('x'), B_BAD_HANDLER);
	EXPECT_EQ(toHandler.LockTargetWithTimeout(0), B_BAD_HANDLER);

	looper->Lock();
	looper->Quit();
	other->Lock();
	other->Quit();
	EXPECT_EQ(BMessenger().SendMessage('x'), B_BAD_PORT_ID);
	EXPECT_FALSE(BMessenger("application/x-vnd.none").IsValid());
}

TEST(Messenger, BoundedSendsToAFullQueueAnswerAtOnceOrAfterTheirTimeout)
{
	BLooper* looper = new BLooper("small", B_NORMAL_PRIORITY, 2);
	Signal entered, release;
	BlockingHandler blocker(&entered, &release);
	looper->AddHandler(&blocker);
	looper->Run();
	BMessenger messenger(&blocker);
	BMessage m('fill');
	ASSERT_EQ(messenger.SendMessage(&m), B_OK);
	// Once the handler is entered, its message has left the queue, so exactly two more fit and the
	// third is refused.
	ASSERT_TRUE(entered.Wait());

	ASSERT_EQ(messenger.SendMessage(&m, (BHandler*)NULL, 0), B_OK);
	ASSERT_EQ(messenger.SendMessage(&m, (BHandler*)NULL, 0), B_OK);
	EXPECT_EQ(messenger.SendMessage(&m, (BHandler*)NULL, 0), B_WOULD_BLOCK);
	// What waits can be looked at, as a view does when it drains mouse moves.
	BMessageQueue* queue = looper->MessageQueue();
	ASSERT_TRUE(queue->Lock());
	EXPECT_EQ(queue->CountMessages(), 2);
	EXPECT_NE(queue->FindMessage('fill', 1), nullptr);
	EXPECT_EQ(queue->FindMessage('fill', 2), nullptr);
	queue->Unlock();
	EXPECT_EQ(messenger.SendMessage(&m, (BHandler*)NULL, 10000), B_TIMED_OUT);
	// Sends that wait for room: PortCapacityTest.cpp.
	release.Set();

	looper->Lock();
	// The handler lives on this test's stack, so the looper must let go of it before the test
	// returns.
	looper->RemoveHandler(&blocker);
	looper->Quit();
}

} // namespace
