// The full path of a plain file in an entry record: kept whole, whatever its
// length, and only a pointer's worth for the archive entries that have none.
#ifndef T_PLAIN_FILE_PATH_H
#define T_PLAIN_FILE_PATH_H

class TPlainFilePath
{
public:
	TPlainFilePath() : fPath(nullptr) {}
	TPlainFilePath(const TPlainFilePath& other);
	TPlainFilePath(TPlainFilePath&& other) noexcept : fPath(other.fPath) { other.fPath = nullptr; }
	~TPlainFilePath();

	TPlainFilePath& operator=(const TPlainFilePath& other);
	TPlainFilePath& operator=(TPlainFilePath&& other) noexcept;
	// A copy of path; null or "" makes it empty.
	TPlainFilePath& operator=(const char* path);

	// "" when empty; valid until the record changes.
	const char* c_str() const { return fPath != nullptr ? fPath : ""; }
	operator const char*() const { return c_str(); }
	bool IsEmpty() const { return fPath == nullptr; }

private:
	char* fPath;
};

#endif
