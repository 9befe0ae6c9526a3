// Every screen the screenshot tool draws, in both themes, read as a person
// reads it: each text and each icon it draws (painted cards, pills and chips
// included) is measured in a picture of the screen against what lies right
// behind it, and so is the outline of each field, drop-down, check box and
// radio button against what lies outside it, in the state the screen shows
// (resting, focused or in error). Text needs 4.5 (large text 3), an icon and
// an outline 3; disabled controls, logos and pictures are left out, and so is
// what a dialog's backdrop covers and what a fade still on its way shows. A
// text partly under a later shape is read where it shows: in the open, and
// faintly through a translucent shape.
#include "screen_registry.h"
#include "support/applied_theme.h"
#include "support/drawn_boxes.h"
#include "support/measured_contrast.h"
#include "support/test_environment.h"

#include "shared/app/app_wiring.h"
#include "shared/localization/localization.h"
#include "shared/widgets/outlined_field_frame.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QtTest>

namespace {

// Pictures up to this size that are about square are icons; anything
// larger (a logo, a QR code, a chart) is a picture.
constexpr int kLargestIcon = 48;

bool isIcon(const DrawnBox &box)
{
    const QSize s = box.drawnSize;
    return s.width() <= kLargestIcon && s.height() <= kLargestIcon && s.width() * 4 >= s.height() * 3
        && s.height() * 4 >= s.width() * 3;
}

// The widget a box shows in, for the failure's text and the exemptions.
QWidget *widgetUnder(QWidget *window, const DrawnBox &box)
{
    QWidget *under = window->childAt(box.box.center());
    return under ? under : window;
}

QString describe(const QWidget *widget)
{
    const QString name = widget->objectName();
    return name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                          : QStringLiteral("%1#%2").arg(QLatin1String(widget->metaObject()->className()), name);
}

// A box only partly in view (a card at a scrolling list's edge) shows too
// little of its ink to measure.
bool wellInView(const DrawnBox &box)
{
    return box.box.width() >= 6 && box.box.height() >= std::max(6, box.drawnSize.height() / 2);
}

// Animations with an end (a fade, a slide, a reveal) still running in the
// screen; a busy bar or a shimmer runs as long as its wait.
bool animating(QWidget *window)
{
    for (const QAbstractAnimation *a : window->findChildren<QAbstractAnimation *>())
        if (a->state() == QAbstractAnimation::Running && a->totalDuration() >= 0)
            return true;
    return false;
}

// What the screen draws now, to tell when it has stopped changing.
QStringList drawnSignature(QWidget *window)
{
    QStringList out;
    for (const DrawnBox &b : drawnBoxes(window))
        out << QStringLiteral("%1 %2,%3 %4x%5 %6 %7")
                   .arg(int(b.kind))
                   .arg(b.box.x())
                   .arg(b.box.y())
                   .arg(b.box.width())
                   .arg(b.box.height())
                   .arg(b.pen.name(QColor::HexArgb), b.text);
    return out;
}

// Shown, its own scripted steps done (a drawer opened, a list scrolled: the
// registry's timers, within its settle time), its server's answer drawn, its
// animations over and what it draws the same twice running.
bool settle(QWidget *window, const ScreenEntry &entry)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < entry.settleMs)
        QTest::qWait(20);
    // A server's answer, however long the busy machine takes.
    if (entry.ready && !QTest::qWaitFor([&] { return entry.ready(window); }, 30000))
        return false;
    QStringList last;
    const qint64 quietFrom = clock.elapsed();
    while (clock.elapsed() < quietFrom + 10000) {
        QTest::qWait(40);
        if (!window->isVisible() || animating(window))
            continue;
        QStringList now = drawnSignature(window);
        if (now == last)
            return true;
        last = std::move(now);
    }
    return false;
}

// A text's contrast: the weakest of the parts it is seen in.
double textContrast(const QImage &picture, const DrawnBox &box)
{
    if (box.views.isEmpty())
        return measuredContrast(picture, box.box);
    double weakest = 21;
    for (const QRegion &view : box.views)
        weakest = std::min(weakest, measuredContrast(picture, view, box.ink));
    return weakest;
}

// An outline a screen draws around a control, in the window's pixels.
struct Outline
{
    QWidget *control;
    QRectF frame;
};

// Whether `widget` shows as itself at `point` of the window: not under a
// sheet or a dialog laid over the screen, not scrolled out of view.
bool showsAt(QWidget *window, QWidget *widget, const QRectF &frame)
{
    const QRect inWidget = QRectF(frame.translated(-QPointF(widget->mapTo(window, QPoint())))).toAlignedRect();
    if (!widget->visibleRegion().boundingRect().adjusted(-1, -1, 1, 1).contains(inWidget))
        return false;
    QWidget *top = window->childAt(frame.center().toPoint());
    return top && (top == widget || widget->isAncestorOf(top));
}

// Every field, drop-down, check box and radio button the window shows,
// enabled, with where its outline runs.
QList<Outline> outlines(QWidget *window)
{
    QList<Outline> out;
    const auto add = [&](QWidget *w, const QRectF &inWidget) {
        if (!w->isVisible() || !w->isEnabled() || inWidget.width() < 8 || inWidget.height() < 8)
            return;
        const QRectF frame = inWidget.translated(QPointF(w->mapTo(window, QPoint())));
        if (showsAt(window, w, frame))
            out.append({w, frame});
    };
    for (OutlinedFieldFrame *f : window->findChildren<OutlinedFieldFrame *>())
        add(f, f->outlineRect());
    // Fields and drop-downs outlined by the application's style sheet.
    for (QLineEdit *e : window->findChildren<QLineEdit *>())
        if (e->hasFrame() && !qobject_cast<OutlinedFieldFrame *>(e->parentWidget())
            && !e->parentWidget()->inherits("QComboBox"))
            add(e, QRectF(e->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    for (QComboBox *c : window->findChildren<QComboBox *>())
        add(c, QRectF(c->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const auto indicator = [&](QAbstractButton *b, QStyle::SubElement element) {
        QStyleOptionButton option;
        option.initFrom(b);
        add(b, QRectF(b->style()->subElementRect(element, &option, b)).adjusted(0.5, 0.5, -0.5, -0.5));
    };
    for (QCheckBox *c : window->findChildren<QCheckBox *>())
        indicator(c, QStyle::SE_CheckBoxIndicator);
    for (QRadioButton *r : window->findChildren<QRadioButton *>())
        indicator(r, QStyle::SE_RadioButtonIndicator);
    return out;
}

} // namespace

class TestScreenContrast : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Screens by name and the drawer's held tickets, as the program has them.
        registerApplicationRoutes();
        wireMenuDrawer();
        // Colours do not change with the language.
        Localization::instance().setLanguage(QStringLiteral("es"));
    }

    void everyTextAndIconReads_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("dark");
        // QUENFOLD_SWEEP_THEME picks one half, so the two run side by side.
        const QString only = qEnvironmentVariable("QUENFOLD_SWEEP_THEME");
        for (const bool dark : {false, true}) {
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            if (!only.isEmpty() && only != theme)
                continue;
            for (int i = 0; i < int(screenRegistry().size()); ++i)
                QTest::newRow(qPrintable(screenRegistry()[i].name + QLatin1Char(' ') + theme)) << i << dark;
        }
    }
    void everyTextAndIconReads()
    {
        QFETCH(int, entry);
        QFETCH(bool, dark);
        const AppliedTheme theme(dark);
        const ScreenEntry &screen = screenRegistry()[size_t(entry)];
        QWidget *made = screen.make();
        made->resize(screen.size);
        made->show();
        QPointer<QWidget> window = made->window();
        // Gone before the next screen, whatever this one shows.
        const auto closeWindow = qScopeGuard([&window] {
            if (!window)
                return;
            window->close();
            delete window.data();
            QTest::qWait(10);
        });
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const bool settled = settle(window, screen);

        const QImage picture = window->grab().toImage();
        QStringList unreadable;
        for (const DrawnBox &box : drawnBoxes(window, true)) {
            if (box.covered || box.fading || !wellInView(box) || (box.kind == DrawnBox::Picture && !isIcon(box)))
                continue;
            QWidget *under = widgetUnder(window, box);
            if (!under->isEnabled())
                continue;
            const double needed = box.kind == DrawnBox::Picture ? 3.0 : isLargeText(box.font) ? 3.0 : 4.5;
            // A picture is read with a rim of what lies around it: a small
            // mark (a menu arrow) is mostly ink within its own box.
            const double ratio = box.kind == DrawnBox::Text ? textContrast(picture, box)
                                                            : measuredContrast(picture, box.box.adjusted(-2, -2, 2, 2));
            if (ratio >= needed)
                continue;
            const QString what = box.kind == DrawnBox::Picture
                ? QStringLiteral("icon %1x%2").arg(box.drawnSize.width()).arg(box.drawnSize.height())
                : QLatin1Char('"') + box.text + QLatin1Char('"');
            unreadable << QStringLiteral("%1 %2 (needs %3) in %4 at %5,%6")
                              .arg(what)
                              .arg(ratio, 0, 'f', 2)
                              .arg(needed, 0, 'f', 1)
                              .arg(describe(under))
                              .arg(box.box.x())
                              .arg(box.box.y());
        }
        for (const Outline &outline : outlines(window)) {
            const double ratio = measuredOutlineContrast(picture, outline.frame);
            if (ratio >= 3.0)
                continue;
            unreadable << QStringLiteral("outline %1 (needs 3.0) of %2 at %3,%4")
                              .arg(ratio, 0, 'f', 2)
                              .arg(describe(outline.control))
                              .arg(int(outline.frame.x()))
                              .arg(int(outline.frame.y()));
        }
        QVERIFY2(settled, qPrintable(screen.name + QStringLiteral(": still changing")));
        QVERIFY2(unreadable.isEmpty(), qPrintable(QStringLiteral("%1, %2 theme:\n    %3")
                                                      .arg(screen.name, dark ? QStringLiteral("dark")
                                                                             : QStringLiteral("light"),
                                                           unreadable.join(QStringLiteral("\n    ")))));
    }
};

QUENFOLD_TEST_MAIN(TestScreenContrast)
#include "tst_screen_contrast.moc"
