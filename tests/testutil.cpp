#include "testutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

TestDir::TestDir() : FDir(QDir::tempPath() + QStringLiteral("/velm-test-XXXXXX")) {}

QStringList CloseBoxes(const std::function<void()>& action)
{
    QStringList texts;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts << box->text();
        box->buttons().constFirst()->click();
    });
    timer.start();
    action();
    timer.stop();
    return texts;
}
