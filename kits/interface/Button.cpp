/*
 * Creates a push button's widget, invokes it from the keyboard and lets it become the window's
 * default button. The window holds the current default, while fWantsDefault carries the wish until
 * the button is attached. The window works on buttons through two hooks, installed when the first
 * button is constructed.
 */
#include <Button.h>

#include <AppDefs.h>

#include <Window.h>

#include "ServerButton.h"
#include "ViewPrivate.h"
#include "WindowPrivate.h"

using namespace BPrivate;

namespace
{

void set_default_look(BButton* button, bool isDefault)
{
	BView::Private view(button);
	if (view.HasWidget())
		server::SetViewDefault(view.ServerId(), isDefault);
}

BView* as_view(BButton* button)
{
	return button;
}

void install_hooks()
{
	// The initializer of a local static runs once, even if several threads construct buttons at
	// the same time.
	static bool sInstalled = [] {
		BWindow::Private::SetDefaultButtonHooks({set_default_look, as_view});
		return true;
	}();
	(void)sInstalled;
}

} // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fWantsDefault(false)
{
	install_hooks();
}

BButton::~BButton() {}

bool BButton::CreateNativeWidget(const server::ViewPlace& place)
{
	server::ControlState state;
	GetControlState(&state);
	server::CreateButton(WidgetId(), place, state);
	// The button may have become the default before it had a widget, when set_default_look() could
	// change nothing.
	if (Window() != NULL && Window()->DefaultButton() == this)
		server::SetViewDefault(WidgetId(), true);
	return true;
}

void BButton::AttachedToWindow()
{
	BControl::AttachedToWindow();
	if (fWantsDefault && Window() != NULL)
		Window()->SetDefaultButton(this);
}

void BButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_ENTER || bytes[0] == B_SPACE)) {
		if (IsEnabled())
			Invoke();
		// A disabled button swallows the key as well.
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BButton::MakeDefault(bool flag)
{
	fWantsDefault = flag;
	BWindow* window = Window();
	if (window == NULL)
		return;
	if (flag)
		window->SetDefaultButton(this);
	else if (window->DefaultButton() == this)
		window->SetDefaultButton(NULL);
}

bool BButton::IsDefault() const
{
	BWindow* window = Window();
	if (window == NULL)
		return fWantsDefault;
	return window->DefaultButton() == this;
}

void BButton::GetPreferredSize(float* width, float* height)
{
	label_preferred_size(this, Label(), 20, 12, width, height);
}
