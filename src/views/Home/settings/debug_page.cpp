/*
 * Builds the console screen once in the constructor and refills it in reload(): title and icons,
 * then the value rows, then the log. The value rows are discarded and built anew as a block, while
 * the log is rewritten inside the same text view. Cache sizes arrive asynchronously, so each text
 * is kept in m_sizeTexts as well as in its label, and a rebuild during the wait picks it up from
 * there. Emptying a cache runs as a coroutine that asks, clears, requests the size again and then
 * shows a short message at the bottom.
 */
#include "views/Home/settings/debug_page.h"

#include "API/pos.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "theme/app_themes.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/icons/icon.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/settings/console_values.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// In pixels, exclusive: a row 499 wide is stacked, one 500 wide stays side by side.
constexpr int kNarrowRow = 500;

// Label and value side by side in two halves, or the value under the label
// when the row is narrow.
class ValueRow : public QWidget
{
public:
    ValueRow(const QString &label, QWidget *value, QWidget *parent)
        : QWidget(parent)
        , m_value(value)
    {
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_layout->setContentsMargins(0, 2, 0, 2);
        auto *name = new QLabel(label, this);
        name->setWordWrap(true);
        name->setObjectName(QStringLiteral("consoleLabel"));
        m_layout->addWidget(name, 1);
        // Adding the value to this layout makes it a child of the row, whatever parent it was
        // created with. DebugPage::valueOf depends on that, because it looks for the value under
        // the label's parent.
        m_layout->addWidget(value, 1);
        // The width is still provisional here; resizeEvent corrects the direction once the row
        // gets its real size.
        apply(width());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        apply(event->size().width());
    }

private:
    void apply(int width)
    {
        const bool narrow = width < kNarrowRow;
        m_layout->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        // The text sits left when it is under its label and right when it is beside it. A value
        // widget that is not a QLabel keeps its own alignment.
        if (auto *label = qobject_cast<QLabel *>(m_value))
            label->setAlignment(narrow ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    }
    QBoxLayout *m_layout;
    QWidget *m_value;
};

// The object name set here is the one valueOf searches for, so renaming it breaks that lookup.
QLabel *valueLabel(const QString &text, QWidget *parent)
{
    auto *value = new QLabel(text, parent);
    value->setObjectName(QStringLiteral("consoleValue"));
    // By default a QLabel guesses the format, and a value that looks like HTML would be drawn as
    // markup instead of being shown as it is.
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    return value;
}

// The Material icon of a section of the console.
QString sectionIcon(const QString &icon)
{
    if (icon == QLatin1String("server"))
        return QStringLiteral("dns");
    if (icon == QLatin1String("pos"))
        return QStringLiteral("point_of_sale");
    if (icon == QLatin1String("person"))
        return QStringLiteral("person");
    if (icon == QLatin1String("building"))
        return QStringLiteral("business");
    if (icon == QLatin1String("printer"))
        return QStringLiteral("print");
    // Any other name ends here, including "storage", which the cache section passes.
    return QStringLiteral("storage");
}

QWidget *sectionHeader(const QString &title, const QString &icon, QWidget *parent)
{
    const WidgetTheme &theme = WidgetTheme::current();
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 4);
    auto *badge = new QLabel(row);
    badge->setObjectName(QStringLiteral("sectionIcon"));
    // A pixmap does not tell which icon it was drawn from, so the name is kept beside it as a
    // property.
    badge->setProperty("iconName", sectionIcon(icon));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(28, 28);
    badge->setPixmap(icons::pixmap(sectionIcon(icon), theme.primary, 18, row->devicePixelRatioF()));
    // HexArgb keeps the 15 % opacity in the colour text; the default form of name() writes only
    // red, green and blue and would give a solid badge.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;")
                             .arg(withOpacity(theme.primary, 0.15).name(QColor::HexArgb)));
    auto *text = new QLabel(title, row);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    layout->addWidget(badge);
    layout->addWidget(text, 1);
    return row;
}

QFrame *horizontalRule(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(WidgetTheme::current().divider.name()));
    return line;
}

// Translation keys, not texts: they go through tx() at the moment of use, so a rebuild after a
// language change shows the new language.
struct CacheText
{
    const char *label;
    const char *action;
    const char *title;
    const char *message;
    const char *cleared;
};
// Indexed by DebugPage::Cache, so the order must stay products, orders, customers, as in
// m_sizeTexts and the other arrays of three.
const CacheText kCacheTexts[3] = {
    {"productCacheSize", "clearProductCache", "clearProductCacheTitle", "clearProductCacheMessage",
     "productCacheCleared"},
    {"orderCacheSize", "clearOrderCache", "clearOrderCacheTitle", "clearOrderCacheMessage", "orderCacheCleared"},
    {"customerCacheSize", "clearCustomerCache", "clearCustomerCacheTitle", "clearCustomerCacheMessage",
     "customerCacheCleared"},
};

// The keys are plain ASCII, so reading them as Latin-1 loses nothing.
QString latinKey(const char *k) { return QString::fromLatin1(k); }

} // namespace

// Lays out the fixed widgets without their translated texts; those come from reload(), so a first
// showing and a language change take the same path.
DebugPage::DebugPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    MenuDrawer::markScreen(this, DrawerAction::console);
    // It leads with the drawer's menu and has no back: what lies beneath it
    // can never be shown again.
    Navigator::declareNeverClosesOntoBeneath(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_frame = new PageFrame(this, PageFrame::Leading::menu, this);
    m_frame->setTitleCentred(true);
    outer->addWidget(m_frame, 1);

    auto *content = new QWidget;
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 8, 16, 24);
    auto *column = new QWidget(content);
    column->setMaximumWidth(1000);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(12);
    centre->addWidget(column, 1);

    m_card = new QFrame(column);
    m_card->setProperty("role", "card");
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(20, 16, 20, 16);
    columnLayout->addWidget(m_card);

    auto *logBar = new QHBoxLayout;
    m_logIcon = new QLabel(column);
    logBar->addWidget(m_logIcon);
    m_logTitle = new QLabel(column);
    QFont bold = m_logTitle->font();
    bold.setBold(true);
    m_logTitle->setFont(bold);
    logBar->addWidget(m_logTitle, 1);
    m_clear = new QPushButton(column);
    m_clear->setObjectName(QStringLiteral("clearLogButton"));
    m_clear->setProperty("flat", true);
    logBar->addWidget(m_clear);
    columnLayout->addLayout(logBar);

    m_view = new QTextEdit(column);
    m_view->setObjectName(QStringLiteral("consoleLog"));
    m_view->setReadOnly(true);
    m_view->setLineWrapMode(QTextEdit::WidgetWidth);
    QFont mono(QStringLiteral("Courier"));
    mono.setStyleHint(QFont::Monospace);
    // The families are tried in order, so a system without Courier still gets fixed-width letters.
    // The padding of the level to five characters lines up only in such a font.
    mono.setFamilies({QStringLiteral("Courier"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family(),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setPixelSize(13);
    m_view->setFont(mono);
    // The dark ground does not follow the theme, because reloadLog writes in white and light grey
    // whatever the theme is.
    m_view->setStyleSheet(QStringLiteral(
        "QTextEdit#consoleLog { background: #121212; color: white; border-radius: 12px; padding: 10px; }"));
    columnLayout->addWidget(m_view);
    columnLayout->addStretch(1);

    m_frame->setScrollingBody(content);

    m_snack = new QLabel(this);
    m_snack->setObjectName(QStringLiteral("consoleSnack"));
    m_snack->setStyleSheet(
        QStringLiteral("background: #323232; color: white; padding: 12px 16px; border-radius: 4px;"));
    m_snack->hide();
    // The message label is part of the outer layout, so showing it takes height from the frame
    // above instead of covering it.
    outer->addWidget(m_snack);

    connect(m_clear, &QPushButton::clicked, this, [this] {
        // Empties the process-wide log itself, not just this view of it.
        CurrentLogMessage::log.clear();
        reloadLog();
    });
    followThemeAndLanguage(this, [this] { reload(); });
    // Asked before the reload below, so the rows it builds find a text in m_sizeTexts. The size
    // labels may not exist yet, which requestSize allows for.
    for (int i = 0; i < 3; ++i)
        requestSize(Cache(i));
    reload();
}

// With ts "10:15:02", level "WARN" and message "slow" this gives "[10:15:02] WARN : slow". An
// empty level reads as INFO, and one longer than five characters is not cut. reloadLog writes the
// same pieces separately to colour them, so both must change together.
QString DebugPage::lineText(const LogEntry &entry)
{
    const QString level = entry.level.isEmpty() ? QStringLiteral("INFO") : entry.level;
    return QLatin1Char('[') + entry.ts + QStringLiteral("] ") + level.leftJustified(5) + QStringLiteral(": ")
        + entry.message;
}

QColor DebugPage::levelColor(const QString &level) { return consoleLevelColor(level); }

QColor DebugPage::modeColor(bool posMode)
{
    const ColorScheme &scheme = appThemeNotifier().value().scheme;
    if (posMode)
        return scheme.primary;
    // A colour scheme may leave the tertiary colour unset; the secondary one then stands in.
    return scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
}

// Looks the operations up anew at each call, so the page holds no copy that could go stale between
// a size request and a later emptying.
ConsoleCacheOps DebugPage::ops(Cache cache) const
{
    ConsoleCaches &caches = ConsoleCaches::current();
    switch (cache) {
    case Cache::Products: return caches.products;
    case Cache::Orders: return caches.orders;
    case Cache::Customers: return caches.customers;
    }
    // Reached only by a value outside the enumeration.
    return {};
}

QString DebugPage::cacheSizeText(Cache cache) const { return m_sizeTexts[size_t(cache)]; }

// Compares with the label text as displayed, so the caller must pass it in the current language.
// It covers the section rows and the cache rows alike, since both use the same two object names.
// If a label occurs twice, the first one found wins.
QString DebugPage::valueOf(const QString &label) const
{
    if (!m_values)
        return {};
    for (QLabel *name : m_values->findChildren<QLabel *>(QStringLiteral("consoleLabel")))
        if (name->text() == label) {
            const auto values = name->parentWidget()->findChildren<QLabel *>(QStringLiteral("consoleValue"));
            return values.isEmpty() ? QString() : values.first()->text();
        }
    return {};
}

QString DebugPage::modeTitle() const { return m_modeTitle ? m_modeTitle->text() : QString(); }

// isHidden() looks at the label's own state, so the text is also reported while the page itself is
// not on screen.
QString DebugPage::snackText() const { return m_snack->isHidden() ? QString() : m_snack->text(); }

// Takes a fresh snapshot, since nothing here watches the values or the log for changes. Cache
// sizes are not measured again; their last known texts are reused.
void DebugPage::reload()
{
    m_frame->setTitle(tx("console"));
    const WidgetTheme &theme = WidgetTheme::current();
    m_logIcon->setPixmap(icons::pixmap(QStringLiteral("terminal"), theme.bodyText, 22, devicePixelRatioF()));
    m_logTitle->setText(tx("systemLogs"));
    m_clear->setIcon(icons::icon(QStringLiteral("cleaning_services"), theme.primary, 18));
    m_clear->setText(tx("clear"));
    rebuildValues();
    reloadLog();
}

// Repoints m_modeTitle, m_cacheSizes and m_cacheButtons to the new widgets before it returns, so
// nobody reaches into the old rows through them.
void DebugPage::rebuildValues()
{
    const WidgetTheme &theme = WidgetTheme::current();
    if (m_values)
        m_values->deleteLater();
    m_values = new QWidget(m_card);
    auto *layout = new QVBoxLayout(m_values);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    // Mode header.
    auto *mode = new QWidget(m_values);
    mode->setAccessibleName(tx("operatingMode"));
    auto *modeRow = new QHBoxLayout(mode);
    modeRow->setContentsMargins(0, 0, 0, 8);
    const QColor modeColour = modeColor(POS::isPOSMode);
    auto *badge = new QLabel(mode);
    badge->setObjectName(QStringLiteral("modeIcon"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(44, 44);
    badge->setPixmap(icons::pixmap(POS::isPOSMode ? QStringLiteral("point_of_sale") : QStringLiteral("storefront"),
                                   modeColour, 24, devicePixelRatioF()));
    // A radius of 22 is half of the 44 px side, which makes the badge a circle.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 22px;")
                             .arg(withOpacity(modeColour, 0.15).name(QColor::HexArgb)));
    modeRow->addWidget(badge);
    auto *modeText = new QVBoxLayout;
    m_modeTitle = new QLabel(tx(POS::isPOSMode ? "pointOfSaleMode" : "salesForceMode"), mode);
    QFont bold = m_modeTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    m_modeTitle->setFont(bold);
    m_modeTitle->setStyleSheet(QStringLiteral("color: %1;").arg(modeColour.name()));
    auto *modeDescription
        = new QLabel(tx(POS::isPOSMode ? "pointOfSaleModeDescription" : "salesForceModeDescription"), mode);
    modeDescription->setWordWrap(true);
    modeText->addWidget(m_modeTitle);
    modeText->addWidget(modeDescription);
    modeRow->addLayout(modeText, 1);
    layout->addWidget(mode);

    // Section titles arrive as keys and are translated here, while row labels are used as they
    // come.
    for (const ConsoleSection &section : consoleSections()) {
        layout->addWidget(horizontalRule(m_values));
        layout->addWidget(sectionHeader(tx(section.titleKey), section.icon, m_values));
        for (const ConsoleRow &row : section.rows)
            layout->addWidget(new ValueRow(row.label, valueLabel(row.value, m_values), m_values));
    }

    // Caches.
    layout->addWidget(horizontalRule(m_values));
    layout->addWidget(sectionHeader(tx("cacheParameters"), QStringLiteral("storage"), m_values));
    for (int i = 0; i < 3; ++i) {
        auto *row = new QWidget(m_values);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        auto *label = new QLabel(tx(latinKey(kCacheTexts[i].label)), row);
        label->setObjectName(QStringLiteral("consoleLabel"));
        label->setMinimumWidth(40);
        // Ignored leaves the text's own width out of the layout's sums, so a long label can shrink
        // down to 40 px and leave room for the size, which does not wrap.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *size = valueLabel(m_sizeTexts[size_t(i)], row);
        size->setWordWrap(false);
        size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *button = new QToolButton(row);
        button->setObjectName(QStringLiteral("clearCache%1").arg(i));
        button->setIcon(icons::icon(QStringLiteral("delete"), theme.error));
        button->setIconSize(QSize(22, 22));
        button->setToolTip(tx(latinKey(kCacheTexts[i].action)));
        button->setAccessibleName(button->toolTip());
        // The index is captured by value, because the loop variable is long gone when the button
        // is clicked.
        connect(button, &QToolButton::clicked, this,
                [this, i] { async::spawn(clearCache(Cache(i)), QStringLiteral("DebugPage clearCache")); });
        h->addWidget(label, 1);
        h->addWidget(size);
        h->addWidget(button);
        layout->addWidget(row);
        // requestSize writes a late answer through this pointer, so it has to follow the newest
        // row.
        m_cacheSizes[size_t(i)] = size;
        m_cacheButtons[size_t(i)] = button;
    }
    m_cardLayout->addWidget(m_values);
}

// Rewrites the whole view from the log. The height of the view is also set here, so a change of
// the window's height takes effect at the next call.
void DebugPage::reloadLog()
{
    m_view->clear();
    QTextCursor cursor(m_view->document());
    QTextBlockFormat block;
    block.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
    // A cleared document still holds one empty block, and the first entry goes into it. Three
    // entries therefore need two insertBlock calls; a third would leave a blank line at the top.
    cursor.setBlockFormat(block);
    QTextCharFormat grey;
    grey.setForeground(QColor(0x9E, 0x9E, 0x9E));
    QTextCharFormat white;
    white.setForeground(QColor(Qt::white));
    bool first = true;
    for (const LogEntry &entry : std::as_const(CurrentLogMessage::log)) {
        if (!first)
            cursor.insertBlock(block);
        first = false;
        // Texts go in as plain text: a message never becomes markup.
        cursor.insertText(QLatin1Char('[') + entry.ts + QStringLiteral("] "), grey);
        const QString level = entry.level.isEmpty() ? QStringLiteral("INFO") : entry.level;
        QTextCharFormat levelFormat;
        levelFormat.setForeground(levelColor(level));
        levelFormat.setFontWeight(QFont::Bold);
        cursor.insertText(level.leftJustified(5) + QStringLiteral(": "), levelFormat);
        cursor.insertText(entry.message, white);
    }
    m_clear->setEnabled(!CurrentLogMessage::log.isEmpty());
    const int height = window() ? window()->height() : 600;
    // A window 1000 px high gives the log 550 px; one of 250 px would give 137, so the floor of
    // 160 applies.
    m_view->setFixedHeight(qMax(160, int(height * 0.55)));
}

// Numbers the request, shows the waiting text and starts the measuring without waiting for it. The
// result reaches the page only if the page still exists and no newer request was made for the same
// cache.
void DebugPage::requestSize(Cache cache)
{
    const size_t i = size_t(cache);
    const int request = ++m_sizeRequests[i];
    m_sizeTexts[i] = tx("calculating");
    if (m_cacheSizes[i])
        m_cacheSizes[i]->setText(m_sizeTexts[i]);
    const ConsoleCacheOps o = ops(cache);
    QPointer<DebugPage> self(this);
    // Everything is passed as parameters, which are copied into the coroutine's frame. Captures
    // would live in the lambda object, and that is gone once requestSize returns while the
    // coroutine still waits.
    auto run = [](QPointer<DebugPage> self, ConsoleCacheOps o, size_t i, int request) -> QCoro::Task<> {
        QString text;
        try {
            std::optional<qint64> bytes;
            if (o.size)
                bytes = co_await o.size();
            if (bytes)
                text = formatBytes(*bytes);
            else
                text = tx("notApplicable");
        } catch (...) {
            // A size that cannot be read shows like one that does not exist; the error goes no
            // further.
            text = tx("notApplicable");
        }
        // For example, request 1 is still running when an emptying starts request 2: the answer to
        // 1 finds the number 2 and is dropped. The test of self comes first, as the page may have
        // been closed meanwhile.
        if (!self || self->m_sizeRequests[i] != request)
            co_return;
        self->m_sizeTexts[i] = text;
        if (self->m_cacheSizes[i])
            self->m_cacheSizes[i]->setText(text);
    };
    async::spawn(run(self, o, i, request), QStringLiteral("DebugPage cacheSize"));
}

QCoro::Task<> DebugPage::clearCache(Cache cache)
{
    // The reference points into a static table, so it stays valid across the waits below.
    const CacheText &texts = kCacheTexts[size_t(cache)];
    // The page can be destroyed during either wait, so self is tested after each before a member
    // is touched.
    QPointer<DebugPage> self(this);
    YesNoQuestion question;
    question.title = tx(latinKey(texts.title));
    question.text = tx(latinKey(texts.message));
    question.noText = tx("no");
    question.yesText = tx("yes");
    question.iconName = QStringLiteral("delete_forever");
    question.destructive = true;
    const bool yes = co_await m_ask(this, question);
    if (!yes || !self)
        co_return;
    const ConsoleCacheOps o = ops(cache);
    // A failure here is not caught: it reaches the handler of uncaught
    // asynchronous errors, and no size or message follows.
    if (o.clear)
        co_await o.clear();
    if (!self)
        co_return;
    // Comes after the emptying has finished, so the new size is that of the emptied cache. It also
    // makes any earlier answer for this cache outdated.
    requestSize(cache);
    showSnack(tx(latinKey(texts.cleared)));
}

void DebugPage::showSnack(const QString &text)
{
    m_snack->setText(text);
    m_snack->show();
    // Each message gets a number so an older timer cannot hide a newer message. If a second one
    // comes 3 s after the first, the first timer fires at 4 s, finds 1 against 2 and does nothing;
    // the second hides it at 7 s, times unscaled.
    const int shown = ++m_snackShown;
    QTimer::singleShot(Clock::scaled(std::chrono::milliseconds(4000)), this, [this, shown] {
        if (shown == m_snackShown)
            m_snack->hide();
    });
}

// Values and log may have changed while the page was out of sight, so each showing refreshes them.
void DebugPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reload();
}
