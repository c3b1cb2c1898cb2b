// The small widgets of the capture window that show and change one camera setting each: a value
// label, a combo box of the allowed values where the setting can be changed, and per kind an icon
// (battery level, focal length, shooting mode), the exposure scale, or a quick combo box stepped
// with arrow buttons and mouse drags. A widget binds to a TwCameraProperty with setCameraProperty
// and follows it through the property's signals: changedEnum rebuilds it (setupWidget),
// changedValue updates icons and the scale (updateWidget), changedText the label, changedIndex the
// combo box's selection. Works with any driver's properties.
//
// GUI thread only. The property and the camera are not owned; the capture window binds the
// widgets again (or to null) before they go.
#pragma once

#include "spindora/camera/TwCameraControl.h"
#include "spindora/camera/TwCameraProperty.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class TwExposureIndicatorWidget;
class TwQuickAccessCombobox;

// Registers the widgets' pictures (":/images/battery_0.png" ... ":/images/arrow_right.png"), which a
// static link would leave out; the widgets call it themselves.
void twInitCameraWidgetImages();

class TwCameraPropertyWidget : public QWidget {
    Q_OBJECT
public:
    TwCameraPropertyWidget(bool withCombo, QWidget* parent = nullptr);

    // Binds the widget (property may be null: no such setting; camera null: no camera) and
    // rebuilds it.
    virtual void setCameraProperty(TwCameraProperty* property, TwCameraControl* camera);

    TwCameraProperty* cameraProperty() const { return property; }
    QLabel* valueLabelWidget() const { return valueLabel; }
    QComboBox* comboBoxWidget() const { return comboBox; }

public slots:
    virtual void setupWidget();
    virtual void updateWidget(QVariant value);

protected:
    // The text when no writable property shows its value: its current text, notAvailableText
    // with a camera but without the property, "-" without a camera.
    QString fallbackText() const;
    // Joins the bound property's signals to the widget (the property is not null).
    virtual void connectProperty();
    // Keeps a connection to the bound property, dropped when another one is bound.
    void keep(const QMetaObject::Connection& connection) { connections << connection; }

    bool withCombo;
    QHBoxLayout* layout;
    QLabel* valueLabel;
    QComboBox* comboBox = nullptr;
    QPointer<TwCameraProperty> property;
    QPointer<TwCameraControl> camera;
    QString notAvailableText;

private:
    QList<QMetaObject::Connection> connections;
};

class TwCameraPropertyWidgetBattery : public TwCameraPropertyWidget {
    Q_OBJECT
public:
    explicit TwCameraPropertyWidgetBattery(QWidget* parent = nullptr);
    QLabel* iconLabelWidget() const { return iconLabel; }
    // The icon for a battery level in percent.
    static QString iconPath(int level);

public slots:
    void setupWidget() override;
    void updateWidget(QVariant value) override;

private:
    QLabel* iconLabel;
};

class TwCameraPropertyWidgetFocalLength : public TwCameraPropertyWidget {
    Q_OBJECT
public:
    explicit TwCameraPropertyWidgetFocalLength(QWidget* parent = nullptr);
    QLabel* iconLabelWidget() const { return iconLabel; }

public slots:
    void setupWidget() override;

private:
    QLabel* iconLabel;
};

class TwCameraPropertyWidgetExposureIndicator : public TwCameraPropertyWidget {
    Q_OBJECT
public:
    explicit TwCameraPropertyWidgetExposureIndicator(QWidget* parent = nullptr);
    TwExposureIndicatorWidget* indicatorWidget() const { return indicator; }
    QLabel* iconLabelWidget() const { return iconLabel; }

public slots:
    void setupWidget() override;
    void updateWidget(QVariant value) override;

private:
    TwExposureIndicatorWidget* indicator;
    QLabel* iconLabel;
};

class TwCameraPropertyWidgetWB : public TwCameraPropertyWidget {
    Q_OBJECT
public:
    TwCameraPropertyWidgetWB(bool withCombo, QWidget* parent = nullptr);

public slots:
    void setupWidget() override;
};

class TwCameraPropertyWidgetProgramMode : public TwCameraPropertyWidget {
    Q_OBJECT
public:
    explicit TwCameraPropertyWidgetProgramMode(QWidget* parent = nullptr);
    QLabel* iconLabelWidget() const { return iconLabel; }

public slots:
    void setupWidget() override;
    void updateWidget(QVariant value) override;

private:
    QLabel* iconLabel;
};

class TwCameraPropertyWidgetQuickCombobox : public TwCameraPropertyWidget {
    Q_OBJECT
public:
    explicit TwCameraPropertyWidgetQuickCombobox(QWidget* parent = nullptr);

    TwQuickAccessCombobox* quickComboWidget() const { return quickCombo; }
    QPushButton* leftButtonWidget() const { return leftButton; }
    QPushButton* rightButtonWidget() const { return rightButton; }
    // The four arrow pictures: left, left disabled, right, right disabled.
    QImage arrowImage(int which) const { return arrowImages[which]; }

public slots:
    void setupWidget() override;

protected:
    void connectProperty() override;

private slots:
    void leftPressed();
    void rightPressed();
    void updateButtons();

private:
    void stepBy(int delta);

    TwQuickAccessCombobox* quickCombo;
    QPushButton* leftButton;
    QPushButton* rightButton;
    QImage arrowImages[4];
    int step = 1;
};
