// A MIME type string and what the shared-mime-info database says about it.
#ifndef _MIME_TYPE_H
#define _MIME_TYPE_H

#include <SupportDefs.h>

class BBitmap;
class BMessage;
struct entry_ref;

enum icon_size { B_LARGE_ICON = 32, B_MINI_ICON = 16 };

enum app_verb { B_OPEN };

#define B_DIRECTORY_MIME_TYPE "inode/directory"
#define B_FILE_MIME_TYPE "application/octet-stream"

class BMimeType
{
public:
	BMimeType();
	BMimeType(const char* mimeType);
	virtual ~BMimeType();

	// B_BAD_VALUE for a string that is not "super" or "super/sub".
	status_t SetTo(const char* mimeType);
	void Unset();
	status_t InitCheck() const;

	// NULL when not initialised.
	const char* Type() const;
	bool IsValid() const;
	static bool IsValid(const char* mimeType);
	bool IsSupertypeOnly() const;
	status_t GetSupertype(BMimeType* supertype) const;

	// Case-insensitive, as MIME types are.
	bool operator==(const BMimeType& type) const;
	bool operator==(const char* type) const;

	// Adds the type's extensions (without "*.") as B_STRING_TYPE values of
	// the field "extensions", highest glob weight first. Fields already in
	// the message other than "extensions" are kept.
	status_t GetFileExtensions(BMessage* extensions) const;
	// The database's comment; description holds B_MIME_TYPE_LENGTH bytes.
	status_t GetShortDescription(char* description) const;
	status_t GetLongDescription(char* description) const;
	// The icon ('ICON' "BEOS:L:STD_ICON" or 'MICN' "BEOS:M:STD_ICON") of a
	// running application, from its own resources, into a B_CMAP8 bitmap of
	// that size; other types have none (B_ENTRY_NOT_FOUND).
	status_t GetIcon(BBitmap* icon, icon_size size) const;
	status_t GetPreferredApp(char* signature, app_verb verb = B_OPEN) const;

	// By name only (globs): B_ENTRY_NOT_FOUND when no glob matches.
	static status_t GuessMimeType(const char* filename, BMimeType* type);
	// By content (libmagic).
	static status_t GuessMimeType(const void* buffer, int32 length, BMimeType* type);
	// Name when unambiguous, else content; folders give B_DIRECTORY_MIME_TYPE.
	static status_t GuessMimeType(const entry_ref* file, BMimeType* type);

private:
	BMimeType(const BMimeType&) = delete;
	BMimeType& operator=(const BMimeType&) = delete;

	char* fType;
	status_t fStatus;
};

#endif
