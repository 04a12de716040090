#include "bill_designer_page.h"

#include "bill_preview.h"
#include "printing/print_layout.h"
#include "selling/bill_designer.h"
#include "shell/page_frame.h"
#include "shell/theme.h"
#include "touch_check.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace kivora {

namespace {
QString hex(const QColor& c) {
    return c.name(QColor::HexArgb);
}

QString alignGlyph(const QString& can) {
    if (can == QLatin1String("giua"))
        return QStringLiteral("≡");
    if (can == QLatin1String("phai"))
        return QStringLiteral("⇥");
    return QStringLiteral("⇤");
}

QString nextAlign(const QString& can) {
    if (can == QLatin1String("trai"))
        return QStringLiteral("giua");
    if (can == QLatin1String("giua"))
        return QStringLiteral("phai");
    return QStringLiteral("trai");
}

QLabel* toolLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("toolLabel"));
    return l;
}

bool required(const QString& khoa) {
    return khoa == QLatin1String("items") || khoa == QLatin1String("grand_total");
}

QLabel* heading(const QString& text, const PosMau& mau, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(
        QStringLiteral("font-size: 13px; font-weight: 700; color: %1;").arg(hex(mau.bo().accent)));
    return l;
}
} // namespace

ThietKeHoaDon::ThietKeHoaDon(const MauHoaDon& mau, QHash<QString, QString> values,
                             TestPrint testPrint, const PosMau& palette, QWidget* parent)
    : QWidget(parent), m_m(mau.sao()), m_values(std::move(values)),
      m_testPrint(std::move(testPrint)), m_mau(palette) {
    setObjectName(QStringLiteral("billDesigner"));
    const BoMau& b = palette.bo();
    setStyleSheet(
        QStringLiteral(
            "QComboBox { min-height: 44px; font-size: 16px; padding: 0 12px; background: %1;"
            " color: %2; border: 1px solid %3; border-radius: 10px; }"
            "QComboBox QAbstractItemView { background: %4; color: %2; }"
            "QLabel#toolLabel { font-size: 15px; }"
            "QPushButton[toggle=\"true\"] { min-height: 0; padding: 0; font-size: 17px; "
            "font-weight: 700;"
            " border-radius: 8px; }"
            "QPushButton[toggle=\"true\"][on=\"true\"] { background: %5; color: %6; border: 1px "
            "solid %5; }"
            "QCheckBox::indicator { width: 26px; height: 26px; }"
            "QLineEdit { font-size: 15px; padding: 6px 10px; }")
            .arg(hex(b.oNhap), hex(b.chu), hex(b.line), hex(b.panel), hex(b.accent),
                 hex(PosMau::chuTren(b.accent))));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(10);
    layout->addWidget(toolbar());
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    columns->addWidget(templatesColumn());
    columns->addWidget(linesColumn(), 3);
    auto* right = new QVBoxLayout;
    right->addWidget(heading(QStringLiteral("PREVIEW"), palette, this));
    m_preview = new BillPreview;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("previewScroll"));
    scroll->setWidget(m_preview);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    right->addWidget(scroll, 1);
    columns->addLayout(right, 2);
    layout->addLayout(columns, 1);
    redraw();
}

QWidget* ThietKeHoaDon::toolbar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(toolLabel(QStringLiteral("Paper size"), bar));
    m_paper = new QComboBox(bar);
    m_paper->setObjectName(QStringLiteral("designerPaper"));
    m_paper->addItems({QStringLiteral("K80"), QStringLiteral("K58")});
    m_paper->setCurrentIndex(m_m.khoGiay == QLatin1String("K58") ? 1 : 0);
    connect(m_paper, &QComboBox::currentTextChanged, this, [this](const QString& paper) {
        m_m.khoGiay = paper;
        redraw();
    });
    row->addWidget(m_paper);
    row->addSpacing(16);
    row->addWidget(toolLabel(QStringLiteral("Font size"), bar));
    m_font = new QComboBox(bar);
    m_font->setObjectName(QStringLiteral("designerFont"));
    m_font->addItems({QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")});
    m_font->setCurrentIndex(std::max(0, m_font->findText(m_m.coChu)));
    connect(m_font, &QComboBox::currentTextChanged, this, [this](const QString& size) {
        m_m.coChu = size;
        redraw();
    });
    row->addWidget(m_font);
    row->addSpacing(16);
    row->addWidget(toolLabel(QStringLiteral("Feed lines"), bar));
    const auto stepper = [&](const QString& text, const QString& name, int delta) {
        auto* b = new QPushButton(text, bar);
        b->setObjectName(name);
        b->setFixedSize(48, 44);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0; min-height: 0; font-size: "
                                        "20px; }"));
        connect(b, &QPushButton::clicked, this, [this, delta] {
            m_m.dongCuoi = std::clamp(m_m.dongCuoi + delta, 0, 10);
            redraw();
        });
        return b;
    };
    row->addWidget(stepper(QStringLiteral("−"), QStringLiteral("feedMinus"), -1));
    m_feed = new QLabel(bar);
    m_feed->setObjectName(QStringLiteral("feedValue"));
    m_feed->setAlignment(Qt::AlignCenter);
    m_feed->setMinimumWidth(32);
    m_feed->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    row->addWidget(m_feed);
    row->addWidget(stepper(QStringLiteral("+"), QStringLiteral("feedPlus"), 1));
    row->addSpacing(16);
    m_hint = new QLabel(bar);
    m_hint->setObjectName(QStringLiteral("charsHint"));
    m_hint->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(hex(m_mau.bo().chu70)));
    row->addWidget(m_hint);
    row->addStretch(1);
    return bar;
}

QWidget* ThietKeHoaDon::templatesColumn() {
    auto* col = new QWidget(this);
    col->setFixedWidth(210);
    auto* l = new QVBoxLayout(col);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(heading(QStringLiteral("TEMPLATES"), m_mau, col));
    m_entry = new QPushButton(col);
    m_entry->setObjectName(QStringLiteral("templateEntry"));
    m_entry->setCheckable(true);
    m_entry->setChecked(true);
    m_entry->setFocusPolicy(Qt::NoFocus);
    const QColor accent = m_mau.bo().accent;
    m_entry->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; color: %2; "
                                          "border: 1px solid %1; font-weight: 700; font-size: "
                                          "15px; text-align: left; }")
                               .arg(accent.name(), PosMau::chuTren(accent).name()));
    // Only one template exists: the entry stays chosen.
    connect(m_entry, &QPushButton::clicked, m_entry, [this] { m_entry->setChecked(true); });
    l->addWidget(m_entry);
    auto* note = new QLabel(
        QStringLiteral("The provisional bill reuses this template, without the amount paid."), col);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(hex(m_mau.bo().chu60)));
    l->addWidget(note);
    l->addStretch(1);
    return col;
}

QWidget* ThietKeHoaDon::linesColumn() {
    auto* col = new QWidget(this);
    auto* l = new QVBoxLayout(col);
    l->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    head->addWidget(heading(QStringLiteral("LINE CONTENT"), m_mau, col), 1);
    head->addWidget(heading(QStringLiteral("STYLE"), m_mau, col));
    head->addSpacing(110);
    head->addWidget(heading(QStringLiteral("SHOW"), m_mau, col));
    head->addSpacing(8);
    l->addLayout(head);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("templateLines"));
    auto* rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 12, 0);
    rows->setSpacing(4);
    m_rows.resize(m_m.dong.size());
    for (int i = 0; i < m_m.dong.size(); ++i)
        rows->addWidget(lineRow(i));
    rows->addStretch(1);
    auto* scroll = new QScrollArea(col);
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    l->addWidget(scroll, 1);
    return col;
}

QWidget* ThietKeHoaDon::lineRow(int i) {
    const DongMau& d = m_m.dong[i];
    const QString k = d.khoa;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("row-") + k);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    auto* label = new QLineEdit(d.nhan, box);
    label->setObjectName(QStringLiteral("label-") + k);
    connect(label, &QLineEdit::textEdited, this, [this, i](const QString& t) {
        m_m.dong[i].nhan = t;
        redraw();
    });
    row->addWidget(label, 2);
    if (d.coChuRieng) {
        auto* text = new QLineEdit(d.chu, box);
        text->setObjectName(QStringLiteral("text-") + k);
        text->setPlaceholderText(QStringLiteral("printed text"));
        connect(text, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            m_m.dong[i].chu = t;
            redraw();
        });
        row->addWidget(text, 3);
    } else {
        auto* key = new QLabel(QStringLiteral("<") + k + QStringLiteral(">"), box);
        key->setTextFormat(Qt::PlainText); // "<table>" is a key, not markup
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setStyleHint(QFont::Monospace);
        key->setFont(mono);
        key->setStyleSheet(
            QStringLiteral("color: %1; padding-left: 10px;").arg(hex(m_mau.bo().chu60)));
        row->addWidget(key, 3);
    }
    const auto toggle = [&](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, box);
        b->setObjectName(name + QLatin1Char('-') + k);
        b->setProperty("toggle", true);
        b->setFixedSize(44, 44);
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    Row& r = m_rows[i];
    r.box = box;
    r.bold = toggle(QStringLiteral("B"), QStringLiteral("bold"));
    r.bold->setToolTip(QStringLiteral("Bold"));
    connect(r.bold, &QPushButton::clicked, this, [this, i] {
        m_m.dong[i].dam = !m_m.dong[i].dam;
        redraw();
    });
    r.large = toggle(QStringLiteral("A"), QStringLiteral("large"));
    connect(r.large, &QPushButton::clicked, this, [this, i] {
        m_m.dong[i].to = !m_m.dong[i].to;
        redraw();
    });
    if (d.dungMotMinh()) {
        r.align = toggle(alignGlyph(d.can), QStringLiteral("align"));
        r.align->setToolTip(QStringLiteral("Align: left → center → right"));
        connect(r.align, &QPushButton::clicked, this, [this, i] {
            m_m.dong[i].can = nextAlign(m_m.dong[i].can);
            redraw();
        });
    } else {
        row->addSpacing(50);
    }
    row->addSpacing(14);
    if (required(k)) {
        auto* lock = new QLabel(QStringLiteral("🔒"), box);
        lock->setObjectName(QStringLiteral("lock-") + k);
        lock->setToolTip(QStringLiteral("Required line, cannot be hidden"));
        lock->setFixedSize(44, 44);
        lock->setAlignment(Qt::AlignCenter);
        lock->setStyleSheet(QStringLiteral("font-size: 20px;"));
        row->addWidget(lock);
    } else {
        r.shown = new TouchCheck(box);
        r.shown->setObjectName(QStringLiteral("show-") + k);
        r.shown->setFixedSize(44, 44);
        r.shown->setChecked(d.hien);
        connect(r.shown, &QCheckBox::toggled, this, [this, i](bool on) {
            m_m.dong[i].hien = on;
            redraw();
        });
        row->addWidget(r.shown);
    }
    return box;
}

void ThietKeHoaDon::redraw() {
    const int columns = cotCua(m_m.khoGiay, false);
    m_hint->setText(QStringLiteral("%1 chars / line").arg(columns));
    m_feed->setText(QString::number(m_m.dongCuoi));
    m_entry->setText(QStringLiteral("Sales invoice (") + m_m.khoGiay + QLatin1Char(')'));
    const QString largeTip =
        QStringLiteral("Double height (fits only %1 chars)").arg(cotCua(m_m.khoGiay, true));
    for (int i = 0; i < m_rows.size(); ++i) {
        const DongMau& d = m_m.dong[i];
        Row& r = m_rows[i];
        const auto light = [](QPushButton* b, bool on) {
            if (b->property("on").toBool() == on)
                return;
            b->setProperty("on", on);
            b->style()->unpolish(b);
            b->style()->polish(b);
        };
        light(r.bold, d.dam);
        light(r.large, d.to);
        r.large->setToolTip(largeTip);
        if (r.align) {
            r.align->setText(alignGlyph(d.can));
            light(r.align, d.can != QLatin1String("trai"));
        }
        // A hidden line stays editable, dimmed.
        if (!d.hien) {
            if (!r.box->graphicsEffect()) {
                auto* dim = new QGraphicsOpacityEffect(r.box);
                dim->setOpacity(0.45);
                r.box->setGraphicsEffect(dim);
            }
        } else if (r.box->graphicsEffect()) {
            r.box->setGraphicsEffect(nullptr);
        }
    }
    m_preview->setBill(dungDongIn(m_m, m_values, bill_designer::sampleItems()), columns, m_m.coChu,
                       m_m.dongCuoi);
}

void ThietKeHoaDon::printTest() {
    if (m_testPrint) [[maybe_unused]]
        auto t = m_testPrint(m_m.sao());
}

QCoro::Task<std::optional<MauHoaDon>>
hienThietKeHoaDon(QWidget* context, QHash<QString, QString> values, MauHoaDon mau,
                  ThietKeHoaDon::TestPrint testPrint, const PosMau& palette) {
    auto* page = new ThietKeHoaDon(mau, std::move(values), std::move(testPrint), palette);
    auto* test = nutKhung(
        QStringLiteral("Print test"), [page] { page->printTest(); }, palette, QColor(0xFF1877F2));
    test->setProperty("role", QStringLiteral("designerPrintTest"));
    // The page is gone when the answer arrives: Save keeps its copy here.
    auto saved = std::make_shared<std::optional<MauHoaDon>>();
    auto* save = nutKhung(
        QStringLiteral("Save"),
        [page, saved] {
            *saved = page->copy().sao();
            ManHinhDay::dong(page, true);
        },
        palette);
    save->setProperty("role", QStringLiteral("designerSave"));
    auto* frame =
        new KhungManHinh(QStringLiteral("Design invoice template"), {test, save}, page, palette);
    const auto answer = co_await moManHinh(frame, context);
    if (!answer)
        co_return std::nullopt;
    co_return *saved;
}

} // namespace kivora
