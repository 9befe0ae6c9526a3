#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quenfold"));
    QLabel window(QStringLiteral("quenfold"));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
