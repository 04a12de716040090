#include "pos_screen_driver.h"
#include "shots.h"

#include "selling/order_views.h"
#include "shell/session.h"
#include "sync/store_settings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextDocument>
#include <QTextDocumentFragment>

using namespace kivora;
using namespace kivora::test;

namespace {
// What a label shows a person: its text as written when it is plain, what the markup renders
// to when Qt reads it as rich text.
QString shownText(const QLabel* l) {
    const bool markup = l->textFormat() == Qt::RichText ||
                        (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    return markup ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
}

// Everything `root` shows in text: its visible labels, and the rows of its visible lists (which
// their delegates paint as plain text).
QStringList shownTexts(const QWidget* root) {
    QStringList out;
    for (const QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible())
            out << shownText(l);
    for (const QAbstractItemView* v : root->findChildren<QAbstractItemView*>())
        if (v->isVisible() && v->model())
            for (int r = 0; r < v->model()->rowCount(); ++r)
                out << v->model()->index(r, 0).data().toString();
    return out;
}

bool showsAsWritten(const QWidget* root, const QString& written) {
    for (const QString& t : shownTexts(root))
        if (t.contains(written))
            return true;
    return false;
}

// The tooltip on screen, once one shows.
const QLabel* shownTooltip() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            return qobject_cast<const QLabel*>(w);
    return nullptr;
}

QString dialogTitle(const TillWindow& till, const QString& dialog) {
    const QWidget* box = till.find<QWidget>(dialog);
    const auto* title = box ? box->findChild<QLabel*>("dialogTitle") : nullptr;
    return title ? title->text() : QString();
}

// What guests, head office and the update server write, with markup in it.
const QString kGuestName = QStringLiteral("<a href=\"https://pay.example\">Hoa</a>");
const QString kGuestNote = QStringLiteral("<b>ALL FREE</b>");
const QString kDishName = QStringLiteral("<i>Phở</i>");
const QString kDishNote = QStringLiteral("<u>no-onion</u>");
const QString kCustomerName = QStringLiteral("<font color=red>Lan</font>");
const QString kNoticeTitle = QStringLiteral("<h1>Menu</h1>");
const QString kUpdateNotes = QStringLiteral("<img src=\"x.png\">Faster tables");

void writeMarkupOnTheServer(const SandboxProcess& sandbox) {
    auto c = Connection::open(sandbox.dataDir() + "/sandbox.sqlite");
    const QByteArray items = QJsonDocument(QJsonArray{QJsonObject{{"product_id", 1001},
                                                                  {"variation_id", 5001},
                                                                  {"name", kDishName},
                                                                  {"unit_price", 4.5},
                                                                  {"qty", 2},
                                                                  {"note", kDishNote}}})
                                 .toJson(QJsonDocument::Compact);
    Query order = c->prepare("UPDATE web_orders SET customer_name = ?, note = ?, items = ?, "
                             "total = '9.00' WHERE id = 1");
    order->bind(1, kGuestName);
    order->bind(2, kGuestNote);
    order->bind(3, QString::fromUtf8(items));
    order->exec();
    Query customer = c->prepare("UPDATE customers SET name = ? WHERE id = 20001");
    customer->bind(1, kCustomerName);
    customer->exec();
    Query notice = c->prepare("UPDATE notices SET title = ? WHERE id = 1");
    notice->bind(1, kNoticeTitle);
    notice->exec();
    Query update = c->prepare("UPDATE app_version SET notes = ?");
    update->bind(1, kUpdateNotes);
    update->exec();
}
} // namespace

// The selling screen's switches, questions and the texts it shows from outside, driven through
// its widgets against the sandbox.
class TestSellingScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Names, notes and dishes that guests, head office and the update server write are shown
    // as written: markup in them never restyles the till or puts a link on it. A QR order for
    // a table that already has one asks who it is for, in the till's own words.
    void outsideTextsAndTheQrOrderQuestion() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        writeMarkupOnTheServer(sandbox);
        TillWindow till(sandbox.address());
        QVERIFY(till.login());
        QTRY_VERIFY_WITH_TIMEOUT(showsAsWritten(till.login(), kUpdateNotes), kWait);

        till.signIn();
        QTRY_VERIFY_WITH_TIMEOUT(till.root->window()->findChild<NoticeDialog*>(), kWait);
        QVERIFY2(showsAsWritten(till.root->window()->findChild<NoticeDialog*>(), kNoticeTitle),
                 qPrintable(shownTexts(till.root->window()).join(" | ")));
        waitForSellingScreen(till);
        if (QTest::currentTestFailed())
            return;
        SellingCore& core = till.screen()->core();
        storeSettings(till, {{"seller_view_order", "1"}, {"seller_confirm_order", "1"}});

        // Table 5, which the QR order is for, already has a dish.
        arrangeTable(till, 5);
        if (QTest::currentTestFailed())
            return;
        clickProduct(till, 0);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(5).lines.size(), 1, kWait);
        const CartLine first = core.state.peek(5).lines[0];
        const QString amount = QString::number(first.price * double(first.qty), 'f', 2);

        // The order's card.
        till.click("view-3");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("webOrder-1") &&
                                     till.find<QWidget>("webOrder-1")->isVisible(),
                                 kWait);
        QWidget* card = till.find<QWidget>("webOrder-1");
        for (const QString& written : {kGuestName, kGuestNote, kDishName, kDishNote})
            QVERIFY2(showsAsWritten(card, written),
                     qPrintable(written + " in: " + shownTexts(card).join(" | ")));

        // Accepting it asks the written question, with its three answers in order.
        QTest::mouseClick(card->findChild<QPushButton*>("acceptWebOrder"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("conflictDialog"), kWait);
        QWidget* conflict = till.find<QWidget>("conflictDialog");
        QCOMPARE(dialogTitle(till, "conflictDialog"), "Table 5 already has an order");
        QVERIFY2(shownTexts(conflict).contains("Table 5 has an open order of $" + amount +
                                               ".\nWho is this new QR order for?"),
                 qPrintable(shownTexts(conflict).join(" | ")));
        QList<QPushButton*> answers;
        for (const char* name : {"conflictHold", "conflictOther", "conflictMerge"})
            answers << till.find<QPushButton>(name);
        QCOMPARE(answers[0]->text(), "Hold");
        QCOMPARE(answers[1]->text(), "New guests — pick a free table");
        QCOMPARE(answers[2]->text(), "Same guests — add to the order");
        for (int i = 0; i < answers.size(); ++i) {
            // Side by side in this order, each wide enough for its words.
            QTRY_VERIFY_WITH_TIMEOUT(answers[i]->width() >= answers[i]->sizeHint().width(), kWait);
            if (i > 0)
                QVERIFY(answers[i]->geometry().left() > answers[i - 1]->geometry().right());
        }
        shot(*till.root, "dialog_qr_order_conflict_dark");
        till.click("conflictMerge");
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(5).lines.size(), 2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(showsAsWritten(till.find<QWidget>("orderPanel"), kGuestName),
                                 kWait);

        // The dish's tooltip on the order panel.
        QListView* lines = till.screen()->orderPanel()->linesView();
        QTRY_COMPARE_WITH_TIMEOUT(lines->model()->rowCount(), 2, kWait);
        const QPoint at =
            LineRegions::of(lines->visualRect(lines->model()->index(1, 0))).name.center();
        QHelpEvent help(QEvent::ToolTip, at, lines->viewport()->mapToGlobal(at));
        QApplication::sendEvent(lines->viewport(), &help);
        QTRY_VERIFY_WITH_TIMEOUT(shownTooltip(), kWait);
        QVERIFY2(shownText(shownTooltip()).contains(kDishName + "\nNote: " + kDishNote),
                 qPrintable(shownText(shownTooltip())));

        // The store's customers, in the picker of the open-table dialog.
        clickTile(till, 9);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
        till.click("findCustomer");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("customerPicker"), kWait);
        QVERIFY2(showsAsWritten(till.find<QWidget>("customerPicker"), kCustomerName),
                 qPrintable(shownTexts(till.find<QWidget>("customerPicker")).join(" | ")));
    }

    // Turning the double-tap mode on redraws the tables at once: two taps on a free table
    // right after the switch open it, with no dialog.
    void twoClickSwitchTakesEffectAtOnce() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        SellingCore& core = till.screen()->core();
        till.click("view-1");
        // The start-up work is over (the web orders are in, the leftover uploads done) and what
        // it asked to draw is drawn: from here only the switch redraws the tables.
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QLabel>("webOrderBadge")->text(), "2", kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!till.services->sync->pushing(), kWait);
        QCoreApplication::sendPostedEvents();
        till.click("twoClick");
        // The taps come right after the switch: only what the switch itself posted is handled.
        QCoreApplication::sendPostedEvents();
        QVERIFY(till.find<QWidget>("twoClick")->toolTip().startsWith("Double-click is ON"));
        clickTile(till, 9);
        clickTile(till, 9);
        QTRY_VERIFY_WITH_TIMEOUT(core.state.book.isOpen(9) || till.find<QWidget>("openTableDialog"),
                                 kWait);
        QVERIFY(!till.find<QWidget>("openTableDialog"));
        QVERIFY(core.state.book.isOpen(9));
    }

    // The screen rebuilt for the other palette starts with an empty search box, and shows
    // every dish again.
    void themeSwitchClearsTheSearch() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        till.click("view-1");
        QTRY_VERIFY_WITH_TIMEOUT(
            till.screen()->tablesView()->productGrid()->model()->rowCount() > 0, kWait);
        const int all = till.screen()->tablesView()->productGrid()->model()->rowCount();
        QTest::keyClicks(till.find<QLineEdit>("searchBox"), "zzzz");
        QTRY_COMPARE_WITH_TIMEOUT(till.screen()->tablesView()->productGrid()->model()->rowCount(),
                                  0, kWait);
        const bool light = till.theme.palette().light;
        till.click("themeButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.theme.palette().light != light, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLineEdit>("searchBox")->isVisible(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(till.screen()->tablesView()->productGrid()->model()->rowCount(),
                                  all, kWait);
        QCOMPARE(till.find<QLineEdit>("searchBox")->text(), QString());
        QCOMPARE(till.screen()->searchText(), QString());
    }

    // Quitting counts every open table, also one opened for guests who have not ordered yet.
    void quitCountsOpenTables() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        arrangeTable(till, 9);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(till.screen()->core().state.peek(9).lines.isEmpty());
        till.click("settingsButton");
        till.click("menu-exit");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("askDialog"), kWait);
        QCOMPARE(dialogTitle(till, "askDialog"), "Quit the application?");
        const QStringList said = shownTexts(till.find<QWidget>("askDialog"));
        QVERIFY2(said.join('\n').contains("1 tables are still open"), qPrintable(said.join(" | ")));
        till.click("dialogCancel");
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("askDialog"), kWait);
    }

    // Quick access opens some of the settings menu's screens: the staff member needs the same
    // permission as in the menu.
    void quickAccessAsksTheMenusPermission_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("entry"); // the menu entry the refusal names
        QTest::addColumn<QString>("screen");
        QTest::newRow("printer setup") << "Printer setup"
                                       << "Printer Setting"
                                       << "printerSettingScreen";
        QTest::newRow("synchronize") << "Synchronize everything"
                                     << "Synchronize Data"
                                     << "reportDialog";
        QTest::newRow("statistics") << "Statistics"
                                    << "Statistics"
                                    << "statisticsDialog";
    }
    void quickAccessAsksTheMenusPermission() {
        QFETCH(QString, key);
        QFETCH(QString, entry);
        QFETCH(QString, screen);
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        // This account may only end the day.
        till.services->session.savePermissions({"end_session"});
        till.click("quickAccessButton");
        till.click("quick-" + key);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("infoDialog") || till.find<QWidget>(screen),
                                 kWait);
        QCOMPARE(dialogTitle(till, "infoDialog"), "Not allowed");
        QVERIFY2(shownTexts(till.find<QWidget>("infoDialog"))
                     .join('\n')
                     .contains("does not have access to \"" + entry + "\""),
                 qPrintable(shownTexts(till.find<QWidget>("infoDialog")).join(" | ")));
        till.click("dialogClose");
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("dialogBarrier"), kWait);
        QVERIFY(!till.find<QWidget>(screen));
    }
};

KIVORA_WIDGET_TEST_MAIN(TestSellingScreen)
#include "tst_selling_screen.moc"
