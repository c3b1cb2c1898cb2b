// The title bar of one collapsible group of the properties panel: a triangle and the title. A
// plain click opens or closes the group's content, an Alt click toggles solo mode (and opens the
// group when solo mode turns on), a Ctrl click asks for every group to take the opposite of this
// one's state. The content widget is not owned.
//
// GUI thread only.
#pragma once

#include <QFrame>
#include <QImage>
#include <QPointer>

class CollapseHeader : public QFrame {
    Q_OBJECT
public:
    CollapseHeader(const QString& title, QWidget* content, QWidget* parent);

    // Stores open; with applyToContent the content is shown or hidden to match.
    void setOpen(bool open, bool applyToContent);
    bool isOpen() const { return m_open; }
    bool isSolo() const { return m_solo; }
    QString title() const { return m_title; }
    QWidget* content() const { return m_content; }
    // The header's own visibility; the content shows only while the header shows and is open.
    void setVisible(bool visible) override;

signals:
    void toggled(bool open);
    void toggleSoloMode(bool solo);
    void toggleAllOpen(bool open);

public slots:
    void setSoloMode(bool solo);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Raised, or plain while solo mode is on and the group closed.
    void updateFrame();

    QPointer<QWidget> m_content;
    QString m_title;
    QImage m_openImage;
    QImage m_closedImage;
    bool m_open = true;
    bool m_solo = false;
};
