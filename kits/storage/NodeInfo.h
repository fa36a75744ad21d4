// The type and icon of a node.
//
// GetType answers, in order: the node's MIME type attribute; for a file,
// the shared-mime-info glob of its name when that glob names one type only;
// then libmagic on the file's first bytes. Folders are
// "inode/directory"; a type nothing can tell is B_ENTRY_NOT_FOUND.
#ifndef _NODE_INFO_H
#define _NODE_INFO_H

#include <MimeType.h>
#include <Node.h>

class BBitmap;

class BNodeInfo
{
public:
	BNodeInfo();
	BNodeInfo(BNode* node);
	virtual ~BNodeInfo();

	// The node must stay alive while this object uses it.
	status_t SetTo(BNode* node);
	status_t InitCheck() const;

	// type holds B_MIME_TYPE_LENGTH bytes.
	virtual status_t GetType(char* type) const;
	// NULL removes the type attribute.
	virtual status_t SetType(const char* type);
	virtual status_t GetIcon(BBitmap* icon, icon_size which = B_LARGE_ICON) const;
	virtual status_t GetPreferredApp(char* signature, app_verb verb = B_OPEN) const;

private:
	BNode* fNode;
	status_t fStatus;
};

#endif
