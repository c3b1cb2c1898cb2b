// The user data of a project ("userdata"): information about the object that the outputs carry.
#pragma once

#include "spindora/core/TwConfigNode.h"

// Exposes eight free-text settings as scriptable properties, each backed by one child element of
// the node. Nothing is cached: a getter searches the element's children on each call and a setter
// writes straight into the document, so changes made to the document by other means show up on the
// next read. A missing element and an empty one both read as an empty string.
class RtvConfigObjectUserdata : public TwConfigNode {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle SCRIPTABLE true STORED true)
    Q_PROPERTY(QString description READ description WRITE setDescription SCRIPTABLE true STORED true)
    Q_PROPERTY(QString author READ author WRITE setAuthor SCRIPTABLE true STORED true)
    Q_PROPERTY(QString dateTime READ dateTime WRITE setDateTime SCRIPTABLE true STORED true)
    Q_PROPERTY(QString copyright READ copyright WRITE setCopyright SCRIPTABLE true STORED true)
    Q_PROPERTY(QString source READ source WRITE setSource SCRIPTABLE true STORED true)
    Q_PROPERTY(QString information READ information WRITE setInformation SCRIPTABLE true STORED true)
    Q_PROPERTY(QString comment READ comment WRITE setComment SCRIPTABLE true STORED true)
public:
    explicit RtvConfigObjectUserdata(const QDomNode& node);

    QString title() const { return getString("title"); }
    // With an empty value this creates no element, but it does empty one that exists.
    void setTitle(const QString& value) { setString("title", value); }
    QString description() const { return getString("description"); }
    void setDescription(const QString& value) { setString("description", value); }
    QString author() const { return getString("author"); }
    void setAuthor(const QString& value) { setString("author", value); }
    // Free text, not a date.
    QString dateTime() const { return getString("datetime"); }
    // The text is stored without parsing or a format check; only characters that XML 1.0 cannot
    // hold are dropped, as with the other setters.
    void setDateTime(const QString& value) { setString("datetime", value); }
    QString copyright() const { return getString("copyright"); }
    void setCopyright(const QString& value) { setString("copyright", value); }
    QString source() const { return getString("source"); }
    void setSource(const QString& value) { setString("source", value); }
    QString information() const { return getString("information"); }
    void setInformation(const QString& value) { setString("information", value); }
    QString comment() const { return getString("comment"); }
    void setComment(const QString& value) { setString("comment", value); }

    // Empties every user-data element that exists; creates none.
    void clear();
};
