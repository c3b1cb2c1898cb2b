// What the kernel's table of this process's mounts (/proc/self/mountinfo, proc(5)) says of an
// overlay: the folders it is made of, so that a question about the overlay's file systems can be
// asked of each of them. Plain functions of the table's text, without state: safe on any thread.
//
// The table writes a space, a tab, a newline, a backslash and (in mount options) a comma of a name
// as an octal escape ("\040", "\134", "\054"). An overlay shows the option its layers were given
// with: lowerdir=/a:/b (a colon in a name escaped by a backslash, "::" before the data-only layers)
// and upperdir=/u, each name with overlay's own backslash escapes; or, on newer kernels where the
// layers were added one by one, lowerdir+=/a and datadir+=/d, each name as it is.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QtGlobal>

// The layers of the overlay whose device is deviceMajor:deviceMinor in the table mountInfo (the
// text of /proc/self/mountinfo): its upper folder where it has one, then its lower folders from the
// top down, then its data-only ones; each a name as the file system takes it, decoded. Empty where
// the table does not tell them: no overlay of that device, no lower folder shown (a kernel that
// hides them), a line cut short, or a layer given as a relative name, which the mount's own working
// folder resolved and this process cannot.
QByteArrayList overlayLayers(const QByteArray& mountInfo, quint32 deviceMajor, quint32 deviceMinor);

// The text of /proc/self/mountinfo as the kernel gives it now; empty where it cannot be read.
QByteArray ownMountInfo();
