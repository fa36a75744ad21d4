// The menu field kind.
#include "ServerMenuField.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "ServerCanvasImage.h"
#include "ServerMenuWidget.h"
#include "ServerPrivate.h"

namespace BPrivate
{
namespace server
{

namespace
{

// An ignored key travels on to the parent widget, so Space, for one, does not open the menu from
// here.
class FieldButton : public QPushButton
{
public:
	FieldButton(QWidget* parent) : QPushButton(parent) {}

protected:
	void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

// Only the field itself is registered. Its label, button and menu are children, which IdForWidget
// traces back to the field's id.
class MenuFieldWidget : public QWidget, public MenuHost
{
public:
	MenuFieldWidget(QWidget* parent, const QFont& font)
	    : QWidget(parent), fLabel(new QLabel(this)), fButton(new FieldButton(this)),
	      fMenu(new QMenu(this))
	{
		setFont(font);
		// A menu is a window of its own and does not inherit the field's font; FillMenu reads it
		// from here for the submenus.
		fMenu->setFont(font);
		// Otherwise QLabel guesses the format and would render a label that looks like HTML.
		fLabel->setTextFormat(Qt::PlainText);
		fLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
		fButton->setMenu(fMenu);
		fButton->setStyleSheet("text-align: left; padding-left: 4px;");
	}

	QWidget* RootMenu() override { return fMenu; }

	void SetLabel(const QString& label) { fLabel->setText(label); }
	// The button would take an ampersand for a mnemonic, so it is doubled; the label has no buddy
	// widget and shows it as it is.
	void SetMenuLabel(const QString& label) { fButton->setText(QString(label).replace('&', "&&")); }
	void SetDivider(float divider)
	{
		fDivider = qMax(0, qRound(divider));
		Layout();
	}

protected:
	void resizeEvent(QResizeEvent*) override { Layout(); }

private:
	void Layout()
	{
		fLabel->setGeometry(0, 0, fDivider, height());
		// With a width of 200 and a divider of 80 the button starts at 80 and is 120 wide. A
		// divider beyond the right edge leaves a width of 1, never a negative one.
		fButton->setGeometry(fDivider, 0, qMax(1, width() - fDivider), height());
	}

	QLabel* fLabel;
	FieldButton* fButton;
	QMenu* fMenu;
	int fDivider = 0;
};

// Null for an unknown id or another kind of widget, which lets the setters below ignore commands
// that arrive after the field is gone.
MenuFieldWidget* field_for(server_id id)
{
	return dynamic_cast<MenuFieldWidget*>(WidgetFor(id));
}

} // namespace

void CreateMenuField(server_id id, const ViewPlace& place, const MenuFieldState& state,
                     const std::vector<MenuItemState>& items)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		auto* field = new MenuFieldWidget(parent, ToQFont(state.font));
		field->SetLabel(QString::fromStdString(state.label));
		field->SetMenuLabel(QString::fromStdString(state.menuLabel));
		field->setGeometry(ToQRect(place.frame));
		// After setGeometry, because this lays out the label and button from the field's current
		// size; Qt may hold back the resize event until the field is shown.
		field->SetDivider(state.divider);
		field->setEnabled(state.enabled);
		// The tree gets the field's own id, so a chosen item is posted to the field's target.
		FillMenu(field->RootMenu(), id, items);
		Register(id, field, place.target, place.window);
		field->setVisible(!place.hidden);
	});
}

void SetMenuFieldLabel(server_id id, const std::string& label)
{
	Post([=] {
		if (MenuFieldWidget* field = field_for(id))
			field->SetLabel(QString::fromStdString(label));
	});
}

void SetMenuFieldMenuLabel(server_id id, const std::string& menuLabel)
{
	Post([=] {
		if (MenuFieldWidget* field = field_for(id))
			field->SetMenuLabel(QString::fromStdString(menuLabel));
	});
}

void SetMenuFieldDivider(server_id id, float divider)
{
	Post([=] {
		if (MenuFieldWidget* field = field_for(id))
			field->SetDivider(divider);
	});
}

} // namespace server
} // namespace BPrivate
