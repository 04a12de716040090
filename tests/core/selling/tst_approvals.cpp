/*
 * Checks the rules behind changing a sale: who may do an action, the edit-time window set by the
 * store's change_minutes, and when reducing a line is refused or needs an approval password. It
 * also checks how that password is compared against a stored SHA-256 hex digest, and the line
 * editor's note, keypad, save and step helpers. Each slot calls a free function with fixed input
 * and compares its result. Order ages are measured against a fixed instant rather than the clock.
 */
#include "test_env.h"

#include "selling/approvals.h"
#include "sync/store_settings.h"

#include <QCryptographicHash>

using namespace kivora;

namespace {
// A fixed now, so each order age below is exact: kNow.addSecs(-16 * 60) is an order opened 16
// minutes before it.
const QDateTime kNow(QDate(2025, 3, 14), QTime(12, 0));
}

class TestApprovals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Either flag set lets the action through; with both false the refusal quotes the action's
    // name back in its text.
    void permissions() {
        QCOMPARE(checkAllowed(true, false, "discount"), std::nullopt);
        QCOMPARE(checkAllowed(false, true, "discount"), std::nullopt); // managers pass
        const auto r = checkAllowed(false, false, "print a provisional bill");
        QCOMPARE(r->title, "Not allowed");
        QVERIFY(r->text.startsWith("The store configuration does not allow \"print a provisional "
                                   "bill\" for a sales assistant."));
    }

    void timeWindow() {
        const StoreSettings s({{"change_minutes", "15"}});
        // 15 minutes 59 seconds still passes a 15-minute limit, since only whole minutes are
        // counted; at 16 minutes the message names both numbers.
        QCOMPARE(withinEditWindow(s, kNow.addSecs(-15 * 60 - 59), kNow),
                 std::nullopt); // 15 whole minutes
        const auto late = withinEditWindow(s, kNow.addSecs(-16 * 60), kNow);
        QCOMPARE(late->text, "This order was opened 16 minutes ago.\n\nThe store configuration "
                             "only allows changes within 15 minutes.");
        // No opening time, or settings without change_minutes, means no limit at all, even three
        // days later.
        QCOMPARE(withinEditWindow(s, std::nullopt, kNow), std::nullopt);
        QCOMPARE(withinEditWindow(StoreSettings(), kNow.addDays(-3), kNow), std::nullopt);
    }

    // The rows show which rule wins: a manager skips the permission and kitchen refusals but not
    // the time limit, and an approval is required even of a manager.
    void reducingALine_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("refusal"); // "" none
        QTest::addColumn<bool>("approval");
        QTest::newRow("free") << "{}" << false << false << 5 << "" << false;
        QTest::newRow("no permission")
            << R"({"change_allow":"0"})" << false << false << 5 << "Not allowed" << false;
        QTest::newRow("manager not asked for permission")
            << R"({"change_allow":"0"})" << false << true << 5 << "" << false;
        QTest::newRow("sent to kitchen") << "{}" << true << false << 5 << "Not allowed" << false;
        QTest::newRow("manager and kitchen") << "{}" << true << true << 5 << "" << false;
        QTest::newRow("time limit, manager too")
            << R"({"change_minutes":10})" << false << true << 11 << "Time limit passed" << false;
        QTest::newRow("approval, manager too")
            << R"({"change_require_password":"1"})" << false << true << 5 << "" << true;
    }
    void reducingALine() {
        QFETCH(QString, settings);
        QFETCH(bool, sent);
        QFETCH(bool, manager);
        QFETCH(int, minutes);
        QFETCH(QString, refusal);
        QFETCH(bool, approval);
        // The order was opened `minutes` before kNow; a refusal is compared by its title, with an
        // empty string for none.
        const ReductionCheck r =
            checkReduction(StoreSettings::fromJson(settings), sent, manager,
                           kNow.addSecs(-minutes * 60), kNow, "reduce the quantity of an item");
        QCOMPARE(r.refusal ? r.refusal->title : QString(), refusal);
        QCOMPARE(r.needsApproval, approval);
    }

    void approvalPassword() {
        // The stored value is the lowercase hex SHA-256 of the password including its leading
        // space, so the typed text must be hashed as is and the digest compared exactly.
        const QString stored = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(" Mật khẩu"), QCryptographicHash::Sha256).toHex());
        QVERIFY(checkApprovalPassword(" Mật khẩu", stored));
        QVERIFY(!checkApprovalPassword("Mật khẩu", stored));            // not trimmed
        QVERIFY(!checkApprovalPassword(" Mật khẩu", stored.toUpper())); // exact text
        QCOMPARE(approvalPasswordNotSet().title, "Approval password not set");
    }

    void lineEditor() {
        // A blank note becomes just the quick note; otherwise the note is trimmed and the quick
        // note appended after a comma.
        QCOMPARE(addQuickNote("  ", "Less ice"), "Less ice");
        QCOMPARE(addQuickNote(" no onion ", "Takeaway"), "no onion, Takeaway");
        // Keypad presses replace a lone leading zero and stop at four digits: 0, then 1 to 5,
        // gives 1234; 000 on an empty field gives a single 0.
        QString t = "0";
        for (const char* k : {"1", "2", "3", "4", "5"})
            t = qtyKeypadPress(t, k);
        QCOMPARE(t, "1234");
        QCOMPARE(qtyKeypadPress("", "000"), "0");
        // The line's price is 4.5, quantity 3 and discount 1, as the unchanged results below show.
        const CartLine line{"1", "2", "Phở", "", 4.5, 3, 1, "", true};
        // A quantity that does not parse keeps 3, a comma is read as a decimal point so 5,25 gives
        // 5.25, and an empty discount field clears the discount.
        const LineEdit allowed = saveLineEdit(line, "x", "5,25", "", "n", true, true);
        QCOMPARE(allowed.qty, 3); // unparsable: unchanged
        QCOMPARE(allowed.price, 5.25);
        QCOMPARE(allowed.reduction, 0.0); // an emptied discount: none
        QVERIFY(allowed.refused.isEmpty());
        // A slip in the price or the discount refuses the save; it is never read as 0.
        for (const auto& [price, discount] :
             {std::pair{"abc", "1"}, {"5.25", "abc"}, {"", "1"}, {"5.2.5", "1"}}) {
            const LineEdit slip = saveLineEdit(line, "3", price, discount, "n", true, true);
            QVERIFY2(!slip.refused.isEmpty(), price);
        }
        // With the last two flags false the quantity still changes to 2, but the typed price and
        // discount are ignored and the line's 4.5 and 1 stay.
        const LineEdit refused = saveLineEdit(line, "2", "9", "2", "n", false, false);
        QCOMPARE(refused.qty, 2);
        QCOMPARE(refused.price, 4.5);
        QCOMPARE(refused.reduction, 1.0);
    }

    // Minus from 1 stays at 1 yet an empty field gives 0, and an unparsable text counts as zero so
    // plus gives 1.
    void quantityStepButtons_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("result");
        QTest::newRow("minus above one") << "3" << -1 << "2";
        QTest::newRow("minus stops at one") << "1" << -1 << "1";
        QTest::newRow("plus") << "3" << 1 << "4";
        QTest::newRow("unparsable plus is one") << "x" << 1 << "1";
        QTest::newRow("empty minus is zero") << "" << -1 << "0";
        QTest::newRow("zero plus") << "0" << 1 << "1";
        QTest::newRow("held to four digits") << "9999" << 1 << "9999";
    }
    void quantityStepButtons() {
        QFETCH(QString, text);
        QFETCH(int, step);
        QFETCH(QString, result);
        QCOMPARE(stepQty(text, step), result);
    }
};

// Gives a new test object to the runner that calls it; the caller owns the pointer.
QObject* makeApprovalsTest() {
    return new TestApprovals;
}
#include "tst_approvals.moc"
