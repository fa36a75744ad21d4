// The window's private folder for entries dragged out to other programs: made by
// the host at the first drag (exclusively, mode 0700, as the other temporary
// folders), one fresh folder inside it per drag, all removed with the window.
#ifndef T_DRAG_OUT_FOLDER_H
#define T_DRAG_OUT_FOLDER_H

#include <string>

#include <SupportDefs.h>

class TDragOutFolder
{
public:
	TDragOutFolder() = default;
	~TDragOutFolder();

	// A new empty folder for one drag.
	status_t NewDrag(std::string* folder);
	// "" until the first drag.
	const std::string& Path() const { return fPath; }

private:
	TDragOutFolder(const TDragOutFolder&) = delete;
	TDragOutFolder& operator=(const TDragOutFolder&) = delete;

	std::string fPath;
	int32 fDrags = 0;
};

#endif
