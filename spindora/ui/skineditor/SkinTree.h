// The skin editor's element tree: the elements as rows indented by depth, and the sounds. It
// never changes the skin: deletes, drags and drops leave it as signals that the window turns
// into undo commands.
//
// So far the tree lists the elements as rows and has its compact mode; selecting, dragging and
// the sounds join it with the element tree itself. The signals below are those the window
// already listens to.
//
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

class SkinElement;
class SkinModel2;
class SkinSound;

class SkinTree : public QWidget {
    Q_OBJECT
public:
    SkinTree(SkinModel2* model, QWidget* window);

    bool compactMode() const { return m_compact; }
    // The height of one row: 20 compact, 30 normal.
    int rowHeight() const { return m_compact ? 20 : 30; }
    QWidget* editorWindow() const { return m_editorWindow; }

signals:
    void signalDeleteSelectedElements();
    void signalRearrangeSelectedElements(SkinElement* parent, int index);
    void signalDeleteSound(SkinSound* sound);
    void signalDeselect();
    void signalSelectionChanged();
    void signalAddDragDropImage(SkinElement* target, const QImage& image, int x, int y);
    void signalAddDragDropSvgSwf(SkinElement* target, const QByteArray& data, int x, int y, bool svg);
    void signalAddMultipleSounds(const QStringList& files);
    void signalCutCopy(bool cut);
    void signalPaste();
    void signalDeleteActionsModifiers(bool actions);

public slots:
    // Lays the rows out again from the model and repaints.
    void slotUpdateTree();
    void slotDeselectSounds();
    void setCompactMode(bool compact);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SkinModel2* m_model;
    QWidget* m_editorWindow;
    bool m_compact = false;
};

// The scroll area around the tree; it keeps a pointer to the tree.
class TreeScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit TreeScrollArea(QWidget* parent = nullptr);

    SkinTree* tree = nullptr;

signals:
    void signalDeselect();
    void signalAddSound();
    void signalAddMultipleSounds(const QStringList& files);
};
