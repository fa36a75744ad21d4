// The main screen, from the frame the display server published.
#include <Screen.h>

#include "Server.h"

const screen_id B_MAIN_SCREEN_ID = {0};

BScreen::BScreen(screen_id id) : fID(id) {}
// The window is not looked at: whichever it is, the main screen results.
BScreen::BScreen(BWindow*) : fID(B_MAIN_SCREEN_ID) {}
BScreen::~BScreen() {}

bool BScreen::IsValid()
{
	return fID.id == 0;
}
status_t BScreen::SetToNext()
{
	// There is no other screen to move to, so fID stays as it is.
	return B_ERROR;
}

BRect BScreen::Frame()
{
	return BPrivate::server::ScreenFrame();
}

color_space BScreen::ColorSpace()
{
	return B_RGB32;
}
const color_map* BScreen::ColorMap()
{
	return system_colors();
}
uint8 BScreen::IndexForColor(rgb_color color)
{
	return index_for_color(color);
}
rgb_color BScreen::ColorForIndex(uint8 index)
{
	// A uint8 cannot run past the 256 entries of the system colour list.
	return system_colors()->color_list[index];
}
screen_id BScreen::ID()
{
	return fID;
}
