/*
 * Checks the stream classes by their return values: one in memory that grows, one bound to the
 * caller's array and the bare base class, with steps that build on the position and length left by
 * the calls before.
 */
#include <DataIO.h>

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

TEST(MallocIO, GrowsSeeksAndReadsBack)
{
	BMallocIO io;
	io.SetBlockSize(3);
	EXPECT_EQ(io.Write("hello", 5), 5);
	EXPECT_EQ(io.Position(), 5);
	// Writing past the end fills the gap with zeros.
	EXPECT_EQ(io.Seek(2, SEEK_CUR), 7);
	EXPECT_EQ(io.Write("!", 1), 1);
	EXPECT_EQ(io.BufferLength(), 8u);
	EXPECT_EQ(memcmp(io.Buffer(), "hello\0\0!", 8), 0);

	char buffer[16] = {};
	EXPECT_EQ(io.ReadAt(1, buffer, sizeof(buffer)), 7);
	EXPECT_EQ(memcmp(buffer, "ello\0\0!", 7), 0);
	EXPECT_EQ(io.ReadAt(8, buffer, 4), 0);

	off_t size = 0;
	EXPECT_EQ(io.GetSize(&size), B_OK);
	EXPECT_EQ(size, 8);
	EXPECT_EQ(io.SetSize(2), B_OK);
	EXPECT_EQ(io.BufferLength(), 2u);

	EXPECT_LT(io.Seek(-1, SEEK_SET), 0);
	EXPECT_LT(io.Seek(0, 77), 0);
	// Still 8, from the write of "!" at 7: reading by offset, shrinking to 2 bytes and both
	// refused seeks leave the position alone.
	EXPECT_EQ(io.Position(), 8);
}

TEST(MemoryIO, StaysInsideItsBuffer)
{
	char storage[4] = {'a', 'b', 'c', 'd'};
	BMemoryIO io(storage, sizeof(storage));
	// Only offsets 2 and 3 are left, so two of three bytes go in; at offset 4 nothing fits, and
	// that is an error.
	EXPECT_EQ(io.WriteAt(2, "XYZ", 3), 2);
	EXPECT_EQ(memcmp(storage, "abXY", 4), 0);
	EXPECT_LT(io.WriteAt(4, "Q", 1), 0);
	EXPECT_EQ(io.SetSize(5), B_ERROR);

	char out[8];
	io.Seek(1, SEEK_SET);
	size_t got = 0;
	EXPECT_EQ(io.ReadExactly(out, 8, &got), B_IO_ERROR);
	// From position 1 the bytes b, X and Y are left; they are counted although the exact read
	// fails.
	EXPECT_EQ(got, 3u);

	const char text[] = "ro";
	BMemoryIO readOnly(static_cast<const void*>(text), 2);
	EXPECT_EQ(readOnly.WriteAt(0, "x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(readOnly.ReadExactly(out, 2), B_OK);
	EXPECT_EQ(memcmp(out, "ro", 2), 0);
}

TEST(DataIO, BaseStreamRefusesAndExactWritesReport)
{
	BDataIO plain;
	char c;
	EXPECT_EQ(plain.Read(&c, 1), B_UNSUPPORTED);
	EXPECT_EQ(plain.WriteExactly("x", 1), B_UNSUPPORTED);

	BMallocIO io;
	size_t written = 0;
	EXPECT_EQ(io.WriteExactly("abc", 3, &written), B_OK);
	EXPECT_EQ(written, 3u);
}
