// Drops from other programs and drags from our own views.
#include "ServerDrag.h"

#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <AppDefs.h>
#include <Entry.h>
#include <MessagePrivate.h>
#include <Path.h>

#include "ServerPrivate.h"

namespace BPrivate
{
namespace server
{

const char* const kDragMimeType = "application/x-vnd.vintoro-message";

void StartDrag(server_id view, const std::string& flattened, BRect dragRect)
{
	Post([=] {
		QWidget* source = WidgetFor(view);
		if (source == nullptr)
			return;
		BMessage message;
		if (message.Unflatten(flattened.data(), flattened.size()) != B_OK)
			return;
		auto* data = new QMimeData;
		data->setData(kDragMimeType, QByteArray(flattened.data(), int(flattened.size())));
		QList<QUrl> urls;
		entry_ref ref;
		for (int32 i = 0; message.FindRef("refs", i, &ref) == B_OK; i++) {
			BEntry entry(&ref);
			BPath path;
			if (entry.GetPath(&path) == B_OK)
				urls.append(QUrl::fromLocalFile(QString::fromUtf8(path.Path())));
		}
		if (!urls.isEmpty())
			data->setUrls(urls);
		auto* drag = new QDrag(source);
		drag->setMimeData(data);
		drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
	});
}

bool DeliverDrop(server_id view, const QMimeData* data, bool remote, BPoint screenPoint)
{
	if (data == nullptr)
		return false;
	BMessage message(B_SIMPLE_DATA);
	bool usable = false;
	if (data->hasFormat(kDragMimeType)) {
		QByteArray flat = data->data(kDragMimeType);
		usable = message.Unflatten(flat.constData(), size_t(flat.size())) == B_OK;
	}
	if (!usable && data->hasUrls()) {
		for (const QUrl& url : data->urls()) {
			if (!url.isLocalFile())
				continue;
			QByteArray path = url.toLocalFile().toUtf8();
			entry_ref ref;
			if (get_ref_for_path(path.constData(), &ref) == B_OK) {
				message.AddRef("refs", &ref);
				usable = true;
			}
		}
	}
	if (!usable)
		return false;
	BMessage::Private(message).SetWasDropped(true, remote, screenPoint);
	PostEvent(view, &message);
	return true;
}

} // namespace server
} // namespace BPrivate
