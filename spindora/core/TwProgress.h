// Progress reporting of long operations. A TwProgress receives the step counts, status text and
// errors of an operation and answers whether the user has cancelled it. This base class is a
// silent sink: it keeps the values and writes texts and errors to the debug channel.
//
// Conventions for operations that take a TwProgress pointer:
// - The pointer may be null: then nothing is reported and nothing is ever cancelled.
// - A nested operation gets the pointer that subProgress() answers (null again when there is no
//   further level).
// - An operation of n passes over m items sets the pass count to n before the maximum m, and for
//   pass k (from 0) sets the offset to k * m and reports values 0 to m.
// - Cancellation is asked for per item; a cancelled operation answers -1 (or false).
#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class TwProgress : public QObject {
    Q_OBJECT
public:
    explicit TwProgress(QObject* parent = nullptr);
    ~TwProgress() override;

    // The number of steps of one pass.
    virtual int maximum() const;
    virtual void setMaximum(int maximum);
    virtual QString text() const;
    virtual void setText(const QString& text);
    // A heading shown before the text.
    virtual QString title() const;
    virtual void setTitle(const QString& title);
    virtual bool isCancelled() const;
    virtual void setCancelled(bool cancelled);
    virtual int value() const;
    virtual void setValue(int value);
    // Steps done by earlier passes, added to the value when shown.
    virtual int offset() const;
    virtual void setOffset(int offset);
    virtual int passCount() const;
    virtual void setPassCount(int passCount);
    // setValue(value() + 1), both through the virtual operations.
    virtual void increment();
    virtual void start();
    virtual void finish();
    virtual void error(const QString& message);
    // The progress object for a nested operation; null here.
    virtual TwProgress* subProgress();

private:
    int m_maximum = 100;
    int m_value = 0;
    int m_passCount = 1;
    int m_offset = 0;
    bool m_cancelled = false;
    QString m_text;
    QString m_title;
};

// The progress of work on a thread of its own that is only asked whether to stop: isCancelled
// reads a flag that another thread sets, safe from any thread. Everything else is the silent sink
// of the base class, for the working thread alone.
class TwCancelFlag : public TwProgress {
public:
    explicit TwCancelFlag(const std::atomic<bool>& cancelled)
        : m_cancelled(cancelled)
    {
    }
    bool isCancelled() const override { return m_cancelled.load(); }

private:
    const std::atomic<bool>& m_cancelled;
};
