/*
 * Loads real shared objects through the image calls and checks ids, symbols and statuses. One test
 * takes an add-on through its whole life, from loading and lookup over a second load to unloading;
 * the other feeds load_add_on() paths that cannot become an image. A positive result is an image
 * id, while a failure comes back as a status in its place.
 */
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include <image.h>

#include "../storage/TempFolder.h"

namespace
{

TEST(ImageTest, LoadsAnAddOnAndFindsItsSymbols)
{
	image_id image = load_add_on(TEST_ADD_ON_PATH);
	ASSERT_GT(image, 0);

	void* function = NULL;
	ASSERT_EQ(get_image_symbol(image, "test_add_on_twice", B_SYMBOL_TYPE_TEXT, &function), B_OK);
	// The function computes 21 * 2 + 42 - 42, reading its own global on the way, so 42 also shows
	// that the add-on's data is in place.
	EXPECT_EQ(((int (*)(int))function)(21), 42);
	void* data = NULL;
	ASSERT_EQ(get_image_symbol(image, "test_add_on_data", B_SYMBOL_TYPE_DATA, &data), B_OK);
	EXPECT_EQ(*(int*)data, 42);
	EXPECT_EQ(get_image_symbol(image, "test_add_on_data", B_SYMBOL_TYPE_ANY, &data), B_OK);

	struct Miss {
		const char* name;
		int32 type;
	};
	// The type has to fit the symbol: data asked for as text is as missing as a name that does not
	// exist.
	const Miss misses[] = {
	    {"test_add_on_data", B_SYMBOL_TYPE_TEXT},
	    {"test_add_on_twice", B_SYMBOL_TYPE_DATA},
	    {"no_such_symbol", B_SYMBOL_TYPE_ANY},
	};
	for (const Miss& miss : misses) {
		// Starts as an address no lookup would give, so a write on failure would show.
		void* location = (void*)&miss;
		EXPECT_EQ(get_image_symbol(image, miss.name, miss.type, &location), B_MISSING_SYMBOL)
		    << miss.name;
		EXPECT_EQ(location, (void*)&miss) << "left untouched";
	}
	EXPECT_EQ(get_image_symbol(image, "test_add_on_data", 77, &data), B_BAD_VALUE);

	image_info info;
	ASSERT_EQ(get_image_info(image, &info), B_OK);
	EXPECT_EQ(info.id, image);
	EXPECT_EQ(info.type, B_ADD_ON_IMAGE);
	EXPECT_STREQ(info.name, TEST_ADD_ON_PATH);

	// A second load is a second image.
	image_id again = load_add_on(TEST_ADD_ON_PATH);
	ASSERT_GT(again, 0);
	EXPECT_NE(again, image);
	EXPECT_EQ(unload_add_on(again), B_OK);
	// Unloading the second image must not take the first one's symbols away.
	EXPECT_EQ(get_image_symbol(image, "test_add_on_twice", B_SYMBOL_TYPE_TEXT, &function), B_OK);

	EXPECT_EQ(unload_add_on(image), B_OK);
	EXPECT_EQ(unload_add_on(image), B_BAD_IMAGE_ID);
	EXPECT_EQ(get_image_symbol(image, "test_add_on_twice", B_SYMBOL_TYPE_TEXT, &function),
	          B_BAD_IMAGE_ID);
}

TEST(ImageTest, FilesThatAreNotAddOnsGiveStatuses)
{
	TempFolder temp;
	ASSERT_TRUE(temp.IsValid());
	std::string text = temp.Write("Norpa.txt", "this is not an image\n");
	// The literal is split after \x7f because the E would otherwise be read as another hex digit.
	// With 7 + 40 = 47 bytes the file is shorter than the 64 bytes of a 64-bit ELF header.
	std::string elfHeaderOnly = temp.Write("truncated.so", std::string("\x7f"
	                                                                   "ELF\x02\x01\x01",
	                                                                   7) +
	                                                           std::string(40, '\0'));
	mkdir((temp / "folder.so").c_str(), 0755);

	struct Case {
		std::string path;
		status_t expected;
	};
	const Case cases[] = {
	    {text, B_NOT_AN_EXECUTABLE},
	    {elfHeaderOnly, B_NOT_AN_EXECUTABLE},
	    {temp / "folder.so", B_IS_A_DIRECTORY},
	    {temp / "missing.so", B_ENTRY_NOT_FOUND},
	    {"", B_BAD_VALUE},
	    {UNRESOLVED_ADD_ON_PATH, B_MISSING_SYMBOL},
	};
	for (const Case& c : cases)
		EXPECT_EQ(load_add_on(c.path.c_str()), c.expected) << c.path;
	EXPECT_EQ(load_add_on(NULL), B_BAD_VALUE);
}

} // namespace
