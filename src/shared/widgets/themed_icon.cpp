/*
 * Puts a tinted icon on a button or label and draws it again when the theme or the language
 * changes. Both setThemedIcon overloads go through give(), which stores name, tint and size in a
 * child object of the widget and draws at once. That child's listener later calls the same drawing
 * function with whatever is stored by then.
 */
#include "shared/widgets/themed_icon.h"

#include "shared/icons/icon.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QToolButton>

namespace {

const char *const kThemedIconProperty = "themedIcon";

// What a widget was last given, kept beside it as a child; the theme
// listener reads it, so a later call only replaces it.
class Tinting : public QObject
{
public:
    using Apply = void (*)(QWidget *, const Tinting &);
    // The widget is the parent, so this record and its subscriptions end together with it.
    Tinting(QWidget *widget, Apply apply)
        : QObject(widget)
    {
        setObjectName(QStringLiteral("themedIconTint"));
        followThemeAndLanguage(this, [this, widget, apply] {
            if (!name.isEmpty())
                apply(widget, *this);
        });
    }
    QString name;
    ThemeTint tint;
    int size = 20;
};

void applyToButton(QWidget *widget, const Tinting &t)
{
    auto *button = static_cast<QAbstractButton *>(widget);
    // The tint is kept as a function and evaluated here, so the same record yields the new colour
    // after a theme change.
    button->setIcon(icons::icon(t.name, t.tint(WidgetTheme::current()), t.size));
    button->setIconSize(QSize(t.size, t.size));
}

void applyToLabel(QWidget *widget, const Tinting &t)
{
    auto *label = static_cast<QLabel *>(widget);
    label->setPixmap(icons::pixmap(t.name, t.tint(WidgetTheme::current()), t.size, label->devicePixelRatioF()));
}

void give(QWidget *widget, const QString &name, const ThemeTint &tint, int size, Tinting::Apply apply)
{
    // The cast is unchecked and relies on no other direct child having this object name. Searching
    // direct children keeps the record of a nested widget from being taken for this one.
    auto *held = static_cast<Tinting *>(
        widget->findChild<QObject *>(QStringLiteral("themedIconTint"), Qt::FindDirectChildrenOnly));
    if (!held)
        held = new Tinting(widget, apply);
    held->name = name;
    // Calling an empty std::function throws, so an empty tint becomes the primary one.
    held->tint = tint ? tint : ThemeTint(primaryTint);
    held->size = size;
    widget->setProperty(kThemedIconProperty, name);
    apply(widget, *held);
}

} // namespace

QColor primaryTint(const WidgetTheme &theme) { return theme.primary; }

QColor errorTint(const WidgetTheme &theme) { return theme.error; }

void setThemedIcon(QAbstractButton *button, const QString &name, const ThemeTint &tint, int size)
{
    give(button, name, tint, size, applyToButton);
}

void setThemedIcon(QLabel *label, const QString &name, const ThemeTint &tint, int size)
{
    give(label, name, tint, size, applyToLabel);
}

QToolButton *iconToolButton(const QString &name, const QString &tooltip, QWidget *parent, const ThemeTint &tint,
                            int size)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setMinimumSize(32, 32);
    button->setCursor(Qt::PointingHandCursor);
    setThemedIcon(button, name, tint, size);
    return button;
}

QString themedIconName(const QWidget *widget) { return widget->property(kThemedIconProperty).toString(); }
