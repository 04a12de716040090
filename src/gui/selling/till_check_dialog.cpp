/*
 * Builds two manager dialogs, the till check and the support bundle, on the shared prompt card,
 * and opens whichever one a settings key names. The till check shows its card, starts a file-only
 * run and waits on the prompt. Each finished run writes its verdict and report into the card, and
 * "Compare with the server" reruns the check with the server compare turned on. The support bundle
 * offers writable places, lets the user pick or type a folder, and writes a bundle there on each
 * save. Each coroutine that resumes after the dialog may have closed checks a guarded pointer
 * before it touches any widget.
 */
#include "till_check_dialog.h"

#include "gui_prompts.h"
#include "platform/clock.h"
#include "shell/dialog_card.h"
#include "shell/overlays.h"
#include "shell/session.h"
#include "shell/theme.h"
#include "support/support_bundle.h"
#include "support/till_check.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QVBoxLayout>

namespace kivora {

namespace {
// Verdict colour for status 0, the "All agree" entry of the word table in show().
constexpr QRgb kAgree = 0xFF22C55E;

// Raw pointers to the card's widgets, copied into coroutines and lambdas, so they are only valid
// while the card lives.
struct CheckCard {
    QFrame* box;
    QLabel* verdict;
    QPlainTextEdit* text;
    QPushButton* server;
};

// The verdict line shows a placeholder until the first run ends, and the report pane uses the
// system fixed-width font at no less than 10.5 points. The server button starts disabled; runInto
// enables it once a run ends and there is an api.
CheckCard checkCard(const Theme& theme) {
    const PromptCard c =
        promptCard(theme, QStringLiteral("tillCheckDialog"), QStringLiteral("Till check"), 960);
    auto* verdict = new QLabel(QStringLiteral("Checking the till's files…"), c.box);
    verdict->setObjectName(QStringLiteral("tillCheckVerdict"));
    verdict->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    c.body->addWidget(verdict);
    auto* text = new QPlainTextEdit(c.box);
    text->setObjectName(QStringLiteral("tillCheckReport"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setMinimumHeight(420);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(std::max(mono.pointSizeF(), 10.5));
    text->setFont(mono);
    const Palette& p = theme.palette();
    text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px "
                                       "solid %3; border-radius: 8px; padding: 6px; }")
                            .arg(p.inputBackground.name(), p.text.name(), p.line.name()));
    c.body->addWidget(text, 1);
    auto* server = dialogButton(QStringLiteral("Compare with the server"), theme, false, c.box);
    server->setObjectName(QStringLiteral("tillCheckServer"));
    server->setEnabled(false);
    auto* close = dialogButton(QStringLiteral("Close"), theme, true, c.box);
    close->setObjectName(QStringLiteral("dialogClose"));
    QObject::connect(close, &QPushButton::clicked, c.box,
                     [box = c.box] { DialogBarrier::finish(box); });
    c.buttons->addWidget(server);
    c.buttons->addWidget(close);
    return {c.box, verdict, text, server};
}

// status() indexes both three-entry tables, so it must be 0, 1 or 2. The colour is adjusted by
// Theme::readableOn against the panel. With status 1 and two findings the verdict reads "Needs
// attention — 2 finding(s)"; with no findings the suffix is left off.
void show(const CheckCard& c, const CheckReport& r, const Theme& theme) {
    static const char* words[] = {"All agree", "Needs attention", "Could not read everything"};
    const QRgb colours[] = {kAgree, FixedColours::warning, FixedColours::danger};
    const QColor colour =
        Theme::readableOn(QColor::fromRgba(colours[r.status()]), theme.palette().panel);
    const int n = int(r.findings().size());
    c.verdict->setText(QLatin1String(words[r.status()]) +
                       (n > 0 ? QStringLiteral(" — %1 finding(s)").arg(n) : QString()));
    c.verdict->setStyleSheet(
        QStringLiteral("font-size: 18px; font-weight: 700; color: %1;").arg(colour.name()));
    c.text->setPlainText(r.toText());
}

// The card is taken by value and the box by guarded pointer. If the dialog closed while the check
// ran, box is null and the raw widget pointers in c are never touched. The label is reset because
// a server run changes it, and the button is enabled only when there is an api to ask.
QCoro::Task<> runInto(CheckCard c, QPointer<QFrame> box, const Theme& theme, CheckRequest request,
                      PosApi* api) {
    const CheckReport report = co_await runTillCheck(request, api);
    if (!box)
        co_return;
    show(c, report, theme);
    c.server->setText(QStringLiteral("Compare with the server"));
    c.server->setEnabled(api != nullptr);
}

// tillCheckRequest gets the session, the data folder, the journal path and the current time; the
// store file is added afterwards.
CheckRequest requestOf(const TillCheckDeps& d) {
    CheckRequest r =
        tillCheckRequest(d.session, d.files.dataDir, d.files.journalPath, d.clock.nowMs());
    r.sessionStoreFile = d.files.storeFile;
    return r;
}
} // namespace

QCoro::Task<> showTillCheck(GuiPrompts& prompts, const Theme& theme, TillCheckDeps deps) {
    const CheckCard c = checkCard(theme);
    QPointer<QFrame> box(c.box);
    const CheckRequest request = requestOf(deps);
    PosApi* api = deps.api;
    // Each press disables the button until its run ends and sends a copy of the request with
    // compareWithServer set. The lambda holds the theme by reference, so the theme must outlive
    // the dialog.
    QObject::connect(c.server, &QPushButton::clicked, c.box, [c, box, &theme, request, api] {
        c.server->setEnabled(false);
        c.server->setText(QStringLiteral("Asking the server…"));
        CheckRequest withServer = request;
        withServer.compareWithServer = true;
        [[maybe_unused]] auto t = runInto(c, box, theme, withServer, api);
    });
    // The first run reads the files only; the server is asked on request.
    [[maybe_unused]] auto first = runInto(c, box, theme, request, api);
    // The first run has already been started; this waits until the barrier finishes the card.
    co_await prompts.ask(c.box, true);
}

namespace {
// Where a bundle may go: the drives that can be written, removable ones (a USB stick) first.
QStringList bundlePlaces() {
    // Invalid, unready and read-only volumes are dropped. Roots under /media/ or /run/media/ count
    // as removable, and so does a root of three characters or fewer, such as E:/, that neither
    // starts with C: nor is /. The documents folder is always appended last, so the list is never
    // empty, and it starts with a removable drive when one is found.
    QStringList removable, others;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady() || v.isReadOnly())
            continue;
        const QString root = v.rootPath();
        if (root.startsWith(QLatin1String("/media/")) ||
            root.startsWith(QLatin1String("/run/media/")))
            removable << root;
        else if (root.size() <= 3 && !root.startsWith(QLatin1String("C:"), Qt::CaseInsensitive) &&
                 root != QLatin1String("/"))
            removable << root; // a drive letter other than the system's
    }
    others << QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return removable + others;
}
} // namespace

QCoro::Task<> showSupportBundle(GuiPrompts& prompts, const Theme& theme, TillCheckDeps deps) {
    const PromptCard c = promptCard(theme, QStringLiteral("supportBundleDialog"),
                                    QStringLiteral("Support bundle"), 620);
    c.body->addWidget(promptText(
        QStringLiteral("One file for support with the till check, the logs, the version, this "
                       "store and till, and the recent order log. It never holds a password, "
                       "a token or a card number. Save it on a USB stick:"),
        c.box));
    const QStringList places = bundlePlaces();
    // Starts on the first place; the user may still type any path.
    auto* folder = new QLineEdit(places.value(0), c.box);
    folder->setObjectName(QStringLiteral("bundleFolder"));
    folder->setMinimumHeight(44);
    auto* row = new QHBoxLayout;
    // At most four places get a shortcut button, and each button only fills in the folder box.
    for (const QString& place : places.mid(0, 4)) {
        auto* pick = dialogButton(place, theme, false, c.box);
        QObject::connect(pick, &QPushButton::clicked, folder,
                         [folder, place] { folder->setText(place); });
        row->addWidget(pick);
    }
    row->addStretch(1);
    c.body->addLayout(row);
    c.body->addWidget(folder);
    auto* status = promptText(QString(), c.box);
    status->setObjectName(QStringLiteral("bundleStatus"));
    c.body->addWidget(status);
    auto* cancel = dialogButton(QStringLiteral("Close"), theme, false, c.box);
    cancel->setObjectName(QStringLiteral("dialogClose"));
    auto* save = dialogButton(QStringLiteral("Save bundle"), theme, true, c.box);
    save->setObjectName(QStringLiteral("bundleSave"));
    c.buttons->addWidget(cancel);
    c.buttons->addWidget(save);
    QObject::connect(cancel, &QPushButton::clicked, c.box,
                     [box = c.box] { DialogBarrier::finish(box); });
    QPointer<QFrame> box(c.box);
    const CheckRequest request = requestOf(deps);
    // The facts, including the time, are taken once when the dialog opens and are reused by every
    // save.
    const BundleFacts facts = bundleFacts(deps.session, deps.files.dataDir, deps.files.logDir,
                                          QStringLiteral(KIVORA_VERSION), deps.clock.nowMs());
    // Each press disables Save and reads the trimmed folder text at that moment, and the coroutine
    // gets its own copies of the facts and the request. Once the bundle is written, a closed
    // dialog is left alone. Otherwise the status shows the saved path or the error, and Save is
    // enabled again for another try.
    QObject::connect(save, &QPushButton::clicked, c.box, [=] {
        save->setEnabled(false);
        status->setText(QStringLiteral("Writing the bundle…"));
        [[maybe_unused]] auto t = [](QPointer<QFrame> box, QLabel* status, QPushButton* save,
                                     QString where, BundleFacts facts,
                                     CheckRequest request) -> QCoro::Task<> {
            const BundleResult r = co_await makeSupportBundle(where, facts, request, nullptr);
            if (!box)
                co_return;
            status->setText(r.error.isEmpty() ? QStringLiteral("Saved: ") + r.path
                                              : QStringLiteral("Not saved: ") + r.error);
            save->setEnabled(true);
        }(box, status, save, folder->text().trimmed(), facts, request);
    });
    co_await prompts.ask(c.box, true);
}

TillCheckDeps tillCheckDeps(AppDb& db, const Session& session, const Clock& clock, PosApi* api,
                            const InvoiceJournal* journal) {
    return {session, clock, api, tillFilesOf(db, journal)};
}

QCoro::Task<> showSupportEntry(QString key, GuiPrompts& prompts, const Theme& theme,
                               TillCheckDeps deps) {
    // Any key other than "till_check" opens the support bundle.
    if (key == QLatin1String("till_check"))
        co_await showTillCheck(prompts, theme, deps);
    else
        co_await showSupportBundle(prompts, theme, deps);
}

} // namespace kivora
