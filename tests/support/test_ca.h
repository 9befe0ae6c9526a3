#pragma once
// A certificate authority and a server certificate for 127.0.0.1/localhost,
// made with the openssl command the first time they are asked for. Nothing
// of it is committed.
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class TestCa
{
public:
    // Makes the files in `folder` (once per folder and process).
    static const TestCa &in(const QString &folder);
    // The CA of this process's private test folder.
    static const TestCa &shared();

    QString caFile;          // PEM of the CA certificate: the file clients trust
    QString serverCertFile;
    QString serverKeyFile;
    QSslCertificate serverCertificate;
    QSslKey serverKey;
    QList<QSslCertificate> caCertificates;
};
