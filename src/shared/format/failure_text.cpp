#include "shared/format/failure_text.h"

#include <QRegularExpression>

QString shortFailure(const QString &detail)
{
    struct Known
    {
        const char *pattern;
        const char *description;
    };
    // The first that matches wins: the causes a cashier can act on.
    static const Known known[] = {
        {"ssl|tls|handshake|certificate|certificado", "la conexión segura con el servidor falló"},
        {"enviado, sin respuesta", "el servidor no respondió"},
        {"timed out|time-?out|sin respuesta a tiempo|sin conexión a tiempo", "el servidor no respondió a tiempo"},
        {"connection refused|rechaz", "el servidor rechazó la conexión"},
        {"host .*not found|unknown host|no se encontró el servidor", "no se encontró el servidor"},
        {"network (is )?unreachable|network access|sin red", "no hay conexión de red"},
        {"remote host closed|connection closed|reset by peer|closed the connection", "el servidor cerró la conexión"},
        {"token", "la sesión no es válida"},
        {"json|parse|formato", "el servidor respondió algo que no se pudo leer"},
    };
    for (const Known &k : known)
        if (detail.contains(
                QRegularExpression(QString::fromUtf8(k.pattern), QRegularExpression::CaseInsensitiveOption)))
            return QString::fromUtf8(k.description);
    // Otherwise the text itself without addresses and request lines, kept short.
    static const QRegularExpression address(QStringLiteral("\\b(GET|POST|PUT|DELETE)?\\s*https?://\\S+\\s*:?\\s*"));
    QString text = detail;
    text.replace(address, QString());
    text = text.simplified();
    if (text.isEmpty())
        return QStringLiteral("error desconocido");
    constexpr int kLongest = 80;
    if (text.size() > kLongest)
        text = text.left(kLongest - 1).trimmed() + QStringLiteral("…");
    return text;
}
