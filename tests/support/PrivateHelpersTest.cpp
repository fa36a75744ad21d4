// The kits' shared byte steps: errno to status and UTF-8 stepping.
#include <ErrnoStatus.h>
#include <Utf8.h>

#include <gtest/gtest.h>

#include <string.h>

namespace
{

struct ErrnoCase {
	int error;
	status_t status;
};

// The values the storage kit, the atomic writer, the add-ons' safe tree and the raw
// archiver once each mapped their own way.
const ErrnoCase kErrnos[] = {
	{0, B_OK},
	{ENOENT, B_ENTRY_NOT_FOUND},
	{EACCES, B_PERMISSION_DENIED},
	{EPERM, B_PERMISSION_DENIED},
	{EEXIST, B_FILE_EXISTS},
	{ENOSPC, B_DEVICE_FULL},
	{EDQUOT, B_DEVICE_FULL},
	{EFBIG, B_DEVICE_FULL},
	{E2BIG, B_DEVICE_FULL},
	{EROFS, B_READ_ONLY_DEVICE},
	{ELOOP, B_LINK_LIMIT},
	{EXDEV, B_CROSS_DEVICE_LINK},
	{EINVAL, B_BAD_VALUE},
	{EIO, B_IO_ERROR},
	{ENOTCONN, B_IO_ERROR},
};

TEST(ErrnoStatus, OneTableForEveryCaller)
{
	for (const ErrnoCase& c : kErrnos)
		EXPECT_EQ(status_for_errno(c.error), c.status) << strerror(c.error);
}

// "aé日😀": 1, 2, 3 and 4 bytes.
const char kMixed[] = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";
const size_t kMixedLength = sizeof(kMixed) - 1;

TEST(Utf8, CountsCharactersNotBytes)
{
	EXPECT_EQ(BPrivate::utf8_count_chars(kMixed, kMixedLength), 4);
	EXPECT_EQ(BPrivate::utf8_count_chars(kMixed, 0), 0);
}

TEST(Utf8, StepsForwardOneWholeCharacter)
{
	size_t starts[] = {0, 1, 3, 6, 10};
	for (size_t i = 0; i + 1 < sizeof(starts) / sizeof(starts[0]); i++)
		EXPECT_EQ(BPrivate::utf8_next_char(kMixed, kMixedLength, starts[i]), starts[i + 1]);
	// A cut text ends the step at its end.
	EXPECT_EQ(BPrivate::utf8_next_char(kMixed, 8, 6), 8u);
}

TEST(Utf8, BacksUpAndSkipsToCharacterStarts)
{
	const size_t backTo[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10};
	const size_t forwardTo[] = {0, 1, 3, 3, 6, 6, 6, 10, 10, 10, 10};
	for (size_t offset = 0; offset <= kMixedLength; offset++) {
		EXPECT_EQ(BPrivate::utf8_char_start(kMixed, kMixedLength, offset), backTo[offset]) << offset;
		EXPECT_EQ(BPrivate::utf8_skip_continuation(kMixed, kMixedLength, offset), forwardTo[offset])
			<< offset;
	}
}

} // namespace
