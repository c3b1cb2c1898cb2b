// An information message with a "Do not warn again" check box. Once the user confirms it with
// the box checked, the message is not shown again for this user: the bool setting
// "ignoremessage/" + key of the application's settings store says so.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QDialogButtonBox;
class QLabel;

class TwMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit TwMessageBox(QWidget* parent = nullptr);
    ~TwMessageBox() override;

    // The message, plain or rich text as the label decides.
    void setText(const QString& text);
    // The part of the setting's name under which the choice is remembered; with an empty key
    // nothing is remembered.
    void setKey(const QString& key);
    QString key() const { return m_key; }

    // The key a message without its own key is remembered under: the MD5 digest of the text
    // (UTF-8) in lower-case hexadecimal. Never empty.
    static QString keyForText(const QString& text);
    // The name of the setting that remembers the choice for key, exactly "ignoremessage/" + key.
    static QString settingName(const QString& key);

    // Shows the message modally unless it was suppressed for key (or, without a key, for the
    // text); returns when the box is closed.
    static void showOnce(const QString& text, const QString& key = QString());

    QLabel* label() const { return m_label; }
    QCheckBox* checkBox() const { return m_check; }
    QDialogButtonBox* buttonBox() const { return m_buttons; }

public slots:
    // Remembers the choice when the box is checked and the key is not empty, then closes the box
    // as accepted. Closing it any other way remembers nothing.
    void accept() override;

private:
    QString m_key;
    QLabel* m_label = nullptr;
    QLabel* m_icon = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QCheckBox* m_check = nullptr;
};
