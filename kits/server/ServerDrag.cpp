// Drops from other programs and drags from our own views.
#include "ServerDrag.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <xcb/xcb.h>

#include <AppDefs.h>
#include <Entry.h>
#include <MessagePrivate.h>
#include <Path.h>
#include <View.h>

#include "ServerPrivate.h"

namespace BPrivate
{
namespace server
{

const char* const kDragMimeType = "application/x-vnd.vintoro-message";

namespace
{

// XdndDirectSave: the source names the file in this property of its window, the
// target writes the place's URI there and asks for the selection in this type.
const char* const kDirectSave = "XdndDirectSave0";

xcb_connection_t* x_connection()
{
	auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
	                               : nullptr;
	return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
	xcb_intern_atom_reply_t* reply =
	    xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
	xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
	free(reply);
	return atom;
}

// The window the drag's targets see as its source: the owner of the drag's selection.
xcb_window_t drag_source_window(xcb_connection_t* c)
{
	xcb_atom_t selection = intern(c, "XdndSelection");
	xcb_get_selection_owner_reply_t* reply =
	    xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
	xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
	free(reply);
	return owner;
}

class DragData : public QMimeData
{
public:
	DragData(std::vector<std::string> paths, bool directSave)
	    : fPaths(std::move(paths)),
	      // Only X has it; elsewhere the file list is all.
	      fDirectSave(directSave && !fPaths.empty() && x_connection() != nullptr)
	{
	}

	QStringList formats() const override
	{
		QStringList list = QMimeData::formats();
		if (fDirectSave)
			list.append(QString::fromLatin1(kDirectSave));
		return list;
	}

	bool hasFormat(const QString& type) const override { return formats().contains(type); }

	// Offers the name once the drag owns its selection, so the targets find it on the source.
	void PublishName()
	{
		xcb_connection_t* c = x_connection();
		if (!fDirectSave || c == nullptr)
			return;
		fWindow = drag_source_window(c);
		if (fWindow == XCB_WINDOW_NONE)
			return;
		std::string name = fPaths.front().substr(fPaths.front().rfind('/') + 1);
		xcb_change_property(c, XCB_PROP_MODE_REPLACE, fWindow, intern(c, kDirectSave),
		                    intern(c, "text/plain"), 8, uint32_t(name.size()), name.data());
		xcb_flush(c);
	}

	~DragData() override { Withdraw(); }

	void Withdraw()
	{
		xcb_connection_t* c = x_connection();
		if (c != nullptr && fWindow != XCB_WINDOW_NONE) {
			xcb_delete_property(c, fWindow, intern(c, kDirectSave));
			xcb_flush(c);
		}
	}

protected:
	QVariant retrieveData(const QString& type, QMetaType meta) const override
	{
		if (!fDirectSave || type != QLatin1String(kDirectSave))
			return QMimeData::retrieveData(type, meta);
		// A target may ask again; the files went there the first time.
		if (fAnswer != 'S')
			fAnswer = Answer();
		return QByteArray(1, fAnswer);
	}

private:
	char Answer() const
	{
		xcb_connection_t* c = x_connection();
		if (c == nullptr || fWindow == XCB_WINDOW_NONE)
			return 'E';
		xcb_get_property_reply_t* reply =
		    xcb_get_property_reply(c,
		                           xcb_get_property(c, 0, fWindow, intern(c, kDirectSave),
		                                            XCB_GET_PROPERTY_TYPE_ANY, 0, 16384),
		                           nullptr);
		if (reply == nullptr)
			return 'E';
		std::string uri(static_cast<const char*>(xcb_get_property_value(reply)),
		                size_t(xcb_get_property_value_length(reply)));
		free(reply);
		if (uri.empty())
			return 'E';
		return MoveToPlace(fPaths, uri);
	}

	std::vector<std::string> fPaths;
	bool fDirectSave;
	xcb_window_t fWindow = XCB_WINDOW_NONE;
	mutable char fAnswer = 0;
};

bool same_device(const std::string& a, const std::string& b)
{
	struct stat sa, sb;
	return lstat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

std::string leaf_of(const std::string& path)
{
	return path.substr(path.rfind('/') + 1);
}

} // namespace

char MoveToPlace(const std::vector<std::string>& paths, const std::string& uri)
{
	QUrl url(QString::fromUtf8(uri.c_str()), QUrl::StrictMode);
	if (paths.empty() || !url.isValid() || !url.isLocalFile())
		return 'F';
	QString host = url.host();
	if (!host.isEmpty() && host != QLatin1String("localhost")) {
		char name[256] = {};
		if (gethostname(name, sizeof(name) - 1) != 0 || host != QString::fromUtf8(name))
			return 'F';
	}
	std::string place = url.toLocalFile().toStdString();
	while (place.size() > 1 && place.back() == '/')
		place.pop_back();
	if (place.empty() || place[0] != '/')
		return 'F';
	std::string folder = place.substr(0, std::max<size_t>(place.rfind('/'), 1));
	struct stat st;
	if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		return 'F';
	std::vector<std::string> targets;
	for (const std::string& path : paths) {
		std::string target = paths.size() == 1 ? place : folder + "/" + leaf_of(path);
		if (!same_device(path, folder) || lstat(target.c_str(), &st) == 0)
			return 'F';
		targets.push_back(target);
	}
	// All of them or none: a target that falls back copies the whole list.
	for (size_t i = 0; i < paths.size(); i++) {
		if (renameat2(AT_FDCWD, paths[i].c_str(), AT_FDCWD, targets[i].c_str(), RENAME_NOREPLACE) !=
		    0) {
			while (i-- > 0)
				renameat2(AT_FDCWD, targets[i].c_str(), AT_FDCWD, paths[i].c_str(),
				          RENAME_NOREPLACE);
			return 'F';
		}
	}
	return 'S';
}

void StartDrag(server_id view, const std::string& flattened, BRect)
{
	Post([=] {
		QWidget* source = WidgetFor(view);
		if (source == nullptr)
			return;
		BMessage message;
		if (message.Unflatten(flattened.data(), flattened.size()) != B_OK)
			return;
		QList<QUrl> urls;
		std::vector<std::string> paths;
		entry_ref ref;
		for (int32 i = 0; message.FindRef("refs", i, &ref) == B_OK; i++) {
			BEntry entry(&ref);
			BPath path;
			if (entry.GetPath(&path) == B_OK) {
				urls.append(QUrl::fromLocalFile(QString::fromUtf8(path.Path())));
				paths.push_back(path.Path());
			}
		}
		bool directSave = false;
		message.FindBool(B_DRAG_DIRECT_SAVE, &directSave);
		auto* data = new DragData(paths, directSave);
		data->setData(kDragMimeType, QByteArray(flattened.data(), int(flattened.size())));
		if (!urls.isEmpty())
			data->setUrls(urls);
		// Qt deletes the drag, and its data, once the target is done with it: exec returns
		// at the drop, before the target asks for the data.
		auto* drag = new QDrag(source);
		drag->setMimeData(data);
		// Runs inside exec, once the drag owns its selection.
		QTimer::singleShot(0, drag, [data] { data->PublishName(); });
		// A link to a copy of the caller's own would outlive it.
		Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
		if (!directSave)
			actions |= Qt::LinkAction;
		drag->exec(actions, Qt::CopyAction);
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
