// The resampling kernels: values at the points that define them, the selector and its setting,
// and the properties scaling relies on (interpolation, partition of unity, the zeros of J1).
#include "spindora/core/TwSettingsStore.h"
#include "spindora/image/TwResampleFilter.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Checks the resampling kernels as plain functions and through the selector that maps a number to
// a kernel and its support. Kernels travel through the test tables as function pointers, so their
// pointer type has to be declared to Qt's meta-type system before a column can hold it. One table
// of names and kernels, in selector order, feeds both the selector rows and the symmetry rows.
// Settings are pointed at a temporary folder before the first test runs, and the setting test
// writes and removes its key there.
Q_DECLARE_METATYPE(ResampleKernel)

namespace {

struct Named {
    const char* name;
    ResampleKernel kernel;
};

// Position matters: selector number n stands for entry n - 1. The names are compared literally
// with resampleFilterNames(), so a spelling changed on one side must change on the other.
const Named kKernels[] = {
    {"Box", filterBox},
    {"Triangle", filterTriangle},
    {"Hermite", filterHermite},
    {"Hanning", filterHanning},
    {"Hamming", filterHamming},
    {"Blackman", filterBlackman},
    {"Gaussian Blurry", filterGaussianBroad},
    {"Gaussian Sharp", filterGaussianNarrow},
    {"Quadardic", filterQuadratic},
    {"Cubic", filterCubicBSpline},
    {"Catmull-Rom", filterCatmullRom},
    {"Mitchell", filterMitchell},
    {"Lanczos2", filterLanczos2},
    {"Lanczos3", filterLanczos3},
    {"Blackman/Bessel", filterBlackmanBessel},
    {"Blackman/sinc", filterBlackmanSinc},
};

} // namespace

class TestResampleFilters : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs the slots by name: values_data() fills the table, then values() runs once for
    // each row.
    void values_data();
    void values();
    void selector_data();
    void selector();
    void setting();
    void partitionOfUnity_data();
    void partitionOfUnity();
    void symmetric_data();
    void symmetric();
    void besselWindowZeros();

private:
    // A member, so the folder outlives every test; QTemporaryDir deletes it when the test object
    // goes.
    QTemporaryDir m_settingsDir;
};

void TestResampleFilters::initTestCase()
{
    // Settings of this test only, in a folder of its own.
    QVERIFY(m_settingsDir.isValid());
    // QSettings objects built without arguments, as in setting(), find their file through these
    // two names.
    QCoreApplication::setOrganizationName("SpindoraTests");
    QCoreApplication::setApplicationName("tst_resamplefilters");
    useSettingsFormat();
    // setPath() has no effect on QSettings objects that already exist, so it has to come before
    // the tests create theirs.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
}

void TestResampleFilters::values_data()
{
    QTest::addColumn<ResampleKernel>("kernel");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("support");
    QTest::addColumn<double>("expected");

    const double pi = 3.14159265358979;
    // The explicit conversion gives the row exactly the column's type; the f suffixes do the same
    // for the float columns. The box is half open: -0.5 belongs to it and 0.5 does not.
    QTest::newRow("Box(-0.5) = 1") << ResampleKernel(filterBox) << -0.5f << 0.5f << 1.0;
    QTest::newRow("Box(0.5) = 0") << ResampleKernel(filterBox) << 0.5f << 0.5f << 0.0;
    QTest::newRow("Triangle(-1) = 0") << ResampleKernel(filterTriangle) << -1.0f << 1.0f << 0.0;
    QTest::newRow("Triangle(0.25) = 0.75") << ResampleKernel(filterTriangle) << 0.25f << 1.0f << 0.75;
    // 2x^3 - 3x^2 + 1 at 0.5 is 0.25 - 0.75 + 1 = 0.5.
    QTest::newRow("Hermite(0.5) = 0.5") << ResampleKernel(filterHermite) << 0.5f << 1.0f << 0.5;
    QTest::newRow("Hanning(1) = 0") << ResampleKernel(filterHanning) << 1.0f << 1.0f << 0.0;
    // 0.54 + 0.46 cos(pi) = 0.08: this window does not reach zero at its edge, so the next row
    // needs an explicit cut just outside it.
    QTest::newRow("Hamming(1) = 0.08") << ResampleKernel(filterHamming) << 1.0f << 1.0f << 0.08;
    QTest::newRow("Hamming(1.01) = 0") << ResampleKernel(filterHamming) << 1.01f << 1.0f << 0.0;
    QTest::newRow("Blackman(0) = 1") << ResampleKernel(filterBlackman) << 0.0f << 1.0f << 1.0;
    QTest::newRow("Blackman(1) = 0") << ResampleKernel(filterBlackman) << 1.0f << 1.0f << 0.0;
    QTest::newRow("broad Gaussian(0)") << ResampleKernel(filterGaussianBroad) << 0.0f << 1.25f << std::sqrt(2.0 / pi);
    // x = 2 lies outside the support of 1.25. The value is about 0.00027, far above the tolerance
    // of values(), so a kernel that cut itself off there would fail.
    QTest::newRow("broad Gaussian(2) is not cut")
        << ResampleKernel(filterGaussianBroad) << 2.0f << 1.25f << std::sqrt(2.0 / pi) * std::exp(-8.0);
    QTest::newRow("narrow Gaussian(0)")
        << ResampleKernel(filterGaussianNarrow) << 0.0f << 1.0f << 1.0 / std::sqrt(2.0 * pi);
    QTest::newRow("quadratic(0) = 0.75") << ResampleKernel(filterQuadratic) << 0.0f << 1.5f << 0.75;
    // The seam of two pieces: 0.75 - 0.5^2 and 0.5 (0.5 - 1.5)^2 both give 0.5.
    QTest::newRow("quadratic(-0.5) = 0.5") << ResampleKernel(filterQuadratic) << -0.5f << 1.5f << 0.5;
    QTest::newRow("quadratic(1.5) = 0") << ResampleKernel(filterQuadratic) << 1.5f << 1.5f << 0.0;
    // 2/3 at the centre and 1/6 at either neighbour add up to 1, but the centre is not 1: this
    // kernel smooths even without scaling.
    QTest::newRow("cubic B-spline(0) = 2/3") << ResampleKernel(filterCubicBSpline) << 0.0f << 2.0f << 2.0 / 3.0;
    QTest::newRow("cubic B-spline(1) = 1/6") << ResampleKernel(filterCubicBSpline) << 1.0f << 2.0f << 1.0 / 6.0;
    QTest::newRow("cubic B-spline(-1) = 1/6") << ResampleKernel(filterCubicBSpline) << -1.0f << 2.0f << 1.0 / 6.0;
    QTest::newRow("Catmull-Rom(0) = 1") << ResampleKernel(filterCatmullRom) << 0.0f << 2.0f << 1.0;
    QTest::newRow("Catmull-Rom(1) = 0") << ResampleKernel(filterCatmullRom) << 1.0f << 2.0f << 0.0;
    // The negative lobe: (4 - 8x + 5x^2 - x^3) / 2 at 1.5 is (4 - 12 + 11.25 - 3.375) / 2 =
    // -0.0625.
    QTest::newRow("Catmull-Rom(1.5) = -1/16") << ResampleKernel(filterCatmullRom) << 1.5f << 2.0f << -0.0625;
    // With both Mitchell parameters at 1/3 the centre is 16/18 and each neighbour 1/18, again 1 in
    // total.
    QTest::newRow("Mitchell(0) = 8/9") << ResampleKernel(filterMitchell) << 0.0f << 2.0f << 8.0 / 9.0;
    QTest::newRow("Mitchell(1) = 1/18") << ResampleKernel(filterMitchell) << 1.0f << 2.0f << 1.0 / 18.0;
    QTest::newRow("Mitchell(-1) = 1/18") << ResampleKernel(filterMitchell) << -1.0f << 2.0f << 1.0 / 18.0;
    QTest::newRow("Mitchell(2) = 0") << ResampleKernel(filterMitchell) << 2.0f << 2.0f << 0.0;
    QTest::newRow("Lanczos2(0) = 1") << ResampleKernel(filterLanczos2) << 0.0f << 2.0f << 1.0;
    QTest::newRow("Lanczos2(2) = 0") << ResampleKernel(filterLanczos2) << 2.0f << 2.0f << 0.0;
    QTest::newRow("Lanczos2(0.5)") << ResampleKernel(filterLanczos2) << 0.5f << 2.0f
                                   << (2.0 / pi) * (std::sin(pi / 4) / (pi / 4));
    QTest::newRow("Lanczos3(3) = 0") << ResampleKernel(filterLanczos3) << 3.0f << 3.0f << 0.0;
    QTest::newRow("Lanczos3(1) = 0") << ResampleKernel(filterLanczos3) << 1.0f << 3.0f << 0.0;
    // The kernel is J1(pi x) / (2x) times the window. At 0 that is a division of zero by zero;
    // since J1(t) is close to t/2 there, the limit is pi/4.
    QTest::newRow("Blackman/Bessel(0) = pi/4") << ResampleKernel(filterBlackmanBessel) << 0.0f << 3.2383f << pi / 4;
    // J1(pi) = 0.2846153, window 0.42 + 0.5 cos(pi/3.2383) + 0.08 cos(2 pi/3.2383).
    QTest::newRow("Blackman/Bessel(1)") << ResampleKernel(filterBlackmanBessel) << 1.0f << 3.2383f
                                        << (0.42 + 0.5 * std::cos(pi / 3.2383) + 0.08 * std::cos(2 * pi / 3.2383)) *
                                               0.2846153 / 2.0;
    QTest::newRow("Blackman/Bessel beyond its support")
        << ResampleKernel(filterBlackmanBessel) << 3.3f << 3.2383f << 0.0;
    QTest::newRow("Blackman/sinc(0) = 1") << ResampleKernel(filterBlackmanSinc) << 0.0f << 4.0f << 1.0;
    QTest::newRow("Blackman/sinc(2) = 0") << ResampleKernel(filterBlackmanSinc) << 2.0f << 4.0f << 0.0;
    QTest::newRow("Blackman/sinc(4) = 0") << ResampleKernel(filterBlackmanSinc) << 4.0f << 4.0f << 0.0;
}

void TestResampleFilters::values()
{
    QFETCH(ResampleKernel, kernel);
    QFETCH(float, x);
    QFETCH(float, support);
    QFETCH(double, expected);
    const double got = kernel(x, support);
    // An absolute tolerance, because many expected values are 0 and the kernel's sine terms leave
    // a small float residue there.
    QVERIFY2(std::fabs(got - expected) < 2e-6, qPrintable(QString("got %1, expected %2").arg(got, 0, 'g', 9)
                                                                 .arg(expected, 0, 'g', 9)));
}

void TestResampleFilters::selector_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<ResampleKernel>("kernel");
    QTest::addColumn<float>("support");

    for (int n = 1; n <= 16; ++n) {
        // Same order as kKernels. The values are float, as the selector returns them.
        const float supports[16] = {0.5f, 1, 1, 1, 1, 1, 1.25f, 1, 1.5f, 2, 2, 2, 2, 3, 3.2383f, 4};
        QTest::addRow("%d %s", n, kKernels[n - 1].name) << n << kKernels[n - 1].kernel << supports[n - 1];
    }
    // Numbers just outside 1 to 16 on both sides, and a negative one, must not index a table.
    QTest::newRow("0 falls back to the cubic B-spline") << 0 << ResampleKernel(filterCubicBSpline) << 2.0f;
    QTest::newRow("17 falls back to the cubic B-spline") << 17 << ResampleKernel(filterCubicBSpline) << 2.0f;
    QTest::newRow("-3 falls back to the cubic B-spline") << -3 << ResampleKernel(filterCubicBSpline) << 2.0f;
}

void TestResampleFilters::selector()
{
    QFETCH(int, number);
    QFETCH(ResampleKernel, kernel);
    QFETCH(float, support);

    ResampleKernel gotKernel = nullptr;
    // No kernel has a support of -1, so an output the selector leaves unset shows up in the
    // comparison.
    float gotSupport = -1;
    resampleFilter(number, gotKernel, gotSupport);
    QVERIFY(gotKernel == kernel);
    QCOMPARE(gotSupport, support);
    // The fallback rows have no name of their own, and number - 1 would be outside the list.
    if (number >= 1 && number <= 16)
        QCOMPARE(resampleFilterNames().at(number - 1), QString::fromLatin1(kKernels[number - 1].name));
}

void TestResampleFilters::setting()
{
    // QSettings objects of one process on the same file share their values, so the change made
    // through this temporary is seen by the next reader at once.
    QSettings().remove("image/filter");
    QCOMPARE(resampleFilterSetting(), 12);  // absent: Mitchell
    QSettings().setValue("image/filter", 14);
    QCOMPARE(resampleFilterSetting(), 14);
    QSettings().remove("image/filter");
    QCOMPARE(resampleFilterNames().size(), 16);
}

// Interpolating and approximating kernels with integer support sum to 1 over unit shifts, so a
// flat area stays flat when scaled.
void TestResampleFilters::partitionOfUnity_data()
{
    QTest::addColumn<ResampleKernel>("kernel");
    QTest::addColumn<float>("support");

    // Holds because the box is half open: at offset 0.5 the shift -1 lands on -0.5 and counts, the
    // shift 0 lands on 0.5 and does not.
    QTest::newRow("Box") << ResampleKernel(filterBox) << 0.5f;
    QTest::newRow("Triangle") << ResampleKernel(filterTriangle) << 1.0f;
    QTest::newRow("Hermite") << ResampleKernel(filterHermite) << 1.0f;
    QTest::newRow("Quadratic B-spline") << ResampleKernel(filterQuadratic) << 1.5f;
    QTest::newRow("Cubic B-spline") << ResampleKernel(filterCubicBSpline) << 2.0f;
    QTest::newRow("Catmull-Rom") << ResampleKernel(filterCatmullRom) << 2.0f;
    QTest::newRow("Mitchell") << ResampleKernel(filterMitchell) << 2.0f;
}

void TestResampleFilters::partitionOfUnity()
{
    QFETCH(ResampleKernel, kernel);
    QFETCH(float, support);
    // 1/16 is exact in binary, so the loop makes 16 offsets without drift and meets 0.5 exactly.
    for (float offset = 0.0f; offset < 1.0f; offset += 0.0625f) {
        double sum = 0.0;
        // Eleven shifts reach well past the widest support in this table, 2, on both sides.
        for (int k = -5; k <= 5; ++k)
            sum += kernel(offset + float(k), support);
        QVERIFY2(std::fabs(sum - 1.0) < 1e-5, qPrintable(QString("offset %1: sum %2").arg(offset).arg(sum, 0, 'g', 9)));
    }
}

void TestResampleFilters::symmetric_data()
{
    QTest::addColumn<int>("number");
    for (int n = 2; n <= 16; ++n)  // the box alone is asymmetric at its edges
        QTest::addRow("%s", kKernels[n - 1].name) << n;
}

void TestResampleFilters::symmetric()
{
    QFETCH(int, number);
    ResampleKernel kernel = nullptr;
    float support = 0;
    resampleFilter(number, kernel, support);
    // Runs one unit past the support, so the cut at both ends is compared too. It starts beside 0,
    // where symmetry would be trivial.
    for (float x = 0.03125f; x < support + 1.0f; x += 0.09375f)
        QVERIFY2(std::fabs(kernel(x, support) - kernel(-x, support)) < 1e-6, qPrintable(QString::number(x)));
}

void TestResampleFilters::besselWindowZeros()
{
    // J1 vanishes at 3.8317060 and 7.0155867: the Bessel kernel at those over pi.
    const float support = 3.2383f;
    // These points, about 1.22 and 2.23, lie inside the support, so the zero has to come from J1
    // and not from the cut. The support itself is the third zero, 10.1735 / pi.
    QVERIFY(std::fabs(filterBlackmanBessel(3.8317060f / 3.14159265f, support)) < 1e-6f);
    QVERIFY(std::fabs(filterBlackmanBessel(-3.8317060f / 3.14159265f, support)) < 1e-6f);
    QVERIFY(std::fabs(filterBlackmanBessel(7.0155867f / 3.14159265f, support)) < 1e-6f);
    // Keeps a kernel that returns 0 everywhere from passing the checks above.
    QVERIFY(filterBlackmanBessel(0.5f, support) > 0.0f);
}

QTEST_GUILESS_MAIN(TestResampleFilters)
#include "tst_resamplefilters.moc"
