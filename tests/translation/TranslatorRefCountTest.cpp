/*
 * Checks the reference count that decides when a BTranslator is deleted. The stub translator adds
 * to a counter owned by the test when it is destroyed, so the deletion can still be seen once the
 * object is gone. One test follows the count step by step, the other loads it from several
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <Translator.h>

namespace
{

class TCountedTranslator : public BTranslator
{
public:
	explicit TCountedTranslator(std::atomic<int>* deletions) : fDeletions(deletions) {}

	const char* TranslatorName() const override { return "counted"; }
	const char* TranslatorInfo() const override { return "counted"; }
	int32 TranslatorVersion() const override { return 1; }
	const translation_format* InputFormats(int32* count) const override
	{
		*count = 0;
		return nullptr;
	}
	const translation_format* OutputFormats(int32* count) const override
	{
		*count = 0;
		return nullptr;
	}
	status_t Identify(BPositionIO*, const translation_format*, BMessage*, translator_info*,
	                  uint32) override
	{
		return B_NO_TRANSLATOR;
	}
	status_t Translate(BPositionIO*, const translator_info*, BMessage*, uint32,
	                   BPositionIO*) override
	{
		return B_NO_TRANSLATOR;
	}

protected:
	// Being protected, it rules out stack objects and a plain delete from the tests; the object
	// has to end through Release.
	~TCountedTranslator() override { (*fDeletions)++; }

private:
	std::atomic<int>* fDeletions;
};

TEST(Translator, LastReleaseDeletesAndReturnsNull)
{
	std::atomic<int> deletions{0};
	BTranslator* translator = new TCountedTranslator(&deletions);
	// A new translator already holds one reference for its creator, so two releases must match the
	// single Acquire below.
	EXPECT_EQ(translator->ReferenceCount(), 1);
	EXPECT_EQ(translator->Acquire(), translator);
	EXPECT_EQ(translator->ReferenceCount(), 2);
	EXPECT_EQ(translator->Release(), translator);
	EXPECT_EQ(deletions.load(), 0);
	EXPECT_EQ(translator->Release(), nullptr);
	EXPECT_EQ(deletions.load(), 1);
}

TEST(Translator, CountSurvivesConcurrentAcquireAndRelease)
{
	std::atomic<int> deletions{0};
	BTranslator* translator = new TCountedTranslator(&deletions);
	std::vector<std::thread> threads;
	// The creator's reference is held throughout, so 8 times 20000 balanced pairs must never bring
	// the count to zero. A lost update would leave it off 1 or delete the object early.
	for (int t = 0; t < 8; t++) {
		threads.emplace_back([translator] {
			for (int i = 0; i < 20000; i++) {
				translator->Acquire();
				translator->Release();
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(translator->ReferenceCount(), 1);
	EXPECT_EQ(deletions.load(), 0);
	translator->Release();
	EXPECT_EQ(deletions.load(), 1);
}

} // namespace
