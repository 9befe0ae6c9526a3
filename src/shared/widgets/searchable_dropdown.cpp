/*
 * Shows one chosen value in a framed field and opens a popup list to change it. Just the value is
 * stored; its item is looked up again at each refresh, so new items or a new value need no more
 * than that. Opening builds a fresh menu, and fillList writes its rows together with the map from
 * row to item that choose reads back. A choice closes the menu, updates the field, then runs the
 * callback and emits the signal. The event filter reports the menu's closing and steers keys
 * between search box, list and the widget that has the focus.
 */
#include "shared/widgets/searchable_dropdown.h"

#include "platform/clock.h"
#include "shared/icons/icon.h"
#include "shared/widgets/scan_catcher.h"
#include "shared/widgets/outlined_field_frame.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {
constexpr int kMenuMaxHeight = 350;
constexpr int kDropdownRowHeight = 40;
} // namespace

SearchableDropdown::SearchableDropdown(std::vector<Json> items, Json selected, const QString &label,
                                       std::function<void(const Json &)> onChanged, QWidget *parent)
    : SearchableDropdown(std::move(items), std::move(selected), label, std::move(onChanged), Options{}, parent)
{}

SearchableDropdown::SearchableDropdown(std::vector<Json> items, Json selected, const QString &label,
                                       std::function<void(const Json &)> onChanged, const Options &options,
                                       QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_selected(std::move(selected))
    , m_label(label)
    , m_onChanged(std::move(onChanged))
    , m_options(options)
    , m_frame(new OutlinedFieldFrame(this))
    , m_text(new QLabel(this))
    , m_arrow(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    m_text->setMinimumHeight(22);
    m_frame->setEditor(m_text);
    m_frame->setLabel(label);
    // The probe reads the shown text, so a value that matches no item counts as empty too.
    m_frame->setEmptyProbe([this] { return m_text->text().isEmpty(); });
    m_frame->setTrailingWidget(m_arrow);
    // The field itself takes the focus; the frame's border follows it.
    m_text->setFocusProxy(this);
    // Fonts, colours and the tinted arrow are fixed at each refresh, so a new theme shows only
    // after another one.
    connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, this, [this] { refreshField(); });
    setDropdownEnabled(options.enabled);
    refreshField();
}

void SearchableDropdown::setItems(std::vector<Json> items)
{
    m_items = std::move(items);
    refreshField();
}

void SearchableDropdown::setLabel(const QString &label)
{
    m_label = label;
    m_frame->setLabel(label);
    // The label exists only once a menu has been opened; later openings take the text from
    // m_label.
    if (m_notFound)
        m_notFound->setText(m_label + QStringLiteral(" no encontrado"));
}

void SearchableDropdown::setSelectedValue(Json value)
{
    m_selected = std::move(value);
    refreshField();
}

void SearchableDropdown::setDropdownEnabled(bool enabled)
{
    m_options.enabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Only the frame is disabled here. The field itself can still receive keys, which is why the
    // handlers and openMenu test the option themselves.
    m_frame->setEnabled(enabled);
    if (!enabled)
        closeMenu();
    refreshField();
}

// The pointer goes into m_items and holds only until the items are replaced. Null means no value
// is set or no item carries it; among duplicates the first item wins.
const Json *SearchableDropdown::selectedItem() const
{
    if (m_selected.is_null())
        return nullptr;
    const std::string key = json::fromQString(m_options.valueKey);
    for (const Json &item : m_items)
        if (item.is_object() && item.contains(key) && item[key] == m_selected)
            return &item;
    return nullptr;
}

// A caller's itemText replaces the whole rule. Otherwise a name of 12 shows as "12" through its
// JSON form, and a missing or null name as empty text.
QString SearchableDropdown::textOf(const Json &item) const
{
    if (m_options.itemText)
        return m_options.itemText(item);
    if (!item.is_object() || !item.contains("name"))
        return {};
    const Json &name = item["name"];
    return name.is_string() ? json::toQString(name.get<std::string>())
                            : (name.is_null() ? QString() : json::toQString(name.dump()));
}

QString SearchableDropdown::shownText() const
{
    const Json *item = selectedItem();
    return item ? textOf(*item) : QString();
}

void SearchableDropdown::refreshField()
{
    const WidgetTheme &t = WidgetTheme::current();
    m_text->setFont(t.bodyLarge);
    m_text->setText(shownText());
    QColor textColor = t.dark ? QColor(Qt::white) : t.onSurface;
    // A locked choice still reads in full; its frame says it is locked.
    if (!m_options.enabled && !m_frame->drawnLocked())
        textColor = withOpacity(textColor, 0.5);
    // The colour is written with its alpha; the plain #rrggbb name would drop it and a faded text
    // would show at full strength.
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(textColor.name(QColor::HexArgb)));
    m_arrow->setPixmap(tintedPixmap(icons::icon(QStringLiteral("arrow_drop_down"), Qt::black), 24,
                                    m_options.enabled ? t.bodyText : withOpacity(t.bodyText, 0.4),
                                    devicePixelRatioF()));
    m_frame->refresh();
}

void SearchableDropdown::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (m_options.enabled)
        openMenu();
}

void SearchableDropdown::keyPressEvent(QKeyEvent *event)
{
    const int k = event->key();
    // Enter on a field that already holds a choice belongs to the screen
    // (Continue, the dialog's button), as on any desktop list box; Space and
    // Down still open the menu to change it.
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    const bool opens = k == Qt::Key_Space || k == Qt::Key_Down || (enter && !selectedItem());
    // The base class ignores the key, so it travels on to the parent, where a dialog can act on
    // it.
    if (m_options.enabled && opens)
        openMenu();
    else
        QWidget::keyPressEvent(event);
}

// A closed menu is only hidden, so the pointer alone does not tell whether it is open.
bool SearchableDropdown::isMenuOpen() const { return m_menu && m_menu->isVisible(); }

void SearchableDropdown::openMenu()
{
    if (!m_options.enabled || isMenuOpen())
        return;
    const WidgetTheme &t = WidgetTheme::current();
    // The last menu is deleted here and not on closing, because a choice closes it from within a
    // signal of its own list. Its search box, list, label and timer go with it.
    delete m_menu;
    m_menu = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    // The name limits the border rule to the menu itself; the label and the list are QFrames too
    // and would otherwise get the same border.
    m_menu->setObjectName(QStringLiteral("dropdownMenu"));
    m_menu->setAttribute(Qt::WA_DeleteOnClose, false);
    m_menu->installEventFilter(this);
    m_menu->setStyleSheet(
        QStringLiteral("QFrame#dropdownMenu { background: %1; border: 1px solid %2; border-radius: 8px; }"
                       "QListWidget { background: transparent; border: none; outline: none; color: %3; }"
                       "QListWidget::item { padding: 0 12px; border-radius: 6px; }"
                       "QListWidget::item:hover { background: %4; }"
                       "QListWidget::item:selected { background: %5; color: %3; }"
                       "QLineEdit { background: transparent; border: 1px solid %2; border-radius: 6px; padding: 6px "
                       "8px; color: %3; }")
            .arg(t.card.name(QColor::HexArgb), withOpacity(t.primary, 0.35).name(QColor::HexArgb),
                 (t.dark ? QColor(Qt::white) : t.onSurface).name(QColor::HexArgb),
                 withOpacity(t.primary, 0.08).name(QColor::HexArgb),
                 withOpacity(t.primary, 0.18).name(QColor::HexArgb)));
    auto *layout = new QVBoxLayout(m_menu);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    // Null stands for "no search box" in the sizing, the focus and the event filter, and it clears
    // the pointer to the box deleted above.
    m_search = nullptr;
    if (m_options.showSearchBox) {
        m_search = new QLineEdit(m_menu);
        m_search->setPlaceholderText(QStringLiteral("Buscar..."));
        m_search->setFont(t.bodyMedium);
        layout->addWidget(m_search);
        m_searchDelay = new QTimer(m_menu);
        m_searchDelay->setSingleShot(true);
        // Each edit restarts the single-shot timer, so a word typed quickly refills the list once,
        // after the last letter.
        connect(m_search, &QLineEdit::textEdited, m_menu, [this] { m_searchDelay->start(Clock::scaled(1000ms)); });
        connect(m_searchDelay, &QTimer::timeout, m_menu, [this] { fillList(m_search->text()); });
        m_search->installEventFilter(this);
    }
    m_list = new QListWidget(m_menu);
    m_list->installEventFilter(this);
    m_list->setFont(t.bodyMedium);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_list);
    m_notFound = new QLabel(m_menu);
    m_notFound->setAlignment(Qt::AlignCenter);
    m_notFound->setFont(t.bodyMedium);
    m_notFound->setMinimumHeight(kDropdownRowHeight);
    m_notFound->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(0xFF9E9E9E).name()));
    layout->addWidget(m_notFound);
    connect(m_list, &QListWidget::itemClicked, m_menu, [this](QListWidgetItem *item) { choose(m_list->row(item)); });
    // Activation brings in Return pressed on a row, which is no click.
    connect(m_list, &QListWidget::itemActivated, m_menu, [this](QListWidgetItem *item) { choose(m_list->row(item)); });
    // The rows must be in place before the height is worked out from m_rowItems below.
    fillList(QString());
    if (m_options.handsOverScans) {
        // An application filter runs before the filters set on single widgets, so the Return of a
        // scan is taken here before the search box's Return could choose a row.
        auto *catcher = new ScanCatcher(m_menu);
        connect(catcher, &ScanCatcher::scanned, this, [this](const QString &code) {
            // The code's characters went into the menu; hiding it without a choice leaves them
            // unapplied, and receivers of the signal find it closed.
            closeMenu();
            emit scanned(code);
        });
    }

    const int searchH = m_search ? m_search->sizeHint().height() + 6 : 0;
    const int rows = std::max<int>(1, int(m_rowItems.size()));
    // At least one row is counted, to leave room for the not-found label. Without a search box, 3
    // rows give 3 * 40 + 14 = 134, while 20 rows give 814 and are cut to 350, where the list
    // scrolls.
    const int h = std::min(kMenuMaxHeight, searchH + rows * kDropdownRowHeight + 14);
    m_menu->resize(width(), h);
    m_menu->move(mapToGlobal(QPoint(0, height())));
    m_menu->show();
    if (m_search)
        m_search->setFocus();
    else
        m_list->setFocus();
}

void SearchableDropdown::closeMenu()
{
    // There is no menu yet when the constructor disables the field.
    if (m_menu)
        m_menu->hide();
}

bool SearchableDropdown::eventFilter(QObject *watched, QEvent *event)
{
    // Listening for Hide covers every way the menu goes away, a click outside it included.
    if (watched == m_menu && event->type() == QEvent::Hide)
        emit menuClosed();
    // Keys the display server sent to the menu before it closed (a scanner's
    // next code, right behind the one that closed it) go where the keyboard
    // is now. Only keys that come to the menu's fields closed: a key the list
    // took while open (the Return of a choice) travels on to the menu itself
    // after it closed, and is done.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && m_menu
        && !m_menu->isVisible() && (watched == m_list || watched == m_search)) {
        QWidget *now = QApplication::focusWidget();
        // A key sent back to a field of the closed menu would come through this filter again
        // without end.
        if (now && now != m_menu && !m_menu->isAncestorOf(now)) {
            QCoreApplication::sendEvent(now, event);
            return true;
        }
    }
    // Arrow keys in the search box move through the list.
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            // The arrow is sent on after the focus moves, so the same press already acts on the
            // list.
            m_list->setFocus();
            QCoreApplication::sendEvent(m_list, event);
            return true;
        }
        // With no current row, currentRow() is -1 and the Return goes on to the search box.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_list->currentRow() >= 0) {
            choose(m_list->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchableDropdown::fillList(const QString &filter)
{
    m_list->clear();
    m_rowItems.clear();
    const QString needle = filter.toLower();
    const Json *selected = selectedItem();
    const std::string key = json::fromQString(m_options.valueKey);
    for (int i = 0; i < int(m_items.size()); ++i) {
        const QString text = textOf(m_items[i]);
        if (!needle.isEmpty() && !text.toLower().contains(needle))
            continue;
        auto *row = new QListWidgetItem(text, m_list);
        row->setSizeHint(QSize(0, kDropdownRowHeight));
        // Rows are numbered after filtering: "an" over Ana, Luis, Juan gives rows 0 and 1 for
        // items 0 and 2.
        m_rowItems.push_back(i);
        // Items that share the selected value are each set in bold, and the last of them ends up
        // as the current row.
        const bool same
            = selected && m_items[i].is_object() && m_items[i].contains(key) && (*selected)[key] == m_items[i][key];
        if (same) {
            row->setSelected(true);
            m_list->setCurrentItem(row);
            QFont f = m_list->font();
            f.setWeight(QFont::DemiBold);
            row->setFont(f);
        }
    }
    const bool none = m_rowItems.empty();
    // List and label take turns; the menu is not resized here, so it keeps the height it was
    // opened with.
    m_list->setVisible(!none);
    m_notFound->setVisible(none);
    m_notFound->setText(m_label + QStringLiteral(" no encontrado"));
}

// Reads the rows as last filled, even after the menu has closed; before the first opening the
// result is empty.
QStringList SearchableDropdown::menuTexts() const
{
    QStringList out;
    if (!m_list)
        return out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

void SearchableDropdown::choose(int row)
{
    if (row < 0 || row >= int(m_rowItems.size()))
        return;
    const Json item = m_items[m_rowItems[row]];
    const std::string key = json::fromQString(m_options.valueKey);
    // The value is copied before the menu closes, since menuClosed and the callback run the
    // owner's code, which may replace the items. An item without the key gives null, which clears
    // the choice.
    const Json value = item.is_object() && item.contains(key) ? item[key] : Json();
    closeMenu();
    // The field shows the choice at once; an owner that keeps its own value
    // sets it again through setSelectedValue.
    m_selected = value;
    refreshField();
    // The callback runs after the field is updated, so a setSelectedValue made inside it has the
    // last word; the signal below still carries the value that was picked.
    if (m_onChanged)
        m_onChanged(value);
    emit valueChosen(value);
}
