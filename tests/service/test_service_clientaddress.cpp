// The address a request's limits count: the peer, or the client that a front the operator trusts
// names in X-Forwarded-For.
#include "clientaddress.h"

#include <QtTest>

// Checks which address a request's limits are counted against, given the connection's peer, the
// X-Forwarded-For value and the operator's trusted fronts. Each data row builds a fresh
// svc::TrustedProxies and then asks svc::clientAddress for the counted address. The rows show the
// rules: the header is read only when the peer is trusted. It is walked from the right, skipping
// trusted hops, and the first untrusted entry is taken. If every entry is trusted, the left-most
// one is taken. The peer is used instead when the entry reached is not a bare address. A second
// pair of slots checks which entries the proxy list accepts as networks.
class ClientAddressTest : public QObject {
    Q_OBJECT
private slots:
    void countedAddressComesFromTrustedFrontsOnly_data();
    void countedAddressComesFromTrustedFrontsOnly();
    void proxyListRefusesWhatIsNoNetwork_data();
    void proxyListRefusesWhatIsNoNetwork();
};

void ClientAddressTest::countedAddressComesFromTrustedFrontsOnly_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("forwardedFor");
    QTest::addColumn<QStringList>("trusted");
    QTest::addColumn<QString>("counted");
    const QStringList local{"127.0.0.1/32"};
    QTest::addRow("no front named, no header") << "127.0.0.1" << "" << QStringList() << "127.0.0.1";
    QTest::addRow("no front named: the header is ignored") << "127.0.0.1" << "10.1.1.1" << QStringList() << "127.0.0.1";
    QTest::addRow("untrusted peer: the header is ignored") << "192.0.2.7" << "10.1.1.1" << local << "192.0.2.7";
    QTest::addRow("trusted peer without a header") << "127.0.0.1" << "" << local << "127.0.0.1";
    QTest::addRow("trusted peer names its client") << "127.0.0.1" << "203.0.113.9" << local << "203.0.113.9";
    QTest::addRow("a client's own entry before the front's is not taken")
        << "127.0.0.1" << "1.1.1.1, 203.0.113.9" << local << "203.0.113.9";
    QTest::addRow("trusted hops are skipped from the right")
        << "127.0.0.1" << "1.1.1.1, 203.0.113.9, 10.0.0.5, 10.0.0.6" << QStringList{"127.0.0.1", "10.0.0.0/8"}
        << "203.0.113.9";
    QTest::addRow("every entry trusted: the left-most")
        << "127.0.0.1" << "10.0.0.4, 10.0.0.5" << QStringList{"127.0.0.0/8", "10.0.0.0/8"} << "10.0.0.4";
    // Several header lines are given here as the single comma-joined value that clientAddress
    // receives.
    QTest::addRow("several headers read as one list, in order")
        << "127.0.0.1" << "1.1.1.1,203.0.113.9" << local << "203.0.113.9";
    QTest::addRow("blanks and empty elements") << "127.0.0.1" << " ,\t203.0.113.9 , " << local << "203.0.113.9";
    // The entry reached first is not an address, so the walk gives up on the header and counts the
    // peer; it does not skip on to 203.0.113.9.
    QTest::addRow("right-most entry no address: the peer")
        << "127.0.0.1" << "203.0.113.9, unknown" << local << "127.0.0.1";
    // An entry is accepted only as a bare address, so a host:port entry counts as malformed and
    // the peer is used.
    QTest::addRow("entry with a port is no address") << "127.0.0.1" << "203.0.113.9:4711" << local << "127.0.0.1";
    QTest::addRow("malformed entry left of the client is never read")
        << "127.0.0.1" << "<script>, 203.0.113.9" << local << "203.0.113.9";
    QTest::addRow("malformed entry behind a trusted hop: the peer")
        << "127.0.0.1" << "999.1.1.1, 10.0.0.5" << QStringList{"127.0.0.1", "10.0.0.0/8"} << "127.0.0.1";
    QTest::addRow("IPv6 front and client") << "::1" << "2001:db8::17" << QStringList{"::1"} << "2001:db8::17";
    // The counted address is the canonical short IPv6 form, not the header's text, so the same
    // client always counts under one key.
    QTest::addRow("IPv6 client written long is counted short")
        << "::1" << "2001:0db8:0000:0000:0000:0000:0000:0017" << QStringList{"::1/128"} << "2001:db8::17";
    QTest::addRow("IPv6 network of fronts") << "fd00::1:2" << "198.51.100.3, fd00::9" << QStringList{"fd00::/8"}
                                            << "198.51.100.3";
    QTest::addRow("IPv4-mapped peer matches an IPv4 network")
        << "::ffff:127.0.0.1" << "203.0.113.9" << local << "203.0.113.9";
    QTest::addRow("IPv4-mapped client is counted as IPv4")
        << "127.0.0.1" << "::ffff:203.0.113.9" << local << "203.0.113.9";
    QTest::addRow("network boundary: inside") << "10.0.0.200" << "203.0.113.9" << QStringList{"10.0.0.128/25"}
                                              << "203.0.113.9";
    // A peer at .127 is one below the network's first address, so it is untrusted and counted
    // itself.
    QTest::addRow("network boundary: outside") << "10.0.0.127" << "203.0.113.9" << QStringList{"10.0.0.128/25"}
                                               << "10.0.0.127";
    // ::/0 holds every IPv6 address but no plain IPv4 one, so this peer stays untrusted.
    QTest::addRow("IPv6 network does not take IPv4") << "127.0.0.1" << "203.0.113.9" << QStringList{"::/0"}
                                                     << "127.0.0.1";
    QTest::addRow("all of IPv4") << "192.0.2.1" << "203.0.113.9" << QStringList{"0.0.0.0/0"} << "203.0.113.9";
}

void ClientAddressTest::countedAddressComesFromTrustedFrontsOnly()
{
    QFETCH(QString, peer);
    QFETCH(QString, forwardedFor);
    QFETCH(QStringList, trusted);
    QFETCH(QString, counted);
    // Each row starts from an empty list; a refused entry fails the row before the comparison,
    // with the entry as the message.
    svc::TrustedProxies proxies;
    for (const QString& t : trusted)
        QVERIFY2(proxies.add(t.toStdString()), qPrintable(t));
    QCOMPARE(QString::fromStdString(svc::clientAddress(peer.toStdString(), forwardedFor.toStdString(), proxies)),
             counted);
}

// Rows for TrustedProxies::add: only a literal address or an address with a prefix length inside
// the family's range is taken.
void ClientAddressTest::proxyListRefusesWhatIsNoNetwork_data()
{
    QTest::addColumn<QString>("cidr");
    QTest::addColumn<bool>("taken");
    QTest::addRow("address") << "127.0.0.1" << true;
    QTest::addRow("network") << "10.0.0.0/8" << true;
    QTest::addRow("IPv6 network") << "fd00::/8" << true;
    // A host name is refused as well as an empty entry; the list holds no names to resolve.
    QTest::addRow("empty") << "" << false;
    QTest::addRow("name") << "localhost" << false;
    QTest::addRow("IPv4 bits over 32") << "10.0.0.0/33" << false;
    QTest::addRow("IPv6 bits over 128") << "::1/129" << false;
    // The prefix after the slash must be a whole, non-negative number within range.
    QTest::addRow("no bits after the slash") << "10.0.0.0/" << false;
    QTest::addRow("bits not a number") << "10.0.0.0/8x" << false;
    QTest::addRow("negative bits") << "10.0.0.0/-1" << false;
}

void ClientAddressTest::proxyListRefusesWhatIsNoNetwork()
{
    QFETCH(QString, cidr);
    QFETCH(bool, taken);
    svc::TrustedProxies proxies;
    QCOMPARE(proxies.add(cidr.toStdString()), taken);
    // A refused entry must leave the list empty, and a taken one must make it non-empty.
    QCOMPARE(proxies.empty(), !taken);
}

// No GUI is needed, so the test runs with a core application only.
QTEST_GUILESS_MAIN(ClientAddressTest)
#include "test_service_clientaddress.moc"
