#pragma once
// The customer list: pages of 100 customers with a search over names and
// tax ids, the customer synchronisation, and the ways into the creation
// and edit screens.
#include "views/Home/bpartner/bpartner_list_state.h"
#include "views/Home/bpartner/bpartner_repository.h"

#include <QWidget>
#include <QCoro/QCoroTask>

class AnimatedActionButton;
class CustomPagination;
class MenuDrawerButton;
class PageFrame;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TextfieldTheme;

class BPartnerListPage : public QWidget
{
    Q_OBJECT
public:
    explicit BPartnerListPage(QWidget *parent = nullptr);
    ~BPartnerListPage() override;

    const BPartnerListState &state() const { return m_state; }
    TextfieldTheme *searchField() const { return m_search; }
    CustomPagination *pagination() const { return m_pagination; }
    QProgressBar *pageProgress() const { return m_pageProgress; }
    QWidget *syncCard() const { return m_syncCard; }
    QWidget *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    // The line under the search field after a failed read over older rows.
    QLabel *loadFailureLine() const { return m_loadFailure; }
    MenuDrawerButton *menuButton() const { return m_menuButton; }
    QToolButton *addButton() const { return m_add; }
    bool showsShimmer() const;

    QCoro::Task<> loadPage(int page = 0);
    // Puts a page's records and row count in place and ends the loads.
    void showPage(const BPartnerPage &page);
    QCoro::Task<> openNewCustomer();
    QCoro::Task<> openCustomer(Json record);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildBody();
    void rebuildSync();
    void refreshFailure();
    void retranslate();
    QWidget *customerCard(const Json &record);
    void goBack();

    BPartnerListState m_state;
    TextfieldTheme *m_search;
    AnimatedActionButton *m_searchButton;
    AnimatedActionButton *m_syncButton;
    QLabel *m_loadFailure;
    QProgressBar *m_pageProgress;
    QWidget *m_syncCard;
    QLabel *m_syncTitle;
    QLabel *m_syncCount;
    QToolButton *m_syncStop;
    QProgressBar *m_syncProgress;
    QLabel *m_syncError;
    QStackedWidget *m_body;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    CustomPagination *m_pagination;
    QLabel *m_empty;
    QToolButton *m_add;
    PageFrame *m_frame;
    MenuDrawerButton *m_menuButton;
};
