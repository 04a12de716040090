/*
 * Runs Qt Test checks on the till's shell widgets and helpers: palette contrast, window scaling,
 * notice parsing and dialogs, dialog barriers, cached button drawing, pickers, quick menus, page
 * frames, tap buttons, the light backdrop, UI font fallback and the title-bar theme. Each
 * coroutine-returning dialog is wrapped by into(), which writes the result into an Outcome. The
 * test then finds the dialog's widgets with findChild, clicks them and waits on Outcome::done with
 * QTRY_VERIFY. Data-driven slots pair a _data function that adds rows with a body that fetches
 * them by column name. The title-bar check reads and writes the theme setting through
 * themeStore(), and a scope guard puts the earlier value back.
 */
#include "shots.h"
#include "test_env.h"

#include "host_window.h"
#include "selling/invoice_lookup.h"
#include "shell/backdrop.h"
#include "shell/button_paint_cache.h"
#include "shell/notice_dialog.h"
#include "shell/overlays.h"
#include "shell/page_frame.h"
#include "shell/simple_dialogs.h"
#include "shell/tap_button.h"
#include "shell/theme.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSettings>

#ifdef Q_OS_WIN
#include <QAbstractEventDispatcher>
#include <windows.h>
#endif

using namespace kivora;
using kivora::test::shot;

namespace {

// Parses a JSON array text into Notices through Notice::fromMap. Text that is not a JSON array
// gives an empty array from QJsonDocument::array(), and so an empty list.
QList<Notice> notices(const char* json) {
    QList<Notice> out;
    for (const QJsonValue v : QJsonDocument::fromJson(json).array())
        out << Notice::fromMap(v.toObject());
    return out;
}

// A coroutine's result, kept where the test can look at it.
template <typename T> struct Outcome {
    // Stays empty until the awaited task returns. done is kept separately because T may itself be
    // an optional, so an empty result and an unfinished task must be told apart.
    std::optional<T> value;
    bool done = false;
};
// The body runs at once up to its first suspension. A task that needs no waiting, such as a notice
// dialog with no notices, is therefore done before into() returns. *out is written after the await
// resumes, so it must live as long as the task; each test keeps its Outcome on the stack for the
// whole slot.
template <typename T> QCoro::Task<> into(QCoro::Task<T> task, Outcome<T>* out) {
    out->value = co_await task;
    out->done = true;
}

// One text colour on one background, as the screens draw it.
struct TextPair {
    QString what;
    QColor text;
    // Contrast is measured directly against this colour, so translucent fills are first composited
    // onto their row colour with Theme::over.
    QColor background; // opaque
};

// Every text colour the till draws from its palette, on every background it is drawn on.
QList<TextPair> textPairs(const Palette& b) {
    QList<TextPair> out;
    const QList<std::pair<const char*, QColor>> surfaces{
        {"bg", b.bg},     {"panel", b.panel},         {"panel2", b.panel2},
        {"tile", b.tile}, {"tileHover", b.tileHover}, {"inputBackground", b.inputBackground}};
    const QList<std::pair<const char*, QColor>> texts{{"text", b.text},
                                                      {"text70", b.text70},
                                                      {"text60", b.text60},
                                                      {"text54", b.text54},
                                                      {"text38", b.text38}};
    for (const auto& [tn, t] : texts)
        for (const auto& [sn, s] : surfaces)
            out.append({QStringLiteral("%1 on %2").arg(tn, sn), Theme::over(t, s), s});
    for (const auto& [sn, s] : {std::pair{"successBackground", b.successBackground},
                                std::pair{"warningBackground", b.warningBackground},
                                std::pair{"errorBackground", b.errorBackground}})
        out.append({QStringLiteral("text on %1").arg(sn), b.text, s});
    // Filled tiles, tabs and buttons: their labels in the colour picked for the fill.
    const QList<std::pair<const char*, QColor>> fills{
        {"tileSel", b.tileSel},
        {"tileBusy", b.tileBusy},
        {"tileServing", b.tileServing},
        {"tilePrinted", b.tilePrinted},
        {"accent", b.accent},
        {"PAY", QColor::fromRgba(FixedColours::pay)},
        {"Kitch.", QColor::fromRgba(FixedColours::kitchen)},
        {"Print", QColor::fromRgba(FixedColours::print)},
        {"Delete", QColor::fromRgba(FixedColours::remove)},
        {"printed", QColor::fromRgba(FixedColours::printed)},
        {"failed, overnight", QColor::fromRgba(FixedColours::failed)},
        {"notice bar", b.light ? QColor(0x1E, 0x29, 0x3B) : QColor(0xF1, 0xF5, 0xF9)}};
    for (const auto& [fn, f] : fills)
        out.append({QStringLiteral("textOn(%1)").arg(fn), Theme::textOn(f), f});
    out.append({"onAccent on accent", b.onAccent, b.accent});
    // Accent and signal colours drawn as text.
    out.append({"accent on panel (brand, staff)", b.accent, b.panel});
    const QColor danger = QColor::fromRgba(FixedColours::danger);
    const QColor warning = QColor::fromRgba(FixedColours::warning);
    // readableOn may change the signal colour to suit the background, so the adjusted colour is
    // what gets measured.
    out.append({"Exit on panel", Theme::readableOn(danger, b.panel), b.panel});
    out.append({"End Session on panel", Theme::readableOn(warning, b.panel), b.panel});
    out.append(
        {"unsent warning", Theme::readableOn(warning, b.warningBackground), b.warningBackground});
    // Fixed signal colours drawn as text on the palette's surfaces, through readableOn.
    const auto fixed = [](QRgb c) { return QColor::fromRgba(c); };
    const QList<std::tuple<const char*, QColor, const char*, QColor>> signalTexts{
        {"form error", fixed(FixedColours::errorText), "panel", b.panel},
        {"form error", fixed(FixedColours::errorText), "errorBackground", b.errorBackground},
        {"saved", fixed(FixedColours::savedText), "successBackground", b.successBackground},
        {"required mark", fixed(FixedColours::danger), "panel", b.panel},
        {"no-area hint", fixed(FixedColours::warning), "bg", b.bg},
        {"favourite star, unpinned", fixed(FixedColours::warning), "panel", b.panel},
        {"statistics warning row", fixed(FixedColours::warning), "panel", b.panel},
        {"sharing on", fixed(FixedColours::running), "panel", b.panel},
        {"sharing off", fixed(FixedColours::idle), "panel", b.panel},
        {"notice confirmed", fixed(FixedColours::printed), "panel2", b.panel2},
        {"remove line", fixed(FixedColours::danger), "tile", b.tile},
        {"delete area, group", fixed(FixedColours::danger), "tile", b.tile},
        {"delete area, group", fixed(FixedColours::danger), "tileSel", b.tileSel}};
    for (const auto& [tn, t, sn, s] : signalTexts)
        out.append({QStringLiteral("%1 on %2").arg(tn, sn), Theme::readableOn(t, s), s});
    for (const char* status : {"paid", "cancelled", "pending"}) {
        // Only the status field is set; invoiceRow picks the row's status colour from it.
        const QColor c = QColor::fromRgba(invoiceRow(QJsonObject{{"status", status}}).statusColour);
        QColor fill = c;
        // A pill is the status colour at 15 % alpha over the row. Its text is that status colour
        // made readable on the blended result, so each status is checked on both row backgrounds.
        fill.setAlphaF(0.15);
        for (const auto& [rn, row] : {std::pair{"panel2", b.panel2}, std::pair{"bg", b.bg}}) {
            const QColor under = Theme::over(fill, row);
            out.append({QStringLiteral("%1 pill on %2").arg(status, rn),
                        Theme::readableOn(c, under), under});
        }
    }
    return out;
}

// Returns the dialog currently open, or null if there is none. Flushing DeferredDelete removes a
// dialog closed earlier in the same test; otherwise findChild could return that one instead of the
// new one.
NoticeDialog* openDialog(QWidget& window) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // closed ones go
    return window.findChild<NoticeDialog*>();
}
} // namespace

// Each private slot is one test. A slot named X_data supplies the rows for slot X, and each row
// runs X once.
class TestShellPieces : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every text colour pair of both palettes reads at 4.5:1 or better; the list is printed so
    // the figures can be looked at.
    void textContrastInBothPalettes_data() {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        // Row tags join the palette name and the pair description, so a failing row names both.
        for (const Palette* b : {&Palette::dark(), &Palette::lightBlue()})
            for (const TextPair& pair : textPairs(*b))
                QTest::addRow("%s: %s", qPrintable(b->name), qPrintable(pair.what))
                    << pair.text << pair.background;
    }
    void textContrastInBothPalettes() {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        const double ratio = Theme::contrast(text, background);
        qInfo("%s  %s on %s  %.2f:1", QTest::currentDataTag(), qPrintable(text.name()),
              qPrintable(background.name()), ratio);
        // The failure message carries the ratio to two decimals, the same figure the log line
        // shows.
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio, 'f', 2)));
    }

    // Tiles grow with the window from 1280×720 to 1920×1080 and no further; a window that is
    // only wider or only taller keeps them as they are.
    void roomScaleFollowsTheTighterSide_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<double>("scale");
        QTest::newRow("1280x720") << QSize(1280, 720) << 1.0;
        QTest::newRow("1280x800") << QSize(1280, 800) << 1.0;
        QTest::newRow("1024x768") << QSize(1024, 768) << 1.0;
        // The rows agree with the smaller of width/1280 and height/720, kept within 1.0 to 1.5.
        // For 1600×900 both sides give 1.25; 1024×768 gives 0.8, raised to 1.0; 3840×2160 gives
        // 3.0, cut to 1.5.
        QTest::newRow("1600x900") << QSize(1600, 900) << 1.25;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 1.5;
        // Wider only: 1920/1280 = 1.5 but 720/720 = 1.0, so the tighter side keeps the scale at
        // 1.0.
        QTest::newRow("1920x720") << QSize(1920, 720) << 1.0;
        QTest::newRow("3840x2160") << QSize(3840, 2160) << 1.5;
    }
    void roomScaleFollowsTheTighterSide() {
        QFETCH(QSize, window);
        QFETCH(double, scale);
        QCOMPARE(roomScale(window), scale);
    }

    void noticeFields() {
        // The second notice has a float id and a string must_confirm, and the third has only a
        // level. These rows check how fromMap reads fields that are odd or missing.
        const auto list = notices(
            R"([{"id":7,"title":"Giờ mở cửa","body":"Tết","level":"khan","must_confirm":true},)"
            R"({"id":8.0,"must_confirm":"true"},{"id":9,"level":"canh_bao"}])");
        QCOMPARE(list[0].levelLabel(), "URGENT");
        QCOMPARE(list[0].levelColour(), 0xFFE53935u);
        QVERIFY(list[0].mustConfirm);
        // The expected value shows an id of 8.0 read as 8, a string "true" not counted as true,
        // and a missing level read as "info". The parentheses keep the braced list's commas from
        // splitting the macro arguments.
        QCOMPARE(list[1], (Notice{8, "", "", "info", false}));
        QCOMPARE(list[1].levelLabel(), "INFO");
        QCOMPARE(list[1].levelColour(), 0xFF42A5F5u);
        QCOMPARE(list[2].levelLabel(), "WARNING");
        QCOMPARE(list[2].levelColour(), 0xFFFFA000u);
    }

    void noticesNeedConfirmingBeforeClose() {
        Theme theme;
        QWidget window;
        window.resize(1280, 720);
        window.show();
        Outcome<QList<qint64>> out;
        auto task =
            into(showNoticeDialog(&window,
                                  notices(R"([{"id":1,"title":"Khuyến mãi cuối tuần","body":)"
                                          R"("Giảm 10% cho mọi hoá đơn","level":"khan",)"
                                          R"("must_confirm":true},{"id":2,"title":"Lịch )"
                                          R"(trực","body":"Ca tối đổi giờ"},{"id":3,"title":)"
                                          R"("Vệ sinh","must_confirm":true,)"
                                          R"("level":"canh_bao"}])"),
                                  theme),
                 &out);
        NoticeDialog* d = openDialog(window);
        QVERIFY(d);
        // Notices with ids 1 and 3 have must_confirm, so two are pending.
        QCOMPARE(d->strip()->text(), "2 notice(s) must be confirmed before you can close this.");
        shot(window, "notices_dark");
        QTest::mouseClick(d->closeButton(), Qt::LeftButton); // dimmed: nothing happens
        QCoreApplication::processEvents();
        QVERIFY(!out.done);
        // confirmButton takes a position in the list. The notice at index 1 (id 2) needs no
        // confirming, so it has no button.
        QVERIFY(!d->confirmButton(1));
        QTest::mouseClick(d->confirmButton(0), Qt::LeftButton);
        QCOMPARE(d->strip()->text(), "1 notice(s) must be confirmed before you can close this.");
        // A confirmed notice loses its button, and the count in the strip drops by one.
        QVERIFY(!d->confirmButton(0));
        QTest::mouseClick(d->confirmButton(2), Qt::LeftButton);
        // When the count reaches zero the strip is hidden rather than showing 0.
        QVERIFY(d->strip()->isHidden());
        // The next shot is taken after switching the palette while the dialog stays open.
        theme.toggle();
        shot(window, "notices_confirmed");
        QTest::mouseClick(d->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(out.done);
        // Close returns the ids of all notices, including the one that needed no confirming.
        QCOMPARE(*out.value, (QList<qint64>{1, 2, 3}));

        // Nothing to confirm: Close works at once and returns every id; none: no dialog.
        Outcome<QList<qint64>> plain;
        auto t2 = into(showNoticeDialog(&window, notices(R"([{"id":5},{"id":4}])"), theme), &plain);
        d = openDialog(window);
        QVERIFY(d->strip()->isHidden());
        QTest::mouseClick(d->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(plain.done);
        // Given ids 5 and 4, the result comes back as 4 and 5, so the ids are returned in
        // ascending order here.
        QCOMPARE(*plain.value, (QList<qint64>{4, 5}));
        Outcome<QList<qint64>> none;
        auto t3 = into(showNoticeDialog(&window, {}, theme), &none);
        // With no notices no dialog is made and the task finishes without suspending. done is
        // therefore true before any events are processed.
        QVERIFY(none.done);
        QVERIFY(none.value->isEmpty());
    }

    void dialogBarrier() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        // Pixel taken before the barrier exists, as the base for the dimming check.
        const QColor before = window.grab().toImage().pixelColor(5, 5);
        Outcome<std::optional<QVariant>> a;
        auto* body = new QLabel("body");
        body->setMinimumSize(200, 100);
        // The third argument decides whether a tap on the barrier closes the dialog; the rest of
        // this test clicks outside with true and then with false.
        auto t = into(showDialog(&window, body, true), &a);
        QCoreApplication::processEvents();
        auto* barrier = window.findChild<DialogBarrier*>();
        // The barrier covers the whole window, so any click outside the body lands on it.
        QCOMPARE(barrier->geometry(), window.rect());
        const QColor dimmed = window.grab().toImage().pixelColor(5, 5);
        // For example, if the base red is 255 the dimmed red must be 255 × 115/255 = 115, give or
        // take 1.
        QVERIFY(qAbs(dimmed.red() - qRound(before.red() * (1 - 140 / 255.0))) <= 1); // 55 % black
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));                // dismissible
        QTRY_VERIFY(a.done);
        // A dialog dismissed from outside yields nullopt rather than a value.
        QCOMPARE(*a.value, std::nullopt);

        Outcome<std::optional<QVariant>> b;
        auto* fixed = new QLabel("fixed");
        auto t2 = into(showDialog(&window, fixed, false), &b);
        QCoreApplication::processEvents();
        barrier = window.findChild<DialogBarrier*>();
        // On a barrier made with false, the same outside click must not finish the dialog.
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        QVERIFY(!b.done);
        // finish ends the dialog holding this body with the given value. The result is delivered
        // at once, as done is checked without processing events.
        DialogBarrier::finish(fixed, QVariant(42));
        QVERIFY(b.done);
        QCOMPARE(b.value->value().toInt(), 42);
    }

    // A kept button drawing follows every change that shapes the button: its state, size, text
    // and style sheet, its window's style sheet, its palette.
    void keptButtonDrawingsFollowTheButton() {
        // The cache is installed before any button is drawn. Each check below reads a pixel inside
        // the button, so a stale kept drawing would show the previous colour.
        ButtonPaintCache::install();
        QWidget window;
        window.setObjectName(QStringLiteral("root"));
        window.resize(300, 200);
        auto* b = new QPushButton(&window);
        b->setGeometry(10, 10, 120, 60);
        b->setStyleSheet(QStringLiteral("QPushButton { background: #ff0000; border: none; }"
                                        "QPushButton:checked { background: #0000ff; }"
                                        "QPushButton:disabled { background: #808080; }"
                                        "QPushButton[tone=\"green\"] { background: #00ff00; }"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // (15, 15) lies inside the button, which spans 10..129 × 10..69.
        const auto colour = [&] { return window.grab().toImage().pixelColor(15, 15).name(); };
        QCOMPARE(colour(), "#ff0000");
        QCOMPARE(colour(), "#ff0000"); // drawn again from what was kept
        b->setCheckable(true);
        b->setChecked(true);
        QCOMPARE(colour(), "#0000ff");
        b->setChecked(false);
        b->setEnabled(false);
        QCOMPARE(colour(), "#808080");
        b->setEnabled(true);
        b->setProperty("tone", "green");
        // Style sheet selectors on a dynamic property are only re-evaluated after unpolish and
        // polish, so the green rule applies only after these two calls.
        b->style()->unpolish(b);
        b->style()->polish(b);
        QCOMPARE(colour(), "#00ff00");
        b->setStyleSheet(QStringLiteral("QPushButton { background: #ffff00; border: none; }"));
        QCOMPARE(colour(), "#ffff00");
        // Clearing the button's own sheet lets the window-level rule below take effect.
        b->setStyleSheet(QString());
        window.setStyleSheet(QStringLiteral("QPushButton { background: #00ffff; border: none; }"));
        QCOMPARE(colour(), "#00ffff");
        // At 40×40 the button spans x 10..49, so x = 60 is bare window. It should match a window
        // pixel far from any button.
        b->resize(40, 40);
        QCOMPARE(window.grab().toImage().pixelColor(60, 15).name(),
                 window.grab().toImage().pixelColor(200, 150).name()); // no longer covered
        b->setText(QStringLiteral("Pay"));
        const QImage withText = window.grab().toImage();
        b->setText(QStringLiteral("Print"));
        // Compares whole images, since a text change may alter only a few pixels of the label.
        QVERIFY(window.grab().toImage() != withText);
    }

    void storePickerAndNote() {
        Theme theme;
        QWidget window;
        window.resize(1280, 720);
        window.show();
        const QJsonArray stores =
            QJsonDocument::fromJson(R"([{"id":3,"name":"Q001 Phở 24"},{"id":4,"name":"Q002"}])")
                .array();
        window.setStyleSheet(theme.styleSheet());
        Outcome<std::optional<QJsonObject>> picked;
        auto t = into(pickStore(&window, stores, theme), &picked);
        QCoreApplication::processEvents();
        auto* list = window.findChild<QListWidget*>();
        // Lowercase "q002" leaves only the second store, so the filter ignores case.
        window.findChild<QLineEdit*>()->setText("q002");
        QCOMPARE(list->count(), 1);
        shot(window, "store_picker");
        // The click goes to the viewport at the centre of the one remaining item, in viewport
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        QTRY_VERIFY(picked.done);
        // The picked value is the store's JSON object, here id 4.
        QCOMPARE(picked.value->value()["id"].toInt(), 4);

        // Deleting the closed picker first keeps its buttons out of findChildren; the isVisible
        // check below also skips hidden ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Outcome<std::optional<QJsonObject>> later;
        auto t2 = into(pickStore(&window, stores, theme), &later);
        QCoreApplication::processEvents();
        for (auto* b : window.findChildren<QPushButton*>())
            if (b->text() == "Later" && b->isVisible())
                QTest::mouseClick(b, Qt::LeftButton);
        QTRY_VERIFY(later.done);
        // Choosing Later gives nullopt rather than a store.
        QCOMPARE(*later.value, std::nullopt);

        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bool closed = false;
        // The lambda takes its inputs as parameters rather than captures. Parameters are copied
        // into the coroutine frame, while a capture would live in the lambda object.
        auto note = [](QWidget* w, const Theme& m, bool* flag) -> QCoro::Task<> {
            co_await showInfo(w, "Forgot password", "Ask the manager.", m);
            *flag = true;
        };
        auto t3 = note(&window, theme, &closed);
        QCoreApplication::processEvents();
        shot(window, "info_note");
        for (auto* b : window.findChildren<QPushButton*>())
            if (b->text() == "Close" && b->isVisible())
                QTest::mouseClick(b, Qt::LeftButton);
        QTRY_VERIFY(closed);
    }

    void menuPlacement_data() {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<int>("content");
        QTest::addColumn<QRect>("menu");
        // The menu's right edge meets the anchor's: 900 + 48 = 948, minus the width of 260, gives
        // x = 688. The top is the anchor's bottom (10 + 40 = 50) plus 2.
        QTest::newRow("under the anchor, right edges aligned")
            << QRect(900, 10, 48, 40) << 300 << QRect(948 - 260, 52, 260, 300);
        // 1232 + 48 = 1280 puts the right edge at the window edge, so x = 1280 − 260 = 1020.
        QTest::newRow("anchor at the right edge: flush")
            << QRect(1232, 10, 48, 40) << 300 << QRect(1020, 52, 260, 300);
        // 1250 + 48 = 1298 would overhang, so x is clamped to the same 1020.
        QTest::newRow("anchor beyond the edge: clamped flush")
            << QRect(1250, 10, 48, 40) << 300 << QRect(1020, 52, 260, 300);
        // The top is 600 + 40 + 2 = 642. The 500 of content is cut to 720 − 642 − 16 = 62 and
        // scrolls.
        QTest::newRow("longer than the room below: limited, scrolls")
            << QRect(900, 600, 48, 40) << 500 << QRect(688, 642, 260, 720 - 642 - 16);
        // Without an anchor the menu sits at the top, 8 from the right edge: x = 1280 − 8 − 260 =
        // 1012, with the full 200 height.
        QTest::newRow("no anchor") << QRect() << 200 << QRect(1280 - 8 - 260, 0, 260, 200);
    }
    void menuPlacement() {
        QFETCH(QRect, anchor);
        QFETCH(int, content);
        QFETCH(QRect, menu);
        // A null QRect row stands for no anchor.
        const auto a = anchor.isNull() ? std::nullopt : std::optional<QRect>(anchor);
        QCOMPARE(kivora::menuPlacement(a, QSize(1280, 720), content), menu);
    }

    void menuChoosesOrCloses() {
        Theme theme;
        QWidget window;
        window.resize(1280, 720);
        auto* anchor = new QPushButton("⚙", &window);
        // The anchor ends at x = 1279 and its bottom edge is at 48.
        anchor->setGeometry(1232, 8, 48, 40);
        window.show();
        const auto items = [] {
            // Only Printer Setting and Lock have keys and can be chosen; the other two rows are
            // set not selectable.
            return QList<MenuItem>{{.key = "printer", .text = "Printer Setting"},
                                   {.selectable = false},
                                   {.text = "Signed in as Lan", .selectable = false},
                                   {.key = "lock", .text = "Lock"}};
        };
        Outcome<std::optional<QString>> chosen;
        auto t =
            into(quickMenu(&window, items(), theme.palette().panel, anchor, theme.palette().line),
                 &chosen);
        QCoreApplication::processEvents();
        auto* frame = window.findChild<QFrame*>("quickMenu");
        // QRect::right() is left + width − 1, so 1279 means flush with the 1280 window. The top is
        // 8 + 40 + 2 = 50, the same 2-pixel gap as in menuPlacement.
        QCOMPARE(frame->geometry().right(), 1279); // flush with the right edge
        QCOMPARE(frame->geometry().top(), 50);
        shot(window, "quick_menu");
        // The last label belongs to the last item. The click goes to its parent, the row that
        // takes taps.
        auto* lock = frame->findChildren<QLabel*>().last();
        QCOMPARE(lock->text(), "Lock");
        QTest::mouseClick(lock->parentWidget(), Qt::LeftButton);
        QTRY_VERIFY(chosen.done);
        QCOMPARE(*chosen.value, "lock");

        Outcome<std::optional<QString>> outside;
        auto t2 =
            into(quickMenu(&window, items(), theme.palette().panel, anchor, theme.palette().line),
                 &outside);
        QCoreApplication::processEvents();
        // The newest menu's frame is the last match. Its parent is the layer over the window that
        // catches clicks outside the menu.
        QWidget* layer = window.findChildren<QFrame*>("quickMenu").last()->parentWidget();
        // (10, 400) is far from the menu at the right edge, so the click lands on the layer and
        // closes the menu without a choice.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(10, 400));
        QTRY_VERIFY(outside.done);
        QCOMPARE(*outside.value, std::nullopt);
    }

    void pageFrame() {
        Theme theme;
        QWidget window;
        window.resize(1280, 720);
        window.show();
        Outcome<std::optional<QVariant>> left;
        bool saved = false;
        auto* save = frameButton(
            "Save", [&] { saved = true; }, theme, QColor(0xFF1D4ED8));
        auto* page = new PageFrame("Table map", {save}, new QLabel("body"), theme);
        auto t = into(showPage(page, &window), &left);
        QCoreApplication::processEvents();
        // The page is sized to fill the window it is shown in.
        QCOMPARE(page->size(), window.size());
        shot(window, "page_frame");
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(saved);
        // A frame button runs its callback but leaves the page open.
        QVERIFY(!left.done);
        QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(left.done);
        // Closing the page gives nullopt rather than a value.
        QCOMPARE(*left.value, std::nullopt);
    }

    void pushButtonStates() {
        QWidget window;
        window.resize(300, 200);
        auto* b = TapButton::text("Pay", &window);
        b->setGeometry(10, 10, 120, 48);
        b->setFill(QColor(0xFF1D4ED8));
        b->setHighlightStrength(2);
        window.show();
        // With no tap handler the button is inert and shows the arrow cursor; setting a handler
        // switches it to the pointing hand.
        QVERIFY(b->inert());
        QCOMPARE(b->cursor().shape(), Qt::ArrowCursor);
        int taps = 0, doubles = 0;
        b->setOnTap([&] { ++taps; });
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        QTest::mousePress(b, Qt::LeftButton);
        // A press shows the overlay at 0.36 at once. Hover instead animates toward targetOpacity,
        // which is why the hover checks use QTRY.
        QCOMPARE(b->overlayOpacity(), 0.36); // at once while pressed
        QTest::mouseRelease(b, Qt::LeftButton);
        QCOMPARE(taps, 1);
        // Sends an enter event straight to the button to start the hover fade without moving a
        // real pointer.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(15, 15));
        QCoreApplication::sendEvent(b, &enter);
        QCOMPARE(b->targetOpacity(), 0.18);
        QTRY_COMPARE(b->overlayOpacity(), 0.18); // faded in
        b->setOnDoubleTap([&] { ++doubles; });
        QTest::mouseDClick(b, Qt::LeftButton);
        QCOMPARE(doubles, 1);
        b->setOnTap({});
        b->setOnDoubleTap({});
        // Removing both handlers makes the button inert again and clears the overlay at once, not
        // by fading.
        QCOMPARE(b->overlayOpacity(), 0.0);
    }

    void lightBackground() {
        Theme theme;
        auto* child = new QWidget;
        // The backdrop is grabbed without being shown; grab() still paints it at the given size.
        LightBackdrop bg(child, theme);
        bg.resize(400, 300);
        const QImage dark = bg.grab().toImage();
        theme.toggle();
        const QImage light = bg.grab().toImage();
        // Near the top edge the light palette's backdrop is strongly blue.
        QCOMPARE(light.pixelColor(200, 2).blue() > 240, true);
        QVERIFY(dark != light);
        // paintLayer is static and draws only the backdrop layer, with no theme or child.
        const QImage layer = LightBackdrop::paintLayer(QSize(400, 300)).toImage();
        // The wave darkens the bottom of the box.
        QVERIFY(layer.pixelColor(200, 295).lightness() < layer.pixelColor(200, 150).lightness());
        shot(bg, "light_background");
    }

    void uiFontReplacement_data() {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("expected"); // empty: keep the request
        const QStringList windows{"Arial", "Segoe UI", "Tahoma", "Khmer UI"};
        // An empty expected value means replacementUiFamily returned nullopt: the requested family
        // is kept.
        QTest::newRow("met") << "Segoe UI"
                             << "Segoe UI" << windows << "";
        QTest::newRow("met, other case") << "segoe ui"
                                         << "Segoe UI" << windows << "";
        // Wine without Windows fonts: the dialog alias lands on the first face installed.
        QTest::newRow("alias to a math face")
            << "MS Shell Dlg"
            << "DejaVu Math TeX Gyre"
            << QStringList{"DejaVu Math TeX Gyre", "DejaVu Sans", "MS Shell Dlg"} << "DejaVu Sans";
        // Tahoma is chosen though Arial was resolved and is listed first, so the choice follows an
        // order of preference rather than the installed order.
        QTest::newRow("best installed first")
            << "Segoe UI"
            << "Arial" << QStringList{"Arial", "Tahoma", "Khmer UI"} << "Tahoma";
        // Neither family is one the function prefers, so it leaves the request alone.
        QTest::newRow("none of ours") << "X"
                                      << "Y" << QStringList{"Y"} << "";
    }
    void uiFontReplacement() {
        QFETCH(QString, requested);
        QFETCH(QString, resolved);
        QFETCH(QStringList, installed);
        QFETCH(QString, expected);
        // value_or maps nullopt to an empty string so the comparison matches the data column.
        QCOMPARE(host::replacementUiFamily(requested, resolved, installed).value_or(QString()),
                 expected);
    }

    void titleBarTheme_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("dark"); // invalid: left alone
        // Stored 1 means light apps, so the title bar is not dark; 0 means dark. A missing or
        // non-numeric value leaves the property unset.
        QTest::newRow("light apps") << QVariant(1) << QVariant(false);
        QTest::newRow("dark apps") << QVariant(0) << QVariant(true);
        QTest::newRow("missing") << QVariant() << QVariant();
        QTest::newRow("not a number") << QVariant("x") << QVariant();
    }
    void titleBarTheme() {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, dark);
        const QVariant before = storedLightTheme();
        // The guard restores the user's setting even when a failed QCOMPARE returns from the slot
        // early.
        const auto restore = qScopeGuard([&] { storeLightTheme(before); });
        storeLightTheme(stored);
        QWidget window;
        host::prepareWindow(window);
        QCOMPARE(window.windowTitle(), "kivora_client");
        QVERIFY(!window.windowIcon().isNull());
        QCOMPARE(window.property("kivora.darkTitleBar"), dark);
        // The later check writes 0 and announces the change; the title bar must then become dark
        // without prepareWindow being called again.
        if (stored.isValid()) { // a change of the setting while running is picked up
            storeLightTheme(0);
            announceThemeChange(window);
            QCOMPARE(window.property("kivora.darkTitleBar"), QVariant(true));
        }
    }

private:
    // Where the system keeps the user's choice: the registry on Windows (a test there saves and
    // puts back the user's value), its stand-in file elsewhere.
    struct ThemeStore {
        // Registry root path on Windows, or a file path elsewhere.
        QString file;
        QSettings::Format format;
        // Key of the value inside file.
        QString key;
    };
    // On Windows the key path is a registry path and the key is the value name. Elsewhere the
    // whole path becomes one INI key, with backslashes turned into '/', the INI group separator,
    // in the file host::registryStandIn() names.
    static ThemeStore themeStore() {
        const QString key = QString::fromLatin1(host::kThemeKey);
        const QString value = QString::fromLatin1(host::kThemeValue);
#ifdef Q_OS_WIN
        return {QStringLiteral("HKEY_CURRENT_USER\\") + key, QSettings::NativeFormat, value};
#else
        return {host::registryStandIn(), QSettings::IniFormat,
                QStringLiteral("HKEY_CURRENT_USER/") + QString(key).replace(u'\\', u'/') + u'/' +
                    value};
#endif
    }
    static QVariant storedLightTheme() {
        const ThemeStore t = themeStore();
        return QSettings(t.file, t.format).value(t.key);
    }
    // An invalid value removes the key, so the missing row really has no stored value. sync()
    // writes at once, so code reading the setting through its own QSettings sees the change.
    static void storeLightTheme(const QVariant& value) {
        const ThemeStore t = themeStore();
        QSettings s(t.file, t.format);
        if (value.isValid())
            s.setValue(t.key, value);
        else
            s.remove(t.key);
        s.sync();
    }
    // What the system does when the user switches: a message to the window on Windows, a
    // theme-change event elsewhere.
    static void announceThemeChange(QWidget& window) {
#ifdef Q_OS_WIN
        MSG msg{};
        // winId() gives the native handle and creates it if needed, so the message is addressed to
        // this window.
        msg.hwnd = reinterpret_cast<HWND>(window.winId());
        msg.message = WM_SETTINGCHANGE;
        qintptr result = 0;
        // The message goes through the dispatcher's native event filters, the path a real setting
        // change takes to the app.
        QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg,
                                                                &result);
#else
        QEvent change(QEvent::ThemeChange);
        // sendEvent delivers the event synchronously, so the property check right after sees the
        // result.
        QCoreApplication::sendEvent(&window, &change);
#endif
    }
};

// Creates main() for this test class; the moc include supplies the meta-object the Q_OBJECT class
// needs.
KIVORA_WIDGET_TEST_MAIN(TestShellPieces)
#include "tst_shell_pieces.moc"
