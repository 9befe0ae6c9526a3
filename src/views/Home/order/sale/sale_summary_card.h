#pragma once
// The sale screen's summary card: totals, taxes and discounts, the document
// action, the hold button and the process button.
#include <QWidget>

class ButtonLoading;
class ButtonPrimary;
class OrderNewPage;
class OrderNewPageState;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SearchableDropdown;
class ShimmerList;

class SaleSummaryCard : public QWidget
{
    Q_OBJECT
public:
    SaleSummaryCard(OrderNewPage *page, OrderNewPageState *state, QWidget *parent = nullptr);

    void refresh();

    // The rows as shown: "label|amount" each, for tests and keyboard readers.
    QStringList rowTexts() const;
    SearchableDropdown *documentAction() const { return m_action; }
    ShimmerList *documentActionShimmer() const { return m_actionShimmer; }
    QPushButton *holdButton() const { return m_hold; }
    ButtonPrimary *processButton() const { return m_process; }
    ButtonLoading *processLoading() const { return m_loading; }
    QLabel *priceWarning() const { return m_priceWarning; }
    // Document action, hold and process, in reading order.
    QList<QWidget *> tabChain() const;

private:
    OrderNewPage *m_page;
    OrderNewPageState *m_state;
    QLabel *m_heading;
    QWidget *m_rowsBox = nullptr;
    QVBoxLayout *m_layout;
    SearchableDropdown *m_action;
    ShimmerList *m_actionShimmer;
    QPushButton *m_hold;
    QLabel *m_priceWarning;
    ButtonPrimary *m_process;
    ButtonLoading *m_loading;
    QString m_actionsKey;
    QString m_rowsKey;
};
