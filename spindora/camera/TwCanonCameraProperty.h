// A Canon camera setting read and written through one SDK camera property by its id. Values are
// the SDK's 32-bit codes held as QVariant(uint); the value is read from the camera whenever it is
// asked for, the allowed codes by update() (at session start and on every description event).
// The kinds below give the codes their labels, and two of them icons.
//
// Echo rule: a selection runs with the camera's `updating` flag set and does nothing while it is
// already set (a combo box being refilled, or another selection under way).
// Lifetime: made by the camera's openSession, which owns it; deleted by closeSession, the next
// openSession or the camera's destructor.
#pragma once

#include "spindora/camera/TwCameraProperty.h"

class TwCameraControlCanon;

class TwCanonCameraProperty : public TwCameraProperty
{
    Q_OBJECT
public:
    // Enters itself in the camera's properties under the id, replacing what was there.
    TwCanonCameraProperty(TwCameraControlCanon* camera, int propertyId);

    TwCameraControlCanon* camera;
    int propertyId;

    bool setValue(QVariant v) override;
    QVariant value() override;

public slots:
    void update() override;
    void changeIndex(int ind) override;
};

class TwCanonCameraPropertyBattery : public TwCanonCameraProperty
{
    Q_OBJECT
public:
    using TwCanonCameraProperty::TwCanonCameraProperty;
    QString valueText(QVariant v) override;
};

class TwCanonCameraPropertyAperature : public TwCanonCameraProperty
{
    Q_OBJECT
public:
    using TwCanonCameraProperty::TwCanonCameraProperty;
    QString valueText(QVariant v) override;
    bool sortValues() override { return true; }
};

class TwCanonCameraPropertyShutter : public TwCanonCameraProperty
{
    Q_OBJECT
public:
    using TwCanonCameraProperty::TwCanonCameraProperty;
    // Codes up to 0x0F (the empty code and "Bulb") are never written.
    bool setValue(QVariant v) override;
    QString valueText(QVariant v) override;
    bool sortValues() override { return true; }
    bool sortDescending() override { return true; }
};

class TwCanonCameraPropertyIso : public TwCanonCameraProperty
{
    Q_OBJECT
public:
    using TwCanonCameraProperty::TwCanonCameraProperty;
    QString valueText(QVariant v) override;
};

class TwCanonCameraPropertyProgramMode : public TwCanonCameraProperty
{
    Q_OBJECT
public:
    using TwCanonCameraProperty::TwCanonCameraProperty;
    QString valueText(QVariant v) override;
    QIcon valueIcon(QVariant v) override;
};

class TwCanonCameraPropertyWB : public TwCanonCameraProperty
{
    Q_OBJECT
public:
    using TwCanonCameraProperty::TwCanonCameraProperty;
    QString valueText(QVariant v) override;
    QIcon valueIcon(QVariant v) override;
};

class TwCanonCameraPropertyImageFormat : public TwCanonCameraProperty
{
    Q_OBJECT
public:
    using TwCanonCameraProperty::TwCanonCameraProperty;
    QString valueText(QVariant v) override;
};
