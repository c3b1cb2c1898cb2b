// The prompt seam: each question reaches the installed handler as asked and comes back with its
// answer, scopes nest and put the previous handler back, and without a handler the real box
// opens with its text as plain text (closed here by a timer, as a user would).
#include "spindora/core/widgets/TwPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

using TwPrompt::Kind;
using TwPrompt::Request;

// Runs the calls of TwPrompt against a handler that records each Request, then once against a real
// QMessageBox. The table test takes a kind, the handler's canned file list and the expected result
// from each row, makes the matching call, flattens what it returns to text and then checks the
// recorded Request field by field. The other two tests need no table: one tracks which handler
// hears a question, the other lets a timer answer the box while the call blocks. Handlers are
// installed through TwPromptHandlerScope, so their lifetime follows the C++ block they stand in.
Q_DECLARE_METATYPE(TwPrompt::Kind)

class TestPrompt : public QObject {
    Q_OBJECT
private slots:
    void questionsReachTheHandler_data();
    void questionsReachTheHandler();
    void scopesNest();
    void realBoxShowsPlainText();
};

void TestPrompt::questionsReachTheHandler_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("files");       // the handler's answer
    QTest::addColumn<QString>("answer");          // what the call returns, as text

    // 1024 is the numeric value of QMessageBox::Ok, the button the handler gives to every box. The
    // file list stays empty because a box never reads it.
    QTest::newRow("information") << Kind::Information << QStringList() << "1024";
    QTest::newRow("warning") << Kind::Warning << QStringList() << "1024";
    QTest::newRow("critical") << Kind::Critical << QStringList() << "1024";
    QTest::newRow("question") << Kind::Question << QStringList() << "1024";
    QTest::newRow("open file") << Kind::OpenFile << QStringList{"/a/b.jpg"} << "/a/b.jpg";
    QTest::newRow("open file cancelled") << Kind::OpenFile << QStringList() << "";
    QTest::newRow("open files") << Kind::OpenFiles << QStringList{"/a/b.jpg", "/a/c.jpg"} << "/a/b.jpg|/a/c.jpg";
    QTest::newRow("save file") << Kind::SaveFile << QStringList{"/a/out.rtvr"} << "/a/out.rtvr";
    QTest::newRow("folder") << Kind::Folder << QStringList{"/a"} << "/a";
    QTest::newRow("text") << Kind::Text << QStringList{"My template"} << "My template|ok";
    // A list holding one empty string is an accepted empty text, while an empty list means
    // cancelled. Both give an empty string, so only the ok flag, appended as "|ok" or
    // "|cancelled", tells them apart.
    QTest::newRow("empty text") << Kind::Text << QStringList{""} << "|ok";
    QTest::newRow("text cancelled") << Kind::Text << QStringList() << "|cancelled";
}

void TestPrompt::questionsReachTheHandler()
{
    QFETCH(Kind, kind);
    QFETCH(QStringList, files);
    QFETCH(QString, answer);

    QWidget parent;
    QList<Request> asked;
    // The lambda holds references to asked and files, so both are declared before the scope and
    // outlive it.
    const TwPromptHandlerScope scope([&](const Request& request) {
        asked.append(request);
        // Text is not a box, so its answer travels in the file list too, as the first entry.
        return request.isBox() ? TwPrompt::Answer::withButton(QMessageBox::Ok) : TwPrompt::Answer::withFiles(files);
    });

    QString got;
    const QString title = QStringLiteral("Title <b>");
    const QString text = QStringLiteral("Text & more");
    const QString folder = QStringLiteral("/start");
    const QString filter = QStringLiteral("Images (*.jpg)");
    switch (kind) {
    case Kind::Information:
        got = QString::number(TwPrompt::information(&parent, title, text));
        break;
    case Kind::Warning:
        got = QString::number(TwPrompt::warning(&parent, title, text));
        break;
    case Kind::Critical:
        got = QString::number(TwPrompt::critical(&parent, title, text));
        break;
    case Kind::Question:
        // The only box call that passes buttons and a default. The other three leave them out,
        // which is why the checks below expect Ok and NoButton from them.
        got = QString::number(TwPrompt::question(&parent, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                                 QMessageBox::Cancel));
        break;
    case Kind::OpenFile:
        got = TwPrompt::openFileName(&parent, title, folder, filter);
        break;
    case Kind::OpenFiles:
        got = TwPrompt::openFileNames(&parent, title, folder, filter).join(QLatin1Char('|'));
        break;
    case Kind::SaveFile:
        got = TwPrompt::saveFileName(&parent, title, folder, filter);
        break;
    case Kind::Folder:
        got = TwPrompt::existingFolder(&parent, title, folder);
        break;
    case Kind::Text: {
        // Starts as false, so an "|ok" row passes only if the call really sets it.
        bool ok = false;
        // folder serves here as the initial text and is expected back in request.value.
        got = TwPrompt::textInput(&parent, title, text, folder, &ok);
        got += ok ? QStringLiteral("|ok") : QStringLiteral("|cancelled");
        break;
    }
    }

    QCOMPARE(got, answer);
    // QCOMPARE returns from the test on failure, so first() is never reached with an empty list.
    QCOMPARE(asked.size(), 1);
    const Request& request = asked.first();
    QCOMPARE(request.kind, kind);
    QCOMPARE(request.parent, &parent);
    QCOMPARE(request.title, title);
    if (request.isBox()) {
        QCOMPARE(request.text, text);
        const bool question = kind == Kind::Question;
        QCOMPARE(int(request.buttons), question ? int(QMessageBox::Ok | QMessageBox::Cancel) : int(QMessageBox::Ok));
        QCOMPARE(request.defaultButton, question ? QMessageBox::Cancel : QMessageBox::NoButton);
    } else if (kind == Kind::Text) {
        QCOMPARE(request.text, text);
        QCOMPARE(request.value, folder);
    } else {
        QCOMPARE(request.folder, folder);
        // existingFolder takes no filter, so its request must carry an empty one.
        QCOMPARE(request.filter, kind == Kind::Folder ? QString() : filter);
    }
}

void TestPrompt::scopesNest()
{
    QStringList heard;
    {
        const TwPromptHandlerScope outer([&](const Request&) {
            heard << QStringLiteral("outer");
            return TwPrompt::Answer::withButton(QMessageBox::Yes);
        });
        {
            const TwPromptHandlerScope inner([&](const Request&) {
                heard << QStringLiteral("inner");
                return TwPrompt::Answer::withButton(QMessageBox::No);
            });
            // Only the inner handler may hear this. If it also passed the question on, heard would
            // hold an extra "outer" and the comparison at the end would fail.
            QCOMPARE(TwPrompt::question(nullptr, QString(), QString()), QMessageBox::No);
        }
        QCOMPARE(TwPrompt::question(nullptr, QString(), QString()), QMessageBox::Yes);
    }
    QCOMPARE(heard, QStringList({"inner", "outer"}));
    // No handler is left behind: a null one means the real windows.
    QVERIFY(!TwPrompt::setHandler(TwPrompt::Handler()));
}

void TestPrompt::realBoxShowsPlainText()
{
    QString shown;
    bool plain = false;
    // Looks for the box until it is there, then answers it.
    QTimer user;
    user.setInterval(10);
    connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick may come before the box is up; the timer keeps running and tries again 10 ms
        // later.
        if (!box)
            return;
        user.stop();
        shown = box->text();
        plain = box->textFormat() == Qt::PlainText;
        // button() returns null for a button the box lacks, so No must stay among the buttons
        // passed to question() below.
        box->button(QMessageBox::No)->click();
    });
    // Must come before question(), which does not return until the box is closed; the ticks are
    // delivered by the box's own event loop.
    user.start();
    const QMessageBox::StandardButton pressed = TwPrompt::question(
        nullptr, QStringLiteral("Question"), QStringLiteral("<b>a.jpg</b> & b"), QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(pressed, QMessageBox::No);
    // The text must come back with its tags and ampersand untouched.
    QCOMPARE(shown, QStringLiteral("<b>a.jpg</b> & b"));
    QVERIFY(plain);
}

QTEST_MAIN(TestPrompt)
#include "tst_prompt.moc"
