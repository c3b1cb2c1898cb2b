// A tag editor: one removable label per tag, followed by an editable combo box in which the user
// types a new tag or picks a known one. The dialog base binds it to a text of tags joined by "|".
#pragma once

#include <QImage>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QComboBox;
class QHBoxLayout;

// One tag: a rounded box with the tag's text and a remove icon at its right. A click on the icon
// emits tagRemoved.
class TwTagLabel : public QLabel {
    Q_OBJECT
public:
    TwTagLabel(const QString& text, QWidget* parent = nullptr);
    ~TwTagLabel() override;

    // The icon's horizontal extent, in the label's coordinates.
    int iconLeft() const { return m_iconX; }
    int iconRight() const { return m_iconX + m_icon.width(); }

signals:
    void tagRemoved(QString tag);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool overIcon(int x) const { return x > m_iconX && x < m_iconX + m_icon.width(); }

    QImage m_icon;
    // The box's width (the label is one pixel wider for its outline), its height, where the icon
    // starts and the baseline height of the text.
    int m_width = 0;
    int m_height = 0;
    int m_iconX = 0;
    int m_textHeight = 0;
};

class TwTagsWidget : public QWidget {
    Q_OBJECT
public:
    explicit TwTagsWidget(QWidget* parent = nullptr);
    ~TwTagsWidget() override;

    // Replaces all tags: each entry goes through tagAdded in order, so empty, repeated and (without
    // allowNewTags) unknown tags are dropped.
    void setTags(const QStringList& list);
    // The tags joined with "|".
    QString tagsText() const;

    const QStringList& tags() const { return m_tags; }
    // The labels, in the order of tags().
    const std::vector<TwTagLabel*>& labels() const { return m_labels; }
    // The tag input; its items are the known tags.
    QComboBox* comboBox() const { return m_combo; }

    // Whether tags the combo box does not list may be added.
    bool allowNewTags = true;

signals:
    void doResize();
    void tagsChanged(QStringList tags);

public slots:
    void tagAdded(const QString& tag);
    void tagRemoved(const QString& tag);
    void tagSelected(const QString& tag);

private:
    // Takes the label out of the layout and deletes it once control has left it (a label is
    // removed from inside its own mouse event).
    void discardLabel(TwTagLabel* label);

    QComboBox* m_combo = nullptr;
    QHBoxLayout* m_layout = nullptr;
    QStringList m_tags;
    std::vector<TwTagLabel*> m_labels;
};
