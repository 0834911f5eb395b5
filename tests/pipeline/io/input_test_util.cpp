/*
 * Gives the tests a throwaway home folder, image reading set up as in the application, and a
 * tolerant check of the fixture scene. A static initialiser puts the home in place before main,
 * and the settings and Pictures paths build on it afterwards. GoogleTest then runs the environment
 * ahead of the first test. For the scene, checkUprightScene samples fixed points, sorts them with
 * hueOf and words a mismatch with hueName.
 */
#include "input_test_util.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "pipeline/io/PXImageIO.h"

namespace {

// A function-local static is built on first use, so the folder exists even when another file's
// static initialiser asks for the home first.
QTemporaryDir& homeDir()
{
    static QTemporaryDir dir; // removed when the process ends
    return dir;
}

const QString& setUpHome()
{
    static const QString home = [] {
        const QString path = homeDir().path();
        qputenv("HOME", path.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (path + "/.local/share").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (path + "/.config").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (path + "/.cache").toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        return path;
    }();
    return home;
}

// Runs setUpHome() during start-up; without it, a test that does not call testHome() would work in
// the real home.
const QString& homeAtStartUp = setUpHome();

// Prepares image reading as the application does. The images come from the
// CTest fixture that runs scripts/fixtures/input-images.sh.
class InputEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        PXImageIO::initializeImageIO();
        if (!QFileInfo::exists(QStringLiteral(PX_TEST_GENERATED_DIR "/input/.stamp"))) {
            GTEST_FAIL() << "the input images are missing: run the tests through ctest, or "
                            "scripts/fixtures/input-images.sh " PX_TEST_GENERATED_DIR;
        }
    }
};

// GoogleTest takes ownership of the object, so it is not deleted here.
const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new InputEnvironment);

} // namespace

const QString& testHome()
{
    return setUpHome();
}

QString testSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/PXSettings.ini";
}

QString testPicturesFolder()
{
    return testHome() + "/Pictures";
}

QString fixture(const QString& name)
{
    return QStringLiteral(PX_TEST_GENERATED_DIR "/input/") + name;
}

Hue hueOf(QRgb pixel)
{
    const int r = qRed(pixel);
    const int g = qGreen(pixel);
    const int b = qBlue(pixel);
    // The gap from 100 to 150 separates the classes: (200, 120, 40) has a green too strong for red
    // and too weak for yellow, so it is Other.
    if (r > 150 && g > 150 && b > 150)
        return Hue::White;
    if (r > 150 && g > 150 && b < 100)
        return Hue::Yellow;
    if (r > 150 && g < 100 && b < 100)
        return Hue::Red;
    if (g > 150 && r < 100 && b < 100)
        return Hue::Green;
    if (b > 150 && r < 100 && g < 100)
        return Hue::Blue;
    return Hue::Other;
}

const char* hueName(Hue hue)
{
    switch (hue) {
    case Hue::Red: return "red";
    case Hue::Green: return "green";
    case Hue::Blue: return "blue";
    case Hue::Yellow: return "yellow";
    case Hue::White: return "white";
    case Hue::Other: break;
    }
    return "other";
}

QString checkUprightScene(const QImage& image, Hue corner)
{
    if (image.isNull())
        return QStringLiteral("null image");
    const int w = image.width();
    const int h = image.height();
    struct Probe { double x, y; Hue hue; } probes[] = {
        {0.03, 0.04, Hue::Green}, {0.25, 0.6, Hue::Red}, {0.25, 0.95, Hue::Red},
        {0.75, 0.1, Hue::Blue}, {0.75, 0.6, Hue::Blue}, {0.97, 0.95, corner},
    };
    for (const Probe& p : probes) {
        // The fractions are below 1, so truncation stays inside the image: at 64 x 48 the last
        // probe reads pixel (62, 45).
        const int x = int(p.x * w);
        const int y = int(p.y * h);
        const Hue found = hueOf(image.pixel(x, y));
        if (found != p.hue)
            return QStringLiteral("(%1, %2) is %3, expected %4")
                .arg(x).arg(y).arg(QLatin1String(hueName(found)), QLatin1String(hueName(p.hue)));
    }
    return QString();
}
