// The device-type dialog over real assembly files in three folders.
#include "headapp/EditionSelectDlg.h"
#include "headapp/VantorModularApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Writes files given as "folder/name.asm=content" (folder 0, 1 or 2) into the three folders.
void WriteFiles(const QStringList& folders, const QStringList& files)
{
    // Splits at the first slash and the first equals sign; the content has further equals signs of
    // its own. In "0/alpha.asm=name = ..." they stand at 1 and 11, so the name is the 11 - 1 - 1 =
    // 9 characters from position 2.
    for (const QString& entry : files) {
        const int slash = entry.indexOf('/');
        const int equals = entry.indexOf('=');
        const QString folder = folders.at(entry.left(slash).toInt());
        QFile file(folder + '/' + entry.mid(slash + 1, equals - slash - 1));
        // QVERIFY returns from the function it stands in, so it needs a void function, and a
        // failure here ends this helper but not its caller.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry.mid(equals + 1).toUtf8());
    }
}

}  // namespace

class TestEditionSelect : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { CVantorModularApp::InstallTranslations(); }

    // The digit before the slash picks the folder, and a lower digit takes precedence when the
    // same file name appears twice.
    void listing_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("fileNames");
        QTest::addColumn<bool>("hasEdition");
        QTest::addColumn<QString>("edition");

        QTest::newRow("one name in two folders, the program folder's wins")
            << QStringList{"0/alpha.asm=name = \"Alpha from the program\"\n", "1/alpha.asm=name = \"Alpha from documents\"\n"}
            << QStringList{"Alpha from the program"} << QStringList{"alpha.asm"} << true << "alpha";
        // Documents come before system, so Head.asm wins and hides both other spellings. The
        // edition keeps the winner's own upper and lower case.
        QTest::newRow("case variants count as one")
            << QStringList{"1/Head.asm=name = \"Documents head\"\n", "2/HEAD.asm=name = \"System head\"\n", "2/head.ASM=name = \"Third\"\n"}
            << QStringList{"Documents head"} << QStringList{"Head.asm"} << true << "Head";
        // The text shown keeps the extension, while the edition is the file name without it.
        QTest::newRow("a nameless assembly is listed under its file name")
            << QStringList{"2/kelvarhead.asm=deviceType = 1\n"} << QStringList{"kelvarhead.asm"}
            << QStringList{"kelvarhead.asm"} << true << "kelvarhead";
        // The calibration block is never closed, so loading fails, yet the file can still be
        // chosen.
        QTest::newRow("an assembly that does not load is listed under its file name")
            << QStringList{"0/broken.asm=calibration 1 {\n0 0\n"} << QStringList{"broken.asm"} << QStringList{"broken.asm"} << true
            << "broken";
        // The sorting ignores case: by character codes "alpha" would come after "Zeta". The first
        // entry is preselected, so accepting gives "c", the file behind "alpha".
        QTest::newRow("sorted by the text shown, the edition is the file's")
            << QStringList{"0/b.asm=name = \"Zeta\"\n", "1/a.asm=name = \"Mu\"\n", "2/c.asm=name = \"alpha\"\n",
                           "0/notes.txt=not an assembly\n"}
            << QStringList{"alpha", "Mu", "Zeta"} << QStringList{"c.asm", "a.asm", "b.asm"} << true << "c";
        QTest::newRow("names outside ASCII") << QStringList{QString::fromUtf8("1/Kopf-Ä.asm=name = \"Kopf Ä\"\n")}
                                             << QStringList{QString::fromUtf8("Kopf Ä")}
                                             << QStringList{QString::fromUtf8("Kopf-Ä.asm")} << true << QString::fromUtf8("Kopf-Ä");
        QTest::newRow("an empty list gives no edition") << QStringList{} << QStringList{} << QStringList{} << false << QString();
    }

    void listing()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, fileNames);
        QFETCH(bool, hasEdition);
        QFETCH(QString, edition);

        QTemporaryDir root;
        QStringList folders;
        // This order is both the meaning of the digits in the table and the precedence the dialog
        // applies.
        for (const char* name : {"program", "documents", "system"}) {
            QVERIFY(QDir(root.path()).mkdir(name));
            folders << root.filePath(name);
        }
        WriteFiles(folders, files);
        // A folder named like an assembly is no assembly.
        QVERIFY(QDir(folders[2]).mkdir("folder.asm"));

        CEditionSelectDlg dialog(nullptr, folders);
        int result = -1;
        // exec() blocks until the dialog closes, so the checks are queued beforehand and run
        // inside its event loop, when the dialog is already on the screen.
        QTimer::singleShot(0, &dialog, [&] {
            QCOMPARE(dialog.DisplayedNames(), shown);
            QCOMPARE(dialog.FileNames(), fileNames);
            // -1 is the combo box's value for no selection.
            QCOMPARE(dialog.findChild<QComboBox*>("devices")->currentIndex(), shown.isEmpty() ? -1 : 0);
            // An empty list names the folders searched instead; there is nothing not to ask again.
            auto* nothingFound = dialog.findChild<QLabel*>("nothingFound");
            // isVisible() is true only for widgets whose window is shown, so this works from
            // inside exec() and not before it.
            QCOMPARE(nothingFound->isVisible(), shown.isEmpty());
            if (shown.isEmpty()) {
                for (const QString& folder : folders)
                    QVERIFY2(nothingFound->text().contains(folder), qPrintable(nothingFound->text()));
                QVERIFY(!dialog.findChild<QCheckBox*>("doNotAskAgain")->isEnabled());
            }
            // The same click is made in every row. On the disabled box of an empty list it has no
            // effect, which is why m_bDoNotAskAgain is expected to stay false there. The point
            // near the left edge hits the box itself, however wide the widget is.
            QTest::mouseClick(dialog.findChild<QCheckBox*>("doNotAskAgain"), Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        result = dialog.exec();
        // OK closes the dialog as accepted even with nothing to choose, so a caller has to ask
        // HasEdition() before using Edition().
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.HasEdition(), hasEdition);
        QCOMPARE(QString::fromUtf8(dialog.Edition()), edition);
        // The member can be read after exec() has returned, when the widgets are already hidden.
        QCOMPARE(dialog.m_bDoNotAskAgain, !shown.isEmpty());
    }

    // Cancel must yield no edition even though the folder holds an assembly and the box is ticked;
    // the tick alone does not turn the answer into a choice.
    void cancelAnswersCancelWhateverTheBox()
    {
        QTemporaryDir root;
        QFile file(root.filePath("head.asm"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        CEditionSelectDlg dialog(nullptr, {root.path()});
        QTimer::singleShot(0, &dialog, [&] {
            dialog.findChild<QCheckBox*>("doNotAskAgain")->setChecked(true);
            QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(!dialog.HasEdition());
    }
};

QTEST_MAIN(TestEditionSelect)
#include "tst_editionselect.moc"
