// The screen: its frame as the display published it.
#ifndef _SCREEN_H
#define _SCREEN_H

#include <GraphicsDefs.h>
#include <Rect.h>

class BWindow;

struct screen_id {
	int32 id;
};

extern const screen_id B_MAIN_SCREEN_ID;

class BScreen
{
public:
	// The id is stored unchecked; with one other than 0, IsValid() returns false.
	BScreen(screen_id id = B_MAIN_SCREEN_ID);
	// Accepts a null window too, since the pointer is never used.
	BScreen(BWindow* window);
	~BScreen();

	bool IsValid();
	status_t SetToNext();
	BRect Frame();
	color_space ColorSpace();
	const color_map* ColorMap();
	uint8 IndexForColor(rgb_color color);
	rgb_color ColorForIndex(uint8 index);
	screen_id ID();

private:
	screen_id fID;
};

#endif
