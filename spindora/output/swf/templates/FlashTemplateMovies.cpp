#include "spindora/output/swf/templates/FlashTemplateMovies.h"

#include "spindora/output/swf/AbcFile.h"
#include "spindora/output/swf/templates/As2Compiler.h"
#include "spindora/output/swf/SwfTagBuilders.h"

#include <QFile>
#include <QImage>
#include <QMap>
#include <QStringList>

#include <algorithm>

namespace FlashTemplateMovies {

namespace {

SwfTag tag(int code, const QByteArray& body = QByteArray())
{
    SwfTag t;
    t.code = code;
    t.body = body;
    return t;
}

constexpr int setBackgroundColor = 9;
constexpr int defineSprite = 39;
constexpr int doInitAction = 59;

QByteArray whiteBackground() { return QByteArray("\xff\xff\xff", 3); }

// ---- ActionScript 3 ------------------------------------------------------------------------

int addQName(AbcFile& abc, int ns, const QByteArray& name)
{
    AbcMultiname mn;
    mn.kind = AbcFile::QName;
    mn.ns = ns;
    mn.name = abc.findOrAddString(name);
    abc.multinames.append(mn);
    return abc.multinames.size() - 1;
}

int findOrAddPackage(AbcFile& abc, const QByteArray& name)
{
    const int found = abc.findNamespace(AbcFile::PackageNamespace, name);
    if (found >= 1)
        return found;
    abc.namespaces.append(AbcNamespace{AbcFile::PackageNamespace, abc.findOrAddString(name)});
    return abc.namespaces.size() - 1;
}

// Three texts the Flash 9/10 writer replaces: the player configuration, the skin and the sound list.
const QByteArray placeholderTexts[] = {"<vrobject></vrobject>", "<skin></skin>", "<sounds></sounds>"};

// The types the asset classes name or derive from, with their packages; the compiled player
// refers to most of them already, the others are added.
const struct {
    const char* package;
    const char* name;
} assetTypes[] = {{"", "Object"},         {"", "String"},          {"", "Number"},
                  {"flash.events", "EventDispatcher"}, {"flash.display", "BitmapData"}, {"flash.media", "Sound"},
                  {"flash.utils", "ByteArray"}, {"", "ByteArrayAsset"}};

// The instance methods of ImageRepository that the asset repository rewrites, with the stack their
// generated code needs (getImage pushes a name and two arguments for BitmapData's constructor).
const struct {
    const char* name;
    int maxStack;
} repositoryMethods[] = {{"getImage", 3}, {"getSound", 2}, {"getByteArray", 2}};

// The document class of the compiled player gets a name of its own: the compiler names it after a
// hash that changes from build to build, and the template must come out the same every time.
const QByteArray bootClass = "RotavuePlayerBoot";

bool fail(QString* error, const QString& message)
{
    *error = message;
    return false;
}

// The compiled player's code made ready for the writers: the placeholder texts present once each,
// every asset type as a QName, the namespace set holding the package namespace alone (for the
// asset classes' lookups), and the repository methods with room for the code that replaces
// theirs.
bool prepareCode(AbcFile& abc, const QByteArray& bootName, QString* error)
{
    for (const QByteArray& placeholder : placeholderTexts) {
        if (abc.strings.count(placeholder) != 1)
            return fail(error, QStringLiteral("The player's code holds the text \"%1\" %2 times instead of once")
                                   .arg(QString::fromLatin1(placeholder))
                                   .arg(abc.strings.count(placeholder)));
    }
    if (!bootName.isEmpty() && !abc.renameString(bootName, bootClass))
        return fail(error, QStringLiteral("The player's code has no class \"%1\"").arg(QString::fromLatin1(bootName)));
    if (abc.name == bootName)
        abc.name = bootClass;
    const int pkg = findOrAddPackage(abc, QByteArray());
    if (abc.findNamespaceSet(pkg) < 1)
        abc.namespaceSets.append(QVector<int>{pkg});
    for (const auto& type : assetTypes) {
        bool found = false;
        for (const AbcMultiname& mn : abc.multinames) {
            found = found || (mn.kind == AbcFile::QName && abc.strings.value(mn.name) == type.name &&
                              abc.namespaces.value(mn.ns).name >= 0 &&
                              abc.strings.value(abc.namespaces.value(mn.ns).name) == type.package);
        }
        if (!found)
            addQName(abc, findOrAddPackage(abc, type.package), type.name);
    }
    const int repository = abc.findQName("ImageRepository");
    for (const auto& method : repositoryMethods) {
        const int name = abc.findQName(method.name);
        int methodIndex = -1;
        for (const AbcClassInfo& info : abc.classes) {
            if (info.name != repository)
                continue;
            for (const AbcTrait& trait : info.instanceTraits) {
                if (trait.name == name && trait.kind == AbcTrait::Method)
                    methodIndex = trait.methodIndex;
            }
        }
        bool patched = false;
        for (AbcMethodBody& body : abc.methodBodies) {
            if (body.method != methodIndex)
                continue;
            body.maxStack = std::max(body.maxStack, method.maxStack);
            body.localCount = std::max(body.localCount, 2);
            body.maxScopeDepth = std::max(body.maxScopeDepth, body.initScopeDepth + 1);
            patched = true;
        }
        if (!patched)
            return fail(error, QStringLiteral("The player's code has no method ImageRepository.%1")
                                   .arg(QString::fromLatin1(method.name)));
    }
    return true;
}

// ---- ActionScript 2 ------------------------------------------------------------------------

constexpr char as2GetVariable = char(0x1C);
constexpr char as2NewObject = char(0x40);
constexpr char as2SetMember = char(0x4F);
constexpr char as2End = char(0);

QByteArray cString(const QByteArray& text) { return text + char(0); }

// Pushes a new Object.
QByteArray newObject() { return actionPushInt(0) + actionPushString(QByteArray("Object")) + as2NewObject; }

// object.member = value, where value are the records that push it.
QByteArray setMember(const QByteArray& object, const QByteArray& member, const QByteArray& value)
{
    return actionPushString(object) + as2GetVariable + actionPushString(member) + value + as2SetMember;
}

// The parts of the player source, each starting at a line "// @frame NAME", compiled.
bool compileParts(const QString& sourceFile, QMap<QByteArray, QByteArray>* parts, QString* error)
{
    QFile file(sourceFile);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Cannot read the player source %1: %2").arg(sourceFile, file.errorString()));
    const QByteArray marker = "// @frame ";
    QByteArray name;
    QByteArray text;
    int line = 0;
    int partLine = 0;
    const auto finishPart = [&]() {
        if (name.isEmpty())
            return true;
        QString compileError;
        // Blank lines keep the line numbers of the messages those of the file.
        const QByteArray code = As2Compiler::compile(QByteArray(partLine, '\n') + text, &compileError);
        if (code.isEmpty())
            return fail(error, QStringLiteral("%1, part %2: %3")
                                   .arg(sourceFile, QString::fromLatin1(name), compileError));
        parts->insert(name, code);
        return true;
    };
    while (!file.atEnd()) {
        const QByteArray l = file.readLine();
        ++line;
        if (l.startsWith(marker)) {
            if (!finishPart())
                return false;
            name = l.mid(marker.size()).trimmed();
            text.clear();
            partLine = line;
        } else if (!name.isEmpty()) {
            text += l;
        }
    }
    if (!finishPart())
        return false;
    for (const char* wanted : {"loading", "start", "end"}) {
        if (!parts->contains(wanted))
            return fail(error, QStringLiteral("The player source %1 has no part \"%2\"")
                                   .arg(sourceFile, QLatin1String(wanted)));
    }
    return true;
}

// The initialisation actions of a package: _global.<name> = new Object().
QByteArray packageCode(const QByteArray& name)
{
    return setMember("_global", name, newObject()) + as2End;
}

QByteArray spriteBody(int id)
{
    // One empty frame: ShowFrame, End.
    return littleEndian16(id) + littleEndian16(1) + tag(SwfTag::ShowFrame).serialize() + tag(SwfTag::End).serialize();
}

QByteArray exportBody(int id, const QByteArray& name)
{
    return littleEndian16(1) + littleEndian16(id) + cString(name);
}

// A transparent pixel: the marker bitmaps stay in the movie (unexported) after the writer ran.
QByteArray markerBitmap(int id)
{
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(Qt::transparent);
    return littleEndian16(id) + losslessBitmapBody(pixel);
}

} // namespace

bool flash10Template(const QString& compiledPlayer, SwfFile* movie, QString* error)
{
    SwfFile player;
    if (!player.load(compiledPlayer))
        return fail(error, QStringLiteral("Cannot read the compiled player %1: %2").arg(compiledPlayer, player.errorString()));
    const int d = player.largestDoAbcTag();
    if (d < 0)
        return fail(error, QStringLiteral("The compiled player %1 holds no code").arg(compiledPlayer));
    AbcFile abc;
    if (!abc.parse(player.tags.at(d).body))
        return fail(error, QStringLiteral("The compiled player's code cannot be read: %1").arg(abc.errorString()));
    const QByteArray bootName = player.symbols.key(0).toUtf8();
    if (bootName.isEmpty())
        return fail(error, QStringLiteral("The compiled player %1 names no document class").arg(compiledPlayer));
    if (!prepareCode(abc, bootName, error))
        return false;

    movie->version = 10;
    movie->frameRate = 30 * 256;
    movie->frameCount = 1;
    movie->width = 640;
    movie->height = 480;
    constexpr uint32_t actionScript3 = 0x08;
    movie->tags = {
        tag(SwfTag::FileAttributes, littleEndian16(actionScript3 | SwfFile::useNetworkFlag) + littleEndian16(0)),
        tag(setBackgroundColor, whiteBackground()),
        tag(SwfTag::DoABC, abc.serialize()),
        tag(SwfTag::SymbolClass, littleEndian16(1) + littleEndian16(0) + cString(bootClass)),
        tag(SwfTag::ShowFrame),
        tag(SwfTag::End),
    };
    return true;
}

bool flash8Template(const QString& playerSource, SwfFile* movie, QString* error)
{
    QMap<QByteArray, QByteArray> parts;
    if (!compileParts(playerSource, &parts, error))
        return false;
    movie->version = 8;
    movie->frameRate = 12 * 256;
    movie->frameCount = 3;
    movie->width = 550;
    movie->height = 400;
    // Frame 0: loading code, loading marker, packages.
    movie->tags = {
        tag(setBackgroundColor, whiteBackground()),
        tag(SwfTag::DoAction, parts.value("loading")),
        tag(SwfTag::DefineBitsLossless2, markerBitmap(1)),
        tag(SwfTag::ExportAssets, exportBody(1, "pre_dummy.png")),
    };
    int id = 2;
    for (const char* package : {"VrObject", "Hotspot", "Main"}) {
        movie->tags += tag(defineSprite, spriteBody(id));
        movie->tags += tag(SwfTag::ExportAssets, exportBody(id, QByteArray("__Packages.") + package));
        movie->tags += tag(doInitAction, littleEndian16(id) + packageCode(package));
        ++id;
    }
    movie->tags += tag(SwfTag::ShowFrame);
    // Frame 1: start code, frame marker. The writer puts one frame per picture before the marker.
    movie->tags += tag(SwfTag::DoAction, parts.value("start"));
    movie->tags += tag(SwfTag::DefineBitsLossless2, markerBitmap(id));
    movie->tags += tag(SwfTag::ExportAssets, exportBody(id, "dummy.png"));
    movie->tags += tag(SwfTag::ShowFrame);
    // Frame 2: the loading display goes, the movie stops on its last frame.
    movie->tags += tag(SwfTag::DoAction, parts.value("end"));
    movie->tags += tag(SwfTag::ShowFrame);
    movie->tags += tag(SwfTag::End);
    return true;
}

} // namespace FlashTemplateMovies
