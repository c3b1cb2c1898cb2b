// Copying a folder tree, as used to seed the per-user data folders (templates, skins, turntable
// scripts) from the data shipped inside the program.
//
// Files the user edited survive a new version: each target folder keeps a manifest of the
// SHA-256 checksums of the copies that were installed there (shippedManifestName, in the format
// of sha256sum). A file is replaced only while it still matches what was shipped before (or
// already equals the new copy); otherwise the user's file stays and the new copy is installed
// beside it as "<name>.new.<suffix>" (see besideName).
#pragma once

#include <QDir>
#include <QString>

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
