/*
 * Tests clearLayout and setLayoutEnabled on layouts that hold further layouts. Each test builds a
 * small widget tree under a panel on the stack, calls the function on the outer layout only, and
 * checks what happened to the widgets further down. Both functions must also accept a null layout.
 */
#include "spindora/core/widgets/TwLayoutUtils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

class TestLayoutUtils : public QObject {
    Q_OBJECT
private slots:
    void clearLayoutEmptiesNestedLayouts();
    void setLayoutEnabledReachesNestedWidgets();
};

void TestLayoutUtils::clearLayoutEmptiesNestedLayouts()
{
    QWidget panel;
    auto* outer = new QVBoxLayout(&panel);
    auto* nested = new QHBoxLayout;
    outer->addLayout(nested);
    // A QPointer turns null when its object is deleted, so the checks can tell a closed widget
    // from a deleted one.
    QPointer<QPushButton> first = new QPushButton(QStringLiteral("first"));
    QPointer<QPushButton> second = new QPushButton(QStringLiteral("second"));
    nested->addWidget(first);
    nested->addWidget(second);
    QPointer<QCheckBox> deletesItself = new QCheckBox(QStringLiteral("goes away"));
    deletesItself->setAttribute(Qt::WA_DeleteOnClose);
    outer->addWidget(deletesItself);
    outer->addStretch();
    QPointer<QLayout> nestedPointer = nested;
    panel.show();
    QVERIFY(first->isVisible());

    clearLayout(outer);
    QCOMPARE(outer->count(), 0);
    QVERIFY(nestedPointer.isNull());   // emptied, then deleted with its item
    // The buttons are closed, not deleted; they stay children of the panel.
    QVERIFY(!first.isNull() && !second.isNull());
    QVERIFY(first->isHidden() && second->isHidden());
    QCOMPARE(first->parentWidget(), &panel);
    // Closing a widget with WA_DeleteOnClose only posts its deletion. No event loop runs here, so
    // the event has to be sent by its type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(deletesItself.isNull());

    clearLayout(outer);   // an empty layout stays empty
    clearLayout(nullptr);
    QCOMPARE(outer->count(), 0);
}

void TestLayoutUtils::setLayoutEnabledReachesNestedWidgets()
{
    QWidget panel;
    auto* outer = new QVBoxLayout(&panel);
    auto* nested = new QHBoxLayout;
    auto* deeper = new QHBoxLayout;
    auto* top = new QPushButton;
    auto* inner = new QPushButton;
    auto* innermost = new QCheckBox;
    outer->addWidget(top);
    outer->addLayout(nested);
    nested->addWidget(inner);
    // Spacing is an item with neither widget nor layout; the walk must pass it to reach the deeper
    // layout.
    nested->addSpacing(10);
    nested->addLayout(deeper);
    deeper->addWidget(innermost);

    setLayoutEnabled(outer, false);
    QVERIFY(!top->isEnabled() && !inner->isEnabled() && !innermost->isEnabled());
    // Disabling the panel would also disable its children, and the line above would pass all the
    // same.
    QVERIFY(panel.isEnabled());
    setLayoutEnabled(outer, true);
    QVERIFY(top->isEnabled() && inner->isEnabled() && innermost->isEnabled());
    setLayoutEnabled(nullptr, false);
}

QTEST_MAIN(TestLayoutUtils)
#include "tst_layoututils.moc"
