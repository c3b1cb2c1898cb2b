#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwMessageBox.h"
#include "spindora/core/TwSystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// A text whose MD5 digest begins with a zero byte (006011b8...): read as raw bytes up to the
// first zero, its key would be empty.
const QString kZeroDigestText = QStringLiteral("Please check the output folder (50).");

// Answers every TwMessageBox that runs modally while it exists, with the given action, and
// counts them. Boxes that never appear leave the count at 0.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::function<void(TwMessageBox*)> answer)
        : m_answer(std::move(answer))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<TwMessageBox*>(QApplication::activeModalWidget());
            // A box is marked on the box itself once answered: the next box may well be made at
            // the address of the one before, so an address cannot tell two boxes apart.
            if (!box || box->property(kAnsweredProperty).isValid())
                return;
            box->setProperty(kAnsweredProperty, ++shown);
            texts << box->label()->text();
            m_answer(box);
        });
        m_timer.start();
    }

    int shown = 0;
    QStringList texts;

private:
    static constexpr const char* kAnsweredProperty = "tst_answered";
    std::function<void(TwMessageBox*)> m_answer;
    QTimer m_timer;
};

void confirmChecked(TwMessageBox* box)
{
    box->checkBox()->setChecked(true);
    box->buttonBox()->button(QDialogButtonBox::Ok)->click();
}

void confirmUnchecked(TwMessageBox* box)
{
    box->buttonBox()->button(QDialogButtonBox::Ok)->click();
}

// The window's close button: the box is checked but closed without OK.
void closeChecked(TwMessageBox* box)
{
    box->checkBox()->setChecked(true);
    box->close();
}

void escapeChecked(TwMessageBox* box)
{
    box->checkBox()->setChecked(true);
    QTest::keyClick(box, Qt::Key_Escape);
}

// How many boxes two showOnce calls in a row show.
int boxesShownByTwoCalls(const QString& text, const QString& key, const std::function<void(TwMessageBox*)>& answer)
{
    BoxAnswerer answerer(answer);
    TwMessageBox::showOnce(text, key);
    TwMessageBox::showOnce(text, key);
    return answerer.shown;
}

using Answer = void (*)(TwMessageBox*);

} // namespace

Q_DECLARE_METATYPE(Answer)

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void boxLayout();

    void secondCall_data();
    void secondCall();

    void derivedKeys_data();
    void derivedKeys();
    void textsWithoutKeyAreRememberedApart();
    void keyIsStoredAsGiven();
};

void TestMessageBox::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    QCoreApplication::setOrganizationName(QString::fromLatin1(settingsOrganizationName));
    // A store of its own: test programs run in parallel, and each clears its store per test.
    QCoreApplication::setApplicationName(QString::fromLatin1(settingsApplicationName)
                                        + QStringLiteral("-tst_messagebox"));
    QVERIFY2(QSettings().fileName().contains(QLatin1String(".qttest")), qPrintable(QSettings().fileName()));
}

void TestMessageBox::init()
{
    QSettings().clear();
}

void TestMessageBox::boxLayout()
{
    TwMessageBox box;
    box.setText(QStringLiteral("Saved <b>before</b> export"));
    QVERIFY(box.windowTitle().isEmpty());
    QCOMPARE(box.label()->objectName(), QStringLiteral("qt_msgbox_label"));
    QCOMPARE(box.label()->text(), QStringLiteral("Saved <b>before</b> export"));
    QVERIFY(box.label()->openExternalLinks());
    QVERIFY(box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")));
    QCOMPARE(box.buttonBox()->objectName(), QStringLiteral("qt_msgbox_buttonbox"));
    QCOMPARE(box.buttonBox()->buttons().size(), 1);
    QVERIFY(box.buttonBox()->button(QDialogButtonBox::Ok));
    QCOMPARE(box.checkBox()->text(), QStringLiteral("Do not warn again"));
    QVERIFY(!box.checkBox()->isChecked());
    QVERIFY(box.windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
}

void TestMessageBox::secondCall_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("remembered");

    QTest::newRow("confirmed with the box checked") << Answer(confirmChecked)
                                                    << QStringLiteral("projectsaved") << 1 << true;
    QTest::newRow("confirmed unchecked") << Answer(confirmUnchecked)
                                         << QStringLiteral("projectsaved") << 2 << false;
    QTest::newRow("closed with the close button") << Answer(closeChecked)
                                                  << QStringLiteral("quickshoottrigger") << 2 << false;
    QTest::newRow("closed with Escape") << Answer(escapeChecked)
                                        << QStringLiteral("quickshoottrigger") << 2 << false;
    QTest::newRow("no key, confirmed checked") << Answer(confirmChecked) << QString()
                                               << 1 << true;
}

void TestMessageBox::secondCall()
{
    QFETCH(Answer, answer);
    QFETCH(QString, key);
    QFETCH(int, shown);
    QFETCH(bool, remembered);

    const QString text = QStringLiteral("The project must be saved before exporting the first file.");
    QCOMPARE(boxesShownByTwoCalls(text, key, answer), shown);
    const QString stored = key.isEmpty() ? TwMessageBox::keyForText(text) : key;
    QCOMPARE(QSettings().value(QStringLiteral("ignoremessage/") + stored, false).toBool(), remembered);
}

void TestMessageBox::derivedKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain text") << QStringLiteral("Hello");
    QTest::newRow("empty text") << QString();
    QTest::newRow("digest starts with a zero byte") << kZeroDigestText;
    QTest::newRow("non-Latin text") << QStringLiteral("Bitte speichern: \u00e4\u00f6\u00fc \u65e5\u672c");
}

void TestMessageBox::derivedKeys()
{
    QFETCH(QString, text);
    const QString key = TwMessageBox::keyForText(text);
    // Readable and never empty: the digest in hexadecimal, as other tools print it.
    QCOMPARE(key, QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex()));
    QCOMPARE(key.size(), 32);

    // The message can be suppressed, also when its raw digest would have given an empty key.
    QCOMPARE(boxesShownByTwoCalls(text, QString(), confirmChecked), 1);
    QVERIFY(QSettings().value(TwMessageBox::settingName(key)).toBool());
}

void TestMessageBox::textsWithoutKeyAreRememberedApart()
{
    BoxAnswerer answerer(confirmChecked);
    TwMessageBox::showOnce(QStringLiteral("First hint"));
    TwMessageBox::showOnce(QStringLiteral("Second hint"));
    TwMessageBox::showOnce(QStringLiteral("First hint"));
    TwMessageBox::showOnce(QStringLiteral("Second hint"));
    QCOMPARE(answerer.texts, QStringList({QStringLiteral("First hint"), QStringLiteral("Second hint")}));
}

void TestMessageBox::keyIsStoredAsGiven()
{
    QCOMPARE(boxesShownByTwoCalls(QStringLiteral("Hint"), QStringLiteral("export/html5"), confirmChecked), 1);
    QSettings settings;
    QVERIFY(settings.value(QStringLiteral("ignoremessage/export/html5")).toBool());
    QCOMPARE(settings.allKeys(), QStringList({QStringLiteral("ignoremessage/export/html5")}));

    // A box with an empty key remembers nothing, whatever the check box says.
    TwMessageBox box;
    box.checkBox()->setChecked(true);
    box.accept();
    QCOMPARE(box.result(), int(QDialog::Accepted));
    QCOMPARE(QSettings().allKeys().size(), 1);
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
