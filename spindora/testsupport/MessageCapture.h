// Test helpers for what a library tells the user besides its results:
// - WarningCapture keeps the warnings (and critical messages) of the program's own logging
//   categories ("spindora." ...) while it lives, the channel that the batch export prints on the
//   standard error, so a test can count them and read their text;
// - MarkingTranslator translates every text of one translation context into "[tr] " + the text,
//   so a test sees that a message went through translation in the context lupdate extracts.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <cstring>

class WarningCapture {
public:
    explicit WarningCapture(const char* categoryPrefix = "spindora.")
    {
        QMutexLocker locker(&lock());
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
        QMutexLocker locker(&lock());
        return s_lines;
    }

private:
    static QMutex& lock()
    {
        static QMutex mutex;
        return mutex;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if ((type == QtWarningMsg || type == QtCriticalMsg) && context.category
            && std::strncmp(context.category, s_prefix, std::strlen(s_prefix)) == 0) {
            QMutexLocker locker(&lock());
            s_lines.append(message);
        }
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline const char* s_prefix = "spindora.";
    static inline QStringList s_lines;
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
