/*
 * Keeps messages as UTF-8 bytes in the standard exceptions and, when a screen needs text, picks
 * the prefix by the failure's dynamic type.
 */
#include "views/Home/invoice/invoice_payment_errors.h"

namespace invoicepay {

InvoicePaymentException::InvoicePaymentException(const QString &message)
    : std::runtime_error(message.toStdString())
{}

InvoiceArgumentError::InvoiceArgumentError(const QString &message)
    : std::invalid_argument(message.toStdString())
{}

QString failureText(const std::exception &failure)
{
    if (const auto *argument = dynamic_cast<const InvoiceArgumentError *>(&failure))
        return QStringLiteral("Invalid argument(s): ") + argument->message();
    // Decoded as UTF-8 to match toStdString() in the constructors; a failure of another type is
    // returned without a prefix.
    const QString text = QString::fromUtf8(failure.what());
    if (dynamic_cast<const InvoicePaymentException *>(&failure))
        return QStringLiteral("Exception: ") + text;
    return text;
}

} // namespace invoicepay
