// A camera setting read and written through PTP device properties: the description (datatype,
// writability, range or enumeration) and the value come from the camera through property commands,
// changes go back as SetDevicePropValue. The kinds below give known settings their texts, icons
// and numeric scale.
//
// Echo rules: a value that came from the camera is stored with `changing` set, and a combo box
// being refilled sets the camera's `updating` flag; neither is sent back.
#pragma once

#include "spindora/camera/TwCameraProperty.h"

class TwPtpCameraControl;

class TwPtpCameraProperty : public TwCameraProperty
{
    Q_OBJECT
public:
    TwPtpCameraProperty(TwPtpCameraControl* camera, quint16 code);

    TwPtpCameraControl* ptpCamera;
    quint16 code;
    quint16 datatype = 0;
    quint8 formFlag = 0;
    QVariant rangeStep;
    QVariant currentValue;
    // The camera's answer to the last value sent by setValue (0 before any).
    quint16 lastSetResponse = 0;

    bool setValue(QVariant v) override;
    QVariant value() override;
    void storeValue(QVariant v);
    void parseDescription(const QByteArray& data);

public slots:
    void changeIndex(int ind) override;
    void update() override;
    virtual void updateValue();
};

class TwPtpCameraPropertyBattery : public TwPtpCameraProperty
{
    Q_OBJECT
public:
    using TwPtpCameraProperty::TwPtpCameraProperty;
    QString valueText(QVariant v) override;
};

class TwPtpCameraPropertyAperature : public TwPtpCameraProperty
{
    Q_OBJECT
public:
    using TwPtpCameraProperty::TwPtpCameraProperty;
    QString valueText(QVariant v) override;
    bool sortValues() override { return true; }
};

class TwPtpCameraPropertyShutter : public TwPtpCameraProperty
{
    Q_OBJECT
public:
    using TwPtpCameraProperty::TwPtpCameraProperty;
    QString valueText(QVariant v) override;
    bool sortValues() override { return true; }
};

class TwPtpCameraPropertyProgramMode : public TwPtpCameraProperty
{
    Q_OBJECT
public:
    using TwPtpCameraProperty::TwPtpCameraProperty;
    QString valueText(QVariant v) override;
    QIcon valueIcon(QVariant v) override;
};

class TwPtpCameraPropertyWhiteBalance : public TwPtpCameraProperty
{
    Q_OBJECT
public:
    using TwPtpCameraProperty::TwPtpCameraProperty;
    QString valueText(QVariant v) override;
    QIcon valueIcon(QVariant v) override;
};

class TwPtpCameraPropertyFocalLength : public TwPtpCameraProperty
{
    Q_OBJECT
public:
    using TwPtpCameraProperty::TwPtpCameraProperty;
    QString valueText(QVariant v) override;
};

class TwPtpCameraPropertyExposureIndicate : public TwPtpCameraProperty
{
    Q_OBJECT
public:
    using TwPtpCameraProperty::TwPtpCameraProperty;
    QString valueText(QVariant v) override;
    double valueNumber(QVariant v) override;
};

class TwPtpCameraPropertyCompression : public TwPtpCameraProperty
{
    Q_OBJECT
public:
    using TwPtpCameraProperty::TwPtpCameraProperty;
    QString valueText(QVariant v) override;
};
