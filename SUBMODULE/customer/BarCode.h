#pragma once
// A customer's own Code 39 parameter sets: seven values for delivery slips (Values1), seven for labels
// (Values2), and whether they replace the printer settings' sets (Used). Stores what it is given;
// an index outside 0 to 6 raises error 9 and changes nothing.
#include <QString>
#include <array>
#include <memory>

namespace Jorv_Customer {

class BarCode {
public:
    qint16 Values1(qint16 vIndex) const;
    void setValues1(qint16 vIndex, qint16 vData);
    qint16 Values2(qint16 vIndex) const;
    void setValues2(qint16 vIndex, qint16 vData);
    bool Used() const { return m_used; }
    void setUsed(bool vData) { m_used = vData; }

    // Stored form: the seven values of a set in index order as decimal numbers joined by ",".
    static QString toStoredText(const std::array<qint16, 7> &values);
    // Reads the stored form: the number before each of the first six "," and the rest as value 6.
    // Fewer than six commas: error 5; a value that does not fit 16 bits: error 6.
    static std::array<qint16, 7> fromStoredText(const QString &text);

    const std::array<qint16, 7> &set1() const { return m_values1; }
    const std::array<qint16, 7> &set2() const { return m_values2; }

private:
    std::array<qint16, 7> m_values1{};
    std::array<qint16, 7> m_values2{};
    bool m_used = false;
};

using BarCodePtr = std::shared_ptr<BarCode>;

}  // namespace Jorv_Customer
