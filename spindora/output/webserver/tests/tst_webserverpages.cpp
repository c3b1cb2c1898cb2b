// The pages of the local web server as built, without a connection: what clients on other
// machines see, escaping and links, and the player page of each kind of package.
#include "spindora/core/ZipArchive.h"
#include "spindora/output/webserver/TwWebServerPages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestWebServerPages : public QObject {
    Q_OBJECT
private slots:
    void indexForOtherMachines();
    void folderForOtherMachines();
    void entryLinks_data();
    void entryLinks();
    void playerPage_data();
    void playerPage();
};

void TestWebServerPages::indexForOtherMachines()
{
    const QMap<QString, QString> paths{{QStringLiteral("kAFQmDzS"), QStringLiteral("/home/someone/Projects/<shoe>")},
                                       {QStringLiteral("-63p42o_"), QStringLiteral("/home/someone/out.twpkg")}};
    const QByteArray local = TwWebServerPages::indexPage(QString(), QString(), paths, true);
    QVERIFY(local.contains("<li><a href=\"/kAFQmDzS/\">/home/someone/Projects/&lt;shoe&gt;</a> - (kAFQmDzS)</li>\n"));
    QVERIFY(local.indexOf("-63p42o_") < local.indexOf("kAFQmDzS"));
    const QByteArray remote = TwWebServerPages::indexPage(QString(), QString(), paths, false);
    QVERIFY(!remote.contains("/home/someone"));
    QVERIFY(remote.contains("<li><a href=\"/kAFQmDzS/\">&lt;shoe&gt;</a> - (kAFQmDzS)</li>\n"));
    QVERIFY(remote.contains("<li><a href=\"/-63p42o_/\">out.twpkg</a> - (-63p42o_)</li>\n"));
    QVERIFY(TwWebServerPages::indexPage(QString(), QString(), {}, true).contains("No prefixes found.\n"));
}

void TestWebServerPages::folderForOtherMachines()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
    QFile file(dir.filePath(QStringLiteral("a.HTML")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QFile picture(dir.filePath(QStringLiteral("B.png")));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    const QString request = QStringLiteral("/kAFQmDzS/");
    const QByteArray remote = TwWebServerPages::indexPage(request, dir.path(), {}, false);
    QVERIFY(!remote.contains(dir.path().toUtf8()));
    QVERIFY(remote.contains("<title>/kAFQmDzS/</title>"));
    QVERIFY(remote.contains("<div class=\"current\">Current Directory: /kAFQmDzS/</div>"));
    // Name filters ignore case.
    QVERIFY(remote.contains("<div class=\"files\">\n<ul>\n<li><a href=\"/kAFQmDzS/a.HTML\">a.HTML</a></li>\n"));
    QVERIFY(remote.contains("<div class=\"images\">\n<ul>\n<li><a href=\"/kAFQmDzS/B.png\">B.png</a></li>\n"));
    QVERIFY(remote.contains("<div class=\"directories\">\n<ul>\n<li><a href=\"/kAFQmDzS/sub\">sub</a></li>\n"));
    const QByteArray local = TwWebServerPages::indexPage(request, dir.path(), {}, true);
    QVERIFY(local.contains("<title>" + dir.path().toUtf8() + "</title>"));
}

void TestWebServerPages::entryLinks_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("link");
    QTest::newRow("plain") << "/p/" << "a.jpg" << "/p/a.jpg";
    QTest::newRow("below") << "/p/sub" << "a.jpg" << "/p/sub/a.jpg";
    QTest::newRow("space and hash") << "/p/" << "a b#c.html" << "/p/a%20b%23c.html";
    QTest::newRow("quote and angle") << "/p/" << "\"<x>\".png" << "/p/%22%3Cx%3E%22.png";
    QTest::newRow("question mark") << "/p/" << "a?b=c" << "/p/a%3Fb%3Dc";
    QTest::newRow("umlaut") << "/p/" << "\u00e4.png" << "/p/%C3%A4.png";
    QTest::newRow("request path with space") << "/p/my folder" << "x.png" << "/p/my%20folder/x.png";
}

void TestWebServerPages::entryLinks()
{
    QFETCH(QString, request);
    QFETCH(QString, name);
    QFETCH(QString, link);
    QCOMPARE(TwWebServerPages::entryLink(request, name), link);
}

void TestWebServerPages::playerPage_data()
{
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("object player with skin")
        << QStringList{"rotavue_player.js", "skin.js"}
        << QStringList{"src=\"rotavue_player.js\"", "src=\"skin.js\"", "obj=new rotavuePlayer(\"container\");",
                       "skin=new rotavueSkin(obj);", "obj.readConfigUrl(\"object.xml\");"}
        << QStringList{"globara_player.js", "alert("};
    QTest::newRow("object player alone")
        << QStringList{"rotavue_player.js"} << QStringList{"obj=new rotavuePlayer(\"container\");"}
        << QStringList{"skin=", "skin.js"};
    QTest::newRow("both players")
        << QStringList{"globara_player.js", "rotavue_player.js", "skin.js"}
        << QStringList{"src=\"globara_player.js\"", "src=\"rotavue_player.js\"", "pano=new globaraPlayer(\"container\");",
                       "skin=new globaraSkin(pano);", "pano.readConfigUrl(\"pano.xml\");"}
        << QStringList{"obj=new"};
    QTest::newRow("no player") << QStringList{"skin.js"} << QStringList{"alert(\"No player detected!\");"}
                               << QStringList{"new rotavuePlayer", "new globaraPlayer"};
    QTest::newRow("names are exact") << QStringList{"Rotavue_player.js"} << QStringList{"alert(\"No player detected!\");"}
                                     << QStringList{"src=\"Rotavue_player.js\""};
}

void TestWebServerPages::playerPage()
{
    QFETCH(QStringList, members);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    ZipArchive archive;
    for (const QString& member : members)
        archive.addFile("x", member);
    const QByteArray page = TwWebServerPages::packagePlayerPage(&archive);
    QVERIFY(page.startsWith("<!DOCTYPE html>\n"));
    QVERIFY(page.contains("<div id=\"container\" style=\"width:100%;height:100%;\">"));
    QVERIFY(page.contains("<p><b>Please enable Javascript!</b></p>"));
    for (const QString& text : present)
        QVERIFY2(page.contains(text.toUtf8()), qPrintable(text));
    for (const QString& text : absent)
        QVERIFY2(!page.contains(text.toUtf8()), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestWebServerPages)
#include "tst_webserverpages.moc"
