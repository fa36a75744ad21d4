// The interface colours and other free functions of the kit.
#include <InterfaceDefs.h>

#include "Server.h"

// The colours are fixed here. A value without a case of its own falls to the default and comes out
// black, so a new constant needs a case unless black is meant.
rgb_color ui_color(color_which which)
{
	switch (which) {
	case B_PANEL_BACKGROUND_COLOR:
	case B_MENU_BACKGROUND_COLOR:
		return make_color(216, 216, 216);
	case B_WINDOW_TAB_COLOR:
		return make_color(255, 203, 0);
	case B_WINDOW_INACTIVE_TAB_COLOR:
		return make_color(232, 232, 232);
	case B_KEYBOARD_NAVIGATION_COLOR:
	case B_NAVIGATION_PULSE_COLOR:
		return make_color(0, 0, 229);
	case B_DESKTOP_COLOR:
		return make_color(51, 102, 152);
	case B_MENU_SELECTION_BACKGROUND_COLOR:
		return make_color(115, 120, 184);
	case B_MENU_SELECTED_ITEM_TEXT_COLOR:
	case B_SHINE_COLOR:
	case B_CONTROL_BACKGROUND_COLOR:
	case B_DOCUMENT_BACKGROUND_COLOR:
		return make_color(255, 255, 255);
	case B_MENU_SELECTED_BORDER_COLOR:
		return make_color(96, 96, 96);
	case B_CONTROL_BORDER_COLOR:
		return make_color(172, 172, 172);
	case B_CONTROL_HIGHLIGHT_COLOR:
		return make_color(102, 152, 203);
	case B_TOOL_TIP_BACKGROUND_COLOR:
		return make_color(255, 255, 224);
	case B_SUCCESS_COLOR:
		return make_color(0, 160, 0);
	case B_FAILURE_COLOR:
		return make_color(220, 0, 0);
	case B_WINDOW_INACTIVE_TEXT_COLOR:
		return make_color(80, 80, 80);
	case B_MENU_ITEM_TEXT_COLOR:
	case B_PANEL_TEXT_COLOR:
	case B_DOCUMENT_TEXT_COLOR:
	case B_CONTROL_TEXT_COLOR:
	case B_SHADOW_COLOR:
	case B_TOOL_TIP_TEXT_COLOR:
	case B_WINDOW_TEXT_COLOR:
	default:
		return make_color(0, 0, 0);
	}
}

rgb_color tint_color(rgb_color color, float tint)
{
	// Below 1 the channel moves towards 255 by 1 - tint, from 1 up it is scaled by 2 - tint, and
	// both leave it unchanged at 1. For 216, a tint of 1.147 gives 216 * 0.853 = 184, and 0.385
	// gives 216 + 39 * 0.615 = 240.
	auto apply = [tint](uint8 value) -> uint8 {
		float result;
		if (tint < 1.0f)
			result = value + (255 - value) * (1.0f - tint);
		else
			result = value * (2.0f - tint);
		// Tints outside 0 to 2 overshoot the range, and converting such a float to uint8 would be
		// undefined.
		if (result < 0)
			result = 0;
		if (result > 255)
			result = 255;
		return uint8(result + 0.5f);
	};
	return make_color(apply(color.red), apply(color.green), apply(color.blue), color.alpha);
}

int32 count_workspaces()
{
	// There is a single workspace with index 0, so activating one has nothing to do.
	return 1;
}

int32 current_workspace()
{
	return 0;
}

void activate_workspace(int32) {}

uint32 modifiers()
{
	return BPrivate::server::CurrentModifiers();
}
