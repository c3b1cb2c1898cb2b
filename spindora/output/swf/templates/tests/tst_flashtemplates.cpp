// The Flash template movies as the build embeds them: they parse, they save back byte for byte,
// the independent walker accepts them, and every lookup the Flash writers make in them succeeds,
// up to a run of each writer's steps on them.
#include "spindora/outputbase/SwfAssetList.h"
#include "spindora/output/swf/AbcFile.h"
#include "spindora/output/swf/SwfFile.h"
#include "spindora/output/swf/SwfTagBuilders.h"
#include "spindora/output/swf/templates/As2Compiler.h"
#include "spindora/output/swf/templates/FlashTemplateMovies.h"
#include "spindora/output/swf/tests/SwfFixtures.h"
#include "spindora/output/swf/tests/SwfWalker.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString flash10Resource = QStringLiteral(":/resources/flashtemplates/object10_empty.swf");
const QString flash8Resource = QStringLiteral(":/resources/flashtemplates/object8_empty.swf");

QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The index of the n-th ShowFrame tag (from 0), or -1.
int showFrame(const SwfFile& movie, int n)
{
    for (int i = 0; i < movie.tags.size(); ++i) {
        if (movie.tags[i].code == SwfTag::ShowFrame && n-- == 0)
            return i;
    }
    return -1;
}

// The frame (from 0) that tag index lies in.
int frameOf(const SwfFile& movie, int index)
{
    int frame = 0;
    for (int i = 0; i < index; ++i)
        frame += movie.tags[i].code == SwfTag::ShowFrame;
    return frame;
}

AbcFile mainCode(const SwfFile& movie)
{
    AbcFile abc;
    const int d = movie.largestDoAbcTag();
    if (d >= 0)
        abc.parse(movie.tags[d].body);
    return abc;
}

// The instance method trait of a class, or null.
const AbcTrait* instanceMethod(const AbcFile& abc, const QByteArray& className, const QByteArray& methodName)
{
    const int c = abc.findQName(className);
    const int m = abc.findQName(methodName);
    for (const AbcClassInfo& info : abc.classes) {
        if (info.name != c)
            continue;
        for (const AbcTrait& trait : info.instanceTraits) {
            if (trait.name == m && trait.kind == AbcTrait::Method)
                return &trait;
        }
    }
    return nullptr;
}

const AbcMethodBody* bodyOf(const AbcFile& abc, int method)
{
    for (const AbcMethodBody& body : abc.methodBodies) {
        if (body.method == method)
            return &body;
    }
    return nullptr;
}

// Walks the ActionScript 1 records of a DoAction body (or of DoInitAction after its sprite id):
// every record lies inside the body and the last one is ActionEnd. Returns the strings pushed, or
// fails with the reason.
bool walkActions(const QByteArray& actions, QList<QByteArray>* pushed, QString* error)
{
    int pos = 0;
    while (pos < actions.size()) {
        const uchar code = uchar(actions[pos++]);
        if (code == 0) {
            if (pos != actions.size()) {
                *error = QStringLiteral("bytes after ActionEnd");
                return false;
            }
            return true;
        }
        if (code < 0x80)
            continue;
        if (pos + 2 > actions.size()) {
            *error = QStringLiteral("record header runs past the end");
            return false;
        }
        const int length = uchar(actions[pos]) | uchar(actions[pos + 1]) << 8;
        pos += 2;
        if (pos + length > actions.size()) {
            *error = QStringLiteral("record 0x%1 runs past the end").arg(code, 0, 16);
            return false;
        }
        const QByteArray payload = actions.mid(pos, length);
        pos += length;
        if (code == 0x96) {  // ActionPush: type byte, value
            for (int at = 0; at < payload.size();) {
                const int type = uchar(payload[at++]);
                if (type == 0) {
                    const int end = payload.indexOf('\0', at);
                    if (end < 0) {
                        *error = QStringLiteral("unterminated string push");
                        return false;
                    }
                    pushed->append(payload.mid(at, end - at));
                    at = end + 1;
                } else if (type == 7 || type == 1) {
                    at += 4;
                } else if (type == 5 || type == 4 || type == 8) {
                    at += 1;
                } else if (type == 9) {
                    at += 2;
                } else if (type == 6) {
                    at += 8;
                } else if (type == 2 || type == 3) {
                    // null, undefined: no value
                } else {
                    *error = QStringLiteral("push of type %1").arg(type);
                    return false;
                }
                if (at > payload.size()) {
                    *error = QStringLiteral("push value runs past its record");
                    return false;
                }
            }
        } else if (code == 0x9B) {  // ActionDefineFunction: the body follows; its size must fit
            const int codeSize = uchar(payload[payload.size() - 2]) | uchar(payload[payload.size() - 1]) << 8;
            if (pos + codeSize >= actions.size()) {
                *error = QStringLiteral("function body runs past the end");
                return false;
            }
        }
    }
    *error = QStringLiteral("no ActionEnd");
    return false;
}


// Checks the code of a method body the way the player's verifier would for the instructions the
// templates and the asset repository use: every instruction known, every index inside its pool,
// locals inside localCount, the operand stack never below empty nor above maxStack, the scope
// stack inside the body's scope depths, and every path ending in a return.
bool verifyBody(const AbcFile& abc, const AbcMethodBody& body, QString* error)
{
    const QByteArray& code = body.code;
    const int scopeLimit = body.maxScopeDepth - body.initScopeDepth;
    QMap<int, int> branchStack;  // offset of a branch target to the stack depth there
    int pos = 0;
    int stack = 0;
    int scope = 0;
    bool reachable = true;
    auto u30 = [&](int* value) {
        uint32_t result = 0;
        for (int i = 0; i < 5; ++i) {
            if (pos >= code.size())
                return false;
            const uchar b = uchar(code[pos++]);
            result |= uint32_t(b & 0x7F) << (7 * i);
            if (!(b & 0x80))
                break;
        }
        *value = int(result);
        return true;
    };
    auto fail = [&](const QString& why) {
        *error = QStringLiteral("method %1 at %2: %3").arg(body.method).arg(pos).arg(why);
        return false;
    };
    while (pos < code.size()) {
        if (!reachable) {
            if (!branchStack.contains(pos))
                return fail(QStringLiteral("unreachable code"));
            stack = branchStack.value(pos);
            reachable = true;
        }
        const uchar op = uchar(code[pos++]);
        int index = 0;
        int count = 0;
        switch (op) {
        case 0xD0: case 0xD1: case 0xD2: case 0xD3:
            if (op - 0xD0 >= body.localCount)
                return fail(QStringLiteral("local %1 of %2").arg(op - 0xD0).arg(body.localCount));
            ++stack;
            break;
        case 0x30:  // pushscope
            --stack;
            ++scope;
            break;
        case 0x1D:  // popscope
            --scope;
            break;
        case 0x20:  // pushnull
            ++stack;
            break;
        case 0x24:  // pushbyte
            ++pos;
            ++stack;
            break;
        case 0x2A:  // dup
            if (stack < 1)
                return fail(QStringLiteral("dup on an empty stack"));
            ++stack;
            break;
        case 0x2C:  // pushstring
            if (!u30(&index) || index < 1 || index >= abc.strings.size())
                return fail(QStringLiteral("string %1").arg(index));
            ++stack;
            break;
        case 0x5D: case 0x60:  // findpropstrict, getlex
            if (!u30(&index) || index < 1 || index >= abc.multinames.size())
                return fail(QStringLiteral("multiname %1").arg(index));
            ++stack;
            break;
        case 0x65:  // getscopeobject
            if (pos >= code.size() || uchar(code[pos++]) >= scope)
                return fail(QStringLiteral("scope object outside the scope stack"));
            ++stack;
            break;
        case 0x4A:  // constructprop: object and arguments in, the object out
            if (!u30(&index) || index < 1 || index >= abc.multinames.size() || !u30(&count))
                return fail(QStringLiteral("multiname %1").arg(index));
            if (stack < count + 1)
                return fail(QStringLiteral("constructprop without its arguments"));
            stack -= count;
            break;
        case 0x49:  // constructsuper: object and arguments in
            if (!u30(&count))
                return fail(QStringLiteral("truncated"));
            stack -= count + 1;
            break;
        case 0x58:  // newclass: the base class in, the class out
            if (!u30(&index) || index >= abc.classes.size())
                return fail(QStringLiteral("class %1").arg(index));
            if (stack < 1)
                return fail(QStringLiteral("newclass without its base"));
            break;
        case 0x68:  // initproperty
            if (!u30(&index) || index < 1 || index >= abc.multinames.size())
                return fail(QStringLiteral("multiname %1").arg(index));
            stack -= 2;
            break;
        case 0x14: {  // ifne with a signed 24-bit offset
            if (pos + 3 > code.size())
                return fail(QStringLiteral("truncated branch"));
            int offset = uchar(code[pos]) | uchar(code[pos + 1]) << 8 | uchar(code[pos + 2]) << 16;
            if (offset & 0x800000)
                offset -= 0x1000000;
            pos += 3;
            stack -= 2;
            const int target = pos + offset;
            if (target <= pos || target >= code.size())
                return fail(QStringLiteral("branch to %1").arg(target));
            branchStack[target] = stack;
            break;
        }
        case 0x48:  // returnvalue
            --stack;
            reachable = false;
            break;
        case 0x47:  // returnvoid
            reachable = false;
            break;
        default:
            return fail(QStringLiteral("instruction 0x%1").arg(op, 0, 16));
        }
        if (stack < 0)
            return fail(QStringLiteral("stack below empty"));
        if (stack > body.maxStack)
            return fail(QStringLiteral("stack of %1 above %2").arg(stack).arg(body.maxStack));
        if (scope < 0 || scope > scopeLimit)
            return fail(QStringLiteral("scope depth %1 outside 0..%2").arg(scope).arg(scopeLimit));
    }
    if (reachable)
        return fail(QStringLiteral("the code runs off its end"));
    return true;
}

// The code the writers touch or generate: the repository's methods and the asset classes with
// their scripts. The player's own code is the compiler's, and Ruffle runs it in tst_flashplayback.
bool verifyCode(const AbcFile& abc, QString* error)
{
    QVector<int> checked;
    const int repository = abc.findQName("ImageRepository");
    for (const AbcClassInfo& info : abc.classes) {
        const bool asset = abc.strings.value(abc.multinames.value(info.name).name).startsWith("TWRP");
        if (info.name == repository) {
            for (const AbcTrait& trait : info.instanceTraits) {
                if (trait.kind == AbcTrait::Method)
                    checked << trait.methodIndex;
            }
        } else if (asset) {
            checked << info.iinit << info.cinit;
        }
    }
    for (const AbcScriptInfo& script : abc.scripts) {
        for (const AbcTrait& trait : script.traits) {
            if (trait.kind == AbcTrait::Class &&
                abc.strings.value(abc.multinames.value(trait.name).name).startsWith("TWRP"))
                checked << script.init;
        }
    }
    for (const AbcMethodBody& body : abc.methodBodies) {
        if (checked.contains(body.method) && !verifyBody(abc, body, error))
            return false;
    }
    // Every method that a class or script names has a body; an interface's methods have none.
    constexpr int interfaceFlag = 0x04;
    QVector<int> named;
    for (const AbcClassInfo& info : abc.classes) {
        named << info.cinit;
        if (info.flags & interfaceFlag)
            continue;
        named << info.iinit;
        for (const AbcTrait& trait : info.instanceTraits + info.classTraits) {
            if (trait.kind == AbcTrait::Method || trait.kind == AbcTrait::Getter || trait.kind == AbcTrait::Setter)
                named << trait.methodIndex;
        }
    }
    for (const AbcScriptInfo& script : abc.scripts)
        named << script.init;
    for (int method : named) {
        bool found = false;
        for (const AbcMethodBody& body : abc.methodBodies)
            found |= body.method == method;
        if (!found) {
            *error = QStringLiteral("method %1 has no body").arg(method);
            return false;
        }
    }
    return true;
}

} // namespace

class TestFlashTemplates : public QObject {
    Q_OBJECT

private slots:
    void builtMovies_data();
    void builtMovies();
    void flash10Lookups_data();
    void flash10Lookups();
    void flash10Repository();
    void flash10WriterRun();
    void flash8Markers();
    void flash8Code();
    void flash8WriterRun();
    void generatorIsDeterministic();
    void generatorRefuses_data();
    void generatorRefuses();
    void actionScriptErrors_data();
    void actionScriptErrors();
};

void TestFlashTemplates::builtMovies_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("frameRate");
    QTest::addColumn<int>("frameCount");
    QTest::newRow("Flash 9/10") << flash10Resource << "CWS" << 10 << 640 << 480 << 30 * 256 << 1;
    QTest::newRow("Flash 8") << flash8Resource << "FWS" << 8 << 550 << 400 << 12 * 256 << 3;
}

// Each movie is in the resource as the build wrote it, reads with our library and with the
// independent walker alike, and is saved back byte for byte.
void TestFlashTemplates::builtMovies()
{
    QFETCH(QString, resource);
    QFETCH(QString, signature);
    QFETCH(int, version);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, frameRate);
    QFETCH(int, frameCount);

    const QByteArray bytes = readAll(resource);
    QVERIFY2(!bytes.isEmpty(), "the movie is not embedded");
    const QString built = QStringLiteral(GENERATED_FOLDER "/") + QFileInfo(resource).fileName();
    QCOMPARE(readAll(built), bytes);
    QCOMPARE(bytes.left(3), signature.toLatin1());

    SwfFile movie;
    QVERIFY2(movie.load(resource), qPrintable(movie.errorString()));
    QCOMPARE(movie.version, version);
    QCOMPARE(movie.width, width);
    QCOMPARE(movie.height, height);
    QCOMPARE(movie.frameRate, frameRate);
    QCOMPARE(movie.frameCount, frameCount);
    QCOMPARE(showFrame(movie, frameCount - 1) >= 0, true);
    QCOMPARE(showFrame(movie, frameCount), -1);
    QCOMPARE(movie.tags.last().code, int(SwfTag::End));
    QCOMPARE(movie.toBytes(signature == QLatin1String("CWS")), bytes);

    QString error;
    const QJsonObject walked = SwfWalker::walk(built, &error);
    QVERIFY2(!walked.isEmpty(), qPrintable(error));
    QCOMPARE(walked.value("signature").toString(), signature);
    QCOMPARE(walked.value("version").toInt(), version);
    QCOMPARE(walked.value("length").toInt(), int(movie.fileLength));
    QCOMPARE(walked.value("frame_count").toInt(), frameCount);
    QCOMPARE(walked.value("show_frames").toInt(), frameCount);
    QCOMPARE(walked.value("frame_rate").toInt(), frameRate);
    QCOMPARE(walked.value("rect").toArray(), (QJsonArray{0, width * 20, 0, height * 20}));
    const QJsonArray tags = walked.value("tags").toArray();
    QCOMPARE(tags.size(), movie.tags.size());
    for (int i = 0; i < tags.size(); ++i) {
        QCOMPARE(tags[i].toArray()[0].toInt(), movie.tags[i].code);
        QCOMPARE(tags[i].toArray()[1].toInt(), movie.tags[i].body.size());
    }
}

void TestFlashTemplates::flash10Lookups_data()
{
    QTest::addColumn<QByteArray>("name");
    // The types the generated asset classes take and derive from, and the repository.
    for (const char* name : {"Object", "BitmapData", "Number", "EventDispatcher", "Sound", "ByteArray",
                             "ByteArrayAsset", "ImageRepository", "getImage", "getSound", "getByteArray"})
        QTest::newRow(name) << QByteArray(name);
}

void TestFlashTemplates::flash10Lookups()
{
    QFETCH(QByteArray, name);
    SwfFile movie;
    QVERIFY(movie.load(flash10Resource));
    const AbcFile abc = mainCode(movie);
    const int q = abc.findQName(name);
    QVERIFY(q >= 1);
    // One QName of that name: the lookup cannot pick another namespace's type.
    int count = 0;
    for (const AbcMultiname& mn : abc.multinames)
        count += mn.kind == AbcFile::QName && abc.strings.value(mn.name) == name;
    QCOMPARE(count, 1);
}

// The code, the placeholders and the class the asset repository needs.
void TestFlashTemplates::flash10Repository()
{
    SwfFile movie;
    QVERIFY(movie.load(flash10Resource));
    const int d = movie.largestDoAbcTag();
    QVERIFY(d >= 0);
    int doAbcTags = 0;
    for (const SwfTag& tag : movie.tags)
        doAbcTags += tag.code == SwfTag::DoABC;
    QCOMPARE(doAbcTags, 1);
    QCOMPARE(frameOf(movie, d), 0);

    AbcFile abc;
    QVERIFY2(abc.parse(movie.tags[d].body), qPrintable(abc.errorString()));
    QCOMPARE(abc.serialize(), movie.tags[d].body);
    QString error;

    for (const QByteArray placeholder : {"<vrobject></vrobject>", "<skin></skin>", "<sounds></sounds>"})
        QVERIFY2(abc.strings.count(placeholder) == 1, placeholder.constData());

    const int pkg = abc.findNamespace(AbcFile::PackageNamespace, QByteArray());
    QVERIFY(pkg >= 1);
    QVERIFY(abc.findNamespaceSet(pkg) >= 1);

    const struct {
        const char* name;
        int maxStack;
    } methods[] = {{"getImage", 3}, {"getSound", 2}, {"getByteArray", 2}};
    for (const auto& method : methods) {
        const AbcTrait* trait = instanceMethod(abc, "ImageRepository", method.name);
        QVERIFY2(trait, method.name);
        QCOMPARE(abc.methods[trait->methodIndex].paramTypes.size(), 1);
        const AbcMethodBody* body = bodyOf(abc, trait->methodIndex);
        QVERIFY2(body, method.name);
        QVERIFY(body->localCount >= 2);
        QVERIFY(body->maxStack >= method.maxStack);
        QVERIFY(body->maxScopeDepth >= body->initScopeDepth + 1);
        QVERIFY(abc.setMethodCode("ImageRepository", method.name, QByteArray("\xd0\x30\x20\x48", 4)));
    }
    QVERIFY2(verifyCode(abc, &error), qPrintable(error));

    // The document class is bound to the main timeline, and the code runs over the network.
    QCOMPARE(movie.symbols.value(QLatin1String(FlashTemplateMovies::documentClass), -1), 0);
    QVERIFY(abc.findQName(FlashTemplateMovies::documentClass) >= 1);
    QVERIFY(abc.findQName(FlashTemplateMovies::playerClass) >= 1);
    QCOMPARE(movie.fileAttributes(), uint32_t(0x08 | SwfFile::useNetworkFlag));
    QCOMPARE(movie.tags.first().code, int(SwfTag::FileAttributes));
}

// The Flash 9/10 writer's steps on the template: the three texts, metadata, network access and an
// asset of each kind; the walker still accepts the movie and the code holds what was put in.
void TestFlashTemplates::flash10WriterRun()
{
    SwfFile movie;
    QVERIFY(movie.load(flash10Resource));
    QVERIFY(movie.patchAbc("<skin></skin>", "<skin><button/></skin>"));
    QVERIFY(movie.patchAbc("<sounds></sounds>", "<sounds>\n</sounds>"));
    QVERIFY(movie.patchAbc("<vrobject></vrobject>", "<vrobject hideabout=\"1\"/>"));
    movie.setMetadata(QStringLiteral("<rdf:RDF/>"));
    movie.setUseNetwork(false);
    movie.width = 680;
    movie.height = 540;

    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(QColor(10, 20, 30, 128));
    SwfAssetList assets;
    assets.addJpegImage(picture, QStringLiteral("__img_0_0_0"), 90, 1000);
    assets.addLosslessImage(picture, QStringLiteral("__hsimg_0_0_0"), 2000);
    assets.addJpegAlphaImage(picture, QStringLiteral("skin_button"), 90, 0);
    assets.addSound(SwfFixtures::mpeg1Frame() + SwfFixtures::mpeg1Frame(), QStringLiteral("media_click"), 0);
    assets.addBinaryData(QByteArray("element"), QStringLiteral("skin_swf"), 0);
    assets.addFrameData(QStringLiteral("__img_0_1_0"), "__img_0_0_0");
    assets.distributeFrames(50);
    QVERIFY2(movie.addAssetRepository(assets), qPrintable(movie.errorString()));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("object.swf"));
    QVERIFY2(movie.save(path, true), qPrintable(movie.errorString()));
    QString error;
    const QJsonObject walked = SwfWalker::walk(path, &error);
    QVERIFY2(!walked.isEmpty(), qPrintable(error));
    QCOMPARE(walked.value("show_frames").toInt(), walked.value("frame_count").toInt());
    const QJsonObject symbols = walked.value("symbols").toObject();
    for (const char* name : {"TWRPimg__img_0_0_0Class", "TWRPimg__hsimg_0_0_0Class", "TWRPimgskin_buttonClass",
                             "TWRPsndmedia_clickClass", "TWRPbinskin_swfClass", FlashTemplateMovies::documentClass})
        QVERIFY2(symbols.contains(QLatin1String(name)), name);
    QCOMPARE(walked.value("define_sound").toArray().size(), 1);

    SwfFile saved;
    QVERIFY(saved.load(path));
    QCOMPARE(saved.fileAttributes() & SwfFile::useNetworkFlag, 0u);
    QCOMPARE(saved.fileAttributes() & SwfFile::hasMetadataFlag, SwfFile::hasMetadataFlag);
    const AbcFile abc = mainCode(saved);
    QVERIFY2(verifyCode(abc, &error), qPrintable(error));
    QVERIFY(abc.strings.contains("<skin><button/></skin>"));
    QVERIFY(abc.strings.contains("<sounds>\n</sounds>"));
    QVERIFY(abc.strings.contains("<vrobject hideabout=\"1\"/>"));
    QVERIFY(!abc.strings.contains("<vrobject></vrobject>"));
    const AbcTrait* getImage = instanceMethod(abc, "ImageRepository", "getImage");
    QVERIFY(getImage);
    const AbcMethodBody* body = bodyOf(abc, getImage->methodIndex);
    QVERIFY(body);
    // The alias answers with the class of its target.
    const int target = abc.strings.indexOf("__img_0_1_0");
    QVERIFY(target > 0);
    QVERIFY(body->code.contains(char(0x2C) + encodeU30(uint32_t(target))));
}

// Where the Flash 8 writer inserts its tags: the two exported markers, each right after its
// bitmap, in the first and the second frame.
void TestFlashTemplates::flash8Markers()
{
    SwfFile movie;
    QVERIFY(movie.load(flash8Resource));
    const struct {
        const char* name;
        int frame;
    } markers[] = {{"pre_dummy.png", 0}, {"dummy.png", 1}};
    for (const auto& marker : markers) {
        const int i = movie.findExportedAsset(marker.name);
        QVERIFY2(i >= 1, marker.name);
        QCOMPARE(frameOf(movie, i), marker.frame);
        const SwfTag& bitmap = movie.tags[i - 1];
        QCOMPARE(bitmap.code, int(SwfTag::DefineBitsLossless2));
        // The export names the bitmap's character, one name per tag.
        QCOMPARE(movie.tags[i].body.left(4), littleEndian16(1) + bitmap.body.left(2));
        QCOMPARE(movie.tags[i].body.mid(4), QByteArray(marker.name) + '\0');
        // The frame's code stands before the marker.
        const int frameStart = marker.frame == 0 ? 0 : showFrame(movie, marker.frame - 1) + 1;
        bool code = false;
        for (int t = frameStart; t < i - 1; ++t)
            code |= movie.tags[t].code == SwfTag::DoAction;
        QVERIFY2(code, marker.name);
    }
    // The last frame has code of its own; the movie has no ActionScript 3 and no attributes.
    QCOMPARE(movie.tags[showFrame(movie, 1) + 1].code, int(SwfTag::DoAction));
    QCOMPARE(movie.largestDoAbcTag(), -1);
    QCOMPARE(movie.fileAttributes(), 0u);
}

// The packages as exported sprites with initialisation actions, and the objects whose members
// the writer's variables set and whose methods it calls, made before the writer's code runs.
void TestFlashTemplates::flash8Code()
{
    SwfFile movie;
    QVERIFY(movie.load(flash8Resource));
    const int firstFrameEnd = showFrame(movie, 0);
    QList<QByteArray> loading;
    QMap<int, QList<QByteArray>> initActions;  // sprite id to the strings it pushes
    QMap<QByteArray, int> exported;
    QList<int> sprites;
    for (int i = 0; i < movie.tags.size(); ++i) {
        const SwfTag& tag = movie.tags[i];
        QString error;
        if (tag.code == SwfTag::DoAction) {
            QList<QByteArray> pushed;
            QVERIFY2(walkActions(tag.body, &pushed, &error), qPrintable(error));
            if (i < firstFrameEnd)
                loading += pushed;
        } else if (tag.code == 59) {
            QVERIFY(i < firstFrameEnd);
            const int id = uchar(tag.body[0]) | uchar(tag.body[1]) << 8;
            QVERIFY2(walkActions(tag.body.mid(2), &initActions[id], &error), qPrintable(error));
        } else if (tag.code == 39) {
            QVERIFY(i < firstFrameEnd);
            sprites.append(uchar(tag.body[0]) | uchar(tag.body[1]) << 8);
        } else if (tag.code == SwfTag::ExportAssets) {
            exported[tag.body.mid(4, tag.body.size() - 5)] = uchar(tag.body[2]) | uchar(tag.body[3]) << 8;
        }
    }
    for (const char* package : {"VrObject", "Hotspot", "Main"}) {
        const int id = exported.value(QByteArray("__Packages.") + package, -1);
        QVERIFY2(sprites.contains(id), package);
        QVERIFY2(initActions.value(id).contains(package), package);
    }
    for (const char* name : {"pre_text_fmt", "pre_text_rect", "pre_bar_rect", "obj", "addController", "addQtHotspot"})
        QVERIFY2(loading.contains(name), name);
}

// The Flash 8 writer's steps on the template: its code and the loading picture at the loading
// marker, one frame per picture at the frame marker, hotspot pictures after them.
void TestFlashTemplates::flash8WriterRun()
{
    SwfFile movie;
    QVERIFY(movie.load(flash8Resource));
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);

    const int i = movie.findExportedAsset("pre_dummy.png");
    QVERIFY(i >= 1);
    movie.tags.removeAt(i);
    int at = i - 1;
    QByteArray actions = actionSetVariable("Main.title_string", QString()) + actionSetVariable("pre_enabled", true);
    QVERIFY(movie.insertExportedLossless(at, 98, picture, "preloadimage"));
    at += 2;
    actions += actionPushInt(100) + actionPushInt(3) + actionPushString(QByteArray("controller.swf"))
               + actionCallMethod("obj", "addController", 3) + char(0);
    SwfTag code;
    code.code = SwfTag::DoAction;
    code.body = actions;
    movie.tags.insert(at, code);

    const int j = movie.findExportedAsset("dummy.png");
    QVERIFY(j >= 1);
    movie.tags.removeAt(j);
    at = j - 1;
    int id = 100;
    for (const char* name : {"img_0_0", "img_0_1"}) {
        QVERIFY(movie.insertExportedJpeg(at, id++, QByteArray("\xff\xd8\xff\xd9", 4), name));
        at += 2;
        movie.insertShowFrame(at++);
    }
    QVERIFY(movie.insertExportedLossless(at, id, picture, "hs_0_0"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("object8.swf"));
    QVERIFY2(movie.save(path, false), qPrintable(movie.errorString()));
    QString error;
    const QJsonObject walked = SwfWalker::walk(path, &error);
    QVERIFY2(!walked.isEmpty(), qPrintable(error));
    QCOMPARE(walked.value("frame_count").toInt(), 5);
    QCOMPARE(walked.value("show_frames").toInt(), 5);

    SwfFile saved;
    QVERIFY(saved.load(path));
    QCOMPARE(saved.findExportedAsset("pre_dummy.png"), -1);
    QCOMPARE(saved.findExportedAsset("dummy.png"), -1);
    QCOMPARE(frameOf(saved, saved.findExportedAsset("preloadimage")), 0);
    QCOMPARE(frameOf(saved, saved.findExportedAsset("img_0_0")), 1);
    QCOMPARE(frameOf(saved, saved.findExportedAsset("img_0_1")), 2);
    QCOMPARE(frameOf(saved, saved.findExportedAsset("hs_0_0")), 3);
    // The writer's code runs after the loading code, in the first frame.
    int writerCode = -1;
    for (int t = 0; t < saved.tags.size(); ++t) {
        if (saved.tags[t].code == SwfTag::DoAction && saved.tags[t].body == actions)
            writerCode = t;
    }
    QVERIFY(writerCode > 0);
    QCOMPARE(frameOf(saved, writerCode), 0);
    QCOMPARE(saved.tags[1].code, int(SwfTag::DoAction));
}

// The generator run again on the same compiled player and source writes the embedded movies
// byte for byte: the compiler's changing class name is replaced, nothing depends on the run.
void TestFlashTemplates::generatorIsDeterministic()
{
    for (int run = 0; run < 2; ++run) {
        SwfFile flash10;
        SwfFile flash8;
        QString error;
        QVERIFY2(FlashTemplateMovies::flash10Template(QStringLiteral(COMPILED_PLAYER), &flash10, &error), qPrintable(error));
        QVERIFY2(FlashTemplateMovies::flash8Template(QStringLiteral(FLASH8_PLAYER), &flash8, &error), qPrintable(error));
        QCOMPARE(flash10.toBytes(true), readAll(flash10Resource));
        QCOMPARE(flash8.toBytes(false), readAll(flash8Resource));
    }
}

// A compiled player or a source that lacks what the writers need stops the build with a reason.
void TestFlashTemplates::generatorRefuses_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("message");
    QTest::newRow("no configuration text") << QByteArray("<vrobject></vrobject>") << QByteArray("<vrobject/>")
                                           << QStringLiteral("\"<vrobject></vrobject>\" 0 times");
    QTest::newRow("no skin text") << QByteArray("<skin></skin>") << QByteArray("<skin/>")
                                  << QStringLiteral("\"<skin></skin>\" 0 times");
    QTest::newRow("no getSound") << QByteArray("getSound") << QByteArray("getSounds")
                                 << QStringLiteral("no method ImageRepository.getSound");
    QTest::newRow("no compiled player") << QByteArray() << QByteArray() << QStringLiteral("Cannot read the compiled player");
}

void TestFlashTemplates::generatorRefuses()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString damaged = dir.filePath(QStringLiteral("player.swf"));
    if (!from.isEmpty()) {
        SwfFile player;
        QVERIFY(player.load(QStringLiteral(COMPILED_PLAYER)));
        QVERIFY(player.patchAbc(from, to));
        QVERIFY(player.save(damaged, true));
    }
    SwfFile movie;
    QString error;
    QVERIFY(!FlashTemplateMovies::flash10Template(damaged, &movie, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

// Mistakes in the ActionScript 2 source name their line; good sources give records the walker
// reads to the end.
void TestFlashTemplates::actionScriptErrors_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("error");
    QTest::newRow("fine") << QByteArray("var a = {x: 1, y: [2, 'b']};\na.x += -3 * (4 % 5);\n"
                                        "while (a.x < 10) { if (!a.y) { break; } a.x = a.x + 1; }\n"
                                        "a.f = function (p, q) { return p.m(q)[0] >> 2 & 7 || q; };\n"
                                        "new flash.display.BitmapData(1, 2).dispose();")
                          << QString();
    QTest::newRow("unterminated string") << QByteArray("var a = 1;\nvar b = 'x;\n") << QStringLiteral("line 2: ");
    QTest::newRow("break outside a loop") << QByteArray("\n\nbreak;") << QStringLiteral("line 3: break outside");
    QTest::newRow("missing parenthesis") << QByteArray("f(1, 2;") << QStringLiteral("line 1: expected");
    QTest::newRow("unterminated function") << QByteArray("a = function () {") << QStringLiteral("unterminated");
    QTest::newRow("assignment to a call") << QByteArray("f() = 1;") << QStringLiteral("cannot assign");
    QTest::newRow("number too large") << QByteArray("a = 99999999999;") << QStringLiteral("out of range");
}

void TestFlashTemplates::actionScriptErrors()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, error);
    QString message;
    const QByteArray code = As2Compiler::compile(source, &message);
    if (error.isEmpty()) {
        QVERIFY2(!code.isEmpty(), qPrintable(message));
        QList<QByteArray> pushed;
        QString walkError;
        QVERIFY2(walkActions(code, &pushed, &walkError), qPrintable(walkError));
        QVERIFY(pushed.contains("BitmapData"));
    } else {
        QVERIFY(code.isEmpty());
        QVERIFY2(message.startsWith(error) || message.contains(error), qPrintable(message));
    }
}

QTEST_GUILESS_MAIN(TestFlashTemplates)
#include "tst_flashtemplates.moc"
