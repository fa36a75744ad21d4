/*
 * Keeps the program's copy of a text in step with the widget that shows it. Changes from either
 * side go through _Replace(), which applies the byte limit and the single-line rule, clamps the
 * selection and raises the generation when the display has to take our text. An edit report with
 * another generation is dropped. Offsets are UTF-8 bytes, moved back to character starts before an
 * edit or a selection, and become UTF-16 units only on the way to the display.
 */
#include <TextView.h>

#include <algorithm>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <string>

#include <AppDefs.h>
#include <Message.h>
#include <TextControl.h>
#include <Utf8.h>
#include <Window.h>

#include "FontPrivate.h"
#include "ServerControl.h"
#include "ServerProtocol.h"
#include "ServerTextView.h"
#include "ViewPrivate.h"

using namespace BPrivate;

namespace
{

// The display counts in UTF-16 units, the kits in UTF-8 bytes.
int32 utf16_offset(const std::string& text, int32 byteOffset)
{
	int32 units = 0;
	int32 end = std::min<int32>(std::max<int32>(byteOffset, 0), int32(text.size()));
	for (int32 i = 0; i < end; i++) {
		// Only the first byte of a character counts, and a lead byte from 0xF0 up stands for a
		// surrogate pair. A one-byte letter, a three-byte euro sign and a four-byte emoji are 8
		// bytes but 1 + 1 + 2 = 4 units.
		if (BPrivate::utf8_is_continuation(text[i]))
			continue;
		units += uint8(text[i]) >= 0xF0 ? 2 : 1;
	}
	return units;
}

// Backs an offset up to the start of the UTF-8 character it falls into.
int32 char_start(const std::string& text, int32 offset)
{
	offset = std::min<int32>(std::max<int32>(offset, 0), int32(text.size()));
	return int32(BPrivate::utf8_char_start(text.data(), text.size(), size_t(offset)));
}

// A hidden text is cleared before its memory goes back.
void wipe(std::string* text)
{
	// explicit_bzero() is not optimised away, as a plain memset() just before a free can be.
	if (!text->empty())
		explicit_bzero(&(*text)[0], text->size());
	text->clear();
}

} // namespace

struct BTextView::Data {
	std::string text;
	// Counts our own changes of the text; the display reports each edit
	// with the count of the text it was made on.
	int32 generation = 0;
	BRect textRect;
	// Byte offsets into text, with selStart never above selEnd; equal values are a plain cursor.
	int32 selStart = 0;
	int32 selEnd = 0;
	bool editable = true;
	bool selectable = true;
	bool wordWrap = true;
	bool stylable = false;
	bool singleLine = false;
	bool transparent = false;
	bool hidden = false;
	int32 maxBytes = INT32_MAX;
	alignment align = B_ALIGN_LEFT;
};

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags), fTextData(new Data)
{
	fTextData->textRect = textRect;
}

BTextView::~BTextView()
{
	if (fTextData->hidden)
		wipe(&fTextData->text);
	delete fTextData;
}

bool BTextView::CreateNativeWidget(const server::ViewPlace& place)
{
	server::TextViewState state;
	state.text = fTextData->text;
	state.generation = fTextData->generation;
	state.singleLine = fTextData->singleLine;
	state.editable = fTextData->editable;
	state.selectable = fTextData->selectable;
	state.transparent = fTextData->transparent;
	state.hidden = fTextData->hidden;
	// A field inside a control follows that control's enabled state. BTextControl::SetEnabled()
	// reaches only an existing widget, so a change made earlier is picked up here.
	BControl* control = dynamic_cast<BControl*>(Parent());
	state.enabled = control == NULL || control->IsEnabled();
	BFont font;
	GetFont(&font);
	state.font = font_spec(font);
	server::CreateTextView(Private(this).ServerId(), place, state);
	return true;
}

void BTextView::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case server::kMsgTextEdited: {
		const char* text;
		int32 generation;
		if (message->FindString("text", &text) != B_OK ||
		    message->FindInt32("generation", &generation) != B_OK)
			break;
		// Made on a text we replaced since: our newer text is on its way to
		// the widget and overwrites the edit there too.
		if (generation != fTextData->generation)
			break;
		// The display already shows this text, so it is not sent back unless _Replace() has to
		// alter it.
		_Replace(text, strlen(text), false);
		// The message's copy of a hidden text goes too.
		if (fTextData->hidden)
			explicit_bzero(const_cast<char*>(text), strlen(text));
		// Told last, so that a receiver reading Text() finds the edit in place.
		if (auto* control = dynamic_cast<BTextControl*>(Parent()))
			control->_TextEdited();
		break;
	}
	case server::kMsgTextCommitted:
		if (auto* control = dynamic_cast<BTextControl*>(Parent()))
			control->Invoke();
		break;
	default:
		BView::MessageReceived(message);
		break;
	}
}

void BTextView::KeyDown(const char* bytes, int32 numBytes)
{
	BWindow* window = Window();
	BMessage* current = window != NULL ? window->CurrentMessage() : NULL;
	int32 token;
	if (current != NULL && current->FindInt32(B_SERVER_KEY_TOKEN_FIELD, &token) == B_OK) {
		// The display kept the key; its widget edits as the user expects.
		server::ReplayKey(Private(this).ServerId(), token);
		return;
	}
	if (!fTextData->editable || numBytes <= 0)
		return;
	// A key made in this process (a filter, a test): edit the model.
	if (numBytes == 1 && bytes[0] == B_BACKSPACE) {
		const std::string& text = fTextData->text;
		if (text.empty())
			return;
		// Steps back over a whole character: for a text that is one two-byte letter, offset 1
		// backs up to 0 and both bytes go.
		int32 start = char_start(text, int32(text.size()) - 1);
		Delete(start, int32(text.size()));
		return;
	}
	// Control keys are not text. BView::KeyDown() uses Tab to move the focus.
	if (numBytes == 1 && (uint8(bytes[0]) < 0x20 || bytes[0] == B_DELETE)) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	// Such keys are added at the end of the text, whatever was selected.
	Select(TextLength(), TextLength());
	Insert(std::string(bytes, numBytes).c_str());
}

void BTextView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
}

void BTextView::SetText(const char* text, const text_run_array*)
{
	SetText(text, text != NULL ? int32(strlen(text)) : 0);
}

void BTextView::SetText(const char* text, int32 length, const text_run_array*)
{
	if (text == NULL)
		length = 0;
	_Replace(text != NULL ? text : "", length, true);
}

void BTextView::_Replace(const char* text, int32 length, bool tellDisplay)
{
	// Copied first because text may point into our own string, as when SetMaxBytes() passes
	// Text(); the steps below overwrite that string.
	std::string now(text, std::max<int32>(length, 0));
	// Cuts at a character start: with a limit of 2, a one-byte letter followed by a two-byte one
	// keeps only the first, 1 byte.
	if (int32(now.size()) > fTextData->maxBytes)
		now.resize(char_start(now, fTextData->maxBytes));
	if (fTextData->singleLine) {
		for (char& c : now) {
			if (c == '\n' || c == '\r')
				c = ' ';
		}
	}
	// Wiped before the assignment, which may move to a larger buffer and free the old one with its
	// contents.
	if (fTextData->hidden)
		wipe(&fTextData->text);
	fTextData->text.assign(now);
	int32 size = int32(now.size());
	fTextData->selStart = std::min(fTextData->selStart, size);
	fTextData->selEnd = std::min(fTextData->selEnd, size);
	// An edit we had to cut goes back to the display as we keep it.
	bool tell =
	    tellDisplay || now.compare(0, std::string::npos, text, std::max<int32>(length, 0)) != 0;
	if (tell) {
		// Raising the count makes edits still under way, made on the text before this one, fail
		// the check in MessageReceived().
		fTextData->generation++;
		if (Private(this).HasWidget())
			server::SetTextViewText(Private(this).ServerId(), now, fTextData->generation);
	}
	if (fTextData->hidden)
		wipe(&now);
}

void BTextView::Insert(const char* text)
{
	if (text == NULL)
		return;
	std::string now = fTextData->text;
	// _Replace() clamps the selection to the length only, so after it an end may lie inside a
	// character; both are backed up before the cut.
	int32 at = char_start(now, fTextData->selStart);
	int32 end = char_start(now, std::max(fTextData->selEnd, at));
	now.replace(at, end - at, text);
	_Replace(now.c_str(), int32(now.size()), true);
	if (fTextData->hidden)
		wipe(&now);
	// The byte limit may have cut off part of what was inserted, so the cursor is held to the text
	// that remains.
	int32 cursor = std::min<int32>(at + int32(strlen(text)), TextLength());
	Select(cursor, cursor);
}

void BTextView::Delete(int32 start, int32 finish)
{
	std::string now = fTextData->text;
	start = char_start(now, start);
	// A finish before start becomes an empty range, and nothing is deleted.
	finish = char_start(now, std::max(finish, start));
	if (finish <= start)
		return;
	now.erase(start, finish - start);
	_Replace(now.c_str(), int32(now.size()), true);
	if (fTextData->hidden)
		wipe(&now);
	Select(start, start);
}

void BTextView::Delete()
{
	Delete(fTextData->selStart, fTextData->selEnd);
}

const char* BTextView::Text() const
{
	return fTextData->text.c_str();
}

int32 BTextView::TextLength() const
{
	return int32(fTextData->text.size());
}

void BTextView::GetText(int32 offset, int32 length, char* buffer) const
{
	if (buffer == NULL)
		return;
	const std::string& text = fTextData->text;
	offset = std::min<int32>(std::max<int32>(offset, 0), int32(text.size()));
	// Limited to what follows offset: 5 bytes of text, offset 3 and length 10 copy 2 bytes. The
	// buffer needs room for length + 1, as a terminator is added.
	length = std::min<int32>(std::max<int32>(length, 0), int32(text.size()) - offset);
	memcpy(buffer, text.data() + offset, length);
	buffer[length] = '\0';
}

void BTextView::Select(int32 start, int32 finish)
{
	const std::string& text = fTextData->text;
	start = char_start(text, start);
	// Reversed ends give an empty selection at start, not a swapped one.
	finish = char_start(text, std::max(start, finish));
	fTextData->selStart = start;
	fTextData->selEnd = finish;
	if (Private(this).HasWidget()) {
		server::SelectTextView(Private(this).ServerId(), utf16_offset(text, start),
		                       utf16_offset(text, finish));
	}
}

void BTextView::SelectAll()
{
	Select(0, TextLength());
}

void BTextView::GetSelection(int32* start, int32* finish) const
{
	if (start != NULL)
		*start = fTextData->selStart;
	if (finish != NULL)
		*finish = fTextData->selEnd;
}

void BTextView::MakeEditable(bool editable)
{
	if (editable == fTextData->editable)
		return;
	fTextData->editable = editable;
	if (Private(this).HasWidget())
		server::SetTextViewEditable(Private(this).ServerId(), editable);
}

bool BTextView::IsEditable() const
{
	return fTextData->editable;
}

void BTextView::MakeSelectable(bool selectable)
{
	fTextData->selectable = selectable;
}

bool BTextView::IsSelectable() const
{
	return fTextData->selectable;
}

void BTextView::SetWordWrap(bool wrap)
{
	fTextData->wordWrap = wrap;
}

bool BTextView::DoesWordWrap() const
{
	return fTextData->wordWrap;
}

void BTextView::SetStylable(bool stylable)
{
	fTextData->stylable = stylable;
}

bool BTextView::IsStylable() const
{
	return fTextData->stylable;
}

void BTextView::SetMaxBytes(int32 max)
{
	fTextData->maxBytes = std::max<int32>(max, 0);
	if (TextLength() > fTextData->maxBytes)
		SetText(Text(), fTextData->maxBytes);
}

int32 BTextView::MaxBytes() const
{
	return fTextData->maxBytes;
}

void BTextView::SetTextRect(BRect rect)
{
	fTextData->textRect = rect;
}

BRect BTextView::TextRect() const
{
	return fTextData->textRect;
}

void BTextView::SetAlignment(alignment flag)
{
	fTextData->align = flag;
}

alignment BTextView::Alignment() const
{
	return fTextData->align;
}

void BTextView::HideTyping(bool enabled)
{
	if (enabled == fTextData->hidden)
		return;
	fTextData->hidden = enabled;
	if (Private(this).HasWidget())
		server::SetTextViewHidden(Private(this).ServerId(), enabled);
}

bool BTextView::IsTypingHidden() const
{
	return fTextData->hidden;
}

float BTextView::LineHeight(int32) const
{
	BFont font;
	GetFont(&font);
	font_height fh;
	font.GetHeight(&fh);
	return ceilf(fh.ascent + fh.descent + fh.leading);
}

int32 BTextView::CountLines() const
{
	// Counts line breaks in the text, not wrapped lines on screen; an empty text is one line.
	int32 lines = 1;
	for (char c : fTextData->text) {
		if (c == '\n')
			lines++;
	}
	return lines;
}

void BTextView::_SetSingleLine(bool singleLine)
{
	// Sets the flag only. Stored text is not converted and an existing widget is not told, so call
	// it before SetText() and before the view is attached.
	fTextData->singleLine = singleLine;
}

void BTextView::_SetTransparent(bool transparent)
{
	fTextData->transparent = transparent;
}
