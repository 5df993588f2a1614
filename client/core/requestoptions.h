#pragma once
// How a session's requests go out (the session keeps one; a request without a session takes the
// defaults).
#include <QByteArray>

struct RequestOptions {
    // Inactivity limit of one transfer; a request that hears nothing for this long fails as 1009.
    int transferTimeoutMs = 30000;
    // Extra certificate authorities (PEM) trusted besides the system's (tests only).
    QByteArray extraCertificatesPem;

    void Trust(const QByteArray& pem)
    {
        if (!extraCertificatesPem.isEmpty() && !extraCertificatesPem.endsWith('\n'))
            extraCertificatesPem += '\n';
        extraCertificatesPem += pem;
    }
};
