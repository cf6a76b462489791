#include "app/Main.h"
#include "store/Configs.h"
#include "tests/support/TestSupport.h"
#include "view/MVideoC.h"
#include "view/MVideoG.h"

#include <QOpenGLContext>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <array>

// The two video surfaces on real widgets: the painter surface grabbed from its widget, the
// OpenGL one from its framebuffer on Mesa's software renderer, fed with pictures made with
// libav whose colours and release are known.
namespace {

int released = 0; // pictures whose last reference went away

void Count(void *, uint8_t *data)
{
    ++released;
    av_free(data);
}

// A picture of `format` split into four quadrants, each filled with its own value per plane
// (YUV bytes, or an RGB colour); the padding after each row holds `padding` so that a
// surface reading it shows up. Its opaque reference counts the picture's release.
using Quadrants = std::array<std::array<int, 3>, 4>; // top-left, top-right, bottom-left, bottom-right

AVFrame *Picture(AVPixelFormat format, int w, int h, const Quadrants &values, int padding = 255)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = format;
    frame->width = w;
    frame->height = h;
    if (av_frame_get_buffer(frame, 64) < 0)
        qFatal("no picture buffer");
    frame->opaque_ref = av_buffer_create(static_cast<uint8_t *>(av_malloc(1)), 1, Count, nullptr, 0);

    const auto quadrant = [&](int x, int y, int pw, int ph) {
        return (y >= ph / 2 + (ph % 2) ? 2 : 0) + (x >= pw / 2 + (pw % 2) ? 1 : 0);
    };
    if (format == AV_PIX_FMT_YUV420P) {
        for (int plane = 0; plane < 3; ++plane) {
            const int pw = plane ? (w + 1) / 2 : w;
            const int ph = plane ? (h + 1) / 2 : h;
            for (int y = 0; y < ph; ++y) {
                uint8_t *row = frame->data[plane] + y * frame->linesize[plane];
                for (int x = 0; x < frame->linesize[plane]; ++x)
                    row[x] = uint8_t(x < pw ? values[quadrant(x * (plane ? 2 : 1), y * (plane ? 2 : 1), w, h)][plane]
                                            : padding);
            }
        }
    } else {
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(frame->data[0] + y * frame->linesize[0]);
            for (int x = 0; x < frame->linesize[0] / 4; ++x) {
                const auto &c = values[quadrant(x, y, w, h)];
                row[x] = x < w ? qRgb(c[0], c[1], c[2]) : qRgb(padding, 0, padding);
            }
        }
    }
    return frame;
}

// What the OpenGL surface's shader makes of a YUV triple: no range expansion, chroma centred
// on 0.502.
QColor ShaderColour(const std::array<int, 3> &yuv)
{
    const double y = yuv[0] / 255.0, u = yuv[1] / 255.0 - 0.502, v = yuv[2] / 255.0 - 0.502;
    const auto channel = [](double c) { return qBound(0, qRound(c * 255), 255); };
    return QColor(channel(y + 1.13983 * v), channel(y - 0.39465 * u - 0.58060 * v), channel(y + 2.03211 * u));
}

bool Near(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

QString Describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The points checked in a picture of w x h: the middle of each quadrant, then its outer corner
// pixels (the last column and row show whether padding or a flipped row slipped in).
QVector<QPair<QPoint, int>> Probes(int w, int h)
{
    return {{{w / 4, h / 4}, 0},         {{3 * w / 4, h / 4}, 1},     {{w / 4, 3 * h / 4}, 2},
            {{3 * w / 4, 3 * h / 4}, 3}, {{w - 1, 2}, 1},             {{1, h - 1}, 2},
            {{w - 1, h - 1}, 3},         {{0, 0}, 0}};
}

const Quadrants Yuv = {{{{128, 100, 180}}, {{200, 60, 110}}, {{60, 170, 90}}, {{235, 128, 128}}}};
const Quadrants Rgb = {{{{250, 10, 10}}, {{10, 240, 20}}, {{20, 30, 230}}, {{240, 240, 240}}}};

}

class TstSurfaces : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> host;

    // A shown window holding the surface at the picture's size.
    template <class Surface>
    Surface *Make(int w, int h)
    {
        host = std::make_unique<QWidget>();
        host->resize(qMax(w, 200), qMax(h, 200));
        auto *surface = new Surface(host.get());
        host->show();
        if (!QTest::qWaitForWindowExposed(host.get()))
            qFatal("the window was never exposed");
        surface->Size(QPoint(0, 0), QSize(w, h));
        surface->Show(w, h);
        return surface;
    }

private slots:
    void initTestCase()
    {
        Test::NameApplication();
        Prepare();
        QVERIFY(Test::Library(QStringLiteral(":memory:")));
        CONFS = new Configs;
    }

    void cleanupTestCase() { Test::EndProgram(); }

    void init() { released = 0; }

    void cleanup() { host.reset(); }

    void painterColours_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("even") << QSize(320, 180);
        QTest::newRow("odd, padded rows") << QSize(854, 481);
    }

    // An RGB picture the size of the surface comes out pixel for pixel, padding left out.
    void painterColours()
    {
        QFETCH(QSize, size);
        auto *surface = Make<MVideoC>(size.width(), size.height());
        AVFrame *frame = Picture(AV_PIX_FMT_RGB32, size.width(), size.height(), Rgb);
        QVERIFY(frame->linesize[0] > 4 * size.width() || size.width() % 16 == 0);
        surface->Paint(frame);
        const QImage image = surface->grab().toImage();
        QCOMPARE(image.size(), size);
        for (const auto &probe : Probes(size.width(), size.height())) {
            const auto &c = Rgb[probe.second];
            QCOMPARE(Describe(image.pixelColor(probe.first)), Describe(QColor(c[0], c[1], c[2])));
        }
    }

    // The painter surface scales the picture into its whole rectangle.
    void painterScales()
    {
        auto *surface = Make<MVideoC>(400, 200);
        surface->Paint(Picture(AV_PIX_FMT_RGB32, 40, 20, Rgb));
        const QImage image = surface->grab().toImage();
        for (const auto &probe : Probes(400, 200).mid(0, 4)) {
            const auto &c = Rgb[probe.second];
            QVERIFY2(Near(image.pixelColor(probe.first), QColor(c[0], c[1], c[2]), 2),
                     qPrintable(Describe(image.pixelColor(probe.first))));
        }
    }

    void openglColours_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("even") << QSize(320, 180);
        QTest::newRow("odd, padded rows") << QSize(854, 481);
    }

    // A 4:2:0 picture comes out of the shader in the expected colours, the right way up,
    // without the bytes that pad its rows.
    void openglColours()
    {
        QFETCH(QSize, size);
        auto *surface = Make<MVideoG>(size.width(), size.height());
        AVFrame *frame = Picture(AV_PIX_FMT_YUV420P, size.width(), size.height(), Yuv, 0);
        surface->Paint(frame);
        const QImage image = surface->grabFramebuffer();
        QCOMPARE(image.size(), size);
        for (const auto &probe : Probes(size.width(), size.height())) {
            const QColor want = ShaderColour(Yuv[probe.second]);
            const QColor got = image.pixelColor(probe.first);
            QVERIFY2(Near(got, want, 3), qPrintable(QStringLiteral("at %1,%2: %3, want %4")
                                                         .arg(probe.first.x())
                                                         .arg(probe.first.y())
                                                         .arg(Describe(got), Describe(want))));
        }
    }

    // The precision statement exists only on OpenGL ES, chosen by the quality setting.
    void fragmentPrecision_data()
    {
        QTest::addColumn<bool>("es");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("start");
        QTest::newRow("desktop") << false << 3 << "varying vec2 tOut;";
        QTest::newRow("es high") << true << 1 << "precision highp float;varying";
        QTest::newRow("es medium") << true << 2 << "precision mediump float;varying";
        QTest::newRow("es low") << true << 3 << "precision lowp float;varying";
    }

    void fragmentPrecision()
    {
        QFETCH(bool, es);
        QFETCH(int, quality);
        QFETCH(QString, start);
        const QString source = MVideoG::FragmentSource(es, quality);
        QVERIFY2(source.startsWith(start), qPrintable(source));
        QVERIFY(source.contains(QLatin1String("uniform sampler2D tY;uniform sampler2D tU; uniform sampler2D tV;void main")));
        QVERIFY(source.contains(QLatin1String(
            "yuv.x = texture2D(tY, tOut).r;yuv.y = texture2D(tU, tOut).r - 0.502; yuv.z = texture2D(tV, tOut).r - 0.502;rgb")));
    }

    void ownership_data()
    {
        QTest::addColumn<bool>("opengl");
        QTest::newRow("painter") << false;
        QTest::newRow("opengl") << true;
    }

    // Every picture handed over is released exactly once: by the next one, by Paint(nullptr),
    // by Show with a width, or with the surface. Show(0, 0) keeps it.
    void ownership()
    {
        QFETCH(bool, opengl);
        const AVPixelFormat format = opengl ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_RGB32;
        MVideo *surface = opengl ? static_cast<MVideo *>(Make<MVideoG>(64, 36))
                                 : static_cast<MVideo *>(Make<MVideoC>(64, 36));
        const auto paint = [&] {
            surface->Paint(Picture(format, 64, 36, opengl ? Yuv : Rgb));
            QCoreApplication::processEvents(); // let the OpenGL surface draw it
        };
        paint();
        QCOMPARE(released, 0);
        paint();
        paint();
        QCOMPARE(released, 2);

        const AVFrame *held = surface->Frame();
        surface->Paint(const_cast<AVFrame *>(held)); // handed over twice: still held, not freed
        QCOMPARE(released, 2);
        QCOMPARE(surface->Frame(), held);

        surface->Show(0, 0);
        QVERIFY(dynamic_cast<QWidget *>(surface)->isHidden());
        QCOMPARE(released, 2);
        QVERIFY(surface->Frame());
        surface->Show(64, 36);
        QCOMPARE(released, 3);
        QVERIFY(!surface->Frame());

        paint();
        surface->Paint(nullptr);
        QCOMPARE(released, 4);
        paint();
        host.reset();
        QCOMPARE(released, 5);
    }

    // Show with a width clears the last picture to black (the OpenGL surface clears to
    // transparent black, which its framebuffer without alpha reads as opaque).
    void clearedAfterShow()
    {
        auto *painter = Make<MVideoC>(64, 36);
        painter->Paint(Picture(AV_PIX_FMT_RGB32, 64, 36, Rgb));
        painter->Show(64, 36);
        QCOMPARE(Describe(painter->grab().toImage().pixelColor(10, 10)), Describe(Qt::black));

        auto *gl = Make<MVideoG>(64, 36);
        gl->Paint(Picture(AV_PIX_FMT_YUV420P, 64, 36, Yuv));
        QVERIFY(gl->grabFramebuffer().pixelColor(10, 10).rgb() != qRgb(0, 0, 0));
        gl->Show(64, 36);
        const QImage image = gl->grabFramebuffer();
        QCOMPARE(image.pixelColor(10, 10).rgb(), qRgb(0, 0, 0));
        QCOMPARE(image.pixelColor(50, 30).rgb(), qRgb(0, 0, 0));
    }

    // A picture of the other surface's kind (the setting changed since the surface was made)
    // is converted, not read through the wrong plane layout.
    void otherKindConverted()
    {
        const Quadrants grey = {{{{200, 128, 128}}, {{200, 128, 128}}, {{200, 128, 128}}, {{200, 128, 128}}}};
        auto *painter = Make<MVideoC>(64, 36);
        painter->Paint(Picture(AV_PIX_FMT_YUV420P, 64, 36, grey));
        QCOMPARE(released, 1); // the source went once converted
        const QColor light = painter->grab().toImage().pixelColor(32, 18);
        QVERIFY2(light.red() > 180 && Near(light, QColor(light.red(), light.red(), light.red()), 4),
                 qPrintable(Describe(light)));

        const Quadrants red = {{{{250, 10, 10}}, {{250, 10, 10}}, {{250, 10, 10}}, {{250, 10, 10}}}};
        auto *gl = Make<MVideoG>(64, 36);
        gl->Paint(Picture(AV_PIX_FMT_RGB32, 64, 36, red));
        QCOMPARE(released, 2); // the converted copy of the first one went uncounted with its window
        const QColor reddish = gl->grabFramebuffer().pixelColor(32, 18);
        QVERIFY2(reddish.red() > reddish.green() + 80 && reddish.red() > reddish.blue() + 80,
                 qPrintable(Describe(reddish)));
    }
};

QTEST_MAIN(TstSurfaces)
#include "tst_surfaces.moc"
