/*
 * Checks an MP3 frame parser that picks the Layer III frames out of a byte stream and drops what
 * lies around them. Small helpers build frames and ID3v2 tags by hand, table rows join them with
 * garbage, and one test function hands each row to setData() and compares the collected frames and
 * header fields. Another test calls parseHeader() directly on a single header to read out its bit
 * fields. The last one sends real output of the lame encoder through the parser, bare and then
 * wrapped in tags, and is skipped where lame is not installed.
 */
#include "ToolTestSupport.h"

#include "spindora/core/Mp3FrameParser.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using ToolTest::run;

namespace {

// A frame of the given length: its 4 header bytes, then filler without 0xFF.
QByteArray frame(uchar b1, uchar b2, uchar b3, int length, char filler = 0x55)
{
    // Nothing here derives the length from the header bytes, so the caller has to pass the length
    // they stand for if the frame is meant to be found. It must be at least 4.
    QByteArray bytes(length, filler);
    bytes[0] = char(0xFF);
    bytes[1] = char(b1);
    bytes[2] = char(b2);
    bytes[3] = char(b3);
    return bytes;
}

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, stereo, no CRC: 144 x 128000 / 44100 = 417 bytes.
QByteArray mpeg1Frame(char filler = 0x55)
{
    // 0xFB holds version bits 11, layer bits 01 and no CRC; 0x90 holds bitrate index 9, rate index
    // 0 and no padding. The division gives 417.96 and the fraction is dropped.
    return frame(0xFB, 0x90, 0x00, 417, filler);
}

// An ID3v2 tag whose body is the given bytes; its size is written as four 7-bit bytes.
QByteArray id3v2Tag(const QByteArray& body)
{
    // The explicit length keeps the two zero bytes, at which a plain C string would end.
    QByteArray tag("ID3\x03\x00\x00", 6);
    const int size = body.size();
    // Seven bits per byte leave the top bit clear, so no size byte can be 0xFF and look like a
    // sync. A body of 512 bytes is written as 00 00 04 00.
    tag += char((size >> 21) & 0x7F);
    tag += char((size >> 14) & 0x7F);
    tag += char((size >> 7) & 0x7F);
    tag += char(size & 0x7F);
    return tag + body;
}

} // namespace

class TestMp3FrameParser : public QObject {
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
    void headerFields();
    void framesOfLame_data();
    void framesOfLame();
};

// The expected frames are the accepted frames joined without the bytes between them. Rows without
// a frame expect 0 for the rate and the channel mode.
void TestMp3FrameParser::frames_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("channelMode");

    const QByteArray a = mpeg1Frame(0x11);
    const QByteArray b = mpeg1Frame(0x22);
    const QByteArray ab = a + b;
    QTest::newRow("empty stream") << QByteArray() << 0 << QByteArray() << 0 << 0;
    QTest::newRow("four bytes") << a.left(4) << 0 << QByteArray() << 0 << 0;
    QTest::newRow("two MPEG-1 frames of 417 bytes") << ab << 2 << ab << 44100 << 0;
    QTest::newRow("text tag before the first frame") << QByteArray("TAG some text without sync") + ab << 2 << ab << 44100 << 0;
    // The F3 header inside the tag stands for 208 bytes, but the tag ends long before that. Taken
    // as a frame, it would swallow the start of the first real one.
    QTest::newRow("ID3v2 tag holding bytes that look like headers")
        << id3v2Tag(QByteArray("APIC") + frame(0xF3, 0x80, 0xC0, 30) + QByteArray("\xff\xfb\x90\x00 more", 9)) + ab << 2 << ab
        << 44100 << 0;
    // FF 12 lacks the three set bits that complete a sync. FF E0 has them, but its layer bits 00
    // are reserved.
    QTest::newRow("garbage with false syncs between frames")
        << a + QByteArray("junk\xff\x12\xff\xe0\x00\x00 junk", 15) + b << 2 << ab << 44100 << 0;
    QTest::newRow("last frame cut short") << a + b.left(200) << 1 << a << 44100 << 0;
    // 0xFD differs from 0xFB in its layer bits, 10 for Layer II. The filler holds no sync, so the
    // search meets b next.
    QTest::newRow("Layer II frame is skipped") << a + frame(0xFD, 0x90, 0x00, 417) + b << 2 << ab << 44100 << 0;
    QTest::newRow("free-format header is skipped") << a + frame(0xFB, 0x00, 0x00, 300) + b << 2 << ab << 44100 << 0;
    // 0x9C carries rate index 3, which stands for no sample rate and so gives no divisor for the
    // frame length.
    QTest::newRow("reserved sample rate is skipped") << a + frame(0xFB, 0x9C, 0x00, 417) + b << 2 << ab << 44100 << 0;
    // FF FF passes as a sync, but its layer bits 11 mean Layer I. Jumping over all four bytes of
    // such a rejected header would land behind the real FF at offset 3.
    QTest::newRow("0xFF bytes right before a frame") << QByteArray(3, '\xff') + a << 1 << a << 44100 << 0;

    // MPEG-2, 64 kbit/s, 22050 Hz, mono: 72 x 64000 / 22050 = 208 bytes.
    const QByteArray mpeg2 = frame(0xF3, 0x80, 0xC0, 208);
    QTest::newRow("MPEG-2 mono at 22050 Hz") << mpeg2 + mpeg2 << 2 << mpeg2 + mpeg2 << 22050 << 3;
    // MPEG 2.5, 32 kbit/s, 8000 Hz, joint stereo: 72 x 32000 / 8000 = 288 bytes.
    const QByteArray mpeg25 = frame(0xE3, 0x48, 0x40, 288);
    QTest::newRow("MPEG 2.5 joint stereo at 8000 Hz") << mpeg25 << 1 << mpeg25 << 8000 << 1;
    // MPEG-1, 128 kbit/s, 48000 Hz, dual channel: exactly 384 bytes.
    const QByteArray mpeg48 = frame(0xFB, 0x94, 0x80, 384);
    QTest::newRow("MPEG-1 dual channel at 48000 Hz") << mpeg48 + mpeg48 << 2 << mpeg48 + mpeg48 << 48000 << 2;
    const QByteArray padded = frame(0xFB, 0x92, 0x00, 418);
    QTest::newRow("padding adds one byte") << padded + a << 2 << padded + a << 44100 << 0;
    // A trailing tag with a header of another rate that cannot hold a frame any more.
    QTest::newRow("stray header in a trailing tag")
        << a + QByteArray("TAG title ") + QByteArray("\xff\xf3\x80\xc0", 4) + QByteArray(100, 'x') << 1 << a << 44100 << 0;
}

void TestMp3FrameParser::frames()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, frameCount);
    QFETCH(QByteArray, frames);
    QFETCH(int, sampleRate);
    QFETCH(int, channelMode);

    Mp3FrameParser parser;
    parser.setData(stream);
    QCOMPARE(parser.frameCount, frameCount);
    QCOMPARE(parser.frames, frames);
    QCOMPARE(parser.sampleRate, sampleRate);
    QCOMPARE(parser.channelMode, channelMode);
    // The input is kept whole, skipped bytes included; only the frames member is filtered.
    QCOMPARE(parser.data, stream);

    // A second stream replaces everything of the first.
    parser.setData(mpeg1Frame());
    QCOMPARE(parser.frameCount, 1);
    QCOMPARE(parser.frames, mpeg1Frame());
}

// Fills data and position by hand instead of calling setData(), so that one header is examined
// alone. Version and layer are compared as raw bits: 3 is MPEG-1, 1 is Layer III.
void TestMp3FrameParser::headerFields()
{
    Mp3FrameParser parser;
    // CRC present; bitrate index 9, 44100 Hz, padding, private bit; joint stereo, mode extension
    // 3, both flags, emphasis 1.
    parser.data = QByteArray("junk\xff\xfa\x93\x7d", 8);
    parser.position = 0;
    // The search passes the four junk bytes and leaves position on the first header byte, not
    // behind the header. Eight bytes cannot hold the 418-byte frame, so success depends on the
    // header alone.
    QVERIFY(parser.parseHeader());
    QCOMPARE(parser.position, 4);
    QCOMPARE(parser.version, 3);
    QCOMPARE(parser.layer, 1);
    QCOMPARE(parser.protection, 0);
    QCOMPARE(parser.bitrate, 128000);
    QCOMPARE(parser.sampleRate, 44100);
    QCOMPARE(parser.padding, 1);
    QCOMPARE(parser.privateBit, 1);
    QCOMPARE(parser.channelMode, 1);
    QCOMPARE(parser.modeExtension, 3);
    QCOMPARE(parser.flagBits, 3);
    QCOMPARE(parser.emphasis, 1);
    QCOMPARE(parser.frameLength, 418);

    // No header is left after the last one: the members keep their values.
    parser.position = 5;
    // Position 5 is one byte behind the FF, and the remaining FA 93 7D hold no sync.
    QVERIFY(!parser.parseHeader());
    QCOMPARE(parser.sampleRate, 44100);
}

void TestMp3FrameParser::framesOfLame_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<bool>("stereo");

    QTest::newRow("MPEG-1 mono, 44100 Hz") << 44100 << 1 << QStringLiteral("m") << 128 << false;
    QTest::newRow("MPEG-1 stereo, 48000 Hz") << 48000 << 2 << QStringLiteral("s") << 128 << true;
    QTest::newRow("MPEG-2 joint stereo, 22050 Hz") << 22050 << 2 << QStringLiteral("j") << 64 << true;
    QTest::newRow("MPEG 2.5 mono, 11025 Hz") << 11025 << 1 << QStringLiteral("m") << 32 << false;
}

void TestMp3FrameParser::framesOfLame()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QString, mode);
    QFETCH(int, kbps);
    QFETCH(bool, stereo);
    if (QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty())
        SKIP_WITHOUT_TOOL("lame is not installed");

    // One second of a 440 Hz tone, 16-bit little-endian samples.
    QByteArray pcm;
    for (int i = 0; i < rate; ++i) {
        const auto sample = qint16(10000 * std::sin(2 * M_PI * 440 * i / rate));
        for (int c = 0; c < channels; ++c) {
            pcm += char(sample & 0xFF);
            pcm += char((sample >> 8) & 0xFF);
        }
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString raw = dir.filePath(QStringLiteral("tone.raw"));
    const QString mp3 = dir.filePath(QStringLiteral("tone.mp3"));
    {
        // The block closes the file, and so flushes it, before lame reads it.
        QFile file(raw);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(pcm), qint64(pcm.size()));
    }
    // lame takes the rate in kHz; three decimals keep 11025 Hz exact as 11.025.
    const QString kHz = QString::number(rate / 1000.0, 'f', 3);
    QCOMPARE(run(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-r"), QStringLiteral("-s"), kHz,
                                          QStringLiteral("--bitwidth"), QStringLiteral("16"), QStringLiteral("--signed"),
                                          QStringLiteral("--little-endian"), QStringLiteral("-m"), mode, QStringLiteral("--cbr"),
                                          QStringLiteral("-b"), QString::number(kbps), raw, mp3}),
             0);
    QFile file(mp3);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray encoded = file.readAll();
    QVERIFY(encoded.size() > 1000);

    // lame writes nothing but frames (the first one its information frame).
    Mp3FrameParser parser;
    parser.setData(encoded);
    QCOMPARE(parser.frames, encoded);
    QCOMPARE(parser.sampleRate, rate);
    // Mode 3 is mono. The other three modes have two channels, so joint stereo counts as stereo
    // here.
    QCOMPARE(parser.channelMode != 3, stereo);
    QCOMPARE(parser.bitrate, kbps * 1000);
    // About one second of 1152 (MPEG-1) or 576 samples per frame, plus the encoder's delay.
    const int samplesPerFrame = rate >= 32000 ? 1152 : 576;
    // Integer division gives 44100 / 1152 = 38, so 38 to 44 frames pass for that row.
    QVERIFY(parser.frameCount >= rate / samplesPerFrame);
    QVERIFY(parser.frameCount <= rate / samplesPerFrame + 6);
    if (rate == 48000 && kbps == 128)   // 384 bytes each, never padded
        QCOMPARE(parser.frameCount * 384, encoded.size());

    // Wrapped in tags and garbage, the same frames come out.
    const QByteArray wrapped = id3v2Tag(QByteArray("PIC\xff\xfb\x90\x00\xff\xf3\x80\xc0", 12) + QByteArray(500, '\xff'))
                               + QByteArray("junk \xff\xe0 junk", 12) + encoded + QByteArray("TAG") + QByteArray(125, '\xff');
    Mp3FrameParser again;
    again.setData(wrapped);
    QCOMPARE(again.frames, encoded);
    QCOMPARE(again.frameCount, parser.frameCount);
    QCOMPARE(again.sampleRate, rate);
}

// The moc file is included below because the Q_OBJECT class is declared in a source file, not in a
// header.
QTEST_GUILESS_MAIN(TestMp3FrameParser)
#include "tst_mp3frameparser.moc"
