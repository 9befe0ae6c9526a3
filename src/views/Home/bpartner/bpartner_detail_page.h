#pragma once
// The customer edit screen. It closes with {"created": true, "bpartner":
// the typed name} after an update, {"created": false} from the back arrow
// and with no result from Cancel.
#include "views/Home/bpartner/bpartner_form_state.h"

#include <QWidget>
#include <QCoro/QCoroTask>

class BPartnerFormView;
class PageFrame;
class ButtonLoading;
class ButtonPrimary;
class ButtonSecondary;

class BPartnerDetailPage : public QWidget
{
    Q_OBJECT
public:
    explicit BPartnerDetailPage(Json record, QWidget *parent = nullptr);

    const BPartnerFormState &state() const { return m_state; }
    BPartnerFormView *form() const { return m_form; }
    ButtonPrimary *saveButton() const { return m_save; }
    ButtonSecondary *cancelButton() const { return m_cancel; }
    ButtonLoading *loadingButton() const { return m_loading; }
    PageFrame *frame() const { return m_frame; }

    QCoro::Task<> save();
    void cancel();
    void back();

signals:
    void closed(const QVariant &result);

private:
    void refreshButtons();
    void retranslate();
    void closeWith(const QVariant &result);

    BPartnerFormState m_state;
    PageFrame *m_frame;
    BPartnerFormView *m_form;
    ButtonSecondary *m_cancel;
    ButtonPrimary *m_save;
    ButtonLoading *m_loading;
    bool m_closed = false;
};
