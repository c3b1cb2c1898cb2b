// VANTORmodular: controls a modular motorised panoramic head from its property pages.
#include "headapp/VantorModularApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VANTORmodular"));
    CVantorModularApp vantor;
    return vantor.Run();
}
