/*
 * Checks the steps a request passes on its way through the relay, each by calling its function
 * directly without a network. normaliseRequestTarget turns the raw target into a path and a query
 * or refuses it, and RouteTable picks a route by that path, so matching relies on dot segments and
 * escapes having been resolved before. checkFraming judges whether the length fields of a message
 * agree, stripHopByHop removes what concerns one connection only, and addForwardingFields records
 * the client and the relay. Most tests are tables with one row per case.
 */
#include "RelayHeaders.h"
#include "RequestPath.h"
#include "RouteTable.h"

#include <QtTest>

#include <boost/beast/http/fields.hpp>

namespace http = boost::beast::http;

// Which route a request target reaches: the normalisation that decides what path the route
// and the upstream see, the longest-prefix match, and the header rules around forwarding.
class TestRelayRouting : public QObject
{
    Q_OBJECT

private slots:
    void normalisesTarget_data();
    void normalisesTarget();
    void matchesLongestPrefixOnSegmentBoundary_data();
    void matchesLongestPrefixOnSegmentBoundary();
    void refusesBadRoutePrefix_data();
    void refusesBadRoutePrefix();
    void checksFraming_data();
    void checksFraming();
    void stripsHopByHopFields();
    void appendsForwardingFields();
};

// Qt Test keeps table cells in QVariant, which needs these declarations before the enums can be
// used as columns and fetched.
Q_DECLARE_METATYPE(TargetStatus)
Q_DECLARE_METATYPE(Framing)

void TestRelayRouting::normalisesTarget_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<TargetStatus>("status");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("query");

    const auto ok = TargetStatus::Ok;
    QTest::addRow("root") << QByteArray("/") << ok << QByteArray("/") << QByteArray();
    QTest::addRow("plain") << QByteArray("/api/v1") << ok << QByteArray("/api/v1") << QByteArray();
    QTest::addRow("trailing slash kept")
        << QByteArray("/api/") << ok << QByteArray("/api/") << QByteArray();
    // The target is split at the question mark and the query is left alone: its dot segments and
    // its %2F stay as sent.
    QTest::addRow("query kept verbatim")
        << QByteArray("/a?x=/../y&z=%2F") << ok << QByteArray("/a") << QByteArray("x=/../y&z=%2F");
    QTest::addRow("dot segment") << QByteArray("/api/./x") << ok << QByteArray("/api/x")
                                 << QByteArray();
    // Dot segments are resolved before a route is chosen, so this request no longer belongs to
    // /api.
    QTest::addRow("parent leaves route")
        << QByteArray("/api/../x") << ok << QByteArray("/x") << QByteArray();
    // Removing the last segment keeps the slash before it, giving /api/ and not /api.
    QTest::addRow("parent at end")
        << QByteArray("/api/v1/..") << ok << QByteArray("/api/") << QByteArray();
    // Escaped dots are decoded before dot segments are resolved; in the other order this would
    // pass as an ordinary segment and become a parent step later.
    QTest::addRow("encoded parent")
        << QByteArray("/api/%2e%2E/x") << ok << QByteArray("/x") << QByteArray();
    QTest::addRow("encoded dot and parent")
        << QByteArray("/api/.%2e/secret") << ok << QByteArray("/secret") << QByteArray();
    // %7E and %41 stand for characters that need no escape, so every spelling of a path ends up
    // the same for the match.
    QTest::addRow("unreserved decoded")
        << QByteArray("/%7Euser/%41") << ok << QByteArray("/~user/A") << QByteArray();
    // A decoded %3f would read as the start of a query, so it stays escaped and only its hex
    // digits become upper case.
    QTest::addRow("reserved stays escaped")
        << QByteArray("/a%3fb%20c") << ok << QByteArray("/a%3Fb%20c") << QByteArray();
    QTest::addRow("empty segments kept")
        << QByteArray("/a//b") << ok << QByteArray("/a//b") << QByteArray();
    // Scheme, host and port are dropped, leaving what the origin form would have carried.
    QTest::addRow("absolute form") << QByteArray("http://example.test:8080/api/x?q") << ok
                                   << QByteArray("/api/x") << QByteArray("q");
    // The scheme is recognised in any case, and a missing path becomes the root.
    QTest::addRow("absolute form no path")
        << QByteArray("HTTP://example.test") << ok << QByteArray("/") << QByteArray();
    QTest::addRow("above root") << QByteArray("/..") << TargetStatus::AboveRoot << QByteArray()
                                << QByteArray();
    // The first parent step removes a and the second has nothing left to remove; the target is
    // refused, not held at the root.
    QTest::addRow("above root later") << QByteArray("/a/../../etc/passwd")
                                      << TargetStatus::AboveRoot << QByteArray() << QByteArray();
    // Were the escaped slash passed on, an upstream that decodes it would see other segments than
    // the ones the route was chosen by.
    QTest::addRow("encoded slash")
        << QByteArray("/api%2F..%2Fadmin") << TargetStatus::EncodedSeparator << QByteArray()
        << QByteArray();
    QTest::addRow("encoded slash lower case")
        << QByteArray("/a%2fb") << TargetStatus::EncodedSeparator << QByteArray() << QByteArray();
    QTest::addRow("encoded backslash")
        << QByteArray("/a%5C..%5Cb") << TargetStatus::EncodedSeparator << QByteArray()
        << QByteArray();
    // An escaped NUL is reported with the same status as the separators.
    QTest::addRow("encoded NUL") << QByteArray("/a%00") << TargetStatus::EncodedSeparator
                                 << QByteArray() << QByteArray();
    QTest::addRow("short escape") << QByteArray("/a%2") << TargetStatus::BadPercent << QByteArray()
                                  << QByteArray();
    QTest::addRow("escape at end")
        << QByteArray("/a%") << TargetStatus::BadPercent << QByteArray() << QByteArray();
    QTest::addRow("not hex") << QByteArray("/a%zz") << TargetStatus::BadPercent << QByteArray()
                             << QByteArray();
    QTest::addRow("raw backslash")
        << QByteArray("/a\\..\\b") << TargetStatus::BadCharacter << QByteArray() << QByteArray();
    QTest::addRow("fragment") << QByteArray("/a#b") << TargetStatus::BadCharacter << QByteArray()
                              << QByteArray();
    QTest::addRow("relative") << QByteArray("api") << TargetStatus::NotOriginForm << QByteArray()
                              << QByteArray();
    QTest::addRow("asterisk") << QByteArray("*") << TargetStatus::NotOriginForm << QByteArray()
                              << QByteArray();
    QTest::addRow("empty") << QByteArray("") << TargetStatus::NotOriginForm << QByteArray()
                           << QByteArray();
}

void TestRelayRouting::normalisesTarget()
{
    QFETCH(QByteArray, target);
    QFETCH(TargetStatus, status);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, query);

    std::string gotPath;
    std::string gotQuery;
    QCOMPARE(normaliseRequestTarget(target.toStdString(), &gotPath, &gotQuery), status);
    // A refused target is judged by its status alone; the empty path and query in those rows are
    // only placeholders.
    if (status == TargetStatus::Ok) {
        QCOMPARE(QByteArray::fromStdString(gotPath), path);
        QCOMPARE(QByteArray::fromStdString(gotQuery), query);
    }
}

void TestRelayRouting::matchesLongestPrefixOnSegmentBoundary_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("port"); // 0: no route

    QTest::addRow("exact") << QByteArray("/api") << 8001;
    QTest::addRow("below") << QByteArray("/api/x") << 8001;
    QTest::addRow("longer wins") << QByteArray("/api/v2/items") << 8002;
    QTest::addRow("longer exact") << QByteArray("/api/v2") << 8002;
    // A prefix matches only where the path ends or a new segment begins, so /apix is not below
    // /api and falls to the root route.
    QTest::addRow("not a segment boundary") << QByteArray("/apix") << 8000;
    // The same rule one level down: /api/v2 does not cover /api/v20, but /api does.
    QTest::addRow("sibling of longer") << QByteArray("/api/v20") << 8001;
    // A prefix written with a trailing slash does not match the path without it.
    QTest::addRow("slash prefix needs its slash") << QByteArray("/static") << 8000;
    QTest::addRow("slash prefix") << QByteArray("/static/a.css") << 8003;
    QTest::addRow("root") << QByteArray("/") << 8000;
}

void TestRelayRouting::matchesLongestPrefixOnSegmentBoundary()
{
    QFETCH(QByteArray, path);
    QFETCH(int, port);

    RouteTable table;
    // Added shortest first, so that a "first match wins" fault shows.
    QVERIFY(table.add("/", 8000));
    QVERIFY(table.add("/api", 8001));
    QVERIFY(table.add("/api/v2", 8002));
    QVERIFY(table.add("/static/", 8003));
    const RouteTable::Route *route = table.match(path.toStdString());
    // Stops the test before a missing route is dereferenced on the next line.
    QVERIFY(route);
    QCOMPARE(int(route->port), port);

    // Without a root route a path may match nothing, which gives a null pointer, shown as 0 here.
    // Rows expecting 8001 or 8002 all lie under /api, so /api/v2/items now reaches 8001, while
    // /apix reaches none.
    RouteTable noRoot;
    QVERIFY(noRoot.add("/api", 8001));
    const RouteTable::Route *only = noRoot.match(path.toStdString());
    QCOMPARE(only ? int(only->port) : 0, port == 8001 || port == 8002 ? 8001 : 0);
}

void TestRelayRouting::refusesBadRoutePrefix_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addRow("relative") << QByteArray("api");
    QTest::addRow("dot segment") << QByteArray("/api/../admin");
    QTest::addRow("query") << QByteArray("/api?x");
    QTest::addRow("encoded slash") << QByteArray("/a%2Fb");
    // Well formed, but refused because the test has already added /api.
    QTest::addRow("duplicate") << QByteArray("/api");
}

void TestRelayRouting::refusesBadRoutePrefix()
{
    QFETCH(QByteArray, prefix);
    RouteTable table;
    QVERIFY(table.add("/api", 8001));
    std::string error;
    QVERIFY(!table.add(prefix.toStdString(), 8002, &error));
    QVERIFY(!error.empty());
    // A refused prefix must not leave an entry behind, so only the first route remains.
    QCOMPARE(table.all().size(), size_t(1));
}

void TestRelayRouting::checksFraming_data()
{
    QTest::addColumn<QList<QByteArrayList>>("fields");
    QTest::addColumn<Framing>("framing");

    using F = QList<QByteArrayList>;
    QTest::addRow("none") << F{} << Framing::Ok;
    QTest::addRow("length") << F{{"Content-Length", "5"}} << Framing::Ok;
    // A repeated length is accepted as long as the values agree.
    QTest::addRow("equal lengths")
        << F{{"Content-Length", "5"}, {"Content-Length", "5"}} << Framing::Ok;
    QTest::addRow("differing lengths")
        << F{{"Content-Length", "5"}, {"Content-Length", "6"}} << Framing::Conflicting;
    // A list inside one field is treated like several fields with different values.
    QTest::addRow("length list") << F{{"Content-Length", "5, 6"}} << Framing::Conflicting;
    QTest::addRow("chunked") << F{{"Transfer-Encoding", "chunked"}} << Framing::Ok;
    QTest::addRow("chunked any case") << F{{"transfer-encoding", "Chunked"}} << Framing::Ok;
    // Both fields claim to say where the body ends. If relay and upstream each trusted a different
    // one, they would disagree on where the next request starts.
    QTest::addRow("length and chunked")
        << F{{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}} << Framing::Conflicting;
    QTest::addRow("chunked then length")
        << F{{"Transfer-Encoding", "chunked"}, {"Host", "x"}, {"Content-Length", "5"}}
        << Framing::Conflicting;
    // The conflict takes precedence: gzip without a length is reported as UnknownCoding further
    // down.
    QTest::addRow("length and other coding")
        << F{{"Transfer-Encoding", "gzip"}, {"Content-Length", "5"}} << Framing::Conflicting;
    QTest::addRow("chunked not last")
        << F{{"Transfer-Encoding", "chunked, gzip"}} << Framing::BadCoding;
    // Several Transfer-Encoding fields form one list, here chunked followed by chunked.
    QTest::addRow("chunked twice")
        << F{{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}
        << Framing::BadCoding;
    QTest::addRow("gzip only") << F{{"Transfer-Encoding", "gzip"}} << Framing::UnknownCoding;
    // The order is valid, with chunked last, yet gzip itself is not a coding the check accepts.
    QTest::addRow("gzip then chunked")
        << F{{"Transfer-Encoding", "gzip, chunked"}} << Framing::UnknownCoding;
}

void TestRelayRouting::checksFraming()
{
    QFETCH(QList<QByteArrayList>, fields);
    QFETCH(Framing, framing);

    http::fields f;
    // insert keeps earlier fields of the same name, where set would replace them and hide the
    // repeated ones these rows need.
    for (const QByteArrayList &pair : fields)
        f.insert(pair[0].toStdString(), pair[1].toStdString());
    QCOMPARE(checkFraming(f), framing);
}

void TestRelayRouting::stripsHopByHopFields()
{
    http::fields f;
    f.insert("Host", "svc");
    f.insert("Connection", "keep-alive, X-Secret");
    f.insert("Accept", "*/*");
    // A second Connection field has to be honoured as well. The first names X-Secret and this one
    // Content-Length, and neither may be left at the end.
    f.insert("Connection", "Content-Length");
    f.insert("X-Secret", "1");
    f.insert("Keep-Alive", "timeout=5");
    f.insert("Proxy-Authorization", "Basic eA==");
    f.insert("Proxy-Connection", "keep-alive");
    f.insert("TE", "trailers");
    f.insert("Trailer", "X-Checksum");
    f.insert("Transfer-Encoding", "chunked");
    f.insert("Upgrade", "websocket");
    f.insert("Content-Length", "5");
    f.insert("Cookie", "a=b");

    stripHopByHop(f);
    QStringList left;
    for (const auto &field : f)
        left << QString::fromStdString(std::string(field.name_string()));
    // The survivors are compared as a list, so their order must be kept too.
    QCOMPARE(left, (QStringList{"Host", "Accept", "Cookie"}));
}

void TestRelayRouting::appendsForwardingFields()
{
    http::fields f;
    f.insert("X-Forwarded-For", "10.0.0.9");
    f.insert("Via", "1.1 edge");
    f.insert("X-Forwarded-Proto", "https");
    // The version is written as major times ten plus minor: 10 is HTTP/1.0 and appears as 1.0 in
    // Via, 11 as 1.1.
    addForwardingFields(f, "127.0.0.1", 10);
    // The client is appended to the addresses already listed, and Via grows in the same way,
    // whereas X-Forwarded-Proto is replaced by the relay's own value.
    QCOMPARE(std::string(f["X-Forwarded-For"]), std::string("10.0.0.9, 127.0.0.1"));
    QCOMPARE(std::string(f["X-Forwarded-Proto"]), std::string("http"));
    QCOMPARE(std::string(f["Forwarded"]), std::string("for=127.0.0.1;proto=http"));
    QCOMPARE(std::string(f["Via"]), std::string("1.1 edge, 1.0 zerlin-relay"));
    // Reading a field by name yields just one of them, so the count is what shows that no second
    // value remains.
    QCOMPARE(f.count("X-Forwarded-Proto"), size_t(1));

    http::fields v6;
    addForwardingFields(v6, "::1", 11);
    // An IPv6 address needs brackets in Forwarded, and the colons and brackets in turn require the
    // quotes.
    QCOMPARE(std::string(v6["Forwarded"]), std::string("for=\"[::1]\";proto=http"));
    QCOMPARE(std::string(v6["Via"]), std::string("1.1 zerlin-relay"));
}

QTEST_APPLESS_MAIN(TestRelayRouting)
#include "tst_relayrouting.moc"
