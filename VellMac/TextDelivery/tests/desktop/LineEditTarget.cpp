// A Qt window with one line edit and an Edit menu holding Paste, as a target application for
// the text-delivery desktop tests.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    auto* field = new QLineEdit(&window);
    field->setAccessibleName("target field");
    field->setText(argc > 1 ? QString::fromUtf8(argv[1]) : QString());
    window.setCentralWidget(field);
    QMenu* edit = window.menuBar()->addMenu("&Edit");
    QAction* paste = edit->addAction("&Paste");
    paste->setShortcut(QKeySequence::Paste);
    QObject::connect(paste, &QAction::triggered, field, &QLineEdit::paste);
    window.resize(400, 80);
    window.show();
    field->setFocus();
    return application.exec();
}
