// The output settings dialogs rendered offscreen to PNG files at 1280 x 800, one picture per tab,
// which the test then checks: a valid PNG (pngcheck reads it), the window's full size at the
// screen's scale, not one flat colour, no two visible widgets of one parent on top of each other,
// and a tool tip and an accessible name on every button that shows only an icon. CMake runs the
// program twice: as it is, and with QT_SCALE_FACTOR=2 (200 %). The pictures are left in
// "outputdialog-screens" in the working folder.
#include "OutputDialogTestSupport.h"
#include "spindora/testsupport/WindowRenderChecks.h"

#include "spindora/ui/outputdialogs/DialogObjectOutput.h"
#include "spindora/ui/outputdialogs/OutputDialogFactory.h"

#include <QAbstractButton>
#include <QTabWidget>
#include <QtTest>

using namespace WindowRenderChecks;

class TestOutputDialogScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dialogTabs_data();
    void dialogTabs();

private:
    OutputDialogTest::Folders m_folders;
    std::unique_ptr<TwObjectProject> m_project;
    qreal m_scale = 1;
    QString m_pictures;
};

void TestOutputDialogScreens::initTestCase()
{
    OutputDialogTest::initProgram("tst_outputdialogscreens");
    QVERIFY(m_folders.make());
    // A template with a form of its own, so that the HTML tab shows one.
    for (const QString& kind : {QStringLiteral("qtvr"), QStringLiteral("flash"), QStringLiteral("html5")}) {
        QVERIFY(OutputDialogTest::writeTemplate(m_folders.templates() + QLatin1Char('/') + kind, QStringLiteral("a.twt"),
                                                QStringLiteral("form.addLineEdit('title', 'Title', 0, 'Vase');\n"
                                                               "form.addCheckBox('fullscreen', 'Full screen', true);\n"
                                                               "form.addSpinBox('border', 'Border', 2, 0, 10);\n"
                                                               "form.addOutputFormat('HTML (.html)', 'html');")));
    }
    QVERIFY(OutputDialogTest::writeSkin(m_folders.skins() + QStringLiteral("/clean.twsk")));
    const QString levels = QStringLiteral("<leveltileenabled>1</leveltileenabled><leveltile><width>4000</width>"
                                          "</leveltile><leveltile><width>2000</width><loadstart>1</loadstart>"
                                          "</leveltile><html><template>a.twt</template></html>");
    m_project = OutputDialogTest::project(
        m_folders.project(),
        QStringLiteral("<qtvr><filename>movie.mov</filename><html><template>a.twt</template></html></qtvr>"
                       "<flash><version>8</version><filename>movie.swf</filename>%1</flash>"
                       "<htmlcss><filename>player.xml</filename><skinfile>clean.twsk</skinfile>%1</htmlcss>")
            .arg(levels),
        OutputDialogTest::crop(4000, 3000), 3);
    QVERIFY(m_project);
    m_scale = renderScale();
    m_pictures = QDir::current().filePath(QStringLiteral("outputdialog-screens"));
    QVERIFY(QDir().mkpath(m_pictures));
}

void TestOutputDialogScreens::dialogTabs_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tabs");
    QTest::newRow("QuickTime VR") << 0 << "qtvr" << 2;
    QTest::newRow("Flash 8 (with the loading tab)") << 1 << "flash" << 6;
    QTest::newRow("HTML5") << 2 << "html5" << 4;
}

void TestOutputDialogScreens::dialogTabs()
{
    QFETCH(int, item);
    QFETCH(QString, name);
    QFETCH(int, tabs);
    std::unique_ptr<DialogObjectOutput> dialog(
        createOutputDialog(nullptr, m_project.get(), OutputDialogTest::item(m_project.get(), item)));
    QVERIFY(dialog);
    QCOMPARE(dialog->tabWidget()->count(), tabs);
    for (int tab = 0; tab < tabs; ++tab) {
        dialog->tabWidget()->setCurrentIndex(tab);
        const QString file = QDir(m_pictures).filePath(
            QStringLiteral("%1-%2-%3.png").arg(name).arg(tab).arg(qRound(m_scale * 100)));
        QImage read;
        renderWindowAndCheck(dialog.get(), file, m_scale, &read);
        if (QTest::currentTestFailed())
            return;
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->text().isEmpty() && !button->icon().isNull())
                QVERIFY2(!button->toolTip().isEmpty() && !button->accessibleName().isEmpty(),
                         qPrintable(describeWidget(button)));
        }
    }
}

QTEST_MAIN(TestOutputDialogScreens)
#include "tst_outputdialogscreens.moc"
