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

// Where the file system puts a file of the path (absolute, or relative to the working folder): the
// part of the path that exists resolved as the system resolves it (symbolic links, also one that is
// the file itself, and ".."), the rest appended as written. Two paths that come out equal name one
// file, there or still to be written; a link to something that does not exist yet stands for its
// target.
QString resolvedFilePath(const QString& path);
