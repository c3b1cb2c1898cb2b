// Small movies and byte-code blocks built with the library's own writers, for the tests and the
// seed corpora of the fuzz harnesses: a template like the program's Flash 9/10 template (the
// class ImageRepository with its three methods, the types the asset classes derive from) with
// every multiname kind, trait kind, options, parameter names, exceptions and metadata.
#pragma once

#include "spindora/output/swf/AbcFile.h"
#include "spindora/output/swf/SwfFile.h"
#include "spindora/output/swf/SwfTagBuilders.h"

#include <QByteArray>
#include <QStringList>

namespace SwfFixtures {

inline int addString(AbcFile& abc, const QByteArray& text)
{
    return abc.findOrAddString(text);
}

inline int addQName(AbcFile& abc, int ns, const QByteArray& name)
{
    if (abc.multinames.isEmpty())
        abc.multinames.append(AbcMultiname());
    AbcMultiname mn;
    mn.kind = AbcFile::QName;
    mn.ns = ns;
    mn.name = addString(abc, name);
    abc.multinames.append(mn);
    return abc.multinames.size() - 1;
}

inline AbcTrait methodTrait(int name, int kind, int method)
{
    AbcTrait t;
    t.name = name;
    t.kind = kind;
    t.dispId = 0;
    t.methodIndex = method;
    return t;
}

inline AbcMethodBody body(int method, const QByteArray& code, int maxStack = 3, int localCount = 2)
{
    AbcMethodBody b;
    b.method = method;
    b.maxStack = maxStack;
    b.localCount = localCount;
    b.initScopeDepth = 4;
    b.maxScopeDepth = 5;
    b.code = code;
    return b;
}

// The template's code. With metadata false the block has no metadata entries (nor traits
// referring to them).
inline AbcFile templateAbc(bool metadata = true)
{
    AbcFile abc;
    abc.flags = 1;
    abc.name = "frame1";
    abc.ints = {0, -1, 5, 1 << 30};
    abc.uints = {0, int(0xFFFFFFFF), 300};
    abc.doubles = {0.0, 1.5, -2.25e300};
    abc.strings = {QByteArray()};
    abc.namespaces = {AbcNamespace()};
    abc.namespaceSets = {QVector<int>()};
    abc.multinames = {AbcMultiname()};

    abc.namespaces.append(AbcNamespace{AbcFile::PackageNamespace, 0});                        // 1: ""
    abc.namespaces.append(AbcNamespace{AbcFile::PackageNamespace, addString(abc, "flash.display")});  // 2
    abc.namespaces.append(AbcNamespace{AbcFile::ProtectedNamespace, addString(abc, "ImageRepository")});  // 3
    abc.namespaces.append(AbcNamespace{0x08, addString(abc, "http://adobe.com/AS3/2006/builtin")});  // 4
    abc.namespaceSets.append(QVector<int>{1});// 1: the package namespace alone
    abc.namespaceSets.append(QVector<int>{1, 2});// 2

    const int object = addQName(abc, 1, "Object");
    addQName(abc, 2, "BitmapData");
    const int number = addQName(abc, 1, "Number");
    addQName(abc, 1, "EventDispatcher");
    addQName(abc, 1, "Sound");
    addQName(abc, 1, "ByteArray");
    addQName(abc, 1, "ByteArrayAsset");
    const int repository = addQName(abc, 1, "ImageRepository");
    const int getImage = addQName(abc, 1, "getImage");
    const int getSound = addQName(abc, 1, "getSound");
    const int getByteArray = addQName(abc, 1, "getByteArray");
    const int string = addQName(abc, 1, "String");
    const int placeholder = addString(abc, "__tw_config__");
    const int vector = addQName(abc, 4, "Vector");

    // The other multiname kinds, as compilers emit them.
    AbcMultiname mn;
    mn.kind = AbcFile::QNameA;
    mn.ns = 1;
    mn.name = addString(abc, "attribute");
    abc.multinames.append(mn);
    mn = AbcMultiname();
    mn.kind = AbcFile::Multiname;
    mn.name = addString(abc, "trace");
    mn.nsSet = 2;
    abc.multinames.append(mn);
    mn = AbcMultiname();
    mn.kind = AbcFile::MultinameA;
    mn.name = addString(abc, "id");
    mn.nsSet = 1;
    abc.multinames.append(mn);
    for (int kind : {int(AbcFile::RTQName), int(AbcFile::RTQNameA)}) {
        mn = AbcMultiname();
        mn.kind = kind;
        mn.name = placeholder;
        abc.multinames.append(mn);
    }
    for (int kind : {int(AbcFile::RTQNameL), int(AbcFile::RTQNameLA)}) {
        mn = AbcMultiname();
        mn.kind = kind;
        abc.multinames.append(mn);
    }
    for (int kind : {int(AbcFile::MultinameL), int(AbcFile::MultinameLA)}) {
        mn = AbcMultiname();
        mn.kind = kind;
        mn.nsSet = 2;
        abc.multinames.append(mn);
    }
    mn = AbcMultiname();
    mn.kind = AbcFile::TypeName;
    mn.name = vector;
    mn.parameters = {number};
    mn.ns = 1;
    mn.nsSet = number;
    const int vectorOfNumber = abc.multinames.size();
    abc.multinames.append(mn);

    // Methods: 0 script init, 1 class init, 2 constructor, 3 to 5 the repository's methods,
    // 6 a getter with a default value and parameter names, 7 a native method without a body.
    for (int i = 0; i < 3; ++i)
        abc.methods.append(AbcMethodInfo());
    for (int i = 0; i < 3; ++i) {
        AbcMethodInfo m;
        m.returnType = object;
        m.paramTypes = {string};
        abc.methods.append(m);
    }
    AbcMethodInfo withOptions;
    withOptions.returnType = vectorOfNumber;
    withOptions.paramTypes = {number, string};
    withOptions.name = addString(abc, "scaled");
    withOptions.options = {AbcOptionDetail{0x06, 1}, AbcOptionDetail{0x01, placeholder}};
    withOptions.paramNames = {addString(abc, "factor"), addString(abc, "label")};
    abc.methods.append(withOptions);
    AbcMethodInfo native;
    native.flags = 0x20;
    abc.methods.append(native);

    if (metadata) {
        AbcMetadata embed;
        embed.name = addString(abc, "Embed");
        embed.keys = {addString(abc, "source"), addString(abc, "mimeType")};
        embed.values = {addString(abc, "assets/picture.png"), addString(abc, "image/png")};
        abc.metadata.append(embed);
        AbcMetadata keyless;
        keyless.name = addString(abc, "Event");
        keyless.keys = {0};
        keyless.values = {addString(abc, "complete")};
        abc.metadata.append(keyless);
    }

    AbcClassInfo info;
    info.name = repository;
    info.superName = object;
    info.flags = 0x08 | 0x01;
    info.protectedNs = 3;
    info.iinit = 2;
    info.cinit = 1;
    info.instanceTraits = {methodTrait(getImage, AbcTrait::Method, 3), methodTrait(getSound, AbcTrait::Method, 4),
                           methodTrait(getByteArray, AbcTrait::Method, 5)};
    AbcTrait slot;
    slot.name = addQName(abc, 1, "config");
    slot.kind = AbcTrait::Slot;
    slot.slotId = 1;
    slot.typeName = string;
    slot.valueIndex = placeholder;
    slot.valueKind = 0x01;
    info.instanceTraits.append(slot);
    AbcTrait constant;
    constant.name = addQName(abc, 1, "LIMIT");
    constant.kind = AbcTrait::Const;
    constant.slotId = 2;
    constant.typeName = number;
    if (metadata) {
        constant.attributes = 0x04;
        constant.metadata = {0, 1};
    }
    info.instanceTraits.append(constant);
    AbcTrait getter = methodTrait(addQName(abc, 1, "scaled"), AbcTrait::Getter, 6);
    getter.attributes = 0x01;
    info.classTraits = {getter, methodTrait(addQName(abc, 1, "native"), AbcTrait::Method, 7)};
    abc.classes.append(info);

    AbcScriptInfo script;
    script.init = 0;
    AbcTrait classTrait;
    classTrait.name = repository;
    classTrait.kind = AbcTrait::Class;
    classTrait.slotId = 1;
    classTrait.classIndex = 0;
    AbcTrait function;
    function.name = addQName(abc, 1, "helper");
    function.kind = AbcTrait::Function;
    function.slotId = 2;
    function.functionIndex = 6;
    script.traits = {classTrait, function};
    abc.scripts.append(script);

    const QByteArray returnVoid("\xd0\x30\x47", 3);
    const QByteArray returnNull("\xd0\x30\x20\x48", 4);
    abc.methodBodies = {body(0, returnVoid), body(1, returnVoid), body(2, QByteArray("\xd0\x30\xd0\x49\x00\x47", 6)),
                        body(3, returnNull), body(4, returnNull), body(5, returnNull), body(6, returnNull)};
    abc.methodBodies[3].exceptions.append(AbcExceptionInfo{0, 2, 3, string, string});
    AbcTrait local;
    local.name = addQName(abc, 1, "local");
    local.kind = AbcTrait::Slot;
    local.slotId = 1;
    local.valueIndex = 2;
    local.valueKind = 0x03;
    abc.methodBodies[6].traits.append(local);
    return abc;
}

inline QByteArray templateAbcBytes(bool metadata = true)
{
    AbcFile abc = templateAbc(metadata);
    return abc.serialize();
}

inline SwfTag tag(int code, const QByteArray& body = QByteArray())
{
    SwfTag t;
    t.code = code;
    t.body = body;
    return t;
}

// A movie of one frame: FileAttributes (ActionScript 3), SetBackgroundColor, the template's code,
// a SymbolClass naming the main class, ShowFrame, End.
inline SwfFile templateMovie(bool metadata = true)
{
    SwfFile movie;
    movie.version = 10;
    movie.frameRate = 24 * 256;
    movie.frameCount = 1;
    movie.width = 640;
    movie.height = 480;
    movie.tags = {tag(SwfTag::FileAttributes, littleEndian16(0x08) + littleEndian16(0)),
                  tag(9, QByteArray("\x20\x30\x40", 3)),
                  tag(SwfTag::DoABC, templateAbcBytes(metadata)),
                  tag(SwfTag::SymbolClass, littleEndian16(1) + littleEndian16(0) + QByteArray("Main", 5)),
                  tag(SwfTag::ShowFrame),
                  tag(SwfTag::End)};
    return movie;
}

// An MPEG audio Layer III frame of length bytes whose header bytes 1 to 3 are b1, b2, b3, the
// rest filled without frame syncs.
inline QByteArray mp3Frame(uchar b1, uchar b2, uchar b3, int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 37) % 251);
    bytes[0] = char(0xFF);
    bytes[1] = char(b1);
    bytes[2] = char(b2);
    bytes[3] = char(b3);
    return bytes;
}

// MPEG-1, 128 kbit/s, 44100 Hz, stereo.
inline QByteArray mpeg1Frame() { return mp3Frame(0xFB, 0x90, 0x00, 417); }
// MPEG-2, 64 kbit/s, 22050 Hz, mono.
inline QByteArray mpeg2MonoFrame() { return mp3Frame(0xF3, 0x80, 0xC0, 208); }
// MPEG-1, 128 kbit/s, 48000 Hz, stereo.
inline QByteArray mpeg1Frame48k() { return mp3Frame(0xFB, 0x94, 0x00, 384); }

} // namespace SwfFixtures
