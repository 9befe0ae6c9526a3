#pragma once
// A certificate authority and a server certificate for 127.0.0.1/localhost,
// made with the openssl command the first time they are asked for. Nothing
// of it is committed.
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <memory>

class TestCa
{
public:
    // The CA and certificate of `folder` (once per folder and process): the
    // files already there while they still serve, so a restarted demo server
    // keeps the CA its clients trust; new files otherwise.
    static const TestCa &in(const QString &folder);
    // The same, read from the files each time (a restart in the same process).
    static std::shared_ptr<TestCa> load(const QString &folder);
    // A new CA and certificate in `folder`, over the old files.
    static std::shared_ptr<TestCa> renew(const QString &folder);
    // The CA of this process's private test folder.
    static const TestCa &shared();

    QString caFile; // PEM of the CA certificate: the file clients trust
    QString serverCertFile;
    QString serverKeyFile;
    QSslCertificate serverCertificate;
    QSslKey serverKey;
    QList<QSslCertificate> caCertificates;
};
