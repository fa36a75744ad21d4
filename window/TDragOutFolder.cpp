/*
 * Hands out one new numbered folder per drag, below a private temporary folder that the first drag
 * makes and the destructor removes with its contents.
 */
#include "TDragOutFolder.h"

#include <errno.h>
#include <sys/stat.h>

#include "ErrnoStatus.h"
#include "SaveSupport.h"

TDragOutFolder::~TDragOutFolder()
{
	save_support::remove_tree(fPath);
}

status_t TDragOutFolder::NewDrag(std::string* folder)
{
	if (fPath.empty()) {
		status_t status = save_support::make_tmp_folder(&fPath);
		if (status != B_OK) {
			fPath.clear();
			return status;
		}
	}
	for (int attempt = 0; attempt < 100; attempt++) {
		std::string next = fPath + "/" + std::to_string(++fDrags);
		if (mkdir(next.c_str(), 0700) == 0) {
			*folder = next;
			return B_OK;
		}
		// A number already taken is passed over.
		if (errno != EEXIST)
			return status_for_errno(errno);
	}
	return B_FILE_EXISTS;
}
