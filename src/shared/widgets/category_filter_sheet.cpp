/*
 * Shows a dimmed overlay over the window of the opening screen, with a panel at its foot that
 * lists categories as clickable rows. The rows hold only what they paint; the selection itself is
 * m_selection, which toggleRow() changes before it brings every row into line. Apply, cancel,
 * Escape, a press outside the panel and a long drag down all end in close(), which hides the sheet
 * and emits finished at most once. showCategoryFilterSheet() wraps this as a coroutine that
 * resumes with that result.
 */
#include "shared/widgets/category_filter_sheet.h"

#include "platform/async.h"
#include "platform/clock.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "shared/icons/icon.h"
#include "shared/widgets/card_scan_guard.h"
#include "shared/widgets/paint_helpers.h"
#include "shared/widgets/search_suggestions.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// One category row; its colours slide between unselected and selected.
class CategoryRow : public QWidget
{
public:
    // The tone starts at its end value, so a row built as selected is painted so at once, without
    // a slide. An empty onClick makes a row that shows the arrow cursor and ignores clicks.
    CategoryRow(const QString &name, bool selected, std::function<void()> onClick, QWidget *parent)
        : QWidget(parent)
        , m_name(name)
        , m_selected(selected)
        , m_tone(selected ? 1 : 0)
        , m_onClick(std::move(onClick))
    {
        setFixedHeight(56);
        setCursor(m_onClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
        m_anim = new QVariantAnimation(this);
        m_anim->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_tone = v.toReal();
            update();
        });
    }

    // toggleRow() calls this on every row at each click, so the early return keeps unchanged rows
    // from restarting their animation.
    void setSelected(bool selected)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        m_anim->stop();
        m_anim->setDuration(int(Clock::scaled(200ms).count()));
        // Starting from the tone now shown avoids a jump when the state flips mid-slide: a row
        // deselected at 0.4 runs from 0.4 to 0, not from 1.
        m_anim->setStartValue(m_tone);
        m_anim->setEndValue(selected ? 1.0 : 0.0);
        m_anim->start();
    }
    bool selected() const { return m_selected; }

protected:
    // The click counts on release and only inside the row, so a press that slides off the row
    // before release does nothing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }
    void paintEvent(QPaintEvent *) override
    {
        const WidgetTheme &t = WidgetTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal tone = m_tone;
        const qreal bw = 1.0 + 0.5 * tone;
        // The pen is centred on the box's edge, so the box is inset by half its width to keep the
        // outline inside the widget: 0.5 at tone 0, 0.75 at tone 1.
        const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        p.setBrush(mixColors(t.card, blend(t.card, withOpacity(t.primary, 0.10)), tone));
        p.setPen(QPen(mixColors(QColor(158, 158, 158, 51), t.primary, tone), bw));
        p.drawRoundedRect(box, 12, 12);

        QFont f = t.bodyLarge;
        // The weight and the mark follow m_selected and switch at once; only the colours and the
        // outline width slide with the tone.
        f.setWeight(m_selected ? QFont::Bold : QFont::Medium);
        p.setFont(f);
        const QColor plain = t.dark ? QColor(Qt::white) : t.onSurface;
        p.setPen(mixColors(plain, t.primary, tone));
        const QRectF textBox = box.adjusted(16, 0, -48, 0);
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(f).elidedText(m_name, Qt::ElideRight, textBox.width()));
        // The mark runs from 36 to 12 pixels in from the right edge, and the text stops 48 in,
        // which leaves a 12 pixel gap between them.
        const QRectF mark(box.right() - 36, box.center().y() - 12, 24, 24);
        if (m_selected)
            icons::paint(p, QStringLiteral("check_circle"), mark, t.primary);
        else
            icons::paint(p, QStringLiteral("radio_button_unchecked"), mark, t.grey);
    }

private:
    QString m_name;
    bool m_selected;
    qreal m_tone;
    std::function<void()> m_onClick;
    QVariantAnimation *m_anim;
};

// Gives no id for an entry that is no object, lacks "id" or holds it as another type, such as the
// text "7". The type is checked before get(), so a malformed entry yields an unclickable row
// instead of a conversion error.
std::optional<qint64> categoryId(const Json &category)
{
    if (!category.is_object())
        return std::nullopt;
    const auto it = category.find("id");
    if (it == category.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

} // namespace

// The sheet becomes a child of the screen's window, not of the screen, so it can cover all of it.
// m_handle is built on m_panel, so m_panel must stay declared before it in the class.
CategoryFilterSheet::CategoryFilterSheet(std::vector<Json> categories, QWidget *screen, const CategorySelection &chosen)
    : QWidget(screen ? screen->window() : nullptr)
    , m_categories(std::move(categories))
    , m_selection(chosen)
    , m_panel(new QFrame(this))
    , m_handle(new QWidget(m_panel))
{
    const WidgetTheme &t = WidgetTheme::current();
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setObjectName(QStringLiteral("sheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(
        QStringLiteral(
            "QFrame#sheetPanel { background: %1; border-top-left-radius: 24px; border-top-right-radius: 24px; }")
            .arg(t.background.name(QColor::HexArgb)));

    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);

    m_handle->setFixedSize(40, 5);
    m_handle->setAttribute(Qt::WA_StyledBackground);
    m_handle->setStyleSheet(QStringLiteral("background: #9E9E9E; border-radius: 2px;"));
    m_handle->setCursor(Qt::SizeVerCursor);
    column->addWidget(m_handle, 0, Qt::AlignHCenter);

    auto *title = new QLabel(tx(QStringLiteral("selectCategories")), m_panel);
    QFont tf = t.titleLarge;
    tf.setWeight(QFont::Bold);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(
        QStringLiteral("color: %1; padding: 14px 16px;").arg((t.dark ? QColor(Qt::white) : t.primary).name()));
    column->addWidget(title);

    auto *divider = new QFrame(m_panel);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(t.divider.name(QColor::HexArgb)));
    column->addWidget(divider);

    auto *scroll = new QScrollArea(m_panel);
    scroll->setObjectName(QStringLiteral("categoryScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Made without a parent; setWidget() below hands it to the scroll area, which then owns it.
    auto *listHost = new QWidget;
    listHost->setObjectName(QStringLiteral("categoryList"));
    listHost->setStyleSheet(QStringLiteral("QWidget#categoryList { background: transparent; }"));
    auto *list = new QVBoxLayout(listHost);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(12);
    // Every entry gets a row, malformed ones too, so index i means the same in m_rows and
    // m_categories. rowCount() counts the categories and serves as the bound for both.
    for (int i = 0; i < int(m_categories.size()); ++i) {
        const auto id = categoryId(m_categories[std::size_t(i)]);
        std::function<void()> onClick;
        if (id)
            onClick = [this, i] { toggleRow(i); };
        auto *row = new CategoryRow(recordFieldText(m_categories[std::size_t(i)], QStringLiteral("name")),
                                    id && m_selection.contains(*id), onClick, listHost);
        list->addWidget(row);
        m_rows.push_back(row);
    }
    // Takes the spare height, so a short list keeps its rows at the top.
    list->addStretch();
    scroll->setWidget(listHost);
    column->addWidget(scroll, 1);

    auto *bar = new QWidget(m_panel);
    bar->setObjectName(QStringLiteral("sheetBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the alpha in the colour's text: the border's alpha of 20 becomes "#14000000",
    // while a plain name() would give opaque black.
    bar->setStyleSheet(QStringLiteral("QWidget#sheetBar { background: %1; border-top: 1px solid %2; }")
                           .arg(t.background.name(QColor::HexArgb), QColor(0, 0, 0, 20).name(QColor::HexArgb)));
    auto *buttons = new QVBoxLayout(bar);
    buttons->setContentsMargins(16, 12, 16, 12);
    buttons->setSpacing(8);
    m_apply = new QPushButton(tx(QStringLiteral("apply")), bar);
    m_cancel = new QPushButton(tx(QStringLiteral("cancel")), bar);
    QFont bf = t.bodyLarge;
    bf.setWeight(QFont::Bold);
    m_apply->setFont(bf);
    m_cancel->setFont(t.bodyLarge);
    for (QPushButton *b : {m_apply, m_cancel}) {
        b->setFixedHeight(50);
        b->setCursor(Qt::PointingHandCursor);
    }
    // The text in the colour made for the primary one: white on the light
    // theme's dark purple, dark purple on the dark theme's light one.
    m_apply->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; }"
                       "QPushButton:hover { background: %3; }")
            .arg(t.primary.name(), t.onPrimary.name(), t.primary.darker(110).name()));
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: none; border-radius: 12px; }"
                       "QPushButton:hover { background: %2; }")
            .arg(t.grey.name(), withOpacity(t.grey, 0.12).name(QColor::HexArgb)));
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);
    column->addWidget(bar);
    connect(m_apply, &QPushButton::clicked, this, &CategoryFilterSheet::apply);
    connect(m_cancel, &QPushButton::clicked, this, &CategoryFilterSheet::dismiss);

    // One eventFilter() serves both uses: drags on the handle and the title, and resizes of the
    // parent.
    m_handle->installEventFilter(this);
    title->installEventFilter(this);
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    closeWithScreen(screen, this, [this] { dismiss(); });
    // A scanner's Return applies or cancels nothing.
    CardScanGuard::watchCover(this, CardScanGuard::Cover::sheet);
    // The filter hears only later resizes, so the first geometry is set here.
    layoutPanel();
}

// Removing takes out every copy of the id, and adding puts it at the end: with 4, 9, 4 chosen,
// toggling 4 leaves 9, and toggling it again gives 9, 4. A row without an id changes nothing.
void CategoryFilterSheet::toggleRow(int index)
{
    if (index < 0 || index >= rowCount())
        return;
    const auto id = categoryId(m_categories[std::size_t(index)]);
    if (!id)
        return;
    if (m_selection.contains(*id))
        m_selection.removeAll(*id);
    else
        m_selection.append(*id);
    // All rows are updated, not just the clicked one, because two entries may carry the same id
    // and must then show the same state.
    for (int i = 0; i < rowCount(); ++i) {
        const auto rowId = categoryId(m_categories[std::size_t(i)]);
        static_cast<CategoryRow *>(m_rows[std::size_t(i)])->setSelected(rowId && m_selection.contains(*rowId));
    }
}

// The cast holds because the constructor puts nothing but CategoryRow objects in m_rows.
bool CategoryFilterSheet::isRowSelected(int index) const
{
    return index >= 0 && index < rowCount() && static_cast<CategoryRow *>(m_rows[std::size_t(index)])->selected();
}

QWidget *CategoryFilterSheet::rowWidget(int index) const
{
    return index >= 0 && index < rowCount() ? m_rows[std::size_t(index)] : nullptr;
}

// Hands over a copy of the working selection. An empty list is still an answer and differs from
// the nullopt that dismiss() gives.
void CategoryFilterSheet::apply() { close(CategorySelection(m_selection)); }
void CategoryFilterSheet::dismiss() { close(std::nullopt); }

void CategoryFilterSheet::close(std::optional<CategorySelection> result)
{
    if (m_closed)
        return;
    // Set before the signal goes out, so a slot that calls apply() or dismiss() again returns
    // early and cannot emit a second result.
    m_closed = true;
    // Hiding does not set off Qt's own delete on close; the attribute serves below as the mark
    // that the sheet must delete itself.
    hide();
    emit finished(std::move(result));
    // Only a sheet opened by showCategoryFilterSheet belongs to nobody else.
    if (testAttribute(Qt::WA_DeleteOnClose))
        async::deleteAfterDelivery(this);
}

// Called at construction, on a parent resize and at each step of a drag; it works out the place
// afresh from the parent's size and m_dragOffset. Without a parent the sheet keeps its own size.
void CategoryFilterSheet::layoutPanel()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    const int h = int(height() * 0.65);
    // In a window 800 high the panel is 520 high with its top at 280, and a drag of 100 moves the
    // top to 380. Upward drags give a negative offset, which counts as 0, so the panel never rises
    // above its resting place.
    m_panel->setGeometry(0, height() - h + std::max(0, m_dragOffset), width(), h);
}

bool CategoryFilterSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        layoutPanel();
    } else if (watched != parentWidget()) {
        // Dragging the handle or the title down far enough dismisses the sheet.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Global coordinates are needed because the handle and the title move with the panel;
            // a position relative to them would shift during the drag.
            m_dragStartY = int(static_cast<QMouseEvent *>(event)->globalPosition().y());
            return true;
        case QEvent::MouseMove:
            if (m_dragStartY >= 0) {
                m_dragOffset = int(static_cast<QMouseEvent *>(event)->globalPosition().y()) - m_dragStartY;
                layoutPanel();
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (m_dragStartY >= 0) {
                // A panel 520 high goes away from 131 pixels on; at 130 it returns to its place.
                const bool far = m_dragOffset > m_panel->height() / 4;
                // The drag is cleared before either branch, so layoutPanel() puts the panel back
                // at rest and later moves are ignored until the next press.
                m_dragStartY = -1;
                m_dragOffset = 0;
                if (far)
                    dismiss();
                else
                    layoutPanel();
            }
            return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Presses that widgets in the panel leave unhandled, such as those on a row, travel up to here as
// well, so the position must be tested.
void CategoryFilterSheet::mousePressEvent(QMouseEvent *event)
{
    // A click on the surround, outside the panel, dismisses.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

void CategoryFilterSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(event);
}

void CategoryFilterSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A light dim keeps the screen readable behind the sheet.
    p.fillRect(rect(), QColor(0, 0, 0, 60));
    // The strip starts a pixel above the panel's top edge. The panel is a child and is painted
    // over the sheet, so only the shadow outside it stays visible.
    const QRectF top(m_panel->geometry().left(), m_panel->geometry().top() - 1, m_panel->width(), 24);
    paintSoftShadow(p, top, 24, QColor(0, 0, 0, 30), {0, -2}, 4);
}

// The list and the selection are taken by value, so the coroutine has its own copies and the
// caller's may go while it waits.
QCoro::Task<std::optional<CategorySelection>> showCategoryFilterSheet(std::vector<Json> categories, QWidget *screen,
                                                                      CategorySelection chosen)
{
    QPointer<CategoryFilterSheet> sheet = new CategoryFilterSheet(std::move(categories), screen, chosen);
    // Makes close() schedule the deletion, since the caller never gets a pointer to the sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose, true);
    sheet->show();
    sheet->raise();
    // Escape reaches keyPressEvent() only while the focus is in the sheet.
    sheet->setFocus();
    const auto result = co_await qCoro(sheet.data(), &CategoryFilterSheet::finished);
    co_return result;
}
