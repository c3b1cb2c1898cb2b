// The "Save as..." dialog of the profiles: one name field, OK and Cancel. OK is enabled exactly
// while the field holds text once it has been edited (it opens enabled, whatever it holds). A
// name that cannot name a profile file (empty, a "/", "..", a NUL or another control character)
// is refused with a message and the dialog stays open.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLineEdit;
class QPushButton;

class CSaveAs : public QDialog {
    Q_OBJECT

public:
    explicit CSaveAs(QWidget* parent = nullptr);

    // Carries the name in (before the dialog runs) and out (after OK).
    QString m_name;

    // Why a name cannot be a profile name, or an empty text when it can.
    static QString RefusalOf(const QString& name);

    // How a refusal is shown: a warning box unless set (tests take the text).
    std::function<void(const QString&)> m_showRefusal;

    QLineEdit* NameField() const { return m_edit; }
    QPushButton* OkButton() const { return m_ok; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnNameChange();

    QLineEdit* m_edit = nullptr;  // 1026
    QPushButton* m_ok = nullptr;
    bool m_initialised = false;
};
