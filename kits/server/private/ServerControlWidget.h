// Server-only (includes Qt): the interface the widget of every control kind
// implements, so the common control commands reach any of them.
#ifndef _SERVER_CONTROL_WIDGET_H
#define _SERVER_CONTROL_WIDGET_H

#include <QString>

#include <SupportDefs.h>

namespace BPrivate
{
namespace server
{

class ControlWidget
{
public:
	virtual ~ControlWidget() {}
	virtual void SetControlLabel(const QString& label) = 0;
	virtual void SetControlValue(int32 value) = 0;
};

} // namespace server
} // namespace BPrivate

#endif
