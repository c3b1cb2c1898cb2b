// Test helpers for what a library tells the user besides its results:
// - WarningCapture keeps the warnings (and critical messages) of the program's own logging
//   categories ("spindora." ...) while it lives, the channel that the batch export prints on the
//   standard error, so a test can count them and read their text;
// - MessageTrigger calls a function of the test at the moment a category logs a message, debug
//   messages included, so that a test can answer a step of the code that only its log shows;
// - MarkingTranslator translates every text of one translation context into "[tr] " + the text,
//   so a test sees that a message went through translation in the context lupdate extracts.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <cstring>
#include <functional>
#include <mutex>

class WarningCapture {
public:
    explicit WarningCapture(const char* categoryPrefix = "spindora.")
    {
        const std::lock_guard<std::mutex> locker(lock());
        s_prefix = categoryPrefix;
        s_lines.clear();
        s_previous = qInstallMessageHandler(handler);
    }
    ~WarningCapture()
    {
        qInstallMessageHandler(s_previous);
    }
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    // The messages so far, oldest first.
    QStringList lines() const
    {
        const std::lock_guard<std::mutex> locker(lock());
        return s_lines;
    }

private:
    // A std::mutex, which the thread sanitiser follows (Qt's own it does not): messages come from
    // the decoding threads too.
    static std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if ((type == QtWarningMsg || type == QtCriticalMsg) && context.category
            && std::strncmp(context.category, s_prefix, std::strlen(s_prefix)) == 0) {
            const std::lock_guard<std::mutex> locker(lock());
            s_lines.append(message);
        }
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline const char* s_prefix = "spindora.";
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

class MessageTrigger {
public:
    // action gets the text of every message of the category (exactly that name) from now on,
    // on the thread that logs it, before the message goes on to the handler before this one. The
    // category's debug messages are turned on while the trigger lives.
    MessageTrigger(const char* category, std::function<void(const QString&)> action)
    {
        s_category = category;
        s_action = std::move(action);
        s_previousFilter = QLoggingCategory::installFilter(filter);
        s_previous = qInstallMessageHandler(handler);
    }
    ~MessageTrigger()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::installFilter(s_previousFilter);
        s_action = nullptr;
    }
    MessageTrigger(const MessageTrigger&) = delete;
    MessageTrigger& operator=(const MessageTrigger&) = delete;

private:
    static void filter(QLoggingCategory* category)
    {
        if (s_previousFilter)
            s_previousFilter(category);
        if (std::strcmp(category->categoryName(), s_category) == 0)
            category->setEnabled(QtDebugMsg, true);
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && std::strcmp(context.category, s_category) == 0 && s_action)
            s_action(message);
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline const char* s_category = "";
    static inline std::function<void(const QString&)> s_action;
    static inline QLoggingCategory::CategoryFilter s_previousFilter = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

class MarkingTranslator : public QTranslator {
public:
    explicit MarkingTranslator(const char* context) : m_context(context)
    {
        QCoreApplication::installTranslator(this);
    }
    ~MarkingTranslator() override { QCoreApplication::removeTranslator(this); }

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (context && m_context == context && sourceText)
            return QStringLiteral("[tr] ") + QString::fromUtf8(sourceText);
        return QString();
    }

private:
    QByteArray m_context;
};
