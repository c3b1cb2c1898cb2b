#include "spindora/output/swf/templates/FlashTemplateMovies.h"

#include "spindora/output/swf/AbcFile.h"
#include "spindora/output/swf/SwfTagBuilders.h"

#include <QImage>
#include <QStringList>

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

// AVM2 opcodes of the template's own code.
constexpr char opGetLocal0 = char(0xD0);
constexpr char opPushScope = char(0x30);
constexpr char opPushNull = char(0x20);
constexpr char opPushString = char(0x2C);
constexpr char opFindPropStrict = char(0x5D);
constexpr char opConstructProp = char(0x4A);
constexpr char opConstructSuper = char(0x49);
constexpr char opInitProperty = char(0x68);
constexpr char opReturnValue = char(0x48);
constexpr char opReturnVoid = char(0x47);

int addQName(AbcFile& abc, int ns, const QByteArray& name)
{
    AbcMultiname mn;
    mn.kind = AbcFile::QName;
    mn.ns = ns;
    mn.name = abc.findOrAddString(name);
    abc.multinames.append(mn);
    return abc.multinames.size() - 1;
}

int addPackage(AbcFile& abc, const QByteArray& name)
{
    abc.namespaces.append(AbcNamespace{AbcFile::PackageNamespace, abc.findOrAddString(name)});
    return abc.namespaces.size() - 1;
}

AbcTrait slotTrait(int name, int slotId, int type)
{
    AbcTrait t;
    t.name = name;
    t.kind = AbcTrait::Slot;
    t.slotId = slotId;
    t.typeName = type;
    return t;
}

// Three texts the Flash 9/10 writer replaces: the player configuration, the skin and the sound list.
const QByteArray placeholderTexts[][2] = {
    {"configXml", "<vrobject></vrobject>"},
    {"skinXml", "<skin></skin>"},
    {"soundsXml", "<sounds></sounds>"},
};

// The instance methods of ImageRepository that the asset repository rewrites, with the stack their
// generated code needs (getImage pushes a name and two arguments for BitmapData's constructor).
const struct {
    const char* name;
    int maxStack;
} repositoryMethods[] = {{"getImage", 3}, {"getSound", 2}, {"getByteArray", 2}};

// The block: a package namespace per Flash package the classes derive from, the types the asset
// classes name, and three classes made as the asset classes are (AbcFile::addClass), so their
// scripts, initialisers and constructors have the shape the library writes:
//   ByteArrayAsset extends flash.utils.ByteArray (the base of the binary asset classes),
//   ImageRepository extends Object, with getImage, getSound and getByteArray(name: String),
//   RotavuePlayer extends flash.display.Sprite, the document class, whose constructor stores the
//   three placeholder texts and creates the repository.
QByteArray flash10Code()
{
    AbcFile abc;
    abc.flags = 1;  // lazy initialisation, as compilers write it
    abc.name = "frame1";
    abc.strings = {QByteArray()};
    abc.namespaces = {AbcNamespace()};
    abc.namespaceSets = {QVector<int>()};
    abc.multinames = {AbcMultiname()};

    const int pkg = addPackage(abc, QByteArray());
    const int display = addPackage(abc, "flash.display");
    const int events = addPackage(abc, "flash.events");
    const int media = addPackage(abc, "flash.media");
    const int utils = addPackage(abc, "flash.utils");
    abc.namespaceSets.append(QVector<int>{pkg});  // the package namespace alone, for lookups

    addQName(abc, pkg, "Object");
    const int string = addQName(abc, pkg, "String");
    addQName(abc, pkg, "Number");
    addQName(abc, events, "EventDispatcher");
    addQName(abc, display, "DisplayObject");
    addQName(abc, display, "InteractiveObject");
    addQName(abc, display, "DisplayObjectContainer");
    addQName(abc, display, "Sprite");
    addQName(abc, display, "BitmapData");
    addQName(abc, media, "Sound");
    addQName(abc, utils, "ByteArray");

    const int byteArrayAsset = abc.addClass("ByteArrayAsset", {}, {"Object", "ByteArray"});
    const int repository = abc.addClass("ImageRepository", {}, {"Object"});
    const int player = abc.addClass(
        documentClass, {},
        {"Object", "EventDispatcher", "DisplayObject", "InteractiveObject", "DisplayObjectContainer", "Sprite"});
    // Only a mistake in this file makes a lookup fail; the build must stop on it.
    if (byteArrayAsset < 0 || repository < 0 || player < 0)
        qFatal("The template's code is incomplete: %s", qPrintable(abc.errorString()));

    for (const auto& method : repositoryMethods) {
        AbcMethodInfo info;
        info.paramTypes = {string};
        info.name = abc.findOrAddString(method.name);
        abc.methods.append(info);
        const int index = abc.methods.size() - 1;
        AbcTrait trait;
        trait.name = addQName(abc, pkg, method.name);
        trait.kind = AbcTrait::Method;
        trait.methodIndex = index;
        abc.classes[repository].instanceTraits.append(trait);
        AbcMethodBody body;
        body.method = index;
        body.maxStack = method.maxStack;
        body.localCount = 2;  // this and the name
        body.initScopeDepth = 5;
        body.maxScopeDepth = 6;  // the generated code pushes one scope
        body.code = QByteArray() + opGetLocal0 + opPushScope + opPushNull + opReturnValue;
        abc.methodBodies.append(body);
    }

    // The constructor of the document class: super(), the three texts, the repository.
    QByteArray code = QByteArray() + opGetLocal0 + opPushScope + opGetLocal0 + opConstructSuper + char(0);
    int slotId = 1;
    for (const auto& placeholder : placeholderTexts) {
        const int field = addQName(abc, pkg, placeholder[0]);
        abc.classes[player].instanceTraits.append(slotTrait(field, slotId++, string));
        code += opGetLocal0;
        code += opPushString + encodeU30(uint32_t(abc.findOrAddString(placeholder[1])));
        code += opInitProperty + encodeU30(uint32_t(field));
    }
    const int repositoryType = abc.classes[repository].name;
    const int repositoryField = addQName(abc, pkg, "repository");
    abc.classes[player].instanceTraits.append(slotTrait(repositoryField, slotId, repositoryType));
    code += opGetLocal0;
    code += opFindPropStrict + encodeU30(uint32_t(repositoryType));
    code += opConstructProp + encodeU30(uint32_t(repositoryType)) + char(0);
    code += opInitProperty + encodeU30(uint32_t(repositoryField));
    code += opReturnVoid;
    for (AbcMethodBody& body : abc.methodBodies) {
        if (body.method == abc.classes[player].iinit)
            body.code = code;
    }
    return abc.serialize();
}

// ---- ActionScript 2 ------------------------------------------------------------------------

constexpr char as2Stop = char(0x07);
constexpr char as2GetVariable = char(0x1C);
constexpr char as2SetVariable = char(0x1D);
constexpr char as2NewObject = char(0x40);
constexpr char as2SetMember = char(0x4F);
constexpr char as2DefineFunction = char(0x9B);
constexpr char as2End = char(0);

QByteArray cString(const QByteArray& text) { return text + char(0); }

// An anonymous function with those parameters and an empty body, left on the stack.
QByteArray defineFunction(const QList<QByteArray>& parameters)
{
    QByteArray payload = cString(QByteArray()) + littleEndian16(parameters.size());
    for (const QByteArray& parameter : parameters)
        payload += cString(parameter);
    payload += littleEndian16(0);  // code size
    return as2DefineFunction + littleEndian16(payload.size()) + payload;
}

// Pushes a new Object.
QByteArray newObject() { return actionPushInt(0) + actionPushString(QByteArray("Object")) + as2NewObject; }

// variable = new Object()
QByteArray setNewObject(const QByteArray& variable)
{
    return actionPushString(variable) + newObject() + as2SetVariable;
}

// object.member = value, where value are the records that push it.
QByteArray setMember(const QByteArray& object, const QByteArray& member, const QByteArray& value)
{
    return actionPushString(object) + as2GetVariable + actionPushString(member) + value + as2SetMember;
}

// The loading code of frame 0. The writer's own actions, placed right after it, set members of
// pre_text_fmt, pre_text_rect, pre_bar_rect and obj and call obj.addController(file, anchor,
// alpha) and obj.addQtHotspot(id, title, url, target), so those objects exist from here on.
QByteArray loadingCode()
{
    QByteArray code;
    for (const char* object : {"pre_text_fmt", "pre_text_rect", "pre_bar_rect", "obj"})
        code += setNewObject(object);
    code += setMember("obj", "addController", defineFunction({"file", "anchor", "alpha"}));
    code += setMember("obj", "addQtHotspot", defineFunction({"id", "title", "url", "target"}));
    code += setMember("obj", "start", defineFunction({}));
    return code + as2End;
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

SwfFile flash10Template()
{
    SwfFile movie;
    movie.version = 10;
    movie.frameRate = 30 * 256;
    movie.frameCount = 1;
    movie.width = 640;
    movie.height = 480;
    constexpr uint32_t actionScript3 = 0x08;
    movie.tags = {
        tag(SwfTag::FileAttributes, littleEndian16(actionScript3 | SwfFile::useNetworkFlag) + littleEndian16(0)),
        tag(setBackgroundColor, whiteBackground()),
        tag(SwfTag::DoABC, flash10Code()),
        tag(SwfTag::SymbolClass, littleEndian16(1) + littleEndian16(0) + cString(documentClass)),
        tag(SwfTag::ShowFrame),
        tag(SwfTag::End),
    };
    return movie;
}

SwfFile flash8Template()
{
    SwfFile movie;
    movie.version = 8;
    movie.frameRate = 12 * 256;
    movie.frameCount = 3;
    movie.width = 550;
    movie.height = 400;
    // Frame 0: loading code, loading marker, packages.
    movie.tags = {
        tag(setBackgroundColor, whiteBackground()),
        tag(SwfTag::DoAction, loadingCode()),
        tag(SwfTag::DefineBitsLossless2, markerBitmap(1)),
        tag(SwfTag::ExportAssets, exportBody(1, "pre_dummy.png")),
    };
    int id = 2;
    for (const char* package : {"VrObject", "Hotspot", "Main"}) {
        movie.tags += tag(defineSprite, spriteBody(id));
        movie.tags += tag(SwfTag::ExportAssets, exportBody(id, QByteArray("__Packages.") + package));
        movie.tags += tag(doInitAction, littleEndian16(id) + packageCode(package));
        ++id;
    }
    movie.tags += tag(SwfTag::ShowFrame);
    // Frame 1: start code, frame marker. The writer puts one frame per picture before the marker.
    movie.tags += tag(SwfTag::DoAction, actionCallMethod("obj", "start", 0) + as2End);
    movie.tags += tag(SwfTag::DefineBitsLossless2, markerBitmap(id));
    movie.tags += tag(SwfTag::ExportAssets, exportBody(id, "dummy.png"));
    movie.tags += tag(SwfTag::ShowFrame);
    // Frame 2: the loading display goes, the movie stops on its last frame.
    movie.tags += tag(SwfTag::DoAction, actionSetVariable("pre_enabled", false) + as2Stop + as2End);
    movie.tags += tag(SwfTag::ShowFrame);
    movie.tags += tag(SwfTag::End);
    return movie;
}

} // namespace FlashTemplateMovies
