#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace kivora {

// The store's selling rules as the chain manager set them: a flat map of text values with
// typed getters, each with its default. The empty map is valid: every getter gives its default.
class CaiDatQuan {
public:
    CaiDatQuan() = default;
    explicit CaiDatQuan(QHash<QString, QString> values) : m_values(std::move(values)) {}
    // Absent, blank, malformed or non-object text gives the empty settings.
    static CaiDatQuan tuJson(const QString& text);

    bool bat(const QString& key, bool macDinh = true) const;
    QString chu(const QString& key, const QString& macDinh = QString()) const;
    qint64 nguyen(const QString& key, qint64 macDinh = 0) const;
    double so(const QString& key) const;
    bool rong() const { return m_values.isEmpty(); }
    const QHash<QString, QString>& values() const { return m_values; }

    bool coVat() const { return bat(QStringLiteral("vat_on"), false); }
    double vatValue() const { return so(QStringLiteral("vat_value")); }
    QString tienTe() const { return chu(QStringLiteral("currency"), QStringLiteral("USD")); }
    // "K58" for a paper width starting with 58, else "K80".
    QString khoGiay() const;
    bool xemDonHang() const { return bat(QStringLiteral("seller_view_order")); }
    bool xemDonNguoiKhac() const { return bat(QStringLiteral("seller_edit_other_order")); }
    bool xacNhanDon() const { return bat(QStringLiteral("seller_confirm_order")); }
    bool duocTamTinh() const { return bat(QStringLiteral("seller_provisional")); }
    bool suaHangHoa() const { return bat(QStringLiteral("seller_edit_product")); }
    bool giamGia() const { return bat(QStringLiteral("seller_discount")); }
    bool suaGia() const { return bat(QStringLiteral("seller_edit_price")); }
    bool suaGhiChu() const { return bat(QStringLiteral("seller_edit_note")); }
    bool xemBaoCao() const { return bat(QStringLiteral("seller_view_report")); }
    bool choTraHang() const { return bat(QStringLiteral("allow_return")); }
    bool suaDonDaTra() const { return bat(QStringLiteral("void_allow")); }
    bool suaDonDangMo() const { return bat(QStringLiteral("change_allow")); }
    bool suaSauKhiInBep() const { return bat(QStringLiteral("change_after_kitchen"), false); }
    qint64 phutDuocSua() const { return nguyen(QStringLiteral("change_minutes")); }
    bool suaDonCanMatKhau() const { return bat(QStringLiteral("change_require_password"), false); }
    QString bamMatKhauSuaDon() const { return chu(QStringLiteral("change_password_sha")); }
    bool batMoCa() const { return bat(QStringLiteral("start_shift"), false); }
    bool hoiTruocKhiIn() const { return bat(QStringLiteral("confirm_print"), false); }
    bool tuInHoaDon() const { return bat(QStringLiteral("print_sell_invoice"), false); }
    bool inTachBep() const { return bat(QStringLiteral("split_kitchen_print")); }
    qint64 soBanHoaDon() const { return nguyen(QStringLiteral("invoice_copies"), 1); }
    qint64 soBanBep() const { return nguyen(QStringLiteral("kitchen_copies"), 1); }
    bool nhanChuyenKhoan() const { return bat(QStringLiteral("pay_bank")); }
    bool nhanTraTruoc() const { return bat(QStringLiteral("pay_prepaid"), false); }

    // What blocks reducing or removing a line: "quyen" (no permission), "bep" (already in the
    // kitchen), "han" (past the time limit), or nothing.
    std::optional<QString> vuongMacKhiBotDon(bool kitchenSent, bool laQuanLy,
                                             qint64 minutesOpen) const;

    bool operator==(const CaiDatQuan&) const = default;

private:
    QHash<QString, QString> m_values;
};

} // namespace kivora
