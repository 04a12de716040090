/*
 * Drives the selling prompts built by GuiPrompts on a bare 1280×720 window, with no server behind
 * them: each test starts a question, answers it with keys or taps, and checks what the awaiting
 * code gets back. A question's coroutine is handed to keep, which writes its result into an Asked,
 * so the test can poll answered with QTRY macros while the event loop runs. Widgets are found by
 * object name, init shows the window before each test, and cleanup deletes its direct children, so
 * no dialog carries over to the next test. PaintCounter watches every paint event in the
 * application to tell whether anything was redrawn.
 */
#include "shots.h"
#include "test_env.h"

#include "selling/gui_prompts.h"
#include "shell/notice_bar.h"
#include "shell/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace kivora;

namespace {
// Starts a question and keeps what it answers; `answered` stays false while it waits.
template <typename T> struct Asked {
    // Set only once the awaited task has finished, so a question still waiting, or one whose
    // coroutine never resumes, leaves it false.
    bool answered = false;
    std::optional<T> value;
};
// Awaits the question and stores its answer in `into`, which must outlive the task; an Esc answer
// arrives here as an empty optional, not as false.
template <typename T> QCoro::Task<> keep(QCoro::Task<std::optional<T>> task, Asked<T>* into) {
    into->value = co_await task;
    into->answered = true;
}
// Counts the paint events of the widgets named `name` while this lives.
class PaintCounter : public QObject {
public:
    // Installs itself on the whole application, so it sees paints of any widget with that name,
    // not only its own children; the counter belongs to the caller and must outlive this object,
    // and deleting the object ends the counting because Qt drops an event filter whose object is
    // destroyed.
    PaintCounter(QString name, int* count) : m_name(std::move(name)), m_count(count) {
        qApp->installEventFilter(this);
    }

protected:
    // Returns false so every event still reaches its widget; only the count changes.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->objectName() == m_name)
            ++*m_count;
        return false;
    }

private:
    QString m_name;
    int* m_count;
};
} // namespace

// The window's answers to the selling rules: keys and taps on the dialogs, and what happens to
// an open dialog when its screen goes away.
class TestGuiPrompts : public QObject {
    Q_OBJECT

    QWidget window;
    // Shared by each GuiPrompts a test builds; both it and the window outlive them.
    Theme theme;

private Q_SLOTS:
    void init() {
        window.resize(1280, 720);
        window.show();
    }
    // Deleting the direct children takes their own children with them, so whatever a test left on
    // the window is gone before the next one starts.
    void cleanup() { qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }

    // Esc must give an empty optional rather than false, so a dismissal can be told apart from a
    // No.
    void enterConfirmsEscDismisses_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::newRow("Enter") << int(Qt::Key_Return) << std::optional<bool>(true);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << std::optional<bool>(true);
        QTest::newRow("Esc") << int(Qt::Key_Escape) << std::optional<bool>();
    }
    void enterConfirmsEscDismisses() {
        QFETCH(int, key);
        QFETCH(std::optional<bool>, answer);
        GuiPrompts prompts(&window, theme);
        Asked<bool> asked;
        // The task is kept in a variable so it lives until the answer; the dialog is already on
        // the window when the call returns, which is why the barrier can be looked up at once.
        [[maybe_unused]] auto t = keep(prompts.dialog("Void the order?", "Really?"), &asked);
        // A dialog without fields leaves the keys to its barrier.
        QWidget* barrier = window.findChild<QWidget*>("dialogBarrier");
        QVERIFY(barrier);
        QTest::keyClick(barrier, Qt::Key(key));
        QTRY_VERIFY(asked.answered);
        QCOMPARE(asked.value, answer);
    }

    // Each row types into the number field and expects what it keeps: a minus only when allowMinus
    // is set, and letters dropped, so "1a2" becomes "12".
    void numberFieldTakesMinusOnlyWhereAllowed_data() {
        QTest::addColumn<bool>("allowMinus");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("surcharge") << true << "-1.5"
                                   << "-1.5";
        QTest::newRow("discount") << false << "-1.5"
                                  << "1.5";
        QTest::newRow("letters") << false << "1a2"
                                 << "12";
    }
    void numberFieldTakesMinusOnlyWhereAllowed() {
        QFETCH(bool, allowMinus);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        GuiPrompts prompts(&window, theme);
        Asked<QString> asked;
        [[maybe_unused]] auto t =
            keep(prompts.askNumber({.title = "Surcharge", .allowMinus = allowMinus}), &asked);
        auto* field = window.findChild<QLineEdit*>("numberField");
        QVERIFY(field);
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(asked.answered);
        QCOMPARE(asked.value.value_or("?"), kept);
    }

    // The approval field hides what is typed and hands it back untouched, so the spaces around "
    // pw " survive.
    void approvalIsNotTrimmed() {
        GuiPrompts prompts(&window, theme);
        Asked<QString> asked;
        [[maybe_unused]] auto t = keep(prompts.askApproval(), &asked);
        auto* field = window.findChild<QLineEdit*>("approvalField");
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, " pw ");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(asked.answered);
        QCOMPARE(asked.value.value_or("?"), " pw ");
    }

    // A click outside the card and Esc both leave the busy barrier up; only busy(std::nullopt)
    // hides it.
    void busyCannotBeDismissed() {
        GuiPrompts prompts(&window, theme);
        prompts.busy(QStringLiteral("Synchronizing data…"));
        QWidget* barrier = window.findChild<QWidget*>("dialogBarrier");
        QVERIFY(barrier);
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5)); // outside the card
        QTest::keyClick(barrier, Qt::Key_Escape);
        QVERIFY(!barrier->isHidden());
        prompts.busy(std::nullopt);
        QVERIFY(barrier->isHidden());
    }

    // A wait that ends at once draws nothing: the window keeps its last frame until the wait is
    // over, and its card is never built. A longer wait shows its card.
    void busyCardOnlyForLongWaits() {
        auto* screen = new QLabel(QStringLiteral("Table 4"), &window);
        screen->setObjectName(QStringLiteral("screen"));
        screen->resize(window.size());
        screen->show();
        int screenPaints = 0;
        int cardPaints = 0;
        PaintCounter screenCounter(QStringLiteral("screen"), &screenPaints);
        PaintCounter cardCounter(QStringLiteral("busyDialog"), &cardPaints);
        // Waits for the label's first paint before counting, so a later zero means nothing was
        // painted after the wait began.
        QTRY_VERIFY(screenPaints > 0);
        GuiPrompts prompts(&window, theme);

        screenPaints = 0;
        prompts.busy(QStringLiteral("Saving the invoice…"));
        QVERIFY(window.findChild<QWidget*>("dialogBarrier"));
        window.update(); // anything beneath that changes meanwhile
        // The redraw that update() asked for, delivered now: it must paint nothing beneath.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
        // The short wait must leave the label unpainted and build no card at all.
        QCOMPARE(screenPaints, 0);
        QVERIFY(!window.findChild<QWidget*>("busyDialog"));
        prompts.busy(std::nullopt);
        QTRY_VERIFY(screenPaints > 0);
        // Ending the wait before the card appears means the card never painted once.
        QCOMPARE(cardPaints, 0);

        prompts.busy(QStringLiteral("Saving the invoice…"));
        QWidget* card = nullptr;
        // The second wait is left open until its card shows, which takes a while, so QTRY polls
        // for it.
        QTRY_VERIFY((card = window.findChild<QWidget*>("busyDialog")) && card->isVisible());
        QTRY_VERIFY(cardPaints > 0);
        const QRect onWindow(card->mapTo(&window, QPoint()), card->size());
        QVERIFY(window.rect().contains(onWindow));
        // Two pixels are allowed for rounding between the card's centre and the window's.
        QVERIFY(qAbs(onWindow.center().x() - window.rect().center().x()) <= 2); // centred
        prompts.busy(std::nullopt);
    }

    // The notice is posted before the dialog opens and must still be the window's last child,
    // painted above the dialog; it then clears itself within five seconds.
    void noticeBarStaysAboveDialogs() {
        GuiPrompts prompts(&window, theme);
        prompts.snack("Moved to Table 4 (audited).");
        Asked<bool> asked;
        [[maybe_unused]] auto t = keep(prompts.dialog("Title", "Text"), &asked);
        const QObjectList children = window.children();
        QCOMPARE(children.last(), prompts.noticeBar()); // drawn last: on top
        QCOMPARE(prompts.noticeBar()->text(), "Moved to Table 4 (audited).");
        QTRY_COMPARE_WITH_TIMEOUT(prompts.noticeBar()->text(), QString(), 5000);
    }

    // The GuiPrompts is destroyed while its dialog waits; asked lives outside the block so it can
    // be checked afterwards.
    void screenGoingAwayLeavesQuestionsUnanswered() {
        Asked<bool> asked;
        {
            GuiPrompts prompts(&window, theme);
            [[maybe_unused]] auto t = keep(prompts.dialog("Quit the application?", ""), &asked);
            QVERIFY(window.findChild<QWidget*>("dialogBarrier"));
        }
        // The dialog is gone with its screen, and the waiting code never went on.
        QVERIFY(!window.findChild<QWidget*>("dialogBarrier"));
        // The coroutine stays suspended, so nothing after its co_await ever ran.
        QVERIFY(!asked.answered);
    }

    // 12.50 USD is due; keypad taps build the tendered amount digit by digit: 1 gives "Short by
    // 11.50" and disables Pay, then 5 and 0 make 150, with change 150 − 12.5 = 137.5.
    void paymentDialogFollowsTheKeypad() {
        GuiPrompts prompts(&window, theme);
        Asked<PaymentAnswer> asked;
        [[maybe_unused]] auto t = keep(prompts.showPaymentPad("USD", 12.5), &asked);
        auto* pay = window.findChild<QPushButton*>("payConfirm");
        QVERIFY(pay->isEnabled()); // the amount due is offered
        QTest::mouseClick(window.findChild<QPushButton*>("key-1"), Qt::LeftButton);
        QVERIFY(!pay->isEnabled()); // 1 < 12.50
        QVERIFY(window.findChild<QLabel*>("changeLine")->text().startsWith("Short by 11.50"));
        for (const char* k : {"5", "0"})
            QTest::mouseClick(window.findChild<QPushButton*>(QString("key-") + k), Qt::LeftButton);
        QVERIFY(pay->isEnabled());
        kivora::test::shot(window, "payment_dialog_dark");
        // payPrint answers like Pay but with print set in the answer.
        QTest::mouseClick(window.findChild<QPushButton*>("payPrint"), Qt::LeftButton);
        QTRY_VERIFY(asked.answered);
        QCOMPARE(asked.value->tendered, 150.0);
        QCOMPARE(asked.value->change, 137.5);
        QVERIFY(asked.value->print);
    }
};

KIVORA_WIDGET_TEST_MAIN(TestGuiPrompts)
#include "tst_gui_prompts.moc"
