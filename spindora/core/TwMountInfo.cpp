#include "spindora/core/TwMountInfo.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

// A field of the table with its octal escapes decoded; a backslash not followed by three octal
// digits of a byte stays as it is.
QByteArray decodeOctal(const QByteArray& field)
{
    QByteArray decoded;
    decoded.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size() && field.at(i + 1) >= '0' && field.at(i + 1) <= '3'
            && isOctalDigit(field.at(i + 2)) && isOctalDigit(field.at(i + 3))) {
            decoded.append(char((field.at(i + 1) - '0') * 64 + (field.at(i + 2) - '0') * 8 + (field.at(i + 3) - '0')));
            i += 3;
        } else {
            decoded.append(c);
        }
    }
    return decoded;
}

// Overlay's own escapes, as the kernel reads a layer's name: a backslash takes the character after
// it as it is.
QByteArray unescapeLayer(const QByteArray& name)
{
    QByteArray plain;
    plain.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        if (name.at(i) == '\\' && ++i == name.size())
            break;
        plain.append(name.at(i));
    }
    return plain;
}

// The names of lowerdir=, split at the colons that no backslash escapes; "::" (before the
// data-only layers) splits as one.
QByteArrayList splitLowerFolders(const QByteArray& value)
{
    QByteArrayList folders;
    QByteArray folder;
    for (int i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (c == '\\' && i + 1 < value.size()) {
            folder.append(c).append(value.at(++i));
        } else if (c == ':') {
            if (!folder.isEmpty())
                folders.append(unescapeLayer(folder));
            folder.clear();
        } else {
            folder.append(c);
        }
    }
    if (!folder.isEmpty())
        folders.append(unescapeLayer(folder));
    return folders;
}

// The layers named by an overlay's super options (the last field of its line).
QByteArrayList layersOf(const QByteArray& superOptions)
{
    QByteArray upper;
    QByteArrayList lower;
    // A comma within a value is written "\054": every comma here ends an option.
    for (const QByteArray& option : superOptions.split(',')) {
        const int equals = option.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = option.left(equals);
        const QByteArray value = decodeOctal(option.mid(equals + 1));
        if (key == "upperdir")
            upper = unescapeLayer(value);
        else if (key == "lowerdir")
            lower += splitLowerFolders(value);
        else if (key == "lowerdir+" || key == "datadir+")
            lower.append(value);
    }
    // An overlay has a lower folder at least: without one, the table hides them.
    if (lower.isEmpty())
        return {};
    QByteArrayList layers;
    if (!upper.isEmpty())
        layers.append(upper);
    layers += lower;
    for (const QByteArray& layer : qAsConst(layers)) {
        if (!layer.startsWith('/'))
            return {};
    }
    return layers;
}

} // namespace

QByteArrayList overlayLayers(const QByteArray& mountInfo, quint32 deviceMajor, quint32 deviceMinor)
{
    const QByteArray device = QByteArray::number(deviceMajor) + ':' + QByteArray::number(deviceMinor);
    for (const QByteArray& line : mountInfo.split('\n')) {
        // The mount's id, its parent's, major:minor, its root, where it is mounted, its options,
        // optional fields (shared:1, master:2) ended by a lone "-", the file system's type, its
        // source and its super options. A space within a field is written "\040".
        const QByteArrayList fields = line.split(' ');
        if (fields.size() < 10 || fields.at(2) != device)
            continue;
        const int separator = fields.indexOf("-", 6);
        if (separator < 0 || separator + 3 >= fields.size() || fields.at(separator + 1) != "overlay")
            continue;
        // Every line of the device is a view of one overlay (a bind mount of a folder of it shows
        // the same options): the first tells its layers.
        return layersOf(fields.at(separator + 3));
    }
    return {};
}

QByteArray ownMountInfo()
{
    struct Descriptor {
        const int fd;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } const file {::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)};
    QByteArray text;
    if (file.fd < 0)
        return text;
    char chunk[16384];
    for (;;) {
        const ssize_t count = ::read(file.fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // Part of the table may lack the overlay's line: nothing rather than a part.
            if (count < 0)
                text.clear();
            break;
        }
        text.append(chunk, int(count));
    }
    return text;
}
