#include "spindora/core/widgets/TwPrompt.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>

namespace TwPrompt {

namespace {

Handler& installedHandler()
{
    static Handler handler;
    return handler;
}

QMessageBox::Icon iconOf(Kind kind)
{
    switch (kind) {
    case Kind::Warning:
        return QMessageBox::Warning;
    case Kind::Critical:
        return QMessageBox::Critical;
    case Kind::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}

Answer showBox(const Request& request)
{
    QMessageBox box(iconOf(request.kind), request.title, request.text, request.buttons, request.parent);
    box.setTextFormat(Qt::PlainText);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    box.exec();
    // Closed without a button (no escape button to stand for Escape): NoButton.
    return Answer::withButton(box.standardButton(box.clickedButton()));
}

Answer showFileDialog(const Request& request)
{
    QStringList files;
    switch (request.kind) {
    case Kind::OpenFile:
        files << QFileDialog::getOpenFileName(request.parent, request.title, request.folder, request.filter);
        break;
    case Kind::OpenFiles:
        files = QFileDialog::getOpenFileNames(request.parent, request.title, request.folder, request.filter);
        break;
    case Kind::SaveFile:
        files << QFileDialog::getSaveFileName(request.parent, request.title, request.folder, request.filter);
        break;
    case Kind::Text: {
        bool ok = false;
        const QString text = QInputDialog::getText(request.parent, request.title, request.text, QLineEdit::Normal,
                                                   request.value, &ok);
        // An empty answer is an answer too; only Cancel gives none.
        return ok ? Answer::withText(text) : Answer::cancelled();
    }
    default:
        files << QFileDialog::getExistingDirectory(request.parent, request.title, request.folder,
                                                   QFileDialog::ShowDirsOnly);
        break;
    }
    files.removeAll(QString());
    return Answer::withFiles(files);
}

QMessageBox::StandardButton box(Kind kind, QWidget* parent, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    Request request;
    request.kind = kind;
    request.parent = parent;
    request.title = title;
    request.text = text;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return ask(request).button;
}

QStringList files(Kind kind, QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    Request request;
    request.kind = kind;
    request.parent = parent;
    request.title = caption;
    request.folder = folder;
    request.filter = filter;
    QStringList chosen = ask(request).files;
    for (QString& file : chosen)
        file = QDir::fromNativeSeparators(file);
    return chosen;
}

} // namespace

Answer Answer::withButton(QMessageBox::StandardButton button)
{
    Answer answer;
    answer.button = button;
    return answer;
}

Answer Answer::withFiles(const QStringList& files)
{
    Answer answer;
    answer.files = files;
    return answer;
}

Handler setHandler(Handler handler)
{
    Handler previous = std::move(installedHandler());
    installedHandler() = std::move(handler);
    return previous;
}

Answer ask(const Request& request)
{
    if (const Handler& handler = installedHandler())
        return handler(request);
    return request.isBox() ? showBox(request) : showFileDialog(request);
}

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return box(Kind::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return box(Kind::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return box(Kind::Critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return box(Kind::Question, parent, title, text, buttons, defaultButton);
}

QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return files(Kind::OpenFile, parent, caption, folder, filter).value(0);
}

QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return files(Kind::OpenFiles, parent, caption, folder, filter);
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return files(Kind::SaveFile, parent, caption, folder, filter).value(0);
}

QString existingFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    return files(Kind::Folder, parent, caption, folder, QString()).value(0);
}

QString textInput(QWidget* parent, const QString& title, const QString& label, const QString& text, bool* ok)
{
    Request request;
    request.kind = Kind::Text;
    request.parent = parent;
    request.title = title;
    request.text = label;
    request.value = text;
    const Answer answer = ask(request);
    if (ok)
        *ok = !answer.files.isEmpty();
    return answer.files.value(0);
}

} // namespace TwPrompt

TwPromptHandlerScope::TwPromptHandlerScope(TwPrompt::Handler handler)
    : m_previous(TwPrompt::setHandler(std::move(handler)))
{
}

TwPromptHandlerScope::~TwPromptHandlerScope()
{
    TwPrompt::setHandler(std::move(m_previous));
}
