// A second program for the drop tests: a window that starts a drag of the
// file named on its command line when the mouse is pressed in it.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

class DragSource : public QWidget
{
public:
	explicit DragSource(const QString& path) : fPath(path)
	{
		setWindowTitle("drag-helper");
		resize(160, 120);
	}

protected:
	void mousePressEvent(QMouseEvent*) override
	{
		auto* data = new QMimeData;
		data->setUrls({QUrl::fromLocalFile(fPath)});
		auto* drag = new QDrag(this);
		drag->setMimeData(data);
		drag->exec(Qt::CopyAction);
	}

private:
	QString fPath;
};

int main(int argc, char** argv)
{
	QApplication app(argc, argv);
	if (argc < 2)
		return 2;
	DragSource source(QString::fromLocal8Bit(argv[1]));
	source.move(600, 100);
	source.show();
	return app.exec();
}
