// Writes real flattened messages, one per field type and a few mixed ones,
// as the fuzzer's seed corpus: make_corpus FOLDER
#include <Entry.h>
#include <Message.h>
#include <Messenger.h>

#include <stdio.h>

#include <string>

namespace
{

// Flattens in memory before opening the file, so a message that fails to flatten leaves no file
// behind.
bool write(const std::string& folder, const char* name, const BMessage& message)
{
	std::string path = folder + "/" + name + ".msg";
	ssize_t size = message.FlattenedSize();
	std::string bytes(size_t(size), '\0');
	if (message.Flatten(bytes.data(), size) != B_OK)
		return false;
	FILE* file = fopen(path.c_str(), "wb");
	if (file == NULL)
		return false;
	bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	// fclose comes first so that the file is closed even after a short write; its own result
	// counts because buffered bytes may fail only then.
	return fclose(file) == 0 && ok;
}

} // namespace

// Returns 2 for wrong arguments, 1 if any sample failed and 0 otherwise.
int main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
		return 2;
	}
	std::string folder = argv[1];
	bool ok = true;
	BMessage m;

	// &= still calls write after a failure, so one bad sample does not stop the rest.
	ok &= write(folder, "empty", BMessage());
	// Assigning a new message drops the earlier fields, so each sample holds only its own.
	m = BMessage('ints');
	m.AddInt8("i8", -1);
	m.AddUInt8("u8", 1);
	m.AddInt16("i16", -300);
	m.AddUInt16("u16", 300);
	m.AddInt32("i32", 7);
	// The same name again adds a second item to the field, not a second field.
	m.AddInt32("i32", -7);
	m.AddUInt32("u32", 70000);
	// This is -1099511627776, which does not fit in 32 bits; the next value sets only the top bit
	// of 64.
	m.AddInt64("i64", -1LL << 40);
	m.AddUInt64("u64", 1ULL << 63);
	ok &= write(folder, "integers", m);
	m = BMessage('real');
	m.AddFloat("f", 0.5f);
	m.AddDouble("d", 1e-300);
	m.AddBool("b", true);
	m.AddBool("b", false);
	ok &= write(folder, "reals_bools", m);
	m = BMessage('strs');
	m.AddString("s", "ascii");
	// Two characters of three UTF-8 bytes each, followed by an empty string as a third item.
	m.AddString("s", "\xE6\x97\xA5\xE6\x9C\xAC");
	m.AddString("s", "");
	ok &= write(folder, "strings", m);
	m = BMessage('geom');
	m.AddRect("WinFrame", BRect(100, 100, 600, 500));
	m.AddPoint("where", BPoint(3, 4));
	ok &= write(folder, "geometry", m);
	m = BMessage('misc');
	m.AddPointer("ArcWin", reinterpret_cast<void*>(uintptr_t(0x7f00dead0000)));
	m.AddMessenger("to", BMessenger());
	m.AddData("OutFmt", B_RAW_TYPE, "\1\2\3\4", 4, true);
	// The last argument marks the items as variable in size, unlike the fixed-size field above.
	m.AddData("var", 'abcd', "xyz", 3, false);
	ok &= write(folder, "pointer_messenger_raw", m);
	m = BMessage(B_REFS_RECEIVED);
	entry_ref ref(5, 42, "archive.zip");
	m.AddRef("refs", &ref);
	m.AddRef("refs", &ref);
	ok &= write(folder, "refs", m);
	BMessage inner('innr');
	inner.AddString("name", "inner");
	BMessage innermost('most');
	innermost.AddInt32("n", 1);
	inner.AddMessage("m", &innermost);
	m = BMessage('nest');
	m.AddMessage("m", &inner);
	// innermost now sits at two depths, directly in m and inside inner.
	m.AddMessage("m", &innermost);
	ok &= write(folder, "nested", m);
	// What the settings records store.
	m = BMessage(0);
	m.AddRect("NextWinFrame", BRect(50, 50, 650, 450));
	m.AddString("OpenPanelDir", "/home/user");
	m.AddInt32("Lang", 0);
	m.AddBool("JunkPaths", false);
	m.AddInt64("Stamp", 1700000000);
	ok &= write(folder, "settings", m);
	return ok ? 0 : 1;
}
