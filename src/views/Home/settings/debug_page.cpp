#include "views/Home/settings/debug_page.h"

#include "shared/localization/localization.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

DebugPage::DebugPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    MenuDrawer::markScreen(this, DrawerAction::console);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(12);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(10);
    bar->addWidget(new MenuDrawerButton(this), 0, Qt::AlignVCenter);
    m_title = new QLabel(this);
    m_title->setProperty("role", "headline");
    bar->addWidget(m_title, 1);
    m_clear = new QPushButton(this);
    m_clear->setObjectName(QStringLiteral("clearLogButton"));
    m_clear->setProperty("flat", true);
    bar->addWidget(m_clear);
    layout->addLayout(bar);

    m_empty = new QLabel(this);
    m_empty->setProperty("role", "muted");
    layout->addWidget(m_empty);

    m_view = new QTextEdit(this);
    m_view->setObjectName(QStringLiteral("consoleLog"));
    m_view->setReadOnly(true);
    m_view->setLineWrapMode(QTextEdit::WidgetWidth);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(9);
    m_view->setFont(mono);
    // Fixed width keeps the padded levels in one column whatever the app font is.
    m_view->setStyleSheet(QStringLiteral("QTextEdit { font-family: '%1', 'DejaVu Sans Mono', 'Liberation Mono', monospace;"
                                         " font-size: 9pt; border-radius: 10px; padding: 8px; }")
                              .arg(mono.family()));
    layout->addWidget(m_view, 1);

    connect(m_clear, &QPushButton::clicked, this, [this] {
        CurrentLogMessage::log.clear();
        reload();
    });
    followThemeAndLanguage(this, [this] {
        retranslate();
        reload();
    });
    retranslate();
    reload();
}

QString DebugPage::lineText(const LogEntry &entry)
{
    return QLatin1Char('[') + entry.ts + QStringLiteral("] ") + entry.level.leftJustified(5) + QStringLiteral(": ")
           + entry.message;
}

QColor DebugPage::levelColor(const QString &level)
{
    if (level.contains(QLatin1String("ERROR")))
        return QColor(0xE5, 0x39, 0x35);
    if (level.contains(QLatin1String("WARN")))
        return QColor(0xF5, 0x9E, 0x0B);
    if (level.contains(QLatin1String("INFO")))
        return QColor(0x1E, 0x88, 0xE5);
    return {};
}

void DebugPage::retranslate()
{
    m_title->setText(tx("console"));
    m_clear->setText(tx("clearLog"));
    m_empty->setText(tx("consoleEmpty"));
}

void DebugPage::reload()
{
    const QColor text = appThemeNotifier().value().scheme.onSurface;
    m_view->clear();
    QTextCursor cursor(m_view->document());
    QTextCharFormat plain;
    plain.setForeground(text);
    bool first = true;
    for (const LogEntry &entry : std::as_const(CurrentLogMessage::log)) {
        if (!first)
            cursor.insertBlock();
        first = false;
        // Texts go in as plain text: a message never becomes markup.
        cursor.insertText(QLatin1Char('[') + entry.ts + QStringLiteral("] "), plain);
        QTextCharFormat level = plain;
        const QColor colour = levelColor(entry.level);
        if (colour.isValid()) {
            level.setForeground(colour);
            level.setFontWeight(QFont::Bold);
        }
        cursor.insertText(entry.level.leftJustified(5), level);
        cursor.insertText(QStringLiteral(": ") + entry.message, plain);
    }
    const bool empty = CurrentLogMessage::log.isEmpty();
    m_empty->setVisible(empty);
    m_clear->setEnabled(!empty);
}

void DebugPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reload();
}
