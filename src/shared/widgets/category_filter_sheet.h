#pragma once
// A bottom sheet for choosing product categories. It works on its own copy
// of the chosen ids (kept in the order they were added, unknown ids kept
// too) and gives back a new list on Apply, or nothing on Cancel, a drag down,
// a click outside or when the navigator lets go of the screen that opened it.
#include "platform/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>
#include <vector>

class QFrame;
class QPushButton;
class QVBoxLayout;

using CategorySelection = QList<qint64>;

class CategoryFilterSheet : public QWidget
{
    Q_OBJECT
public:
    // `screen` is the screen that opens the sheet, or a widget on it; the
    // sheet covers its window.
    CategoryFilterSheet(std::vector<Json> categories, QWidget *screen, const CategorySelection &chosen);

    const CategorySelection &workingSelection() const { return m_selection; }
    // Clicks the row of `index` in the list as the user would.
    void toggleRow(int index);
    bool isRowSelected(int index) const;
    int rowCount() const { return int(m_categories.size()); }
    QWidget *rowWidget(int index) const;
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }
    QFrame *panel() const { return m_panel; }

    void apply();
    void dismiss();

signals:
    void finished(std::optional<CategorySelection> result);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layoutPanel();
    void close(std::optional<CategorySelection> result);

    std::vector<Json> m_categories;
    CategorySelection m_selection;
    QFrame *m_panel;
    QWidget *m_handle;
    QPushButton *m_apply;
    QPushButton *m_cancel;
    std::vector<QWidget *> m_rows;
    int m_dragStartY = -1;
    int m_dragOffset = 0;
    bool m_closed = false;
};

// Opens the sheet over the window of `screen`; gives the new selection on
// Apply, nothing otherwise. The caller's list is never changed.
QCoro::Task<std::optional<CategorySelection>> showCategoryFilterSheet(std::vector<Json> categories, QWidget *screen,
                                                                      CategorySelection chosen);
