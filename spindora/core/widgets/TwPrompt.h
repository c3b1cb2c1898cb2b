// The one way the program asks the user something modally: message boxes and the standard file
// and folder dialogs. Every window calls these functions instead of QMessageBox and QFileDialog,
// so that a test can answer the questions instead of a person: it installs a handler, which then
// receives each request and returns the answer, and no modal window ever opens.
//
//   TwPromptHandlerScope answers([&](const TwPrompt::Request& request) {
//       asked.append(request);
//       return TwPrompt::Answer::withFiles({folder + "/a.jpg"});
//   });
//
// Without a handler the real windows open (QMessageBox, QFileDialog's static functions). Box
// texts are shown as plain text, never as rich text: they often carry file names and pattern
// results, which may hold "<" and "&". GUI thread only; the handler runs on it and may itself
// open no modal window.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace TwPrompt {

enum class Kind {
    Information, // a box with an information icon
    Warning,     // a box with a warning icon
    Critical,    // a box with an error icon
    Question,    // a box with a question icon
    OpenFile,    // one existing file
    OpenFiles,   // several existing files
    SaveFile,    // a file name to write
    Folder,      // an existing folder
    Text,        // one line of text typed by the user
};

// What is being asked, as the caller gave it.
struct Request {
    Kind kind = Kind::Information;
    QWidget* parent = nullptr;
    QString title;  // the box's title or the dialog's caption
    QString text;   // boxes: the message
    QString folder; // file dialogs: where the dialog starts (a folder or a file in it)
    QString filter; // file dialogs: "Images (*.jpg *.png);;All files (*)"
    QString value;  // text input: the text the field starts with (the label is in text)
    QMessageBox::StandardButtons buttons = QMessageBox::Ok; // boxes
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;

    bool isBox() const { return kind <= Kind::Question; }
};

// The user's answer. A box answers with the button pressed (Escape is the box's escape button,
// NoButton when it has none); a file dialog with the chosen files or folder, none when it was
// cancelled; a text input with the typed text as the one entry of files, none when cancelled.
struct Answer {
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    QStringList files;

    static Answer withButton(QMessageBox::StandardButton button);
    static Answer withFiles(const QStringList& files);
    static Answer withText(const QString& text) { return withFiles({text}); }
    static Answer cancelled() { return Answer(); }
};

using Handler = std::function<Answer(const Request&)>;

// Installs handler for every later prompt (null: the real windows again) and returns the one it
// replaces.
Handler setHandler(Handler handler);
// Asks: through the handler when one is installed, else with the real window.
Answer ask(const Request& request);

// The usual questions. The box functions answer the button pressed.
QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// The file dialogs answer the chosen path(s) with "/" separators, empty when cancelled.
QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
QString existingFolder(QWidget* parent, const QString& caption, const QString& folder);
// A one-line text input box; *ok (when given) is false when it was cancelled.
QString textInput(QWidget* parent, const QString& title, const QString& label, const QString& text = QString(),
                  bool* ok = nullptr);

} // namespace TwPrompt

// Installs a handler for its own lifetime and puts the previous one back when destroyed; what
// tests use.
class TwPromptHandlerScope {
public:
    explicit TwPromptHandlerScope(TwPrompt::Handler handler);
    ~TwPromptHandlerScope();
    TwPromptHandlerScope(const TwPromptHandlerScope&) = delete;
    TwPromptHandlerScope& operator=(const TwPromptHandlerScope&) = delete;

private:
    TwPrompt::Handler m_previous;
};
