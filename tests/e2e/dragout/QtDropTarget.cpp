// A Qt program that takes file drops, as a Qt file manager or editor would: it copies
// every dropped file and folder into the folder named on its command line and logs each
// one. With "xds" it first tries XdndDirectSave when the source offers it: it names the
// place (the folder plus the source's file name) and asks the source to save there.
//   va_qt_drop_target OUT_FOLDER LOG [xds]
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char* const kDirectSave = "XdndDirectSave0";

xcb_connection_t* connection()
{
	auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
	return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
	auto* reply =
	    xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
	xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
	free(reply);
	return atom;
}

bool copy_tree(const QString& from, const QString& to)
{
	QFileInfo info(from);
	if (info.isDir()) {
		if (!QDir().mkpath(to))
			return false;
		for (const QString& name :
		     QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
			if (!copy_tree(from + "/" + name, to + "/" + name))
				return false;
		return true;
	}
	return QFile::copy(from, to);
}

class Target : public QWidget
{
public:
	Target(const QString& out, const QString& log, bool xds) : fOut(out), fLog(log), fXds(xds)
	{
		setWindowTitle("drop-target-qt");
		setAcceptDrops(true);
		auto* layout = new QVBoxLayout(this);
		fLabel = new QLabel(xds ? "Qt target (XdndDirectSave)" : "Qt target (file list)", this);
		layout->addWidget(fLabel);
		resize(300, 200);
	}

protected:
	void dragEnterEvent(QDragEnterEvent* event) override
	{
		Log("enter");
		if (event->mimeData()->hasUrls() || event->mimeData()->hasFormat(kDirectSave))
			event->acceptProposedAction();
	}

	void dropEvent(QDropEvent* event) override
	{
		const QMimeData* data = event->mimeData();
		Log("formats " + data->formats().join(","));
		if (fXds && data->hasFormat(kDirectSave)) {
			char answer = DirectSave(data);
			Log(QString("xds answer ") + QChar(answer ? answer : '-'));
			if (answer == 'S') {
				Finish(event, 1);
				return;
			}
		}
		int count = 0;
		const QList<QUrl> urls = data->urls();
		Log(QString("urls %1").arg(urls.size()));
		for (const QUrl& url : urls) {
			QString path = url.toLocalFile();
			QString name = QFileInfo(path).fileName();
			bool copied = !path.isEmpty() && copy_tree(path, fOut + "/" + name);
			Log(QString(copied ? "copied " : "not copied ") + path);
			count += copied ? 1 : 0;
		}
		Finish(event, count);
	}

private:
	// The target's half of XdndDirectSave: read the name on the source's window, write the
	// place's URI there and ask the source to save.
	char DirectSave(const QMimeData* data)
	{
		xcb_connection_t* c = connection();
		if (c == nullptr)
			return 0;
		auto* owner = xcb_get_selection_owner_reply(
		    c, xcb_get_selection_owner(c, intern(c, "XdndSelection")), nullptr);
		xcb_window_t source = owner != nullptr ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
		free(owner);
		xcb_atom_t property = intern(c, kDirectSave);
		auto* reply = xcb_get_property_reply(
		    c, xcb_get_property(c, 0, source, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
		    nullptr);
		if (reply == nullptr)
			return 0;
		QString name = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
		                                 xcb_get_property_value_length(reply));
		free(reply);
		Log("xds name " + name);
		if (name.isEmpty() || name.contains('/'))
			return 0;
		QByteArray uri = QUrl::fromLocalFile(fOut + "/" + name).toEncoded();
		xcb_change_property(c, XCB_PROP_MODE_REPLACE, source, property, intern(c, "text/plain"), 8,
		                    uint32_t(uri.size()), uri.constData());
		xcb_flush(c);
		QByteArray answer = data->data(kDirectSave);
		return answer.isEmpty() ? 0 : answer[0];
	}

	void Finish(QDropEvent* event, int count)
	{
		event->acceptProposedAction();
		Log(QString("drop done %1").arg(count));
		fLabel->setText(QString("dropped %1").arg(count));
	}

	void Log(const QString& line)
	{
		QFile file(fLog);
		if (file.open(QIODevice::Append | QIODevice::Text))
			QTextStream(&file) << line << "\n";
	}

	QString fOut, fLog;
	bool fXds;
	QLabel* fLabel;
};
} // namespace

int main(int argc, char** argv)
{
	QApplication app(argc, argv);
	if (argc < 3)
		return 2;
	Target target(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
	              argc > 3 && strcmp(argv[3], "xds") == 0);
	target.move(660, 420);
	target.show();
	return app.exec();
}
