// One adjustable or displayed camera setting. Drivers create one object per setting their camera
// offers and own it; widgets show and change the setting only through this class. The combo box
// and slider helpers live in TwCameraPropertyWidgets.h, so this model stays headless.
//
// Threads: GUI thread only.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QVariant>

class TwCameraControl;

class TwCameraProperty : public QObject
{
    Q_OBJECT
public:
    explicit TwCameraProperty(TwCameraControl* camera);

    bool readOnly = true;
    bool changing = false;
    TwCameraControl* camera;
    QVariant lastValue;
    QList<QVariant> allowedValues;
    QVariant rangeMinimum;
    QVariant rangeMaximum;

    virtual bool setValue(QVariant v);
    virtual QVariant value();
    virtual int currentIndex();
    virtual QString currentText();
    virtual QString valueText(QVariant v);
    virtual double valueNumber(QVariant v);
    virtual QIcon valueIcon(QVariant v);
    virtual void update();
    virtual bool isReadOnly();
    virtual bool sortValues();
    virtual bool sortDescending();

    // Sorts by number when sortValues() says so (descending with sortDescending()).
    void sortValueList(QList<QVariant>& values);

    // The icon at a path of this library's images (camera_images.qrc); an empty icon for null.
    static QIcon resourceIcon(const char* path);

signals:
    void changedIndex(int ind);
    void changedText(QString text);
    void changedValue(QVariant v);
    void changedEnum();

public slots:
    virtual void changeIndex(int index);
    virtual bool checkChanges();
};
