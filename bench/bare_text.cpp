// The bare window with one line of Japanese text: what drawing text adds to start-up
// (fontconfig, a CJK font, shaping), apart from anything the diary itself does.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("カレンダー 登録(S) 終了(X)"));
    window.setWindowTitle(QStringLiteral("bare-text"));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
