// Copying a folder tree, as used to seed the per-user data folders (templates, skins, turntable
// scripts) from the data shipped inside the program; a free name for a new file beside files that
// must stay; and where the file system puts a file of a path.
//
// Files the user edited survive a new version: each target folder keeps a manifest of the
// SHA-256 checksums of the copies that were installed there (shippedManifestName, in the format
// of sha256sum). A file is replaced only while it still matches what was shipped before (or
// already equals the new copy); otherwise the user's file stays and the new copy is installed
// beside it as "<name>.new.<suffix>" (see besideName).
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <functional>

// The manifest kept in every target folder; hidden, so that it is neither copied nor listed.
constexpr char shippedManifestName[] = ".shipped.sha256";

// Copies the tree of source into target. The target folder is created when missing (one level
// only: a missing parent is not created and then nothing is copied). Installed files are
// writable by their owner. Leftovers of interrupted copies ("qt_temp.*") are removed. Returns
// false when a folder or a file could not be written; every failure is also written to the
// debug channel.
bool copyDirectory(const QDir& source, const QDir& target);

// Where the new copy of a file goes when the user's version is kept: "skin.twsk" gives
// "skin.new.twsk", "README" gives "README.new".
QString besideName(const QString& fileName);

// Where a new file meant for path goes without replacing anything: path itself when no file (nor
// a link, even a dangling one) is there and taken, when given, does not refuse it; otherwise the
// first such name with "_1", "_2", ... before its suffix ("shot.jpg" gives "shot_1.jpg", "README"
// gives "README_1"). Asked of the file system now: a file that appears afterwards is not seen.
QString freeFilePath(const QString& path, const std::function<bool(const QString&)>& taken = {});

// Where a file of the path (absolute, or relative to the working folder) is, as the system
// resolves the path when the file is opened, created or replaced through it: component by
// component, every symbolic link (a folder on the way, or the file itself) followed link by link
// to where it leads, ".." after a link taken from where the link led, the rest after the first
// part that does not exist appended as written. The system follows at most maxSymbolicLinks links
// in one path and refuses more (ELOOP); so does this, and it tells a loop (a link met again with
// the same rest of the path) from a chain that is only too long. Two paths whose files are equal
// name one file, there or still to be written. Asked of the file system now.
struct TwResolvedPath {
    Q_DECLARE_TR_FUNCTIONS(TwResolvedPath)

public:
    // What stands in the way, if anything.
    enum class Link {
        None,
        // A link leads to something that does not exist: file is where it points, which a write
        // through the link creates (a folder on the way is not created through it).
        Dangling,
        // The link is part of a loop: the path names no file.
        Loop,
        // More than maxSymbolicLinks links: the system refuses the path.
        TooMany,
    };
    static constexpr int maxSymbolicLinks = 40;

    // Absolute and clean. For Loop and TooMany the path as given, made absolute and cleaned.
    QString file;
    Link link = Link::None;
    // The link named by link: the one that dangles (the last of a chain), one of the loop, or the
    // first past the limit.
    QString linkPath;

    // Whether a file can be written there (a dangling link's target is created).
    bool writable() const { return link == Link::None || link == Link::Dangling; }
    // Why no file can be written there (a loop, too many links), naming the link; empty when one can.
    QString refusal() const;
};

TwResolvedPath resolvePath(const QString& path);

// The file of resolvePath: where the file system puts a file of the path.
QString resolvedFilePath(const QString& path);
