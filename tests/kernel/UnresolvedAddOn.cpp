// An add-on that needs a function nobody provides, so loading it must fail.
extern "C" int symbol_that_nobody_defines(int);

extern "C" __attribute__((visibility("default"))) int call_the_missing_one(int value)
{
	return symbol_that_nobody_defines(value);
}
