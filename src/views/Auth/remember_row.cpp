/*
 * Builds one row of icon, label and switch, then fills and refreshes it. The row starts without
 * picture or text, so showRemember has to run after addRememberRow, and again whenever the value
 * or the theme changes.
 */
#include "views/Auth/remember_row.h"

#include "shared/localization/localization.h"
#include "shared/widgets/glass_switch.h"
#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

RememberRow addRememberRow(QVBoxLayout *fields, const QString &switchName, std::function<void(bool)> onToggle)
{
    RememberRow row;
    auto *line = new QHBoxLayout;
    line->setContentsMargins(4, 0, 0, 0);
    line->setSpacing(10);
    row.icon = new QLabel;
    row.label = new QLabel;
    row.toggle = new GlassSwitch(false, std::move(onToggle));
    row.toggle->setObjectName(switchName);
    row.toggle->setFocusPolicy(Qt::StrongFocus);
    line->addWidget(row.icon);
    // Stretch 1 gives the label all the spare width, which keeps the switch at the far end of the
    // line.
    line->addWidget(row.label, 1);
    line->addWidget(row.toggle);
    fields->addLayout(line);
    return row;
}

void showRemember(const RememberRow &row, bool on)
{
    const WidgetTheme &t = WidgetTheme::current();
    row.toggle->setValue(on);
    row.icon->setPixmap(
        icons::icon(QStringLiteral("save"), on ? t.primary : QColor(0x8a, 0x8a, 0x8a), 22).pixmap(22, 22));
    QFont f = t.bodyLarge;
    f.setBold(on);
    row.label->setFont(f);
    row.label->setText(tx("remenberLogin"));
}
