// The yardstick for the editor's start-up: an empty Qt window of the same
// size, started and ended the same way.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {
class TFirstPaint : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject *, QEvent *Event) override {
    if (Event->type() == QEvent::Paint)
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return false;
  }
};
} // namespace

int main(int argc, char **argv) {
  QApplication App(argc, argv);
  QWidget Window;
  Window.resize(631, 429);
  Window.installEventFilter(new TFirstPaint(&Window));
  Window.show();
  return App.exec();
}
