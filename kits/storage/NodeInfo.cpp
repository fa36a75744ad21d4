/*
 * Finds, stores and removes the MIME type of a node that the caller owns. SetTo borrows the node
 * pointer and records a status which the type, icon and application calls test before going
 * further. Reading a type tries the stored attribute first, then a guess from the node's path.
 * Icon and preferred application lookups on a valid node end in B_ENTRY_NOT_FOUND.
 */
#include <NodeInfo.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include <TypeConstants.h>

#include "MimeDatabase.h"
#include "StoragePrivate.h"

BNodeInfo::BNodeInfo() : fNode(NULL), fStatus(B_NO_INIT) {}

BNodeInfo::BNodeInfo(BNode* node) : fNode(NULL), fStatus(B_NO_INIT)
{
	SetTo(node);
}

BNodeInfo::~BNodeInfo() {}

status_t BNodeInfo::SetTo(BNode* node)
{
	// Cleared first so that a failed SetTo cannot leave the previous node behind: fNode is
	// non-NULL exactly when fStatus is B_OK.
	fNode = NULL;
	if (node == NULL)
		return fStatus = B_BAD_VALUE;
	if (node->InitCheck() != B_OK)
		return fStatus = node->InitCheck();
	fNode = node;
	return fStatus = B_OK;
}

status_t BNodeInfo::InitCheck() const
{
	return fStatus;
}

status_t BNodeInfo::GetType(char* type) const
{
	if (type == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;

	char stored[B_MIME_TYPE_LENGTH];
	// One byte is held back for the NUL written at stored[got]. A missing, empty or invalid
	// attribute is not an error here but falls through to the guess.
	ssize_t got =
	    fNode->ReadAttr(B_MIME_TYPE_ATTR, B_MIME_STRING_TYPE, 0, stored, sizeof(stored) - 1);
	if (got > 0) {
		stored[got] = '\0';
		if (BMimeType::IsValid(stored)) {
			strcpy(type, stored);
			return B_OK;
		}
	}

	const std::string& path = fNode->fData->path;
	if (path.empty())
		return B_ENTRY_NOT_FOUND;
	std::string guessed;
	status_t status = mime_database::TypeForPath(path, &guessed);
	if (status != B_OK)
		return status;
	if (guessed.size() >= B_MIME_TYPE_LENGTH)
		return B_ENTRY_NOT_FOUND;
	strcpy(type, guessed.c_str());
	return B_OK;
}

status_t BNodeInfo::SetType(const char* type)
{
	if (fStatus != B_OK)
		return fStatus;
	if (type == NULL) {
		status_t status = fNode->RemoveAttr(B_MIME_TYPE_ATTR);
		// Removing a type that was never set counts as success.
		return status == B_ENTRY_NOT_FOUND ? B_OK : status;
	}
	if (!BMimeType::IsValid(type))
		return B_BAD_VALUE;
	ssize_t written =
	    fNode->WriteAttr(B_MIME_TYPE_ATTR, B_MIME_STRING_TYPE, 0, type, strlen(type) + 1);
	return written < 0 ? status_t(written) : B_OK;
}

status_t BNodeInfo::GetIcon(BBitmap* icon, icon_size which) const
{
	if (icon == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	return B_ENTRY_NOT_FOUND;
}

status_t BNodeInfo::GetPreferredApp(char* signature, app_verb verb) const
{
	if (signature == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	return B_ENTRY_NOT_FOUND;
}
