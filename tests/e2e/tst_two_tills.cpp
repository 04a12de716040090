#include "sandbox_process.h"
#include "sandbox_rows.h"
#include "test_env.h"

#include "db/sqlite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QTime>

using namespace kivora;
using namespace kivora::test;

namespace {
constexpr int kInvoices = 250;
constexpr int kWebOrders = 30;

// One till process (two_tills_helper.cpp) and what it has said so far.
class TillProcess {
public:
    TillProcess(const QString& name, const QStringList& args) : m_name(name) {
        QObject::connect(&m_p, &QProcess::readyReadStandardOutput, [this] { read(); });
        QObject::connect(&m_p, &QProcess::readyReadStandardError,
                         [this] { m_errors += m_p.readAllStandardError(); });
        m_p.start(QStringLiteral(KIVORA_TWO_TILLS_HELPER), args);
    }
    ~TillProcess() {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(5000);
        }
    }
    int sold() const { return m_sold; }
    bool said(const QString& word) const { return !lines(word).isEmpty(); }
    // The lines that start with `word`, without it.
    QStringList lines(const QString& word) const {
        QStringList out;
        for (const QString& l : m_lines)
            if (l == word || l.startsWith(word + ' '))
                out << l.mid(word.size() + 1);
        return out;
    }
    bool running() const { return m_p.state() != QProcess::NotRunning; }
    void send(const char* command) { m_p.write(QByteArray(command) + '\n'); }
    // How often each failure was logged by `where` (a function of the till), by its text.
    QMap<QString, int> logged(const QString& where) const {
        QMap<QString, int> out;
        for (const QByteArray& raw : m_errors.split('\n')) {
            const QString l = QString::fromUtf8(raw).trimmed();
            if (const qsizetype at = l.indexOf(where + ':'); at >= 0)
                ++out[l.mid(at + where.size() + 1).trimmed()];
        }
        return out;
    }
    // What went wrong, for a failed check: its error lines and the end of its log.
    QByteArray why() const {
        return m_name.toUtf8() + ": " + lines("error").join(" | ").toUtf8() + "\n" +
               m_errors.right(3000);
    }

private:
    void read() {
        m_buffer += m_p.readAllStandardOutput();
        for (qsizetype nl = m_buffer.indexOf('\n'); nl >= 0; nl = m_buffer.indexOf('\n')) {
            // A Windows program's C runtime ends its text lines with "\r\n".
            QByteArray raw = m_buffer.left(nl);
            if (raw.endsWith('\r'))
                raw.chop(1);
            const QString line = QString::fromUtf8(raw);
            m_buffer.remove(0, nl + 1);
            if (line.startsWith(QLatin1String("sold ")))
                m_sold = line.mid(5).toInt();
            else
                m_lines << line;
        }
    }

    QString m_name;
    QProcess m_p;
    QByteArray m_buffer, m_errors;
    QStringList m_lines;
    int m_sold = 0;
};

// Guests' web orders for tables no till sells on otherwise, so that each is taken as it comes.
void addWebOrders(const QString& dataDir) {
    auto c = Connection::open(dataDir + "/sandbox.sqlite");
    const QByteArray items = QJsonDocument(QJsonArray{QJsonObject{{"product_id", 1001},
                                                                  {"variation_id", 5001},
                                                                  {"name", "Phở bò"},
                                                                  {"unit_price", 4.5},
                                                                  {"qty", 2},
                                                                  {"note", ""}}})
                                 .toJson(QJsonDocument::Compact);
    c->exec("UPDATE web_orders SET table_number = 36 + id");
    for (int i = 0; i < kWebOrders; ++i) {
        Query q = c->prepare("INSERT INTO web_orders VALUES (?, 40, ?, 'Web', '', '9.00', ?, "
                             "'pending')");
        q->bind(1, qint64(101 + i));
        q->bind(2, qint64(17 + i % 14));
        q->bind(3, QString::fromUtf8(items));
        q->step();
    }
}

QMultiHash<QString, QString> byFirst(const QList<QStringList>& rows) {
    QMultiHash<QString, QString> out;
    for (const QStringList& r : rows)
        out.insert(r[0], r[1]);
    return out;
}
} // namespace

// Two tills of one store on a bad day: the server slows, fails, drops connections, answers
// garbage, loses answers to work it did, and goes away for a while, switching as the tills sell.
// Afterwards every sale is on the server exactly once, and the open tables and web orders are
// each in one place.
class TestTwoTills : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void badDay() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        addWebOrders(sandbox.dataDir());
        const QString n = QString::number(kInvoices);
        TillProcess a("till A", {sandbox.address(), "two-tills-a", n, "1", "31-36"});
        TillProcess b("till B", {sandbox.address(), "two-tills-b", n, "7", "-"});
        QTRY_VERIFY2_WITH_TIMEOUT(a.said("ready") && b.said("ready"), a.why() + b.why(), 60000);
        a.send("sell");
        b.send("sell");

        // Each fault holds while both tills sell the next 35 invoices.
        const QList<QByteArray> faults{
            R"({"reset":true,"latency_ms":150})",
            R"({"reset":true,"status":503,"share":0.5})",
            R"({"reset":true,"drop":true,"share":0.5})",
            R"({"reset":true,"malformed":true,"share":0.5})",
            R"({"reset":true,"lost_answer":true,"share":0.5})",
            R"({"reset":true,"latency_ms":80,"status":500,"share":0.3})",
            "stop", // last: the tills sell on while the server restarts
        };
        int step = 0;
        qint64 before = 0; // faults injected by the servers stopped so far
        for (const QByteArray& fault : faults) {
            step += 35;
            // The server's clock, as its rows record the time they were received.
            const QByteArray from = QTime::currentTime().toString("HH:mm:ss").toLatin1();
            if (fault == "stop") {
                QVERIFY(sandbox.control("{}"));
                before += sandbox.lastControl().value("injected").toInteger();
                sandbox.stop();
            } else {
                QVERIFY(sandbox.control(fault));
            }
            const qint64 injected = before + sandbox.lastControl().value("injected").toInteger();
            QTRY_VERIFY2_WITH_TIMEOUT(std::min(a.sold(), b.sold()) >= step || !a.running() ||
                                          !b.running(),
                                      a.why() + b.why(), 120000);
            if (fault == "stop") {
                QVERIFY(sandbox.restart());
                continue;
            }
            QVERIFY(sandbox.control("{}"));
            const qint64 hits =
                before + sandbox.lastControl().value("injected").toInteger() - injected;
            qInfo("%s from %s: %lld answers changed", fault.constData(), from.constData(), hits);
            // Each failing fault met the tills' traffic (latency alone changes no answer).
            QVERIFY2(hits > 0 || fault.contains("latency_ms\":150"), fault.constData());
        }
        QVERIFY(sandbox.control(R"({"reset":true})"));
        QTRY_VERIFY2_WITH_TIMEOUT(a.said("selling-done") && b.said("selling-done"),
                                  a.why() + b.why(), 120000);

        // The faults stop; both queues drain. Then till B, with no tables of its own, takes
        // over the tables till A left open, pays half, and keeps the rest when it restarts.
        a.send("drain");
        b.send("drain");
        QTRY_VERIFY2_WITH_TIMEOUT(a.said("drained") && b.said("drained"), a.why() + b.why(),
                                  120000);
        // What till B will take over: every draft the server holds open once both have drained.
        const auto openBefore = serverRows(
            sandbox.dataDir(),
            "SELECT d.table_no, d.uuid, d.invoice_code, d.device_uid, (SELECT count(*) || ' lines, "
            "qty ' || total(json_extract(i.value, '$.quantity')) FROM json_each(d.payload, "
            "'$.items') i), 'received ' || d.received_at || ', updated ' || coalesce(d.updated_at, "
            "'-'), (SELECT group_concat(p.device_uid || ':' || p.invoice_code || ' at ' || "
            "p.received_at) FROM invoices p WHERE p.status = 'paid' AND json_extract(p.payload, "
            "'$.order_code') = d.invoice_code AND p.table_no = d.table_no) FROM invoices d WHERE "
            "d.status = 'draft' AND json_array_length(d.payload, '$.items') > 0 ORDER BY "
            "d.table_no, d.id");
        b.send("takeover");
        QTRY_VERIFY2_WITH_TIMEOUT(b.lines("drained").size() == 2, b.why(), 120000);
        a.send("report");
        b.send("report");
        QTRY_VERIFY2_WITH_TIMEOUT(a.said("done") && b.said("done"), a.why() + b.why(), 60000);
        if (b.lines("restored") != QStringList{"6 31,32,33,34,35,36"}) {
            // For a failed takeover, each draft that was open on the server before it and is
            // not one of till A's open tables: its row then, whether a till queued the emptied
            // copy of its order (and how that upload ended), the paid invoices that name its
            // order code on its table, and its row now. An emptied copy the server accepted
            // while the draft stayed full means the server took an older copy after it; none
            // queued means its till took the order's last copy for one that never arrived.
            QHash<QString, QStringList> emptied; // uuid: "A DONE", ...
            for (TillProcess* t : {&a, &b})
                for (const QString& line : t->lines("close")) {
                    const QStringList f = line.split(' '); // uuid, queue status
                    emptied[f[0]] << (t == &a ? "A " : "B ") + f.value(1);
                }
            QSet<QString> aOpen;
            for (const QString& line : a.lines("open"))
                aOpen.insert(line.section(' ', 1, 1));
            qInfo("emptied copies queued: A %lld, B %lld", qint64(a.lines("close").size()),
                  qint64(b.lines("close").size()));
            // A Windows till logs to its standard error only with QT_FORCE_STDERR_LOGGING set
            // (under Wine, as KIVORA_QT_FORCE_STDERR_LOGGING).
            for (TillProcess* t : {&a, &b}) {
                const QMap<QString, int> failed = t->logged("OpenTableSync::pushOpenTable");
                for (auto it = failed.cbegin(); it != failed.cend(); ++it)
                    qInfo().noquote() << (t == &a ? "till A" : "till B") << "mirror failed"
                                      << it.value() << "times:" << it.key();
            }
            for (const QStringList& r : openBefore) {
                if (aOpen.contains(r[1]))
                    continue;
                const QStringList sent = emptied.value(r[1]);
                const QByteArray now = "SELECT status || ', ' || json_array_length(payload, "
                                       "'$.items') || ' lines, updated ' || coalesce(updated_at, "
                                       "'-') FROM invoices WHERE uuid = '" +
                                       r[1].toLatin1() + "'";
                qInfo().noquote()
                    << QStringLiteral("left open: table %1 %2 %3 by %4: %5; %6; emptied copy: "
                                      "%7; paid: %8; now %9")
                           .arg(r[0], r[1], r[2], r[3], r[4], r[5],
                                sent.isEmpty() ? "none" : sent.join(", "),
                                r[6].isEmpty() ? "none on its table" : r[6],
                                serverRows(sandbox.dataDir(), now.constData()).value(0).value(0));
            }
        }
        QCOMPARE(a.lines("error"), QStringList());
        QCOMPARE(b.lines("error"), QStringList());

        // Invoices: each till's on the server exactly once, under its own numbers.
        const auto paid = serverRows(sandbox.dataDir(), "SELECT uuid, invoice_code, device_uid "
                                                        "FROM invoices WHERE status = 'paid'");
        QHash<QString, QString> serverCode;
        QSet<QString> codes;
        for (const QStringList& r : paid) {
            serverCode.insert(r[0], r[1]);
            codes.insert(r[1]);
        }
        qint64 delivered = 0, lost = 0, local = 0;
        for (TillProcess* t : {&a, &b})
            for (const QString& line : t->lines("invoice")) {
                const QStringList f = line.split(' '); // uuid, number, queue status
                ++local;
                if (serverCode.value(f[0]) == f[1])
                    ++delivered;
                else
                    ++lost;
            }
        // A duplicate is a paid row on the server beyond the tills' own, or a number used twice.
        const qint64 duplicated = (qint64(paid.size()) - delivered) + (paid.size() - codes.size());
        std::printf("RESULT two_tills_delivered %lld\nRESULT two_tills_duplicated %lld\n"
                    "RESULT two_tills_lost %lld\n",
                    delivered, duplicated, lost);
        std::fflush(stdout);
        // Each sold its day, the web orders it took afterwards, and B half of A's open tables.
        QCOMPARE(a.lines("invoice").size(), a.sold());
        QCOMPARE(b.lines("invoice").size(), b.sold());
        QVERIFY2(a.sold() >= kInvoices && b.sold() >= kInvoices + 3,
                 qPrintable(QStringLiteral("sold %1 and %2; B restored %3, kept %4")
                                .arg(a.sold())
                                .arg(b.sold())
                                .arg(b.lines("restored").join(','), b.lines("kept").join(','))
                                .toUtf8() +
                            "\nA web " + a.lines("web").join(',').toUtf8() + "\nB web " +
                            b.lines("web").join(',').toUtf8() + "\nB open " +
                            b.lines("open").join(',').toUtf8() + "\n" + b.why()));
        QCOMPARE(lost, 0);
        QCOMPARE(duplicated, 0);
        QCOMPARE(qint64(paid.size()), local);
        QCOMPARE(delivered, local);

        // Order logs: every one each till wrote is on the server.
        const auto serverLogs =
            byFirst(serverRows(sandbox.dataDir(), "SELECT uuid, action FROM order_logs"));
        for (TillProcess* t : {&a, &b})
            for (const QString& line : t->lines("log")) {
                const QStringList f = line.split(' ');
                QVERIFY2(serverLogs.values(f[0]) == QStringList{f[1]}, qPrintable(line));
            }

        // Web orders: all accepted, each by one till only. An order whose accept lost its
        // answer may be on no till, but then its till asked the staff about it.
        const QStringList web = a.lines("web") + b.lines("web");
        const QStringList unsure = a.lines("unsure") + b.lines("unsure");
        const QSet<QString> taken(web.cbegin(), web.cend());
        QCOMPARE(taken.size(), web.size());
        QCOMPARE((taken | QSet<QString>(unsure.cbegin(), unsure.cend())).size(), kWebOrders + 2);
        qInfo("web orders left to the staff to settle: %lld", qint64(unsure.size()));
        QCOMPARE(serverRows(sandbox.dataDir(),
                            "SELECT count(*) FROM web_orders WHERE status <> 'accepted'")
                     .first()
                     .first(),
                 "0");

        // Open tables: A's six went to B, which paid three; the other three are open on B and
        // on the server once each, under the same orders. Every other draft was closed by its
        // payment or emptied by its till.
        QCOMPARE(b.lines("restored"), QStringList{"6 31,32,33,34,35,36"});
        QCOMPARE(b.lines("kept"), QStringList{"3"});
        qInfo("drafts emptied by the tills: %lld",
              qint64(a.lines("close").size() + b.lines("close").size()));
        QStringList open = b.lines("open");
        const auto drafts = serverRows(
            sandbox.dataDir(), "SELECT table_no || ' ' || uuid FROM invoices WHERE "
                               "status = 'draft' AND "
                               "json_array_length(payload, '$.items') > 0 ORDER BY table_no");
        QStringList serverOpen;
        for (const QStringList& r : drafts)
            serverOpen << r[0];
        QCOMPARE(serverOpen, open);
        QCOMPARE(open.size(), 3);
        QCOMPARE(a.lines("unsent"), QStringList{"0"});
        QCOMPARE(b.lines("unsent"), QStringList{"0"});
    }
};

KIVORA_TEST_MAIN(TestTwoTills)
#include "tst_two_tills.moc"
