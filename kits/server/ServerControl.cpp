// Commands common to every control kind.
#include "ServerControl.h"

#include <QWidget>

#include "ServerControlWidget.h"
#include "ServerPrivate.h"

namespace BPrivate
{
namespace server
{

// Queues label and value changes for the main thread, where the ControlWidget interface passes
// them to the actual widget; an id whose widget is null or lacks that interface is skipped.
void SetControlLabel(server_id id, const std::string& label)
{
	Post([=] {
		if (auto* control = dynamic_cast<ControlWidget*>(WidgetFor(id)))
			control->SetControlLabel(QString::fromStdString(label));
	});
}

void SetControlValue(server_id id, int32 value)
{
	Post([=] {
		if (auto* control = dynamic_cast<ControlWidget*>(WidgetFor(id)))
			control->SetControlValue(value);
	});
}

} // namespace server
} // namespace BPrivate
