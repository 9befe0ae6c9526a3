#pragma once
// A dropdown over {id, name} records: the field shows the selected item's
// text; a click opens a menu (at most 350 high) with an optional search box
// that filters one second after the user stops typing.
#include "platform/json.h"

#include <QFrame>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class OutlinedFieldFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;

class SearchableDropdown : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString valueKey = QStringLiteral("id");
        QString textKey = QStringLiteral("name");
        bool enabled = true;
        bool showSearchBox = false;
        std::function<QString(const Json &)> itemText; // default: the item's "name"
        // A code scanned into the open menu closes it, the choice unchanged,
        // and is handed on by `scanned` (to a screen's product field).
        bool handsOverScans = false;
    };

    // `selected` is an integer or text id, or absent (null).
    SearchableDropdown(std::vector<Json> items, Json selected, const QString &label,
                       std::function<void(const Json &)> onChanged, QWidget *parent = nullptr);
    SearchableDropdown(std::vector<Json> items, Json selected, const QString &label,
                       std::function<void(const Json &)> onChanged, const Options &options, QWidget *parent = nullptr);

    void setItems(std::vector<Json> items);
    void setSelectedValue(Json value);
    // The field's label, also the start of the menu's "not found" line.
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setDropdownEnabled(bool enabled);
    Json selectedValue() const { return m_selected; }
    // The selected item: the first whose value equals the selected value.
    const Json *selectedItem() const;
    QString shownText() const;
    QString textOf(const Json &item) const;

    void openMenu();
    void closeMenu();
    bool isMenuOpen() const;
    // The open menu's parts, for keyboard users and tests.
    QLineEdit *searchBox() const { return m_search; }
    QListWidget *menuList() const { return m_list; }
    QLabel *notFoundLabel() const { return m_notFound; }
    // Rows now listed in the menu (their texts).
    QStringList menuTexts() const;

signals:
    void valueChosen(const Json &value);
    // The open menu went away: a choice, Escape or a click outside.
    void menuClosed();
    // A code scanned into the open menu (with `handsOverScans`), after the menu closed.
    void scanned(const QString &code);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshField();
    void fillList(const QString &filter);
    void choose(int row);

    std::vector<Json> m_items;
    Json m_selected;
    QString m_label;
    std::function<void(const Json &)> m_onChanged;
    Options m_options;
    OutlinedFieldFrame *m_frame;
    QLabel *m_text;
    QLabel *m_arrow;
    QFrame *m_menu = nullptr;
    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_notFound = nullptr;
    QTimer *m_searchDelay = nullptr;
    std::vector<int> m_rowItems; // item index of each listed row
};
