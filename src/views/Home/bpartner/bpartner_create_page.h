#pragma once
// The new-customer screen. It closes with {"created": true, "bpartner":
// the created record} after a creation, or {"created": false}.
#include "views/Home/bpartner/bpartner_form_state.h"

#include <QWidget>
#include <QCoro/QCoroTask>
#include <optional>

class BPartnerFormView;
class PageFrame;
class ButtonLoading;
class ButtonPrimary;
class ButtonSecondary;
class QLabel;

class BPartnerNewPage : public QWidget
{
    Q_OBJECT
public:
    explicit BPartnerNewPage(std::optional<QString> prefilledName = std::nullopt, QWidget *parent = nullptr);

    const BPartnerFormState &state() const { return m_state; }
    BPartnerFormView *form() const { return m_form; }
    ButtonPrimary *saveButton() const { return m_save; }
    ButtonSecondary *cancelButton() const { return m_cancel; }
    ButtonLoading *loadingButton() const { return m_loading; }
    PageFrame *frame() const { return m_frame; }
    // Says that an earlier create may have made the customer, while it may.
    QLabel *createMayExistNotice() const { return m_createMayExist; }

    // The Save button's action: asks, then creates the customer.
    QCoro::Task<> save();
    void cancel();
    void back();

signals:
    // The result handed to the opener; also given to the navigator.
    void closed(const QVariant &result);

private:
    void refreshButtons();
    void retranslate();
    void closeWith(const QVariant &result);

    BPartnerFormState m_state;
    PageFrame *m_frame;
    BPartnerFormView *m_form;
    QLabel *m_createMayExist;
    ButtonPrimary *m_save;
    ButtonLoading *m_loading;
    ButtonSecondary *m_cancel;
    bool m_closed = false;
};
