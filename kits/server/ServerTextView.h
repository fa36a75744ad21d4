// Kits-internal: the text view kind, a single-line field (inside a text
// control) or a multi-line text. Keys go through the window thread first
// (RouteKey); input-method text goes straight to the widget. Every edit
// posts kMsgTextEdited with the whole "text" and the int32 "generation" of
// the text it was made on: the kits drop edits made on a text they have
// replaced since. Enter or leaving a changed single-line field posts
// kMsgTextCommitted.
#ifndef _SERVER_TEXT_VIEW_H
#define _SERVER_TEXT_VIEW_H

#include <string>

#include "ServerFont.h"
#include "ServerView.h"

namespace BPrivate
{
namespace server
{

struct TextViewState {
	std::string text;
	int32 generation = 0; // counts the kits' own changes of the text
	bool singleLine = false;
	bool editable = true;
	bool selectable = true;
	bool enabled = true;
	// Drawn on the parent's colour without a frame (an alert's text).
	bool transparent = false;
	// Bullets instead of the characters (a password field).
	bool hidden = false;
	int32 maxChars = 0; // 0: no limit
	FontSpec font;
};

void CreateTextView(server_id id, const ViewPlace& place, const TextViewState& state);
void SetTextViewText(server_id id, const std::string& text, int32 generation);
// Character offsets; start == end places the cursor.
void SelectTextView(server_id id, int32 start, int32 end);
void SetTextViewEditable(server_id id, bool editable);
// A single-line field shows bullets and gives nothing to copy or drag; a multi-line text has
// no such mode and keeps showing its text.
void SetTextViewHidden(server_id id, bool hidden);

} // namespace server
} // namespace BPrivate

#endif
