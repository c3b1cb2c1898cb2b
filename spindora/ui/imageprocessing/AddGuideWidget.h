// The 17 x 17 button in the corner between the rulers that opens the dialog for a new guide.
#pragma once

#include <QWidget>

class AddGuideWidget : public QWidget {
    Q_OBJECT
public:
    explicit AddGuideWidget(QWidget* parent);

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
