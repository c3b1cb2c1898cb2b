// placeholder, filled below
#include <QtTest>
class TestSkinPreview : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestSkinPreview)
#include "tst_skinpreview.moc"
