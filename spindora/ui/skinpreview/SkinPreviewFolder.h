// The live preview's folder: a new folder "twsw_skinpreview_XXXXXX" in the system's temporary
// folder, created exclusively with mode 0700, so that a second preview, another user or an
// existing folder of any name is never reused; and its removal, which touches only that folder
// and follows no link.
//
// Any thread; one object per preview.
#pragma once

#include <QString>

class SkinPreviewFolder {
public:
    // Creates the folder; path() is empty when that failed (errorString() says why).
    SkinPreviewFolder();
    // Removes the folder with everything in it.
    ~SkinPreviewFolder();
    SkinPreviewFolder(const SkinPreviewFolder&) = delete;
    SkinPreviewFolder& operator=(const SkinPreviewFolder&) = delete;

    QString path() const { return m_path; }
    QString errorString() const { return m_errorString; }
    // Removes the folder now; false when something stayed. A folder that was replaced by a link
    // loses only the link.
    bool remove();

    static QString prefix();

private:
    QString m_path;
    QString m_errorString;
};
