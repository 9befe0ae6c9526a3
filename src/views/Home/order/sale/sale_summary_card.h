#pragma once
// The sale screen's summary card: totals, taxes and discounts, the document
// action, the hold button and the process button.
#include <QString>
#include <QWidget>
#include <optional>

class ButtonLoading;
class ButtonPrimary;
class OrderNewPageState;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
class SearchableDropdown;
class ShimmerList;

// The card reads the sale state and tells its screen what the cashier did
// through its signals; it changes nothing itself.
class SaleSummaryCard : public QWidget
{
    Q_OBJECT
public:
    explicit SaleSummaryCard(const OrderNewPageState *state, QWidget *parent = nullptr);

    void refresh();

    // The rows as shown: "label|amount" each, for tests and keyboard readers.
    QStringList rowTexts() const;
    SearchableDropdown *documentAction() const { return m_action; }
    ShimmerList *documentActionShimmer() const { return m_actionShimmer; }
    QPushButton *holdButton() const { return m_hold; }
    ButtonPrimary *processButton() const { return m_process; }
    ButtonLoading *processLoading() const { return m_loading; }
    QLabel *priceWarning() const { return m_priceWarning; }
    // Why the cart is locked while the sale is possibly sent, and how its check stands.
    QLabel *sentNotice() const { return m_sentNotice; }
    // Why the sale is not booked now: a line whose tax is unknown, lists
    // the sale is booked with that could not be read.
    QLabel *readsNotice() const { return m_readsNotice; }
    // Document action, hold and process, in reading order.
    QList<QWidget *> tabChain() const;

signals:
    // The document action dropdown's pick: its code, none when it has none.
    void documentActionPicked(const std::optional<QString> &code);
    void holdRequested();
    void processRequested();

private:
    // The notices' and the hold button's colours, from the theme.
    void applyThemeColours();
    void applyHoldStyle();

    const OrderNewPageState *m_state;
    QLabel *m_heading;
    QWidget *m_rowsBox = nullptr;
    QVBoxLayout *m_layout;
    SearchableDropdown *m_action;
    ShimmerList *m_actionShimmer;
    QPushButton *m_hold;
    QLabel *m_priceWarning;
    QLabel *m_readsNotice;
    QLabel *m_sentNotice;
    QTimer *m_sentClock;
    ButtonPrimary *m_process;
    ButtonLoading *m_loading;
    QString m_actionsKey;
    QString m_rowsKey;
    // Whether the hold button's style is the enabled one.
    bool m_holdStyledEnabled = false;
};
