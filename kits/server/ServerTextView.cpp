// The text view kind.
#include "ServerTextView.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "ServerCanvasImage.h"
#include "ServerControl.h"
#include "ServerPrivate.h"
#include "ServerProtocol.h"

namespace BPrivate
{
namespace server
{

namespace
{

// Puts editable text on the display and reports the user's changes. CreateTextView builds a line
// or a multi-line editor, and the other functions find it by id and cast to learn which of the two
// it is. The generation number travels with the text: it is kept as a property under this name,
// renewed by SetTextViewText and sent by post_text with every edit. All commands run later,
// through Post.
const char* const kGeneration = "vaGeneration";

// Reads the generation when the edit happens. If the kits have moved on to 5 while the widget
// still holds text 4, the edit goes out marked 4 and can be recognised as stale.
void post_text(server_id id, QWidget* widget, const QString& text)
{
	BMessage event(kMsgTextEdited);
	event.AddString("text", text.toUtf8().constData());
	event.AddInt32("generation", widget->property(kGeneration).toInt());
	PostEvent(id, &event);
}

using LineWidget = RoutedEditor<QLineEdit>;
using TextWidget = RoutedEditor<QPlainTextEdit>;

void apply_text_flags(QPlainTextEdit* text, bool editable, bool selectable)
{
	// Must come before setTextInteractionFlags: setReadOnly sets interaction flags of its own,
	// which would overwrite the choice made below.
	text->setReadOnly(!editable);
	Qt::TextInteractionFlags flags = Qt::NoTextInteraction;
	if (editable)
		flags = Qt::TextEditorInteraction;
	else if (selectable)
		flags = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
	text->setTextInteractionFlags(flags);
	// Text that can be neither edited nor selected takes no focus from a click or Tab.
	text->setFocusPolicy(editable || selectable ? Qt::StrongFocus : Qt::NoFocus);
}

} // namespace

void CreateTextView(server_id id, const ViewPlace& place, const TextViewState& state)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		QString text = QString::fromStdString(state.text);
		QWidget* widget = nullptr;
		if (state.singleLine) {
			auto* line = new LineWidget(id, parent);
			line->setText(text);
			line->setReadOnly(!state.editable);
			if (state.hidden)
				line->setEchoMode(QLineEdit::Password);
			// A text already longer than the limit is cut to it here.
			if (state.maxChars > 0)
				line->setMaxLength(state.maxChars);
			// textEdited fires for the user's edits but not for setText, so this branch needs no
			// guard against echoes.
			QObject::connect(line, &QLineEdit::textEdited, line,
			                 [id, line](const QString& now) { post_text(id, line, now); });
			QObject::connect(line, &QLineEdit::editingFinished, line, [id, line] {
				// editingFinished comes on Enter and again when the focus leaves. Clearing the
				// modified flag makes the pair post one commit, and none if nothing was changed.
				if (!line->isModified())
					return;
				line->setModified(false);
				BMessage event(kMsgTextCommitted);
				PostEvent(id, &event);
			});
			widget = line;
		} else {
			auto* edit = new TextWidget(id, parent);
			// Set before textChanged is connected, so the starting text is not reported as an
			// edit.
			edit->setPlainText(text);
			apply_text_flags(edit, state.editable, state.selectable);
			if (state.transparent) {
				edit->setFrameStyle(QFrame::NoFrame);
				edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
				edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
				// The viewport paints the background in a scrolling editor, so it must stop
				// filling for the parent's colour to show.
				edit->viewport()->setAutoFillBackground(false);
				edit->setStyleSheet("QPlainTextEdit { background: transparent; }");
				edit->document()->setDocumentMargin(0);
			}
			QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [id, edit] {
				// Changes we made from the kits' side are not echoed back.
				if (edit->property("vaSetting").toBool())
					return;
				post_text(id, edit, edit->toPlainText());
			});
			widget = edit;
		}
		widget->setProperty(kGeneration, int(state.generation));
		widget->setFont(ToQFont(state.font));
		widget->setGeometry(ToQRect(place.frame));
		widget->setEnabled(state.enabled);
		Register(id, widget, place.target, place.window);
		widget->setVisible(!place.hidden);
	});
}

void SetTextViewText(server_id id, const std::string& text, int32 generation)
{
	Post([=] {
		QWidget* widget = WidgetFor(id);
		if (widget != nullptr)
			widget->setProperty(kGeneration, int(generation));
		QString now = QString::fromStdString(text);
		if (auto* line = dynamic_cast<QLineEdit*>(widget)) {
			// Setting an equal text would still move the cursor to the end and drop the selection.
			if (line->text() != now)
				line->setText(now);
			// A text from the kits is not a user's change, so leaving the field afterwards posts
			// no commit.
			line->setModified(false);
		} else if (auto* edit = dynamic_cast<QPlainTextEdit*>(widget)) {
			// textChanged fires inside setPlainText, so the flag must be up around this call
			// alone.
			edit->setProperty("vaSetting", true);
			edit->setPlainText(now);
			edit->setProperty("vaSetting", false);
		}
	});
}

void SelectTextView(server_id id, int32 start, int32 end)
{
	Post([=] {
		QWidget* widget = WidgetFor(id);
		if (auto* line = dynamic_cast<QLineEdit*>(widget)) {
			int length = line->text().length();
			// Offsets are held within the text. With 10 characters, 8 to 50 selects 2 from offset
			// 8; 5 to 2 passes a length of -3, which selects backwards.
			int from = qBound(0, int(start), length), to = qBound(0, int(end), length);
			line->setSelection(from, to - from);
		} else if (auto* edit = dynamic_cast<QPlainTextEdit*>(widget)) {
			QTextCursor cursor = edit->textCursor();
			// characterCount includes the closing paragraph mark, so an empty document counts 1
			// and the last valid position is 0.
			int length = edit->document()->characterCount() - 1;
			cursor.setPosition(qBound(0, int(start), length));
			// KeepAnchor leaves the anchor at start, so the text between is selected. The cursor
			// is a copy and takes effect only through setTextCursor.
			cursor.setPosition(qBound(0, int(end), length), QTextCursor::KeepAnchor);
			edit->setTextCursor(cursor);
		}
	});
}

void SetTextViewEditable(server_id id, bool editable)
{
	Post([=] {
		QWidget* widget = WidgetFor(id);
		if (auto* line = dynamic_cast<QLineEdit*>(widget))
			line->setReadOnly(!editable);
		else if (auto* edit = dynamic_cast<QPlainTextEdit*>(widget))
			apply_text_flags(edit, editable, true);
	});
}

void SetTextViewHidden(server_id id, bool hidden)
{
	Post([=] {
		if (auto* line = dynamic_cast<QLineEdit*>(WidgetFor(id)))
			line->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
	});
}

} // namespace server
} // namespace BPrivate
