// A small add-on image for the image tests.
extern "C" {

__attribute__((visibility("default"))) int test_add_on_data = 42;

__attribute__((visibility("default"))) int test_add_on_twice(int value)
{
	return value * 2 + test_add_on_data - 42;
}
}
